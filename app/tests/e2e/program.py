"""The real program driven through WebKitWebDriver: one program start per test file, shared by the
file's cases, on a display, a session bus, a home and a data folder of its own, so that any number
of files run beside each other and beside the unit tests without sharing anything.

A test file subclasses `ProgramTest`; the class starts the program once (`setUpClass`) and every
case reaches it through `self.program`. A case that fails leaves a screenshot and the program's
standard error in the file's artifact folder.

Usage of a test file: python3 FILE PROGRAM ARTIFACT_DIR [unittest arguments]
"""
import contextlib
import hashlib
import html
import json
import os
import pathlib
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import unittest
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from program_harness import (  # noqa: E402
    PORT_TRIES, find_windows, free_port, keep_lan, lan_bound, on_free_port, open_lan, pair_over_lan, private_env,
    smtp_server, virtual_display)

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import (  # noqa: E402
    ElementClickInterceptedException, ElementNotInteractableException, NoSuchElementException,
    NoSuchWindowException, StaleElementReferenceException, WebDriverException)
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.remote.remote_connection import RemoteConnection  # noqa: E402
from selenium.webdriver.webkitgtk.options import Options as WebKitGTKOptions  # noqa: E402

# The status of a file whose every case was skipped (CTest's SKIP_RETURN_CODE).
SKIPPED = 77

# How long a case waits for something to appear on a page, or for the program to start.
WAIT_SECONDS = 30
START_SECONDS = 120
# How often a wait asks again once it has waited a second.
SLOW_STEP_SECONDS = 0.2
# How long one WebDriver command may go unanswered. Without a bound a driver or page that stops
# answering holds the file until CTest's limit kills it, and the case's failure, its picture and
# the program's log are lost with it.
COMMAND_SECONDS = 150
RemoteConnection.set_timeout(COMMAND_SECONDS)

# Grabs the whole virtual display into a PNG file.
GRAB_SCRIPT = """
import sys, gi
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk
root = Gdk.get_default_root_window()
Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height()).savev(sys.argv[1], 'png', [], [])
"""

# What each window is, told by its address: the program opens every window onto its own front end.
WINDOW_QUERIES = {"main": None, "kds": "kds", "display-order": "display=order", "display-pickup": "display=pickup",
                  "display-cameras": "display=cameras"}


# What a settings page's layout checks read: scrolling sideways anywhere, the page body wider than
# its box, and where the save bar sits.
SETTINGS_LAYOUT = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
const body = document.querySelector('.settings-page__body');
const bar = document.querySelector('.save-bar')?.getBoundingClientRect();
return { width: innerWidth, height: innerHeight, pageWidth: document.scrollingElement.scrollWidth, sideways,
         bodyWide: body ? body.scrollWidth > body.clientWidth + 1 : null,
         bar: bar ? { top: bar.top, bottom: bar.bottom, right: bar.right } : null };
"""


# What the corner's notices lie over: each shown control of the page (and each element passed in)
# whose box meets a notice's, named by its text; a control of the chrome a notice may lie over
# (the rail) counts only when a tap on it, where the notice lies, would not reach it. And whether
# every notice is inside the window. Read two frames on, once a change to the page has had its
# frame to place them again.
NOTICES_COVER = r"""
const done = arguments[arguments.length - 1];
const [title, ...also] = [...arguments].slice(0, -1);
const read = () => {
const shown = [...document.querySelectorAll('.till-toasts--corner .till-toast')]
  .filter((el) => title === null || el.querySelector('.till-toast__title')?.textContent === title);
const notices = shown.map((el) => el.getBoundingClientRect());
if (notices.length === 0) return null;
const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const reached = (el, r) => {
  const box = el.getBoundingClientRect();
  const x = (Math.max(box.left, r.left) + Math.min(box.right, r.right)) / 2;
  const y = (Math.max(box.top, r.top) + Math.min(box.bottom, r.bottom)) / 2;
  return el.contains(document.elementFromPoint(x, y));
};
const controls = [...document.querySelectorAll('button, a[href], input, select, textarea, [role="switch"], [role="tab"], [role="checkbox"]'), ...also]
  .filter((el) => !el.closest('.till-toasts, [inert]') && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden');
return { inside: notices.every((r) => r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight),
  covered: controls.filter((el) => notices.some((r) => meets(r, el.getBoundingClientRect())
      && (!el.closest('[data-notices-may-cover]') || !reached(el, r))))
    .map((el) => (el.textContent.trim() || el.getAttribute('aria-label') || el.name || el.tagName).slice(0, 60)),
  notices: shown.map((el, n) => `${el.textContent.slice(0, 30)} ${[notices[n].left, notices[n].top, notices[n].width, notices[n].height].map(Math.round)} ${el.className}`) };
};
requestAnimationFrame(() => requestAnimationFrame(() => done(read())));
"""


def erase(field):
    """Empties a field as typing does, so the page hears it (a bare clear() fires no input)."""
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(Keys.BACKSPACE)


class ProgramOptions(WebKitGTKOptions):
    """The program as the browser WebKitWebDriver starts: no browser name to match, as the program
    names itself to the session."""

    @property
    def default_capabilities(self):
        return {}


DRIVER_STARTS = 3


class DriverEnded(AssertionError):
    """WebKitWebDriver ended before it took connections."""


# WebKitWebDriver picks the program's inspector port by binding port 0 and letting it go; another
# process can take it before the program binds it, and the driver then waits on the port for ever.
INSPECTOR_PORT_TAKEN = "Failed to start remote inspector server"


class InspectorPortTaken(AssertionError):
    """The program the driver started could not listen on the inspector port the driver chose."""


def paired_profile(master, actor, name, role="terminal"):
    """Opens the master's LAN server on a free port and pairs a device named `name` there as `actor`;
    answers the profile the paired program starts with."""
    port = open_lan(master, actor)
    paired = pair_over_lan(port, master.command("generate_pairing_code", {"actorStaffId": actor})["code"], name, role)
    return {"role": role, "masterUrl": f"https://127.0.0.1:{port}", "deviceId": paired["deviceId"], "deviceName": name,
            "deviceToken": paired["deviceToken"], "masterCertSha256": paired["certSha256"]}


# Whether an element's box is where it was two frames later (true after 200 ms in a page that
# draws no frames).
STEADY_SCRIPT = """
const [element, done] = [arguments[0], arguments[arguments.length - 1]];
const box = () => { const r = element.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].join(); };
const first = box();
let answered = false;
const answer = (value) => { if (!answered) { answered = true; done(value); } };
requestAnimationFrame(() => requestAnimationFrame(() => answer(box() === first)));
setTimeout(() => answer(true), 200);
"""


def wait_until(test, seconds=WAIT_SECONDS, what="a condition", step=0.05):
    started = time.monotonic()
    deadline = started + seconds
    last = None
    while True:
        try:
            value = test()
            last = None
        except (StaleElementReferenceException, ElementClickInterceptedException, ElementNotInteractableException,
                NoSuchElementException) as passing:
            # The page redrew between finding an element and reading it, something still lay
            # over the control (a dialog or toast on its way out) and the click never reached it,
            # a control just drawn had no box yet to click in, or a choice list being drawn again
            # had no option chosen for a moment: ask again.
            value = None
            last = passing
        if value:
            return value
        if time.monotonic() > deadline:
            # What stood in the way the last time, so that a wait that never ends says why.
            why = f" (the last try: {type(last).__name__}: {(last.msg or '').strip()[:300]})" if last else ""
            raise AssertionError(f"timed out waiting for {what}{why}")
        # Each question runs a script in the page (a search by role reads the whole tree). What is
        # not there within a second is mostly waiting for a timer, a start or a peer: asked a
        # quarter as often after that, a long wait leaves the cores to the programs under test
        # and ends at most 0.15 s later.
        time.sleep(step if time.monotonic() - started < 1 else max(step, SLOW_STEP_SECONDS))


def fresh(read, what="the page"):
    """`read`'s answer, read again when the page repainted the elements it held meanwhile."""
    return wait_until(lambda: [read()], what=what)[0]


