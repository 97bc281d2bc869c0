#!/usr/bin/env python3
"""The handheld layout on a real terminal paired with the master over its LAN server, in a network
namespace of its own (loopback only): a terminal whose only job is the price check opens on it with
no way back, one whose only job is counting stock at a venue with inventory off shows why nothing is
there with a way to sign out, and one that takes orders at phone size shows the job cards. The jobs
are set on the master as a manager sets them, and reach the terminal as the policy event."""
import sys

import program as e2e
from program_harness import namespaced, pair_over_lan

NAMESPACED = "CORVANTO_HANDHELD_TERMINAL_E2E_NAMESPACE"
PIN = "2468"


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


class Terminal(e2e.PairedDevice):
    """The program as a paired terminal; its own class, so that the profile it is given stays its own."""


class HandheldTerminal(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        cls.configure([["inventory.enabled", "false"]])
        port = e2e.free_port()
        master.command("set_lan_settings", {"enabled": True, "advertise": False, "port": port, "actorStaffId": cls.ana})
        e2e.wait_until(lambda: master.command("lan_settings")["listeningOn"] == port, what="the master's LAN server")
        paired = pair_over_lan(port, master.command("generate_pairing_code", {"actorStaffId": cls.ana})["code"], "Phone", "terminal")
        cls.device = paired["deviceId"]
        Terminal.profile = {"role": "terminal", "masterUrl": f"https://127.0.0.1:{port}", "deviceId": cls.device,
                            "deviceName": "Phone", "deviceToken": paired["deviceToken"],
                            "masterCertSha256": paired["certSha256"]}
        cls.term = Terminal(cls.binary, cls.artifacts / "terminal", (), "1024x900x24")
        try:
            cls.term.start()
        except BaseException:
            cls.term.keep_failure("terminal-start")
            cls.term.close()
            raise
        cls.addClassCleanup(cls.term.close)
        e2e.wait_until(lambda: cls.term.command("lan_status") == "live", seconds=60, what="the terminal live")
        cls.term.driver.set_window_size(390, 844)
        cls.term.tap_sign_in("Ana", PIN)

    def jobs(self, jobs):
        self.program.command("set_device_policy", {"deviceId": self.device, "policy": {"jobs": jobs}, "actorStaffId": self.ana})

    def test_a_orders_at_phone_size_show_the_cards(self):
        term = self.term
        self.jobs(["orders", "price"])
        term.find("button", "Take orders", seconds=60)
        term.find("button", "Check price")
        self.assertFalse(term.find_all("button", "Register"), "the desk pages are the master's")

    def test_b_only_the_price_job_opens_on_it_without_a_way_back(self):
        term = self.term
        self.jobs(["price"])
        term.find("heading", "Check price", seconds=60)
        term.wait_text("Scan a barcode or search by name to see what it costs on an order opened now.")
        self.assertFalse(term.find_all("button", "Back to home"))
        self.assertFalse(term.find_all("button", "Take orders"))

    def test_c_only_counting_with_inventory_off_says_why(self):
        term = self.term
        self.jobs(["count"])
        term.find("heading", "Nothing here for you on this device", seconds=60)
        term.wait_text("the Inventory module is off at this venue")
        term.find("button", "Sign out")


if __name__ == "__main__":
    if in_namespace():
        e2e.main()
    else:
        print("no network namespace can be made here", file=sys.stderr)
        sys.exit(e2e.SKIPPED)
