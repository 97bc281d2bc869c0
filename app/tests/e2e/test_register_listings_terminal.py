#!/usr/bin/env python3
"""The register close on a terminal warns that a platform listing still takes orders, from the
board its master published: the master linked to the fake order bridge on loopback (its Wolt
listing open round the clock, a Bolt one switched off), a terminal paired over the master's LAN
server in a network namespace of its own, running no intake itself. The terminal's close names the
open listing only, and its register session is the terminal's in the master's database."""
import json

import program as e2e
from program_harness import namespaced
from listing_page import connect_master, start_bridge
from test_register_listings import MENU, OPEN, SWITCHED_OFF, VENUE, assert_listing_warning, open_close_dialog

NAMESPACED = "CORVANTO_REGISTER_TERMINAL_E2E_NAMESPACE"


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


class Terminal(e2e.PairedDevice):
    """The program as a paired terminal; its own class, so that the profile it is given stays its own."""


class RegisterListingsOnATerminal(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        cls.bridge = start_bridge(cls, VENUE, [OPEN, SWITCHED_OFF])
        connect_master(cls, cls.bridge, VENUE, MENU, {"openingHours": json.dumps(
            [{"day": day, "open": "00:00", "close": "23:59"} for day in range(7)])})
        Terminal.profile = e2e.paired_profile(master, cls.ana, "Till 2")
        till = Terminal.profile["deviceId"]
        cls.term = Terminal(cls.binary, cls.artifacts / "terminal", (), "1440x900x24")
        cls.term.start_or_keep("terminal-start")
        cls.addClassCleanup(cls.term.close)
        e2e.wait_until(lambda: cls.term.command("lan_status") == "live", seconds=60, what="the terminal live")
        cls.term.tap_sign_in("Ana", cls.pin)
        e2e.wait_until(lambda: cls.term.find_all("button", "Sign out"), what="the terminal's rail")
        cls.term.driver.set_window_size(1024, 768)
        cls.term.submit("register.open", {"openingFloatMinor": 5000}, cls.ana, till)
        e2e.wait_until(lambda: master.query("SELECT count(*) FROM register_sessions WHERE device_id = ? AND closed_at IS NULL",
                                            till) == [(1,)], 60, "the terminal's register open on the master")

    def test_the_terminals_close_warns_of_the_listing_its_master_published(self):
        term = self.term
        dialog = open_close_dialog(term, seconds=60)
        term.find("textbox", "Counted", dialog)
        # The board is asked for at once on opening; the master publishes what its bridge streams.
        assert_listing_warning(self, term, dialog, seconds=60)


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