def descendants(root):
    """The processes below `root`, as (pid, executable path)."""
    parents = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            exe = os.readlink(entry / "exe")
        except OSError:
            continue
        parents[int(entry.name)] = (int(stat[stat.rindex(")") + 2:].split()[1]), exe)
    found, frontier = [], [root]
    while frontier:
        parent = frontier.pop()
        for pid, (ppid, exe) in parents.items():
            if ppid == parent:
                found.append((pid, exe))
                frontier.append(pid)
    return found


# What WebKitWebDriver says of an element a script returned that left the page before the
# answer was handed over (not of an element passed in, which it calls stale by its identifier).
RESULT_WENT_STALE = "Stale element found when trying to create the node handle"
# How often a search whose results went stale is asked again: each redraw is over in a frame.
SEARCHES = 5

# Finds the visible elements with a role and an accessible name, as assistive technology reads
# them: the explicit role or the element's own, and the name from aria-labelledby, aria-label, a
# <label>, alt, the text content for the roles named by their content, else the title. Elements under an inert or hidden subtree are not found.
FIND_SCRIPT = r"""
const [role, name, within] = arguments;
// The roles whose name comes from their content; any other is named only by its author.
const FROM_CONTENT = ['button', 'link', 'heading', 'listitem', 'checkbox', 'radio', 'tab', 'menuitem', 'option',
  'cell', 'row', 'switch', 'tooltip'];
const norm = (s) => (s ?? '').replace(/\s+/g, ' ').trim();
const implicit = (el) => {
  const tag = el.tagName.toLowerCase();
  const type = (el.getAttribute('type') ?? '').toLowerCase();
  if (tag === 'button') return 'button';
  if (tag === 'a' && el.hasAttribute('href')) return 'link';
  if (tag === 'input') {
    if (['button', 'submit', 'reset'].includes(type)) return 'button';
    if (type === 'checkbox') return 'checkbox';
    if (type === 'radio') return 'radio';
    if (['', 'text', 'password', 'email', 'tel', 'search', 'number', 'url'].includes(type)) return 'textbox';
  }
  if (tag === 'textarea') return 'textbox';
  if (tag === 'select') return 'combobox';
  if (/^h[1-6]$/.test(tag)) return 'heading';
  if (tag === 'img' && el.getAttribute('alt')) return 'img';
  if (tag === 'dialog') return 'dialog';
  if (tag === 'output') return 'status';
  if (tag === 'li') return 'listitem';
  if (tag === 'ul' || tag === 'ol') return 'list';
  return null;
};
const nameOf = (el) => {
  const by = el.getAttribute('aria-labelledby');
  if (by) return norm(by.split(/\s+/).map((id) => document.getElementById(id)?.textContent).join(' '));
  if (el.hasAttribute('aria-label')) return norm(el.getAttribute('aria-label'));
  if (el.labels && el.labels.length) return norm([...el.labels].map((l) => l.textContent).join(' '));
  if (el.tagName === 'IMG') return norm(el.getAttribute('alt'));
  if (el.tagName === 'INPUT' && ['button', 'submit', 'reset'].includes(el.type)) return norm(el.value);
  if (FROM_CONTENT.includes(el.getAttribute('role') ?? implicit(el))) return norm(el.textContent);
  return norm(el.getAttribute('title'));
};
const shown = (el) => el.getClientRects().length > 0 && !el.closest('[inert],[aria-hidden="true"]');
const root = within ?? document;
return [...root.querySelectorAll('*')].filter((el) =>
  (el.getAttribute('role') ?? implicit(el)) === role && shown(el) && (name === null || nameOf(el) === name));
"""

# What a click on the one control with a role and a name waits for, asked in one question: how
# many there are while there is not exactly one, false while it is disabled (as WebDriver reads a
# form control's state), else [the control, whether its box is where it was two frames before]
# (true after 200 ms in a page that draws no frames). A click asked the page three questions, each
# a round trip through the driver, the program and the page.
CLICK_SCRIPT = r"""
const done = arguments[arguments.length - 1];
const found = (() => {
""" + FIND_SCRIPT + r"""
})();
if (found.length !== 1) done(found.length);
else if (found[0].matches(':disabled')) done(false);
else {
  const element = found[0];
  const box = () => { const r = element.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].join(); };
  const first = box();
  let answered = false;
  const answer = (value) => { if (!answered) { answered = true; done([element, value]); } };
  requestAnimationFrame(() => requestAnimationFrame(() => answer(box() === first)));
  setTimeout(() => answer(true), 200);
}
"""

# Every notice tap the page hears, kept by the page in window.__taps.
RECORD_TAPS = """
window.__taps = [];
const heard = window.__corvantoEvent;
window.__corvantoEvent = (name, payload) => {
  if (name === 'corvanto://notice-tap') window.__taps.push(payload);
  heard(name, payload);
};
"""

