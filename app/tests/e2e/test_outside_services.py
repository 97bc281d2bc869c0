#!/usr/bin/env python3
"""The program reaching outside services from its windows, on the real program, each call sent
through the page's own bridge: web requests to loopback peers the test starts (HTTPS with a test
CA the program trusts only through SSL_CERT_FILE, plain HTTP, and a server of another CA),
refusals in every window, the message and file dialogs answered by xdotool, addresses handed to a
test desktop entry standing in for the browser, and the log file. The page's own clients run
against the same peers: its routing fetch, the bridge WebSocket (at a WebSocket echo server) and
the picture fetch into the image cache."""
import base64
import contextlib
import ctypes
import hashlib
import json
import os
import pathlib
import stat
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from selenium import webdriver

import program as e2e
from desktop_browser import record_opened_addresses

PEER = pathlib.Path(__file__).resolve().parent.parent / "http_peer.py"
sys.path.insert(0, str(PEER.parent))
import http_peer  # noqa: E402  (the peer's own bodies, to compare what arrived with)
SECRET = "e2e-outside-secret-8842"
# How long a dialog the program shows may take to appear and be answered.
DIALOG_SECONDS = 90

# The whole answer of one fetch through the plug-in, read chunk by chunk, as the page sees it.
FETCH_SCRIPT = r"""
const [config, done] = arguments;
const call = (cmd, payload) => window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((text) => JSON.parse(text));
(async () => {
  const rid = await call('plugin:http|fetch', { clientConfig: { method: 'GET', headers: [], data: null, ...config } });
  if (!rid.ok) return { stage: 'fetch', error: rid.value };
  const sent = await call('plugin:http|fetch_send', { rid: rid.value });
  if (!sent.ok) {
    const after = await call('plugin:http|fetch_read_body', { rid: rid.value });
    return { stage: 'send', error: sent.value, bodyAfter: after.ok };
  }
  const parts = [];
  for (let i = 0; i < 10000; i++) {
    const chunk = await call('plugin:http|fetch_read_body', { rid: rid.value });
    if (!chunk.ok) return { stage: 'body', error: chunk.value };
    const raw = atob(chunk.value.data);
    const bytes = new Uint8Array(raw.length);
    for (let j = 0; j < raw.length; j++) bytes[j] = raw.charCodeAt(j);
    parts.push(bytes);
    if (chunk.value.last) break;
  }
  const total = parts.reduce((n, p) => n + p.length, 0);
  const all = new Uint8Array(total);
  let at = 0;
  for (const p of parts) { all.set(p, at); at += p.length; }
  const digest = [...new Uint8Array(await crypto.subtle.digest('SHA-256', all))]
    .map((b) => b.toString(16).padStart(2, '0')).join('');
  return { stage: 'done', status: sent.value.status, url: sent.value.url, length: total, sha256: digest };
})().then(done, (e) => done({ stage: 'thrown', error: String(e) }));
"""


# The page's routing fetch (the hook every outside-service client takes), answered as plain data.
ROUTED_SCRIPT = r"""
const [url, init, done] = arguments;
const options = { ...init };
if (init.abortWith !== undefined) {
  const controller = new AbortController();
  controller.abort(new Error(init.abortWith));
  options.signal = controller.signal;
  delete options.abortWith;
}
window.__corvantoHelpers.outsideFetch(url, options).then(
  async (r) => done({ status: r.status, url: r.url, text: await r.text() }),
  (e) => done({ failed: String(e && e.message), name: e && e.name }));
"""

# The bridge WebSocket's events, in order, as the order-bridge client would see them.
SOCKET_SCRIPT = r"""
const [url, first, done] = arguments;
const Socket = window.__corvantoHelpers.outsideWebSocket();
const heard = [];
const socket = new Socket(url);
const finish = () => setTimeout(() => {
  try { socket.send('too late'); heard.push('sent'); } catch (e) { heard.push(['thrown', e.name, e.message]); }
  done(heard);
}, 1000);
socket.onopen = () => { heard.push('open'); socket.send(first); };
socket.onerror = () => heard.push('error');
socket.onclose = (e) => { heard.push(['close', e.code, e.wasClean]); if (first === 'drop') finish(); };
socket.onmessage = (e) => {
  heard.push(['message', e.data]);
  socket.close();
  socket.close();
  finish();
};
"""

