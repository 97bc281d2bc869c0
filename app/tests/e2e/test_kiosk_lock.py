"""The real program as a kiosk, paired with a master started without a window: its locked window
asks to be full screen and above the others, and a close request sent as the window manager sends
it (WM_DELETE_WINDOW, through python3-xlib) leaves it open, even while the maintenance door's grant
runs. Power actions run a fake `systemctl` first on the PATH, only with the grant. After leaving
kiosk mode the same close request closes the window and the program ends.

The window's requests are read as a window manager would receive them: an X client watching the
root window for the _NET_WM_STATE messages GTK sends it (there is no window manager on Xvfb).
"""
import hashlib
import json
import os
import pathlib
import shutil
import sqlite3
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from program_harness import Headless, private_env  # noqa: E402
from program import Program, ProgramTest, find_windows, main, paired_profile, wait_until  # noqa: E402

from Xlib import X, display, protocol  # noqa: E402

PROOF = hashlib.sha256(b"4321").hexdigest()
CODE = "24681357"
NOT_ENTERED = "the maintenance code has not been entered"


class WindowRequests:
    """What the program asks of the window manager: each _NET_WM_STATE message sent to the root
    window, as (window, "add"/"remove", state names)."""

    def __init__(self, display_name):
        self.display = display.Display(display_name)
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.state = self.display.intern_atom("_NET_WM_STATE")
        self.seen = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        names = {}
        while True:
            try:
                event = self.display.next_event()
            except Exception:  # the display went away with the test
                return
            if event.type != X.ClientMessage or event.client_type != self.state:
                continue
            action, first, second = event.data[1][:3]
            states = set()
            for atom in (first, second):
                if atom:
                    names.setdefault(atom, self.display.get_atom_name(atom))
                    states.add(names[atom])
            with self.lock:
                self.seen.append((event.window.id, {0: "remove", 1: "add"}.get(action, "toggle"), states))

    def taken(self):
        with self.lock:
            seen, self.seen = self.seen, []
        return seen

    def close(self):
        self.display.close()


class KioskProgram(Program):
    """The program with a kiosk's device profile and no --master."""

    profile = None

    def options(self, automation=True):
        options = super().options(automation)
        options.arguments.remove("--master")
        (self.data / "device.json").write_text(json.dumps(self.profile))
        return options


