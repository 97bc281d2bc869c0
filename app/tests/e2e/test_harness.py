#!/usr/bin/env python3
"""The harness itself on the real program: a session drives it only when it is started with
--automation; through the session a page's bridge answers commands, controls are found by role and
name, windows are switched, and a restart keeps the data folder."""
import contextlib
import hashlib
import os
import pathlib
import socket
import subprocess
import tempfile
import time
import unittest
from unittest import mock

import program as e2e
import program_harness
from selenium.common.exceptions import NoSuchWindowException, StaleElementReferenceException


class DrivenProgram(e2e.ProgramTest):
    def test_bridge_answers_through_the_page(self):
        self.assertEqual(self.program.call("host_platform"), {"ok": True, "value": "linux"})
        self.assertEqual(self.program.call("no_such_command"),
                         {"ok": False, "value": "Command no_such_command not found"})
        stats = self.program.command("database_stats")
        self.assertEqual(stats["dbFile"], "corvanto.db")

    def test_controls_are_found_by_role_and_name(self):
        heading = self.program.find("heading", "Who is working?")
        self.assertEqual(heading.tag_name, "h1")
        self.assertEqual(self.program.find_all("heading", "Nobody is working"), [])

    def test_a_search_is_asked_again_when_its_results_leave_the_page_before_they_are_handed_over(self):
        program = self.program
        # Two probe buttons of one name; one leaves the page as soon as a search has looked at it,
        # in the moment between the search and the driver handing its answer over, as a button
        # does that the page draws again right then.
        program.driver.execute_script("""
            const box = document.createElement('div');
            box.id = 'harness-probe';
            for (const id of ['leaving', 'staying']) {
              const button = document.createElement('button');
              button.id = id;
              button.textContent = 'Harness probe';
              box.append(button);
            }
            const leaving = box.firstChild;
            leaving.getClientRects = () => { queueMicrotask(() => leaving.remove()); return Element.prototype.getClientRects.call(leaving); };
            document.body.append(box);""")
        box = program.driver.find_element("id", "harness-probe")
        self.addCleanup(program.driver.execute_script, "document.getElementById('harness-probe')?.remove()")
        self.assertEqual([b.get_attribute("id") for b in program.find_all("button", "Harness probe")], ["staying"])
        # An element held past a redraw is the caller's to find again.
        program.driver.execute_script("arguments[0].remove()", box)
        with self.assertRaises(StaleElementReferenceException):
            program.find_all("button", None, box)

    def test_windows_are_switched_by_label(self):
        created = self.program.call("plugin:webview|create_webview_window", {"options": {
            "label": "kds", "url": "/?kds=1", "title": "Kitchen display", "width": 1024, "height": 768}})
        self.assertEqual(created, {"ok": True, "value": None})
        self.program.switch_to("kds")
        self.assertIn("kds", self.program.driver.execute_script("return location.search"))
        self.program.switch_to("main")
        self.assertEqual(self.program.driver.execute_script("return location.search"), "")

    def test_a_restart_keeps_the_data_folder_and_the_pages_storage(self):
        program = self.program
        program.command("plugin:store|set", {"path": "pos-storage.json", "key": "harness_mark", "value": "kept"})
        program.command("plugin:store|save", {"path": "pos-storage.json"})
        program.driver.execute_script("localStorage.setItem('harness_mark', 'kept')")
        first = program.program_pids()
        program.restart()
        self.assertNotEqual(program.program_pids(), first)
        self.assertEqual(program.storage().get("harness_mark"), "kept")
        self.assertEqual(program.driver.execute_script("return localStorage.getItem('harness_mark')"), "kept")
        # The page's site data lives in the data folder, not in the home's shared WebKit folders.
        self.assertTrue((program.data / "webview").is_dir())
        self.assertFalse((program.scratch / "home" / ".local" / "share" / "webkitgtk").exists())


class ClosedWindowStillListed(unittest.TestCase):
    """A window the driver closed goes on the program's next idle turn, so on a loaded machine the
    list of windows may still name it while it no longer answers: seeking another window must pass
    over it, not fail, and leave the driver on the one sought."""

    def test_the_window_sought_is_found_past_a_closed_one(self):
        class Switch:
            def __init__(self, driver):
                self.driver = driver

            def window(self, handle):
                if handle == "closed":
                    raise NoSuchWindowException()
                self.driver.current = handle

        class Driver:
            window_handles = ["closed", "main"]
            current = "closed"

            def __init__(self):
                self.switch_to = Switch(self)

            def execute_script(self, script):
                return {"main": ""}[self.current]

        program = e2e.Program("/bin/true", tempfile.gettempdir())
        program.driver = Driver()
        program.switch_to("main")
        self.assertEqual(program.driver.current, "main")