CALL_SCRIPT = r"""
const [cmd, payload, done] = arguments;
window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((text) => done(JSON.parse(text)), (e) => done({ ok: false, value: String(e) }));
"""
# The same call's answer as the page reads it, written out again as text: a page's object keeps
# its members in the order the back end wrote them, which the driver's own reading would not show.
RAW_CALL_SCRIPT = r"""
const [cmd, payload, done] = arguments;
window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((text) => done(JSON.stringify(JSON.parse(text))), (e) => done(String(e)));
"""


class FakeNotifications:
    """The desktop's notification service, faked on the program's session bus (fake_notifications.py)."""

    def __init__(self, bus_address, scratch):
        self.record = pathlib.Path(scratch) / "notifications.jsonl"
        self.record.touch()
        self.process = subprocess.Popen(
            [sys.executable, str(pathlib.Path(__file__).with_name("fake_notifications.py")), str(self.record)],
            env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": bus_address}, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError("the fake notification service did not start")

    def notified(self):
        """Every Notify call so far, oldest first."""
        return [json.loads(line) for line in self.record.read_text().splitlines()]

    def invoke(self, notification_id, action="default"):
        """Emits ActionInvoked, as a tap on the notification does."""
        self.process.stdin.write(f"invoke {notification_id} {action}\n")
        self.process.stdin.flush()
        self.process.stdout.readline()

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


class Program:
    """One program under WebKitWebDriver. `start` brings everything up; `close` takes it down."""

    # False starts on the first-run wizard, as a new owner's first start does.
    first_run_answered = True

    def __init__(self, binary, artifacts, extra_args=(), display="1440x900x24"):
        self.binary = str(pathlib.Path(binary).resolve())
        self.artifacts = pathlib.Path(artifacts)
        self.extra_args = list(extra_args)
        self.display = display
        self.driver = None
        self._stack = contextlib.ExitStack()
        self._submitted = 0
        # The window handle each label was last found in (a session's own).
        self._windows = {}

    # ---- lifecycle -----------------------------------------------------------------------

    def start(self):
        stack = self._stack
        self.scratch = pathlib.Path(stack.enter_context(tempfile.TemporaryDirectory(prefix="corvanto-e2e-")))
        self.data = self.scratch / "data"
        if self.first_run_answered:
            # The venues the cases seed had their first-run questions answered: no wizard opens.
            self.data.mkdir(mode=0o700)
            dismissal = {"first_run_dismissal": {"at": "2026-01-01T00:00:00.000Z", "reason": "answered"}}
            (self.data / "pos-storage.json").write_text(json.dumps(dismissal))
        env = private_env(os.environ, self.scratch)
        # Without a runtime folder the sound library of a page that plays a sound makes one in the
        # shared temporary folder, named only by a link in the home: it outlived every file.
        env["PULSE_RUNTIME_PATH"] = str(self.scratch / "pulse")
        # GTK, fontconfig and WebKit keep allocations until exit by design. Started from an image,
        # the program re-executes with a library preloaded ahead of the sanitizer's runtime.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0:verify_asan_link_order=0"
        env["DISPLAY"] = stack.enter_context(virtual_display(self.display))
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env = env
        self.stderr_path = self.scratch / "stderr.log"
        # The port is free when chosen but not held: another test's connection can take it before
        # the driver binds it. A driver that ends before it is ready is started again on another.
        ends = []
        stack.callback(self._end_session)  # whichever session is the last one started
        for _ in range(DRIVER_STARTS):
            self._start_session(env)
            try:
                wait_until(self._driver_ready, START_SECONDS, "WebKitWebDriver")
                self.attach()
                break
            except (DriverEnded, InspectorPortTaken) as ended:
                ends.append(str(ended))
                # A program the driver started and never reached is told nothing by the session's
                # end; it would hold the data folder against the next one.
                for pid, _ in descendants(self.session.pid):
                    with contextlib.suppress(ProcessLookupError):
                        os.kill(pid, signal.SIGKILL)
                self._end_session()
        else:
            raise AssertionError("WebKitWebDriver could not start the program:\n" + "\n".join(ends))
        return self

    def _start_session(self, env):
        bus_file = self.scratch / "bus-address"
        bus_file.unlink(missing_ok=True)
        self.port = free_port()
        # The driver, and the program it starts, on a session bus of their own; the bus's address
        # is written out so that fake desktop services can join it.
        with open(self.stderr_path, "w") as log:
            self.session = subprocess.Popen(
                ["dbus-run-session", "--", "sh", "-c",
                 'printf %s "$DBUS_SESSION_BUS_ADDRESS" > "$0"; exec WebKitWebDriver --port="$1"',
                 str(bus_file), str(self.port)],
                env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.bus_address = wait_until(lambda: bus_file.exists() and bus_file.read_text(), START_SECONDS,
                                      "the session bus")

    def _driver_ready(self):
        status = self.session.poll()
        if status is not None:
            raise DriverEnded(f"status {status} on port {self.port}: {self.stderr()[-2000:]}")
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/status", timeout=2) as answer:
                return json.load(answer)["value"]["ready"]
        except OSError:
            return False

    def options(self, automation=True):
        options = ProgramOptions()
        options.binary_location = self.binary
        for arg in (["--automation"] if automation else []) + ["--data-dir", str(self.data), "--master"]:
            options.add_argument(arg)
        for arg in self.extra_args:
            options.add_argument(arg)
        return options

    def attach(self):
        """Starts the program through a new session and waits for its main page."""
        self._windows = {}
        self.driver = self._new_session()
        self.driver.set_script_timeout(WAIT_SECONDS)
        self.wait_booted()

    def _new_session(self):
        """The session's driver, or InspectorPortTaken as soon as the program says it could not
        listen where the driver will look for it (only a new driver gets out of that wait)."""
        seen = self.stderr_path.stat().st_size
        made = {}

        def create():
            try:
                made["driver"] = webdriver.Remote(command_executor=f"http://127.0.0.1:{self.port}",
                                                  options=self.options())
            except Exception as failure:  # handed to the caller below
                made["failure"] = failure

        creating = threading.Thread(target=create, daemon=True)
        creating.start()
        while creating.is_alive():
            creating.join(0.25)
            with open(self.stderr_path, "rb") as log:
                log.seek(seen)
                if INSPECTOR_PORT_TAKEN.encode() in log.read():
                    raise InspectorPortTaken(f"on the driver at port {self.port}: {self.stderr()[-1000:]}")
        if "failure" in made:
            raise made["failure"]
        return made["driver"]

    def wait_booted(self):
        # Booted, and the boot splash gone: while its film plays it lies over the first screen and
        # takes the clicks meant for it.
        wait_until(lambda: self._page_answer(
            "return document.documentElement.dataset.booted === '1' && !document.getElementById('boot-splash')"),
            START_SECONDS, "the page to boot")

    def wait_reloaded(self, marked):
        """Waits for the page the script `marked` is true on to be replaced by a new one, booted.
        The page reloads itself, so nothing here waits for the navigation to end."""
        wait_until(lambda: self._page_answer(marked) is False, START_SECONDS, "the page to reload")
        self.wait_booted()

    def _page_answer(self, script):
        """The script's answer, or None while a page is going or coming: a script sent as the old
        page unloads is answered with an error, not a value."""
        try:
            return self.driver.execute_script(script)
        except (StaleElementReferenceException, ElementClickInterceptedException):
            raise
        except WebDriverException:
            return None

    def program_pids(self):
        return [pid for pid, exe in descendants(self.session.pid) if exe == self.binary]

    def keyboard_pids(self):
        """The pids of the xvkbd programs (the on-screen keyboard) on this program's display."""
        display = self.env["DISPLAY"].encode()
        found = []
        for proc in pathlib.Path("/proc").iterdir():
            if not proc.name.isdigit():
                continue
            with contextlib.suppress(OSError):
                if (proc / "comm").read_text().strip() != "xvkbd":
                    continue
                if b"DISPLAY=" + display in (proc / "environ").read_bytes().split(b"\0"):
                    found.append(int(proc.name))
        return found

    def stop_program(self):
        """Ends the session; the program closes its windows and exits, and is waited for."""
        pids = self.program_pids()
        if self.driver is not None:
            with contextlib.suppress(WebDriverException):
                self.driver.quit()
            self.driver = None
        wait_until(lambda: not any(pathlib.Path(f"/proc/{pid}").exists() for pid in pids), START_SECONDS,
                   "the program to exit")

    def restart(self):
        """The same data folder, a new program."""
        self.stop_program()
        self.attach()

    def _end_session(self):
        if getattr(self, "session", None) is None:
            return
        # Read before the program is told to end, and again before its group is killed.
        mounted = self._image_mounts(self.session.pid)
        with contextlib.suppress(Exception):
            self.stop_program()
        # The bus, the driver and what the bus started (the accessibility bus) are one process
        # group of their own: all of it goes, none of it outlives the file.
        # The group's leader (dbus-run-session) is this process's child: once it ends it is reaped
        # here, or, left a zombie, it would hold the group alive for the whole grace time.
        group = self.session.pid
        mounted |= self._image_mounts(group)
        for sig, grace in ((signal.SIGTERM, 10), (signal.SIGKILL, 0)):
            with contextlib.suppress(ProcessLookupError):
                os.killpg(group, sig)
            deadline = time.monotonic() + grace
            while time.monotonic() < deadline and (self.session.poll() is None or self._group_alive(group)):
                time.sleep(0.05)
        self.session.wait()
        self._unmount_left(mounted)

    @staticmethod
    def _image_mounts(group):
        """Where the group's programs started from an application image have its payload mounted
        (each one's APPDIR, and its start-up program's too after a restart from the image)."""
        found = set()
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            with contextlib.suppress(OSError, IndexError, ValueError):
                if int(pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[2]) != group:
                    continue
                for entry in pathlib.Path(f"/proc/{pid}/environ").read_bytes().split(b"\0"):
                    if entry.startswith(b"APPDIR="):
                        found.add(os.fsdecode(entry[len(b"APPDIR="):]))
        return found

    @staticmethod
    def _unmount_left(points):
        """Unmounts what a start-up program killed with its group left mounted: it unmounts its
        payload once its program ends, but killed, it leaves the mount (and its folder in the
        shared temporary folder) behind for good."""
        with open("/proc/self/mounts") as mounts:
            left = {line.split()[1] for line in mounts} & points
        for point in left:
            if subprocess.run(["fusermount3", "-u", "-z", point], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", point], capture_output=True)
            with contextlib.suppress(OSError):
                os.rmdir(point)

    @staticmethod
    def _group_alive(group):
        """Whether a process of the group still runs. One that has ended but is not yet reaped
        holds nothing any more; orphans wait for init to reap them, which takes seconds here and
        never happens in a container whose first process does not reap, so waiting for the group
        to be gone waited out the whole grace time at the end of every file."""
        # Listed by name, not globbed: the glob's own look at a process that ended meanwhile raises.
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                state, _parent, process_group = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[:3]
            except (OSError, IndexError, ValueError):
                continue  # ended meanwhile
            if int(process_group) == group and state not in ("Z", "X"):
                return True
        return False

    def close(self):
        self._stack.close()

    # ---- what a case uses ------------------------------------------------------------------

    def fake_notifications(self):
        """Starts a fake notification service on the program's bus; it ends with the program."""
        fake = FakeNotifications(self.bus_address, self.scratch)
        self._stack.callback(fake.close)
        return fake

    def window_hints(self, title="Corvanto POS"):
        """The X window manager hints of the program's window with this title, as xprop writes them."""
        windows = find_windows(self.env, "--name", title) or []
        return "".join(subprocess.run(["xprop", "-id", w, "WM_HINTS"], env=self.env, capture_output=True,
                                      text=True, check=True).stdout for w in windows)

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def call(self, cmd, payload=None):
        """A command through the page's own bridge, answered as the page sees it: {ok, value}."""
        return self.driver.execute_async_script(CALL_SCRIPT, cmd, payload or {})

    def raw_call(self, cmd, payload=None):
        """A command's answer {ok, value} as the page holds it, written out as JSON text."""
        return self.driver.execute_async_script(RAW_CALL_SCRIPT, cmd, payload or {})

    def command(self, cmd, payload=None):
        """A command that must succeed; its value (the envelope's data where it has one)."""
        answer = self.call(cmd, payload)
        if not answer["ok"]:
            raise AssertionError(f"{cmd} failed: {answer['value']}")
        return answer["value"]

    def submit(self, kind, payload, staff_id, device_id):
        """One command through `submit_command`, as another window of this device sends it; its events."""
        self._submitted += 1
        command = {"commandId": f"e2e-{self._submitted}", "type": kind, "deviceId": device_id,
                   "staffId": staff_id, "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        return self.command("submit_command", {"command": command})["events"]

    def add_staff(self, name, role, pin_proof):
        """A new active member with a PIN, seeded through the page's bridge; their id."""
        self.command("staff_create", {"name": name, "role": role})
        staff_id = next(m["id"] for m in self.command("get_staff") if m["name"] == name)
        self.command("set_staff_pin", {"staffId": staff_id, "pinHash": pin_proof})
        return staff_id

    def sign_window_in(self, staff_id, pin_proof):
        """Signs the driven window in as this member, as a matching PIN does."""
        verdict = self.command("verify_staff_pin", {"staffId": staff_id, "pinProof": pin_proof})
        if verdict != "accepted":
            raise AssertionError(f"verify_staff_pin answered {verdict!r}")

    def seed_venue(self, name, pin_proof, settings, menu):
        """An owner with a PIN signs the driven window in and writes these venue settings (pairs of
        key and text); the menu is cached as brand "main". The owner's id."""
        owner = self.add_staff(name, "owner", pin_proof)
        self.sign_window_in(owner, pin_proof)
        self.command("set_venue_config_as", {"actorStaffId": owner, "entries": settings})
        self.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(menu)})
        return owner

    def tap_sign_in(self, name, pin, enter="Enter"):
        """Signs a member in on the page's own roster, by taps on their name, the PIN and Enter (its
        name in the page's language)."""
        self.click("button", name)
        for digit in pin:
            self.click("button", digit)
        self.click("button", enter)

    def css(self, selector, seconds=WAIT_SECONDS):
        """The first element the selector matches, waited for: a page opened a moment ago may not
        have drawn it yet."""
        return wait_until(lambda: self.driver.find_element("css selector", selector), seconds, selector)

    def find_all(self, role, name=None, within=None):
        """The visible elements with this role (and name), searched afresh. The driver hands the
        page's answer over a moment after the search, and a page that drew the elements again in
        that moment leaves none to hand over ("stale" of elements the caller never held): the
        search is asked again. An element passed as `within` that has gone stale is the caller's
        to find again, and is still raised."""
        for _ in range(SEARCHES):
            try:
                return self.driver.execute_script(FIND_SCRIPT, role, name, within)
            except StaleElementReferenceException as stale:
                if RESULT_WENT_STALE not in (stale.msg or ""):
                    raise
                last = stale
        raise last

    def click_where(self, role, chosen, within=None, what=None):
        """Clicks the first visible element of the role that `chosen(element)` picks, found afresh
        for each try: while the page draws the choices (again) the one sought may not be there
        yet, or what was found goes stale before it is read or clicked."""
        def clicked():
            found = next((e for e in self.find_all(role, None, within) if chosen(e)), None)
            if found is None:
                return False
            self._click(found)
            return True
        wait_until(clicked, what=what or f"the {role} sought to take a click")

    def find(self, role, name, within=None, seconds=WAIT_SECONDS):
        """The one visible control with this role and accessible name, waited for."""
        def one():
            found = self.find_all(role, name, within)
            if len(found) > 1:
                raise AssertionError(f"{len(found)} controls are {role} {name!r}")
            return found[0] if found else None
        return wait_until(one, seconds, f"{role} {name!r}")

    def click(self, role, name, within=None):
        """Clicks the control once it takes clicks (a busy screen disables its buttons for a moment),
        found again if the page redrew it meanwhile, and once it holds still (see `_click`), a
        second at most."""
        moving_since = []

        def clicked():
            answer = self.driver.execute_async_script(CLICK_SCRIPT, role, name, within)
            if answer is False:
                return False
            if not isinstance(answer, list):
                if answer > 1:
                    raise AssertionError(f"{answer} controls are {role} {name!r}")
                return False
            control, steady = answer
            if not steady:
                moving_since[:] = moving_since or [time.monotonic()]
                if time.monotonic() - moving_since[0] < 1:
                    return False
            self._press(control)
            return True
        wait_until(clicked, what=f"{role} {name!r} to take a click")

    def click_for(self, role, name, seen, within=None, what=None):
        """Clicks the control until `seen()` holds, giving each click two seconds to show. A click
        that lands while the page still moves under it (a moment after a field takes the focus, the
        on-screen keyboard glides it above itself when it would hide it) reaches nothing, and the
        case would go on without what it asked for."""
        def shown():
            self.click(role, name, within)
            end = time.monotonic() + 2
            while time.monotonic() < end:
                if seen():
                    return True
                time.sleep(0.1)
            return False
        wait_until(shown, what=what or f"{role} {name!r} to take effect")

    def select_tab(self, name, within=None):
        """Clicks the tab until it is the selected one."""
        self.click_for("tab", name, lambda: self.find("tab", name, within).get_attribute("aria-selected") == "true",
                       within, f"the tab {name!r} to be selected")

    def _click(self, control):
        """Clicks `control`; when something lies over it, brings it to the middle of the view before
        the caller asks again. WebDriver scrolls a control only to the edge of the view, which on a
        page with a sticky title bar leaves it under the bar, and every click is then intercepted."""
        # A click is aimed at the control's box and lands a moment later: while the page still
        # moves (the on-screen keyboard gliding the view, a panel replaced by the one a tap asked
        # for) it lands on whatever the move brought there. So it waits, a second at most, for the
        # box to stay where it is over two frames.
        end = time.monotonic() + 1
        while not self.driver.execute_async_script(STEADY_SCRIPT, control) and time.monotonic() < end:
            pass
        self._press(control)

    def _press(self, control):
        """Clicks `control` now (see `_click`)."""
        try:
            control.click()
        except (ElementClickInterceptedException, ElementNotInteractableException):
            # WebKit also says "not interactable" of a control its own scroll left outside the view
            # (a button low in a tall dialog, seen with the on-screen keyboard up): centred, it is.
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'center', inline: 'nearest'})", control)
            raise

    def leave_field(self):
        """Leaves the field being typed into and waits for the page's redraw. A field that commits
        on leaving redraws its editor, and a click on a button that itself takes the focus away
        lands during that redraw: the button under the finger is replaced between press and
        release, and the click does nothing."""
        self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1]; document.activeElement?.blur();"
            "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")

    def click_first(self, role, name, within=None):
        """Clicks the first of the controls of this role and name once it takes clicks, found again
        if the page redrew it meanwhile (the till shows "New order" in more than one place)."""
        def clicked():
            found = self.find_all(role, name, within)
            if not found or not found[0].is_enabled():
                return False
            self._click(found[0])
            return True
        wait_until(clicked, what=f"the first {role} {name!r} to take a click")

    def wait_till(self):
        """Waits for the till to take a new order: its "New order" shown and enabled, which it is
        once the till has read how the venue opens orders. The enabled "New order" buttons."""
        return wait_until(lambda: [b for b in self.find_all("button", "New order") if b.is_enabled()],
                          what="the till to take a new order")

    def wait_order_shown(self, order):
        """Waits for the till to show the order, by its number in the header. An order is stored
        before the till changes to it, and until then the catalog and the header's controls on
        screen still belong to the order shown before: a tap there goes to that one."""
        number, suffix = self.query("SELECT order_number, order_number_suffix FROM orders WHERE id = ?", order)[0]
        self.find("heading", f"Order {number}-{suffix}" if suffix else f"Order {number}")

    def open_orders_page(self):
        """Opens the Orders page from the rail, whose link carries the count of open orders after its label."""
        link = wait_until(lambda: next((a for a in self.find_all("link", None) if re.fullmatch(r"Orders\s*\d*", a.text)), None),
                          what="the Orders link")
        link.click()
        self.find("heading", "Orders")

    def open_settings_board(self):
        """Opens Settings from the rail and waits for its board: the link lands on the board, and a
        page still showing is left through "All settings"."""
        self.click("link", "Settings")

        def board():
            if self.find_all("navigation", "Settings pages"):
                return True
            for back in self.find_all("button", "All settings"):
                with contextlib.suppress(WebDriverException):
                    back.click()
            return False
        wait_until(board, what="the settings board")

    def notices_cover(self, *also, title=None):
        """What the corner's notices (or only the one titled `title`) lie over once shown and
        placed (two reads agree): the names of the controls, and of the elements `also`, under a
        notice. Fails when a notice is outside the window."""
        def placed():
            first = self.driver.execute_async_script(NOTICES_COVER, title, *also)
            return first if first is not None and first == self.driver.execute_async_script(NOTICES_COVER, title, *also) else None
        shown = wait_until(placed, what="a notice shown and placed")
        assert shown["inside"], f"a notice lies outside the window: {shown['notices']}"
        # The notices' boxes follow what they cover, so that a failure shows where they lay.
        return shown["covered"] + (shown["notices"] if shown["covered"] else [])

    def text(self):
        return self.driver.execute_script("return document.body.innerText")

    def wait_text(self, words, seconds=WAIT_SECONDS):
        return wait_until(lambda: words in self.text(), seconds, f"the text {words!r}")

    def open_kitchen_window(self):
        """Opens the kitchen's own window ("kds") and makes it the driven one once its page booted."""
        self.command("plugin:webview|create_webview_window", {"options": {
            "label": "kds", "url": "/?kds=1", "title": "KDS", "width": 1280, "height": 800}})
        self.switch_to("kds")
        self.wait_booted()

    def switch_to(self, label):
        """Makes the window with this label ("main", "kds", "display-order") the driven one."""
        query = WINDOW_QUERIES[label]

        def shown_here():
            search = self.driver.execute_script("return location.search")
            return (query is None and search in ("", "?")) or (query is not None and query in search)

        # The window found last time is asked first: a file that goes back and forth between the
        # till and a display did it hundreds of times, each time asking every window in turn.
        known = self._windows.get(label)
        if known is not None:
            try:
                self.driver.switch_to.window(known)
                if shown_here():
                    return
            except NoSuchWindowException:
                pass
            self._windows.pop(label, None)

        def matches():
            for handle in self.driver.window_handles:
                # A window just closed goes on an idle turn of the program, so it may still be
                # listed but no longer answer: it is not the one sought.
                try:
                    self.driver.switch_to.window(handle)
                    found = shown_here()
                except NoSuchWindowException:
                    continue
                if found:
                    self._windows[label] = handle
                    return True
            return False
        wait_until(matches, WAIT_SECONDS, f"the window {label}")

    def database(self):
        """The venue database, read-only."""
        return sqlite3.connect(f"file:{self.data / 'corvanto.db'}?mode=ro", uri=True)

    def query(self, sql, *args):
        with contextlib.closing(self.database()) as db:
            return db.execute(sql, args).fetchall()

    def storage(self):
        """The key-value store as written on disk."""
        path = self.data / "pos-storage.json"
        return json.loads(path.read_text()) if path.exists() else {}

    def grab(self, name):
        """The whole virtual display as it is now, kept as NAME.png in the artifact folder; its path.
        WebKitWebDriver's own screenshot waits for the web view's next rendered snapshot, which on
        a loaded machine takes up to a minute, and can hang: the display is grabbed instead, with a
        bound. The bound is a minute too: most of a grab is the interpreter's start and GTK's import,
        which on 2 cores beside three other programs took over 20 s."""
        self.artifacts.mkdir(parents=True, exist_ok=True)
        path = self.artifacts / f"{name}.png"
        subprocess.run(["/usr/bin/python3", "-c", GRAB_SCRIPT, str(path)], env=self.env, timeout=60,
                       capture_output=True, check=True)
        return path

    def window_text(self, limit=600):
        """The start of what the current window shows, for a failure's report: a case that waited in
        vain mostly waited behind a dialog or a notice. Asked on a thread of its own, so that a driver
        that no longer answers costs ten seconds, not the command's bound."""
        answer = []

        def read():
            with contextlib.suppress(Exception):
                answer.append(self.driver.execute_script("return document.body ? document.body.innerText : ''"))
        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        reader.join(10)
        return " ".join(answer[0].split())[:limit] if answer and answer[0] else "(nothing: no answer)"

    def start_or_keep(self, name):
        """Starts the program; one that fails to start keeps its screenshot and output under `name`
        and is closed before the failure goes on."""
        try:
            self.start()
        except BaseException:
            self.keep_failure(name)
            self.close()
            raise

    def keep_failure(self, name, failure=None):
        """Keeps a screenshot, the standard error of the program and the failure itself (written out
        at once, as a file CTest later kills for its time limit prints nothing) for a failed case."""
        self.artifacts.mkdir(parents=True, exist_ok=True)
        if failure is not None:
            (self.artifacts / f"{name}.failure.txt").write_text(failure)
            print(f"{name} failed:\n{failure}\nthe window read: {self.window_text()!r}", file=sys.stderr, flush=True)
        # Never stalls or fails the file.
        with contextlib.suppress(OSError, subprocess.SubprocessError):
            self.grab(name)
        with contextlib.suppress(OSError):
            shutil.copy(self.stderr_path, self.artifacts / f"{name}.stderr.log")


