#!/usr/bin/env python3
"""The lost-master notice on the desktop: a real terminal paired with the master over its LAN
server, on a fake notification service of its own. With nobody signed in, the master stopped for
longer than 30 s posts nothing; with Ana signed in and another window in front, it posts
"Master lost" once. A master out of the terminal's reach for 20 s (its port cut by nftables and
its connections by ss) posts nothing on the terminal, and the master itself, signed in behind another window and hearing the same words
a terminal hears, never posts it. The whole file runs in a network namespace of its own (loopback
only)."""
import subprocess
import time

import program as e2e
from program_harness import namespaced, pair_over_lan, port_cut

NAMESPACED = "CORVANTO_LOST_MASTER_E2E_NAMESPACE"
PIN = "1357"
AWAY_SECONDS = 36
SHORT_SECONDS = 20
LOST = ("Master lost", "Orders you take are held until this device reaches the master again.")


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


class Terminal(e2e.PairedDevice):
    """The program as a paired terminal; its own class, so that the profile it is given stays its own."""


class LostMaster(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        cls.master_notices = master.fake_notifications()
        cls.port = port = e2e.open_lan(master, cls.ana)
        paired = pair_over_lan(port, master.command("generate_pairing_code", {"actorStaffId": cls.ana})["code"], "Front", "terminal")
        Terminal.profile = {"role": "terminal", "masterUrl": f"https://127.0.0.1:{port}", "deviceId": paired["deviceId"],
                            "deviceName": "Front", "deviceToken": paired["deviceToken"],
                            "masterCertSha256": paired["certSha256"]}
        cls.term = Terminal(cls.binary, cls.artifacts / "terminal", (), "1024x768x24")
        cls.term.start_or_keep("terminal-start")
        cls.addClassCleanup(cls.term.close)
        cls.notices = cls.term.fake_notifications()
        e2e.wait_until(lambda: cls.term.command("lan_status") == "live", seconds=60, what="the terminal live")

    def master_away(self):
        """The master stopped for longer than the notice waits, then started again and reached."""
        master = self.program
        master.stop_program()
        e2e.wait_until(lambda: self.term.command("lan_status") != "live", seconds=30, what="the terminal losing the master")
        time.sleep(AWAY_SECONDS)
        master.attach()
        e2e.wait_until(lambda: self.term.command("lan_status") == "live", seconds=90, what="the terminal live again")

    def link_away(self, seconds):
        """The master unreachable over the LAN for `seconds`, the master running throughout: its
        port refuses new connections (nftables, in this file's namespace) and the open ones are
        cut (ss -K); then the rule goes. How long the terminal was away from "live", and since when."""
        with port_cut(self.port):
            e2e.wait_until(lambda: self.term.command("lan_status") != "live", seconds=15, what="the terminal losing the master")
            away = time.monotonic()
            time.sleep(max(0.0, seconds - (time.monotonic() - away)))
        e2e.wait_until(lambda: self.term.command("lan_status") == "live", seconds=30, what="the terminal live again")
        return away, time.monotonic() - away

    def minimise(self, program=None):
        """Another program's window in front of the program's, as when someone works elsewhere."""
        program = program or self.term
        elsewhere = getattr(program, "elsewhere", None)
        if elsewhere is None:
            program.elsewhere = subprocess.Popen(["xmessage", "-title", "elsewhere", "elsewhere"], env=program.env,
                                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addClassCleanup(program.elsewhere.terminate)
        (window,) = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^elsewhere$"], env=program.env,
                                   capture_output=True, text=True, check=True, timeout=30).stdout.split()[:1]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=program.env, check=True, timeout=30)
        program.switch_to("main")
        e2e.wait_until(lambda: not program.driver.execute_script("return document.visibilityState === 'visible' && document.hasFocus()"),
                       what="the window out of front")

    def test_1_nobody_signed_in_hears_nothing(self):
        self.term.find("button", "Ana", seconds=60)
        self.minimise()
        self.master_away()
        self.assertEqual(self.notices.notified(), [])

    def test_2_signed_in_and_out_of_front_posts_master_lost_once(self):
        term = self.term
        (window,) = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Corvanto POS$"], env=term.env,
                                   capture_output=True, text=True, check=True, timeout=30).stdout.split()[:1]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=term.env, check=True, timeout=30)
        term.tap_sign_in("Ana", PIN)
        e2e.wait_until(lambda: term.find_all("button", "Sign out"), what="the terminal's rail")
        self.minimise()
        self.master_away()
        posted = [(p["summary"], p["body"]) for p in self.notices.notified()]
        self.assertEqual(posted, [LOST])
        self.assertEqual(self.notices.notified()[0]["hints"]["x-corvanto-key"], "connection")

    def test_3_a_short_drop_posts_nothing_and_the_master_never_does(self):
        master = self.program
        posted = len(self.notices.notified())
        # The master's own window, signed in and behind another, hears the words a terminal hears
        # when its link goes; only a replica's window may take them for a lost master.
        master.switch_to("main")
        if not master.find_all("button", "Sign out"):
            self.sign_in_on_screen()
        self.minimise(master)
        master.driver.execute_script("window.__corvantoEvent('corvanto://status', 'stale')")
        self.minimise()
        away, lasted = self.link_away(SHORT_SECONDS)
        self.assertLess(lasted, 28, "the terminal was away too long for a short drop")
        time.sleep(max(0.0, AWAY_SECONDS - (time.monotonic() - away)))
        self.assertEqual(len(self.notices.notified()), posted)
        self.assertEqual([p["summary"] for p in self.master_notices.notified()], [])


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