class WindowFoundAgain(unittest.TestCase):
    """The window a label was found in is asked first the next time; once it is gone (closed and
    opened again as another) or shows another page, every window is asked again."""

    def test_the_label_follows_its_window(self):
        class Switch:
            def __init__(self, driver):
                self.driver = driver

            def window(self, handle):
                if handle not in self.driver.pages:
                    raise NoSuchWindowException()
                self.driver.current = handle
                self.driver.switches += 1

        class Driver:
            def __init__(self):
                self.pages = {"w1": "", "w2": "?kds=1"}
                self.current = "w1"
                self.switches = 0
                self.switch_to = Switch(self)

            @property
            def window_handles(self):
                return list(self.pages)

            def execute_script(self, script):
                return self.pages[self.current]

        program = e2e.Program("/bin/true", tempfile.gettempdir())
        program.driver = driver = Driver()
        program.switch_to("kds")
        self.assertEqual((driver.current, driver.switches), ("w2", 2))
        program.switch_to("main")
        program.switch_to("kds")
        self.assertEqual((driver.current, driver.switches), ("w2", 4), "the known window asked first")
        # The kitchen's window closed and opened again under another handle.
        driver.pages = {"w1": "", "w3": "?kds=1"}
        program.switch_to("kds")
        self.assertEqual(driver.current, "w3")
        # The main window's page replaced by the kitchen's, the kitchen's window by the main one.
        driver.pages = {"w1": "?kds=1", "w3": ""}
        program.switch_to("main")
        self.assertEqual(driver.current, "w3")
        program.switch_to("kds")
        self.assertEqual(driver.current, "w1")


class LostTabClick(unittest.TestCase):
    """A click on a tab while the page still moves under it reaches no tab: the tab is clicked
    again until it is the selected one."""

    def test_a_tab_is_clicked_until_it_is_selected(self):
        class Tab:
            clicks = 0

            def is_enabled(self):
                return True

            def click(self):
                Tab.clicks += 1

            def get_attribute(self, name):
                # The first click is lost, as one landing while the page scrolls is.
                return "true" if name == "aria-selected" and Tab.clicks >= 2 else "false"

        program = e2e.Program("/bin/true", tempfile.gettempdir())
        program.driver = SteadyPage(control=Tab())
        program.find = lambda role, name, within=None, seconds=None: Tab()
        program.select_tab("Routing")
        self.assertEqual(Tab.clicks, 2)

    def test_a_click_waits_for_its_control_to_stop_moving(self):
        class Button:
            def is_enabled(self):
                return True

            def click(self):
                page.clicks_at.append(page.asked)

        page = SteadyPage(moving=2, control=Button())
        page.clicks_at = []
        program = e2e.Program("/bin/true", tempfile.gettempdir())
        program.driver = page
        program.click("button", "Cash")
        # Asked three times: moving, moving, held still; clicked once, after the third.
        self.assertEqual(page.clicks_at, [3])
        # One that never holds still is clicked after a second of asking.
        page.moving, page.asked, page.clicks_at = 10**6, 0, []
        started = time.monotonic()
        program.click("button", "Cash")
        self.assertEqual(len(page.clicks_at), 1)
        self.assertGreaterEqual(time.monotonic() - started, 1)


class SteadyPage:
    """A page whose one control (`control`) moves for the first `moving` questions, then holds still."""

    def __init__(self, moving=0, control=None):
        self.moving = moving
        self.asked = 0
        self.control = control

    def execute_async_script(self, script, *args):
        assert script in (e2e.STEADY_SCRIPT, e2e.CLICK_SCRIPT)
        self.asked += 1
        steady = self.asked > self.moving
        return [self.control, steady] if script == e2e.CLICK_SCRIPT else steady


def holds_listener(root, port):
    """Whether `root` or a process below it holds a socket listening on `port` of 127.0.0.1."""
    wanted = f"0100007F:{port:04X}"
    inodes = {fields[9] for fields in (line.split() for line in pathlib.Path("/proc/net/tcp").read_text().splitlines()[1:])
              if fields[1] == wanted and fields[3] == "0A"}
    for pid in [root] + [pid for pid, _ in e2e.descendants(root)]:
        with contextlib.suppress(OSError):
            for fd in pathlib.Path(f"/proc/{pid}/fd").iterdir():
                with contextlib.suppress(OSError):
                    if os.readlink(fd).removeprefix("socket:[").removesuffix("]") in inodes:
                        return True
    return False