class KioskLockTest(ProgramTest):
    program_class = KioskProgram

    @classmethod
    def setUpClass(cls):
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="corvanto-kiosk-lock-"))
        cls.addClassCleanup(shutil.rmtree, cls.scratch, True)
        cls.master = cls.start_master()
        cls.addClassCleanup(cls.master.kill)
        # A systemctl of the test's own, first on the PATH: it writes down its argument and ends
        # with the status the test leaves in a file.
        bin_dir = cls.scratch / "bin"
        bin_dir.mkdir()
        cls.ran = cls.scratch / "systemctl.ran"
        cls.status = cls.scratch / "systemctl.status"
        cls.status.write_text("0")
        fake = bin_dir / "systemctl"
        fake.write_text(f'#!/bin/sh\necho "$@" >> "{cls.ran}"\nexit "$(cat "{cls.status}")"\n')
        fake.chmod(0o755)
        path = os.environ["PATH"]
        os.environ["PATH"] = f"{bin_dir}:{path}"
        try:
            super().setUpClass()
        finally:
            os.environ["PATH"] = path
        cls.requests = WindowRequests(cls.program.env["DISPLAY"])
        cls.addClassCleanup(cls.requests.close)

    @classmethod
    def start_master(cls):
        data = str(cls.scratch / "master")
        env = private_env(os.environ, cls.scratch / "master-home")
        env.pop("DISPLAY", None)
        master = Headless(KioskLockTest.binary, data, env, master=True)
        master.until(lambda l: "ready" in l)
        master.command("staff_create", {"name": "Ana", "role": "owner"})
        ana = next(m["id"] for m in master.command("get_staff") if m["name"] == "Ana")
        master.command("set_staff_pin", {"staffId": ana, "pinHash": PROOF})
        master.stop()
        with sqlite3.connect(os.path.join(data, "corvanto.db")) as db:
            db.execute("INSERT INTO venue_config (key, value) VALUES ('kiosk.enabled', 'true') "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        master = Headless(KioskLockTest.binary, data, env, master=True)
        master.until(lambda l: "ready" in l)
        assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
        master.command("set_kiosk_maintenance_code", {"actorStaffId": ana, "code": CODE})
        KioskProgram.profile = paired_profile(master, ana, "Front kiosk", role="kiosk")
        return master

    # ---- helpers ---------------------------------------------------------------------------

    def refusal(self, cmd, payload=None):
        answer = self.program.call(cmd, payload)
        self.assertFalse(answer["ok"], (cmd, answer))
        return answer["value"]["message"]

    def window(self):
        """The program's one top-level window."""
        found = []
        for pid in self.program.program_pids():
            found += find_windows(self.program.env, "--onlyvisible", "--pid", str(pid)) or []
        self.assertEqual(len(found), 1, found)
        return int(found[0])

    def ask_to_close(self, window):
        """WM_DELETE_WINDOW, as a window manager's close button sends it."""
        x = display.Display(self.program.env["DISPLAY"])
        try:
            protocols = x.intern_atom("WM_PROTOCOLS")
            delete = x.intern_atom("WM_DELETE_WINDOW")
            target = x.create_resource_object("window", window)
            self.assertIn(delete, target.get_wm_protocols())
            target.send_event(protocol.event.ClientMessage(window=target, client_type=protocols,
                                                           data=(32, [delete, X.CurrentTime, 0, 0, 0])))
            x.sync()
        finally:
            x.close()

    def still_open(self, window):
        """The window is there a while after the request, and its page still answers."""
        time.sleep(1.5)
        self.assertEqual(self.window(), window)
        self.assertEqual(self.program.command("kiosk_device_facts")["platform"], "linux")

    def wait_requests(self, window, expected):
        wait_until(lambda: self._gathered(window) >= expected, what=f"the window requests {expected}")

    def _gathered(self, window):
        self._seen = getattr(self, "_seen", set())
        for w, action, states in self.requests.taken():
            if w == window:
                self._seen |= {(action, s) for s in states}
        return self._seen

    def door(self, code):
        return self.program.command("kiosk_door_open", {"code": code})

    # ---- cases -----------------------------------------------------------------------------

    def test_1_the_locked_window_refuses_to_close(self):
        window = self.window()
        self.assertEqual(self.refusal("kiosk_leave"), NOT_ENTERED)
        self.assertIsNone(self.program.command("kiosk_lock_engage"))
        self.wait_requests(window, {("add", "_NET_WM_STATE_FULLSCREEN"), ("add", "_NET_WM_STATE_ABOVE")})
        self.ask_to_close(window)
        self.still_open(window)
        facts = self.program.command("kiosk_device_facts")
        self.assertEqual((facts["name"], facts["platform"], facts["localAddress"]),
                         ("Front kiosk", "linux", "127.0.0.1"), facts)

    def test_2_power_runs_only_with_the_door_open_and_never_closes_the_window(self):
        window = self.window()
        self.assertEqual(self.refusal("kiosk_power", {"action": "restart_device"}), NOT_ENTERED)
        self.assertFalse(self.ran.exists())
        # The code reaches the kiosk with the master's settings; until then the door has none.
        wait_until(lambda: self.door("00000000")["kind"] != "noCode", what="the maintenance code")
        self.assertEqual(self.door(CODE)["kind"], "opened")
        self.ask_to_close(window)
        self.still_open(window)
        self.assertIsNone(self.program.command("kiosk_power", {"action": "restart_device"}))
        self.status.write_text("1")
        self.assertEqual(self.refusal("kiosk_power", {"action": "shut_down"}), "systemctl refused (exit status: 1)")
        self.assertEqual(self.ran.read_text().split(), ["reboot", "poweroff"])
        # Locking again ends the grant.
        self.assertIsNone(self.program.command("kiosk_lock_engage"))
        self.assertEqual(self.refusal("kiosk_power", {"action": "shut_down"}), NOT_ENTERED)
        self.assertEqual(self.ran.read_text().split(), ["reboot", "poweroff"])

    def test_3_after_the_door_and_leaving_the_window_closes(self):
        window = self.window()
        self.assertEqual(self.door(CODE)["kind"], "opened")
        self._seen = set()
        self.assertIsNone(self.program.command("kiosk_leave"))
        self.wait_requests(window, {("remove", "_NET_WM_STATE_FULLSCREEN"), ("remove", "_NET_WM_STATE_ABOVE")})
        pids = self.program.program_pids()
        self.ask_to_close(window)
        wait_until(lambda: not any(pathlib.Path(f"/proc/{pid}").exists() for pid in pids), what="the program to end")


if __name__ == "__main__":
    main()