class PairedDevice(Program):
    """The program as a device paired to a master: no `--master`, its profile written before it starts."""

    profile = None

    def options(self, automation=True):
        options = super().options(automation)
        options.arguments.remove("--master")
        return options

    def _start_session(self, env):
        (self.data / "device.json").write_text(json.dumps(self.profile))
        super()._start_session(env)


class ProgramTest(unittest.TestCase):
    """Cases sharing one program start. Set `program_args` for further arguments, `display` for
    another size of screen (Xvfb's geometry), `program_class` for a program started otherwise."""

    program_class = Program
    program_args = ()
    display = "1440x900x24"
    binary = None
    artifacts = None

    @classmethod
    def setUpClass(cls):
        cls.times = [("program start", time.monotonic())]
        cls.program = cls.program_class(cls.binary, cls.artifacts / cls.__name__, cls.program_args, cls.display)
        try:
            cls.program.start()
        except BaseException:
            cls.program.keep_failure("start", traceback.format_exc())
            cls.program.close()
            raise
        cls.times.append(("set-up", time.monotonic()))
        # A cleanup, not tearDownClass: it runs too when the subclass's set-up fails, so that the
        # program never outlives the file.
        cls.addClassCleanup(cls._finish)

    @classmethod
    def _finish(cls):
        if len(cls.times) == 2:
            # No case ran: the subclass's set-up failed (unittest reports how).
            cls.program.keep_failure("set-up")
        cls.times.append(("end", time.monotonic()))
        cls.program.close()
        # Where the file's time went, so that a case or a set-up that grows is seen.
        marks = cls.times + [(None, time.monotonic())]
        lines = [f"{marks[i + 1][1] - marks[i][1]:7.1f} s  {marks[i][0]}" for i in range(len(marks) - 1)]
        print(f"{cls.__name__}: time spent\n" + "\n".join(lines), file=sys.stderr)

    def run(self, result=None):
        result = result if result is not None else self.defaultTestResult()
        before = len(result.failures) + len(result.errors)
        type(self).times.append((self._testMethodName, time.monotonic()))
        outcome = super().run(result)
        if len(result.failures) + len(result.errors) > before:
            self.program.keep_failure(self._testMethodName, (result.failures + result.errors)[-1][1])
        return outcome