# fetchPictures as the catalog copy will call it, with how far the change counter moved.
PICTURES_SCRIPT = r"""
const [urls, options, done] = arguments;
const helpers = window.__corvantoHelpers;
const before = helpers.picturesVersion();
helpers.fetchPictures(urls, options).then(
  (r) => done({ ...r, moved: helpers.picturesVersion() - before }), (e) => done({ thrown: String(e) }));
"""


def body_bytes(n):
    return bytes((i * 7 + 3) % 251 for i in range(n))


class AttachOptions(e2e.ProgramOptions):
    """A session on a program already running, reached at its inspector's address."""

    def __init__(self, binary, address):
        super().__init__()
        self.binary_location = binary
        self.address = address

    def to_capabilities(self):
        capabilities = super().to_capabilities()
        capabilities["webkitgtk:browserOptions"]["targetAddress"] = self.address
        return capabilities


def programs_on(binary, data):
    """The live processes of `binary` using the data folder `data`: pid -> arguments."""
    found = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if os.readlink(entry / "exe") != binary or (entry / "stat").read_text().split()[2] == "Z":
                continue
            args = (entry / "cmdline").read_bytes().split(b"\0")[:-1]
        except OSError:
            continue
        if str(data).encode() in args:
            found[int(entry.name)] = args
    return found


# The old program held at its end (ptrace's exit stop: its files and sockets still open), as a
# loaded machine's slow exit holds it.
LIBC = ctypes.CDLL(None, use_errno=True)
LIBC.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
PTRACE_CONT, PTRACE_DETACH, PTRACE_SEIZE, PTRACE_O_TRACEEXIT, PTRACE_EVENT_EXIT = 7, 17, 0x4206, 0x40, 6
WAIT_ALL = 0x40000000  # __WALL


def hold_at_its_end(pid, seconds, held):
    """Stops `pid` as it ends, before it lets go of anything, for `seconds`; the time it was
    stopped goes into `held`. The tracing ends with the thread that began it."""
    if LIBC.ptrace(PTRACE_SEIZE, pid, None, PTRACE_O_TRACEEXIT) != 0:
        held.append(f"not traced: {os.strerror(ctypes.get_errno())}")
        return
    while True:
        _, status = os.waitpid(pid, WAIT_ALL)
        if not os.WIFSTOPPED(status):
            return
        if status >> 16 == PTRACE_EVENT_EXIT:
            held.append(time.monotonic())
            time.sleep(seconds)
            LIBC.ptrace(PTRACE_DETACH, pid, None, None)
            return
        # A signal on its way to the program goes on to it; any other stop just goes on.
        LIBC.ptrace(PTRACE_CONT, pid, None, os.WSTOPSIG(status) if status >> 16 == 0 else 0)


def environment(pid):
    return dict(line.split(b"=", 1) for line in pathlib.Path(f"/proc/{pid}/environ").read_bytes().split(b"\0") if b"=" in line)