class InspectorServer(unittest.TestCase):
    """WebDriver reaches the program through WebKit's remote inspector, which WebKit opens on the
    address in WEBKIT_INSPECTOR_SERVER. Without --automation the program drops the variable, so
    nothing listens there and no session can attach; with it, the same start listens."""

    def listened(self, automation):
        """Whether the program itself (not another test on a port found free) listened on the
        inspector's address; a start whose port another test took first is made again on another."""
        for _ in range(e2e.PORT_TRIES):
            listening, stderr = self.start_listening(automation, e2e.free_port())
            if e2e.INSPECTOR_PORT_TAKEN not in stderr:
                return listening
        self.fail("the inspector found none of the free ports tried free")

    def start_listening(self, automation, port):
        with tempfile.TemporaryDirectory() as scratch, e2e.virtual_display() as display:
            scratch = pathlib.Path(scratch)
            env = e2e.private_env(os.environ, scratch)
            env.update(DISPLAY=display, WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{port}",
                       CORVANTO_WINDOW_PROBE=str(scratch), ASAN_OPTIONS=env.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            args = [e2e.ProgramTest.binary, "--data-dir", str(scratch / "data"), "--master"]
            # The window probe closes the program once its page has loaded and answered commands,
            # well after WebKit has started.
            program = subprocess.Popen(args + (["--automation"] if automation else []), env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            listening = False
            while program.poll() is None and not listening:
                listening = holds_listener(program.pid, port)
                time.sleep(0.05)
            if listening:
                program.terminate()
            _, stderr = program.communicate(timeout=e2e.START_SECONDS)
            self.assertTrue(listening or (scratch / "probe.json").exists(),
                            f"the program did not get as far as its page: {stderr[-2000:]}")
            return listening, stderr

    def test_only_an_automation_start_listens(self):
        self.assertFalse(self.listened(automation=False))
        self.assertTrue(self.listened(automation=True))


class PortTakenFirst(unittest.TestCase):
    """A port found free can be taken by another test before the process it was found for binds
    it: the harness then binds another and says which."""

    def setUp(self):
        self.taken = socket.socket()
        self.addCleanup(self.taken.close)
        self.taken.bind(("127.0.0.1", 0))
        self.taken.listen()
        self.held = self.taken.getsockname()[1]
        found = program_harness.free_port
        # The first port "found free" is the one another test holds.
        patch = mock.patch.object(program_harness, "free_port", side_effect=lambda it=iter([self.held]): next(it, None) or found())
        patch.start()
        self.addCleanup(patch.stop)

    def test_a_bind_moves_to_another_port(self):
        def listen(port):
            server = socket.create_server(("127.0.0.1", port))
            self.addCleanup(server.close)
            return port

        self.assertNotIn(e2e.on_free_port(listen), (self.held, None))

    def test_an_smtp_server_moves_off_its_own_port_once_taken(self):
        try:
            import aiosmtpd  # noqa: F401
        except ImportError:
            self.skipTest("python3-aiosmtpd is not installed")
        # Its own port taken, and then the first one found free: it serves on the next.
        server, port = e2e.smtp_server(object(), self.held)
        self.addCleanup(server.stop)
        self.assertNotIn(port, (self.held, None))
        with socket.create_connection(("127.0.0.1", port), timeout=10) as peer:
            self.assertTrue(peer.recv(100).startswith(b"220 "))

    def test_the_masters_lan_server_moves_to_another_port(self):
        with tempfile.TemporaryDirectory() as scratch:
            master = program_harness.Headless(e2e.ProgramTest.binary, os.path.join(scratch, "data"),
                                  program_harness.headless_env(os.environ, scratch), master=True)
            try:
                master.until(lambda l: "ready" in l)
                master.command("staff_create", {"name": "Ana", "role": "owner"})
                ana = master.command("get_staff")[0]["id"]
                proof = hashlib.sha256(b"4321").hexdigest()
                master.command("set_staff_pin", {"staffId": ana, "pinHash": proof})
                self.assertEqual(master.command("verify_staff_pin", {"staffId": ana, "pinProof": proof}), "accepted")
                port = e2e.open_lan(master, ana)
                self.assertNotEqual(port, self.held)
                self.assertEqual(master.command("lan_settings")["listeningOn"], port)
            finally:
                master.kill()


if __name__ == "__main__":
    e2e.main()