class OwnerTest(ProgramTest):
    """Cases run as Ana, an owner with PIN `pin`, signed in on the main window from the start."""

    pin = "1234"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.proof = hashlib.sha256(cls.pin.encode()).hexdigest()
        cls.ana = cls.program.add_staff("Ana", "owner", cls.proof)
        cls.program.sign_window_in(cls.ana, cls.proof)

    @classmethod
    def configure(cls, entries):
        """Writes venue settings as Ana: [key, value] pairs, or a dict of them."""
        pairs = entries.items() if isinstance(entries, dict) else entries
        cls.program.command("set_venue_config_as", {"actorStaffId": cls.ana, "entries": [list(e) for e in pairs]})

    @classmethod
    def sign_in_on_screen(cls):
        """The page booted again and Ana signed in through the sign-in screen, as staff do."""
        program = cls.program
        program.driver.refresh()
        program.wait_booted()
        # A page booted again after Ana signed in keeps her, behind the lock; the first boot asks who.
        screen = wait_until(lambda: ("lock" if program.find_all("button", "Unlock") else
                                     "roster" if program.find_all("button", "Ana") else None), what="the sign-in or the lock")
        if screen == "roster":
            program.tap_sign_in("Ana", cls.pin)
        else:
            for digit in cls.pin:
                program.click("button", digit)
            program.click("button", "Unlock")
        wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")

    def back_on_screen(self):
        """The page read afresh and Ana signed in on it. Once a case has signed in through the page,
        the page comes back locked for the same person, who unlocks it with the PIN."""
        program = self.program
        program.driver.refresh()
        program.wait_booted()
        wait_until(lambda: program.find_all("button", "Unlock") or program.find_all("button", "Ana"), what="the lock or the roster")
        if program.find_all("button", "Unlock"):
            for digit in self.pin:
                program.click("button", digit)
            program.click("button", "Unlock")
        else:
            program.tap_sign_in("Ana", self.pin)
        wait_until(lambda: program.find_all("button", "Sign out") and not program.find_all("button", "Unlock"), what="the rail")

    def setting(self, key):
        """A venue setting's stored text, None when it is not stored."""
        rows = self.program.query("SELECT value FROM venue_config WHERE key = ?", key)
        return rows[0][0] if rows else None

    def wait_setting(self, key, value):
        wait_until(lambda: self.setting(key) == value, what=f"{key} to be {value!r} (it is {self.setting(key)!r})")

    def search_settings(self, query):
        """Types `query` into the settings search, opened first when it is closed."""
        program = self.program
        if not program.find_all("textbox", "Search settings"):
            program.click("button", "Search settings")
        field = program.find("textbox", "Search settings")
        field.clear()
        field.send_keys(query)