class PeerTest(e2e.OwnerTest):
    """A program trusting the test CA, with the loopback peers started first."""

    @classmethod
    def setUpClass(cls):
        cls.peer_dir = tempfile.TemporaryDirectory(prefix="corvanto-peer-")
        cls.peer = subprocess.Popen(["/usr/bin/python3", str(PEER), cls.peer_dir.name], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, text=True)
        cls.addClassCleanup(cls.stop_peer)
        cls.facts = json.loads(cls.peer.stdout.readline())
        # The program's own environment is the only place the test CA is trusted.
        cls.saved_cert_file = os.environ.get("SSL_CERT_FILE")
        os.environ["SSL_CERT_FILE"] = cls.facts["ca"]
        try:
            super().setUpClass()
        finally:
            if cls.saved_cert_file is None:
                os.environ.pop("SSL_CERT_FILE", None)
            else:
                os.environ["SSL_CERT_FILE"] = cls.saved_cert_file

    @classmethod
    def stop_peer(cls):
        cls.peer.stdin.close()
        cls.peer.wait(timeout=20)
        cls.peer_dir.cleanup()

    def setUp(self):
        super().setUp()
        # On this machine a page reaches only the services a person saved: the peer stands for
        # the venue's restreamer (https) and order bridge (plain http).
        self.configure({"cameras.restreamerUrl": f"https://127.0.0.1:{self.facts['https']}",
                        "intake.bridge": json.dumps({"baseUrl": f"http://127.0.0.1:{self.facts['http']}"})})

    def https(self, path, host="127.0.0.1"):
        return f"https://{host}:{self.facts['https']}{path}"

    def fetch(self, url, **config):
        return self.program.driver.execute_async_script(FETCH_SCRIPT, {"url": url, **config})

    def routed(self, url, **init):
        return self.program.driver.execute_async_script(ROUTED_SCRIPT, url, init)

    def seen(self):
        """What the https peer was asked for so far: [method, path] pairs."""
        got = self.routed(self.https("/seen"))
        return [tuple(entry) for entry in json.loads(got["text"])]

    def ask_dialog(self, cmd, payload):
        """A command that shows a dialog, answered once the dialog is: the page's call waits for
        it longer than a plain command, as the chooser is slow to appear on a loaded machine."""
        driver = self.program.driver
        driver.set_script_timeout(DIALOG_SECONDS)
        try:
            return self.program.call(cmd, payload)
        finally:
            driver.set_script_timeout(e2e.WAIT_SECONDS)

    def press_when_shown(self, title, *keys, text=None):
        """Answers the dialog titled `title` from the keyboard, on a thread: `keys` pressed, then
        `text` typed and Return, when given."""
        env = self.program.env

        def press():
            # The chooser can take many seconds to appear on a loaded machine; the call that shows
            # it waits as long (see `ask_dialog`).
            deadline = time.monotonic() + DIALOG_SECONDS - 10
            while time.monotonic() < deadline:
                found = e2e.find_windows(env, "--name", title)
                if found:
                    subprocess.run(["xdotool", "windowfocus", found[0]], env=env, capture_output=True, timeout=10)
                    time.sleep(0.3)
                    for key in keys:
                        subprocess.run(["xdotool", "key", "--clearmodifiers", key], env=env, capture_output=True)
                        time.sleep(0.3)
                    if text is not None:
                        # At once: the chooser's completion, arriving as the path is typed, takes
                        # the keys meant for the field.
                        subprocess.run(["xdotool", "type", "--delay", "0", text], env=env, capture_output=True)
                        time.sleep(0.5)
                        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], env=env, capture_output=True)
                    # A dialog still open is dismissed, so that a failed answer fails the case
                    # rather than holding the window.
                    shown = lambda: subprocess.run(["xdotool", "search", "--name", title], env=env,  # noqa: E731
                                                   capture_output=True, text=True).stdout.split()
                    gone_by = time.monotonic() + 3
                    while shown() and time.monotonic() < gone_by:
                        time.sleep(0.2)
                    # Escape until it goes: a key sent before the window took the focus is lost.
                    for _ in range(10):
                        left = shown()
                        if not left:
                            break
                        subprocess.run(["xdotool", "windowfocus", left[0]], env=env, capture_output=True)
                        subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], env=env, capture_output=True)
                        time.sleep(1)
                    return
                time.sleep(0.2)
        presser = threading.Thread(target=press, daemon=True)
        presser.start()
        return presser

    def open_window(self, label, url):
        program = self.program
        program.switch_to("main")
        if label not in program.command("plugin:window|get_all_windows"):
            program.command("plugin:webview|create_webview_window", {"options": {
                "label": label, "url": url, "title": label, "width": 1024, "height": 768}})
        program.switch_to(label)
        program.wait_booted()


