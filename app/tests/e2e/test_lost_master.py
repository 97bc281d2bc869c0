#!/usr/bin/env python3
"""The lost-master notice on the desktop: two real terminals paired with the master over its LAN
server, each on a fake notification service of its own. A master out of the terminals' reach for
20 s (its port cut by nftables and its connections by ss) posts nothing, and the master itself,
signed in behind another window and hearing the same words a terminal hears, never posts it. The
master stopped for longer than 30 s posts "Master lost" once on the terminal Ana is signed in on
behind another window, and nothing on the one nobody is signed in on. The whole file runs in a
network namespace of its own (loopback only)."""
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


class LostMaster(e2e.OwnerTest):
    """Three windows of more than 30 s each, on three programs: the master's own window hearing a
    lost link, a short drop, and the master away. The first two need the master running and the
    third needs it gone, so the master's window starts hearing before the terminals are started,
    and the short drop's quiet is judged while the master is already away (its own notice cannot
    come before 30 s of that)."""
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        cls.master_notices = master.fake_notifications()
        # The master's own window, signed in and behind another, hears the words a terminal hears
        # when its link goes; only a replica's window may take them for a lost master.
        master.switch_to("main")
        if not master.find_all("button", "Sign out"):
            cls.sign_in_on_screen()
        cls.minimise(master)
        master.driver.execute_script("window.__corvantoEvent('corvanto://status', 'stale')")
        cls.master_heard = time.monotonic()
        cls.port = port = e2e.open_lan(master, cls.ana)
        # One terminal Ana signs in on ("Front"), one nobody does ("Back"), each a profile of its own.
        cls.front, cls.back = (cls.terminal(name) for name in ("Front", "Back"))
        cls.front_notices, cls.back_notices = cls.front.fake_notifications(), cls.back.fake_notifications()
        for term in (cls.front, cls.back):
            e2e.wait_until(lambda: term.command("lan_status") == "live", seconds=60, what="the terminal live")

    @classmethod
    def terminal(cls, name):
        paired = pair_over_lan(cls.port, cls.program.command("generate_pairing_code", {"actorStaffId": cls.ana})["code"],
                               name, "terminal")
        term = e2e.PairedDevice(cls.binary, cls.artifacts / name, (), "1024x768x24")
        term.profile = {"role": "terminal", "masterUrl": f"https://127.0.0.1:{cls.port}", "deviceId": paired["deviceId"],
                        "deviceName": name, "deviceToken": paired["deviceToken"], "masterCertSha256": paired["certSha256"]}
        term.start_or_keep(f"{name}-start")
        cls.addClassCleanup(term.close)
        return term

    @classmethod
    def minimise(cls, program):
        """Another program's window in front of the program's, as when someone works elsewhere."""
        program.elsewhere = subprocess.Popen(["xmessage", "-title", "elsewhere", "elsewhere"], env=program.env,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.addClassCleanup(program.elsewhere.terminate)
        (window,) = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^elsewhere$"], env=program.env,
                                   capture_output=True, text=True, check=True, timeout=30).stdout.split()[:1]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=program.env, check=True, timeout=30)
        program.switch_to("main")
        e2e.wait_until(lambda: not program.driver.execute_script("return document.visibilityState === 'visible' && document.hasFocus()"),
                       what="the window out of front")

    def until(self, since, seconds):
        time.sleep(max(0.0, seconds - (time.monotonic() - since)))

    def test_short_drop_master_away_and_nobody_signed_in(self):
        front, back, master = self.front, self.back, self.program
        back.find("button", "Ana", seconds=60)
        self.minimise(back)
        front.tap_sign_in("Ana", PIN)
        e2e.wait_until(lambda: front.find_all("button", "Sign out"), what="the terminal's rail")
        self.minimise(front)

        # The master unreachable for 20 s, running throughout: its port refuses new connections
        # (nftables, in this file's namespace) and the open ones are cut (ss -K).
        with port_cut(self.port):
            e2e.wait_until(lambda: front.command("lan_status") != "live", seconds=15, what="the terminal losing the master")
            dropped = time.monotonic()
            self.until(dropped, SHORT_SECONDS)
        e2e.wait_until(lambda: front.command("lan_status") == "live", seconds=30, what="the terminal live again")
        self.assertLess(time.monotonic() - dropped, 28, "the terminal was away too long for a short drop")

        self.until(self.master_heard, AWAY_SECONDS)
        self.assertEqual([p["summary"] for p in self.master_notices.notified()], [], "the master posted")

        # The master stopped for longer than the notice waits, then started again and reached.
        master.stop_program()
        stopped = time.monotonic()
        for term in (front, back):
            e2e.wait_until(lambda: term.command("lan_status") != "live", seconds=30, what="the terminal losing the master")
        # Past the short drop's 30 s, before the outage's own: what it would have posted is here by now.
        self.until(dropped, AWAY_SECONDS)
        self.assertLess(time.monotonic() - stopped, 28, "judged too late: the outage's own notice may be due")
        self.assertEqual(self.front_notices.notified(), [], "the short drop posted")
        self.until(stopped, AWAY_SECONDS)
        master.attach()
        for term in (front, back):
            e2e.wait_until(lambda: term.command("lan_status") == "live", seconds=90, what="the terminal live again")

        posted = self.front_notices.notified()
        self.assertEqual([(p["summary"], p["body"]) for p in posted], [LOST])
        self.assertEqual(posted[0]["hints"]["x-corvanto-key"], "connection")
        self.assertEqual(self.back_notices.notified(), [], "a terminal nobody is signed in on posted")


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