def bare_page_program(binary):
    """The bare WebKitGTK view (bench/webview/bare_page.cpp) built beside `binary`, or the one
    CORVANTO_BARE_PAGE names (for an older program measured against the same view)."""
    named = os.environ.get("CORVANTO_BARE_PAGE")
    found = pathlib.Path(named) if named else pathlib.Path(binary).resolve().parent / "tests" / "e2e" / "bench_bare_page"
    if not found.is_file():
        raise AssertionError(f"no bench_bare_page at {found}: build its target or set CORVANTO_BARE_PAGE")
    return str(found)


# The start of a page script that traces one opening: `traceCalls(trace, at)` wraps the page's
# bridge so that each call's asking and answer land in `trace.calls`, in ms by `at()`, and answers
# what puts the bridge back.
# The point every framed bench ends its figures at, as bench_bare_page ends its yardstick: the frame
# that first holds the change, once painted, that is, when a task queued from its animation
# callback runs (after the frame's style, layout and paint). The callback alone is the frame's start,
# before the work a large change costs; the next frame's callback is a frame's period of bias.
# Prepended to a page script: `onPainted(then)` from inside a frame's callback (the change checked
# there is in that frame), `whenPainted(then)` from anywhere else (the next frame); each calls
# `then(performance.now())`. The task is a zero timeout: WebKit hands a message port's message over
# a turn of its main loop later, about 1 ms.
PAINTED = r"""
const onPainted = (then) => setTimeout(() => then(performance.now()), 0);
const whenPainted = (then) => requestAnimationFrame(() => onPainted(then));
"""