class OutsideServices(PeerTest):
    def test_fetch_from_main(self):
        program = self.program
        program.switch_to("main")
        size = 600_000
        for url in (self.https(f"/body?n={size}"), f"http://localhost:{self.facts['http']}/body?n={size}",
                    f"http://127.0.0.1:{self.facts['http']}/body?n={size}"):
            with self.subTest(url=url):
                got = self.fetch(url)
                self.assertEqual(got["stage"], "done", got)
                self.assertEqual((got["status"], got["url"], got["length"]), (200, url, size))
                self.assertEqual(got["sha256"], hashlib.sha256(body_bytes(size)).hexdigest())
        self.assertEqual(self.fetch("http://example.invalid/"), {
            "stage": "fetch", "error": "url not allowed on the configured scope: http://example.invalid/"})
        refused = self.fetch(self.https("/redirect?to=http://example.invalid/x"))
        self.assertEqual((refused["stage"], refused["error"]),
                         ("send", "url not allowed on the configured scope: http://example.invalid/x"))
        # A port of this machine nobody saved is refused before any connection.
        other = f"https://127.0.0.1:{self.facts['other']}/index.html"
        self.assertEqual(self.fetch(other), {"stage": "fetch", "error": f"url not allowed on the configured scope: {other}"})

    def test_outside_calls_are_main_only_and_none_ends_the_program(self):
        program = self.program
        self.open_window("kds", "/?kds=1")
        self.open_window("display-order", "/?display=order")
        main_only = {"plugin:http|fetch": {"clientConfig": {"method": "GET", "url": self.https("/body")}},
                     "plugin:opener|open_url": {"url": "https://corvanto.com/"},
                     "plugin:dialog|message": {"message": "hi"},
                     "plugin:process|restart": {}}
        nowhere = {"plugin:process|exit": {"code": 0}, "plugin:shell|open": {"path": "https://corvanto.com/"},
                   "plugin:notification|notify": {"title": "x"}, "plugin:pos-hardware|print_job": {}}
        for label in ("kds", "display-order", "main"):
            program.switch_to(label)
            calls = dict(nowhere, **(main_only if label != "main" else {}))
            for cmd, payload in calls.items():
                with self.subTest(window=label, cmd=cmd):
                    self.assertEqual(program.call(cmd, payload), {"ok": False, "value": f"Command {cmd} not allowed by ACL"})
        # The program is still there, and main still fetches.
        program.switch_to("main")
        self.assertEqual(self.fetch(self.https("/body?n=3"))["length"], 3)

    def test_a_two_button_message_answered_by_return_is_true(self):
        program = self.program
        program.switch_to("main")
        title = "Outside services check"

        presser = self.press_when_shown(title, "Return")
        answer = self.ask_dialog("plugin:dialog|message", {"title": title, "message": "Go on?", "kind": "warning",
                                                           "okLabel": "Go on", "cancelLabel": "Stay"})
        presser.join(5)
        self.assertEqual(answer, {"ok": True, "value": True})

    def test_a_file_dialog_answers_the_path_typed_or_null_when_cancelled(self):
        program = self.program
        program.switch_to("main")
        menu = program.scratch / "menus" / "spring menu.csv"
        menu.parent.mkdir(exist_ok=True)
        menu.write_text("name,price\nSoup,450\n")
        title = "Choose the menu file"
        ask = {"title": title, "directory": False, "multiple": False, "filters": [{"name": "CSV", "extensions": ["csv"]}]}
        # Ctrl+L opens the chooser's location field, where the path is typed.
        presser = self.press_when_shown(title, "ctrl+l", text=str(menu))
        answer = self.ask_dialog("plugin:dialog|open", ask)
        presser.join(5)
        self.assertEqual(answer, {"ok": True, "value": str(menu)})
        presser = self.press_when_shown(title, "Escape")
        answer = self.ask_dialog("plugin:dialog|open", dict(ask, multiple=True))
        presser.join(5)
        self.assertEqual(answer, {"ok": True, "value": None})

    def test_the_routing_fetch(self):
        program = self.program
        program.switch_to("main")
        quoted = lambda address: urllib.parse.quote(address, safe="")  # noqa: E731
        with self.subTest("a POST's redirect is the caller's to see: the 302 comes back, not followed"):
            target = self.https("/body?n=7&after=post")
            posted = self.routed(self.https("/redirect?to=" + quoted(target)), method="POST", body="x=1")
            self.assertEqual((posted.get("status"), posted.get("url")),
                             (302, self.https("/redirect?to=" + quoted(target))), posted)
            self.assertNotIn(("GET", "/body?n=7&after=post"), self.seen())
        with self.subTest("a GET follows redirects, but not from elsewhere onto this device"):
            local = f"http://127.0.0.1:{self.facts['http']}/body?n=5"
            bounced = self.routed(self.https("/redirect?to=" + quoted(local), host="127.0.0.2"))
            self.assertEqual(bounced, {"failed": "redirected to this device", "name": "TypeError"})
            self.assertEqual(self.routed(self.https("/redirect?to=" + quoted(local)))["text"],
                             body_bytes(5).decode("latin-1"))
        with self.subTest("a signal aborted before the call ends it with its reason, and the peer sees nothing"):
            aborted = self.routed(self.https("/echo?aborted=1"), abortWith="the guest left")
            self.assertEqual(aborted, {"failed": "the guest left", "name": "Error"})
            self.assertFalse([path for _, path in self.seen() if "aborted=1" in path])
        with self.subTest("a request the page gives no origin carries an empty one"):
            echoed = json.loads(self.routed(self.https("/echo?origin=none"))["text"])
            self.assertIn(["origin", ""], echoed["headers"])
            told = json.loads(self.routed(self.https("/echo"), headers={"Origin": "https://venue.example"})["text"])
            self.assertEqual([v for k, v in told["headers"] if k == "origin"], ["https://venue.example"])

    def test_the_bridge_websocket_against_an_echo_server(self):
        program = self.program
        program.switch_to("main")
        self.configure({"intake.bridge": json.dumps({"baseUrl": f"http://127.0.0.1:{self.facts['ws']}"})})
        url = f"ws://127.0.0.1:{self.facts['ws']}/ws"
        not_open = ["thrown", "InvalidStateError", "WebSocket is not open"]
        with self.subTest("echoed, then closed twice: one clean close"):
            self.assertEqual(program.driver.execute_async_script(SOCKET_SCRIPT, url, "hello bridge"),
                             ["open", ["message", "hello bridge"], ["close", 1000, True], not_open])
        with self.subTest("dropped by the server: 1006, not clean"):
            dropped = program.driver.execute_async_script(SOCKET_SCRIPT, url, "drop")
            self.assertEqual([e for e in dropped if e != "error"], ["open", ["close", 1006, False], not_open])

    def test_pictures_fetched_into_the_image_cache(self):
        program = self.program
        program.switch_to("main")
        png, held, old = (self.https(f"/png?n={n}") for n in (4000, 3000, 2000))
        for url in (held, old):
            program.command("images_put", {"url": url, "contentType": "image/png",
                                           "base64": base64.b64encode(http_peer.png_bytes(int(url.split("=")[1]))).decode()})
        stream, page, missing = self.https("/stream?n=9437184"), self.https("/page"), self.https("/missing")
        listed = [png, held, "http://example.com/a.png", "http://example.com/a.png", stream, page, missing]
        got = program.driver.execute_async_script(PICTURES_SCRIPT, listed, {"prune": True})
        self.assertEqual(got, {"fetched": 1, "failed": 4, "pruned": 1, "moved": 1, "failures": [
            {"url": "http://example.com/a.png", "reason": "not https"}, {"url": stream, "reason": "too large"},
            {"url": page, "reason": "not an image"}, {"url": missing, "reason": "HTTP 404"}]})
        stored = {url: (kind, bytes(data)) for url, kind, data in
                  program.query("SELECT url, content_type, bytes FROM image_cache")}
        self.assertEqual(stored, {png: ("image/png", http_peer.png_bytes(4000)),
                                  held: ("image/png", http_peer.png_bytes(3000))})
        # The held one was never asked for again.
        self.assertNotIn(("GET", "/png?n=3000"), self.seen())
        with self.subTest("nothing missing: nothing fetched, and the counter stays"):
            again = program.driver.execute_async_script(PICTURES_SCRIPT, [png, held], {"prune": True})
            self.assertEqual((again["fetched"], again["pruned"], again["moved"]), (0, 0, 0))
        with self.subTest("an empty list prunes nothing"):
            empty = program.driver.execute_async_script(PICTURES_SCRIPT, [], {"prune": True})
            self.assertEqual((empty["fetched"], empty["pruned"]), (0, 0))
            self.assertEqual(len(program.query("SELECT url FROM image_cache")), 2)

    def test_only_the_listed_sites_reach_the_browser(self):
        program = self.program
        program.switch_to("main")
        record = record_opened_addresses(program, ("https", "mailto", "tel"))
        portal = "https://partners.corvanto-delivery.com/venues/42?tab=menu"
        self.assertEqual(program.call("plugin:opener|open_url", {"url": portal}), {"ok": True, "value": None})
        e2e.wait_until(lambda: record.exists() and record.read_text().strip(), what="the handler's record")
        for refused in ("mailto:a@b.c", "tel:1", "https://example.com/", "https://corvanto.com.evil.example/",
                        "https://corvanto.com@evil.example/"):
            with self.subTest(url=refused):
                answer = program.call("plugin:opener|open_url", {"url": refused})
                self.assertFalse(answer["ok"])
                self.assertTrue(answer["value"].startswith("url not allowed on the configured scope: "), answer)
        time.sleep(1)
        self.assertEqual(record.read_text().split(), [portal])

    def test_the_log_file_holds_the_console_and_the_page_but_no_secret(self):
        program = self.program
        program.switch_to("main")
        self.assertIsNone(program.command("set_secret", {"key": "backup_passphrase", "value": SECRET}))
        marker = "e2e-outside-log-line-5521"
        self.assertTrue(program.call("plugin:log|log", {"level": 3, "message": marker})["ok"])
        log = pathlib.Path(program.env["XDG_STATE_HOME"]) / "com.corvanto.pos" / "logs" / "corvanto.log"
        e2e.wait_until(lambda: log.exists() and marker in log.read_text(errors="replace"), what="the page's line")
        self.assertEqual(stat.S_IMODE(log.stat().st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(log.parent.stat().st_mode), 0o700)
        text = log.read_text(errors="replace")
        # The console's start-up lines are there too, from before any page spoke.
        console = program.stderr()
        started = [line.split("] [info] ", 1)[1] for line in console.splitlines() if "] [info] " in line]
        self.assertTrue(started, console[-2000:])
        self.assertIn(started[0], text)
        self.assertNotIn(SECRET, text)
        self.assertNotIn(SECRET, console)


class Restart(PeerTest):
    """A program of its own: restarting ends the one the other cases share."""

    def test_restart_leaves_one_new_process_with_the_same_arguments_whose_page_boots(self):
        program = self.program
        program.switch_to("main")
        before = programs_on(program.binary, program.data)
        self.assertEqual(len(before), 1, before)
        [(old, args)] = before.items()
        env = environment(old)
        # The old program slow to end, as on a loaded machine: held at its end for a while, after
        # it has started the new one. Until it ends it holds its ports (the inspector's among
        # them), so a new program that did not wait for it would never be reached.
        held = []
        threading.Thread(target=hold_at_its_end, args=(old, 2.0, held), daemon=True).start()
        # Asked for a moment after the script has answered: asked at once, the program could end
        # before WebDriver had the script's answer, and the driver's call then fails.
        program.driver.execute_script("setTimeout(() => window.webkit.messageHandlers.corvanto.postMessage("
                                      "{ cmd: 'plugin:process|restart', payload: {} }), 50); return true")
        now = e2e.wait_until(lambda: (lambda found: found if found and old not in found else None)(
            programs_on(program.binary, program.data)), e2e.START_SECONDS, "a new program")
        self.assertEqual(len(held), 1, held)
        self.assertIsInstance(held[0], float, held)
        time.sleep(1)
        now = programs_on(program.binary, program.data)
        self.assertEqual(list(now.values()), [args])
        [new] = now
        self.assertNotEqual(new, old)
        moved = environment(new)
        for name in (b"SSL_CERT_FILE", b"XDG_CONFIG_HOME", b"XDG_STATE_HOME", b"DISPLAY", b"WEBKIT_INSPECTOR_SERVER"):
            self.assertEqual(moved.get(name), env.get(name), name)
        # The driver's session went with the old program; a new one reaches the new program at the
        # inspector address it inherited, and its page boots.
        with contextlib.suppress(Exception):
            program.driver.quit()
        address = env[b"WEBKIT_INSPECTOR_SERVER"].decode()

        def attached():
            with contextlib.suppress(Exception):
                return webdriver.Remote(command_executor=f"http://127.0.0.1:{program.port}",
                                        options=AttachOptions(program.binary, address))
        try:
            program.driver = e2e.wait_until(attached, e2e.START_SECONDS, "a session on the new program")
        except AssertionError as failure:
            status = pathlib.Path(f"/proc/{new}/status")
            state = [line for line in status.read_text().splitlines() if line.startswith("State")] if status.exists() else "gone"
            wchan = pathlib.Path(f"/proc/{new}/wchan")
            raise AssertionError(f"{failure}; the new program: {state}, waiting in "
                                 f"{wchan.read_text() if wchan.exists() else '-'}") from failure
        program.driver.set_script_timeout(e2e.WAIT_SECONDS)
        program.wait_booted()
        # The new program answers its page.
        program.sign_window_in(self.ana, self.proof)
        self.assertEqual(self.fetch(self.https("/body?n=4"))["length"], 4)


if __name__ == "__main__":
    e2e.main()