# The page's frames apart: the median time between two frames, over a hundred of them.
FRAME_PERIOD = r"""
const [done] = arguments;
const times = [];
const tick = (now) => {
  times.push(now);
  if (times.length <= 100) return requestAnimationFrame(tick);
  const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
  done(gaps[Math.floor(gaps.length / 2)]);
};
requestAnimationFrame(tick);
"""

# The bare round trip of a screen's reads, sent at once from the page as the screen sends them and
# their answers parsed and written out once: its milliseconds, or -1 when one is refused.
BARE_READS = r"""
const [reads, done] = arguments;
const call = (cmd, payload) => window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((t) => JSON.parse(t));
(async () => {
  const start = performance.now();
  const answers = await Promise.all(reads.map(([cmd, payload]) => call(cmd, payload)));
  for (const a of answers) JSON.parse(JSON.stringify(a));
  done(answers.every((a) => a.ok) ? performance.now() - start : -1);
})();
"""


BRIDGE_TRACE = r"""
const traceCalls = (trace, at) => {
  const handler = window.webkit.messageHandlers.corvanto;
  const post = handler.postMessage.bind(handler);
  trace.calls = [];
  handler.postMessage = (message) => {
    const call = { cmd: message.cmd, asked: at() };
    trace.calls.push(call);
    const answer = post(message);
    answer.then(() => { call.answered = at(); }, () => { call.failed = at(); });
    return answer;
  };
  return () => { delete handler.postMessage; };
};
// The page's JSON parses of more than 1,000 characters: when each ended, its ms and its text's length.
const traceParses = (trace, at) => {
  const parse = JSON.parse;
  JSON.parse = (text, reviver) => {
    const from = performance.now();
    const value = parse(text, reviver);
    if (typeof text === 'string' && text.length > 1000) trace.parsed.push([at(), Math.round((performance.now() - from) * 10) / 10, text.length]);
    return value;
  };
  return () => { JSON.parse = parse; };
};
"""


def page_snapshot(program, selector):
    """The page as drawn now, for a bare web view to draw again: the program's styles, its root
    element's attributes, the body's markup and the markup inside `selector`."""
    return program.driver.execute_script(r"""
const styles = [...document.styleSheets].map((sheet) => {
  try { return [...sheet.cssRules].map((rule) => rule.cssText).join('\n'); } catch { return ''; }
}).join('\n');
const root = [...document.documentElement.attributes].map((a) => [a.name, a.value]);
return { styles, root, body: document.body.innerHTML, inside: document.querySelector(arguments[0]).innerHTML };
""", selector)


def change_page(before, after, selector):
    """A static page of the snapshot `before` whose each answer puts the markup of `after` inside
    `selector` (bench_bare_page's benchChange), and puts back `before`'s between rounds: the same
    change of page as the program's, made by the web view alone, with no script of ours."""
    def script_safe(value):
        return json.dumps(value).replace("</", "<\\/")
    root = " ".join(f'{name}="{html.escape(value)}"' for name, value in before["root"])
    body = re.sub(r"<script\b.*?</script>", "", before["body"], flags=re.S)
    return (f"<!DOCTYPE html><html {root}><head><meta charset=\"utf-8\"><style>{before['styles']}</style></head><body>{body}"
            f"<script>const box = document.querySelector({script_safe(selector)}); const before = {script_safe(before['inside'])};"
            f" const after = {script_safe(after['inside'])};"
            " window.benchChange = () => { box.innerHTML = after; }; window.benchPrepare = () => { box.innerHTML = before; };"
            "</script></body></html>")


def bare_frame_ms(program, samples, page_text=None):
    """The median time from an answer's arrival to the next painted frame in a bare page of the
    program window's size, in a bare web view on the program's own display: what a screen's paint
    after its answer costs at the least. `page_text` is another page to load instead of the empty
    one, one that makes a screen's own change of markup on each answer (see bench_bare_page)."""
    width, height = program.driver.execute_script("return [innerWidth, innerHeight]")
    page = program.scratch / "bare-frame.html"
    page.write_text(page_text or "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body></html>")
    # An answer lands anywhere in the frame's period, so a median of few rounds swings by a third of
    # a frame; rounds are cheap (a frame each), so there are always a hundred at least. A bench run
    # only to see it print its figures (CTest's) asks for fewer: a page's change of markup redrawn
    # a hundred times was two thirds of such a run's processor time.
    rounds = max(samples, int(os.environ.get("CORVANTO_BENCH_FRAME_ROUNDS", "100")))
    run = subprocess.run([bare_page_program(program.binary), "--frame", str(page), str(width), str(height),
                          str(rounds)], env=program.env, capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        raise AssertionError(f"bench_bare_page --frame failed: {run.stderr[-2000:]}")
    return json.loads(run.stdout)["medianMs"]


def framed(painted_ms, bare_ms, frame_ms):
    """A screen's figures against the yardstick: the bare round trip plus a bare page's frame."""
    yardstick = bare_ms + frame_ms
    return {"pageFrameMs": frame_ms, "bareFrameMs": round(yardstick, 2),
            "framedRatio": round(painted_ms / yardstick, 2) if yardstick > 0 else None}


def bench_main(run, measured, baseline, samples, yardstick=True):
    """A screen bench's entry, `PROGRAM ARTIFACT_DIR [SAMPLES]`: `run(program, samples)`'s medians,
    printed as one JSON line with the ratio of `measured` to `baseline` and, where `baseline` is a
    bare round trip (`yardstick`) rather than another screen's paint, to it plus a bare page's frame."""
    program = Program(sys.argv[1], pathlib.Path(sys.argv[2]))
    program.start()
    try:
        samples = int(sys.argv[3]) if len(sys.argv) > 3 else samples
        r = run(program, samples)
        if yardstick:
            r.update(framed(r[measured], r[baseline], bare_frame_ms(program, samples)))
    finally:
        program.close()
    print(json.dumps({**r, "ratio": round(r[measured] / r[baseline], 2) if r[baseline] > 0 else None}), flush=True)


def main():
    """Runs the calling file's cases: python3 FILE PROGRAM ARTIFACT_DIR [unittest arguments]."""
    if len(sys.argv) < 3:
        sys.exit(f"usage: {sys.argv[0]} PROGRAM ARTIFACT_DIR [unittest arguments]")
    ProgramTest.binary = sys.argv[1]
    ProgramTest.artifacts = pathlib.Path(sys.argv[2])
    run = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2, exit=False).result
    if not run.wasSuccessful():
        sys.exit(1)
    # A file whose every case was skipped shows as skipped in CTest, not as passed.
    sys.exit(SKIPPED if run.skipped and len(run.skipped) >= run.testsRun else 0)


def main_in_namespace(inside):
    """Runs the calling file's cases inside the network namespace `inside` makes (it answers true in
    the namespace's run); the file is skipped where this machine cannot make one."""
    if inside():
        main()
    else:
        print("no network namespace can be made here", file=sys.stderr)
        sys.exit(SKIPPED)
