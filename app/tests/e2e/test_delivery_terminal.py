#!/usr/bin/env python3
"""The Online orders board on a terminal paired with a real master over its LAN server, in a network
namespace of its own (loopback only), the master linked to the fake order bridge: an order accepted
on the terminal goes to the platform through the master, as the person signed in on the terminal,
and Mark ready there only says where it is done, sending nothing; the terminal's "Online orders"
link counts the order waiting, then open; an order the platform cancelled unanswered stands as a
banner on the terminal too, from what the master published, with no reopening there. What happened
is read from the master's corvanto.db and the bridge's record."""
import uuid

import program as e2e
from program_harness import namespaced, pair_over_lan
from test_delivery_board import ACCEPTED, LISTINGS
from test_intake import VENUE, bridge_order, link_master_to_bridge

NAMESPACED = "CORVANTO_DELIVERY_TERMINAL_E2E_NAMESPACE"


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


class Terminal(e2e.PairedDevice):
    """The program as a paired terminal; its own class, so that the profile it is given stays its own."""


class DeliveryTerminal(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        link_master_to_bridge(cls, LISTINGS)
        cls.port = e2e.open_lan(master, cls.ana)
        paired = pair_over_lan(cls.port, master.command("generate_pairing_code", {"actorStaffId": cls.ana})["code"], "Till 2", "terminal")
        Terminal.profile = {"role": "terminal", "masterUrl": f"https://127.0.0.1:{cls.port}", "deviceId": paired["deviceId"],
                            "deviceName": "Till 2", "deviceToken": paired["deviceToken"], "masterCertSha256": paired["certSha256"]}
        cls.term = Terminal(cls.binary, cls.artifacts / "terminal", (), "1440x900x24")
        cls.term.start_or_keep("terminal-start")
        cls.addClassCleanup(cls.term.close)
        e2e.wait_until(lambda: cls.term.command("lan_status") == "live", seconds=60, what="the terminal live")
        cls.term.tap_sign_in("Ana", cls.pin)
        e2e.wait_until(lambda: cls.term.find_all("button", "Sign out"), what="the terminal's rail")

    def link_badge(self, link):
        """What the link's badge says, None without one."""
        return self.term.driver.execute_script("return arguments[0].querySelector('.rail__badge')?.getAttribute('aria-label') ?? null", link)

    def test_the_terminal_accepts_through_the_master_and_marks_ready_only_there(self):
        term, master, bridge = self.term, self.program, self.bridge
        order_id = str(uuid.uuid4())
        bridge.push_created(bridge_order(order_id, displayCode="T1", platform="glovo"))
        e2e.wait_until(lambda: master.query("SELECT status FROM external_orders WHERE id = ?", order_id) == [("pending",)],
                       what="the order received on the master")
        link = e2e.wait_until(lambda: next((a for a in term.find_all("link", None) if a.text.startswith("Online orders")), None),
                              60, "the terminal's Online orders link")
        # The terminal runs no intake of its own: the link counts what reaches it from the master.
        self.assertEqual(e2e.wait_until(lambda: self.link_badge(link), 60, "the waiting order on the link"),
                         "1 online order waiting to be accepted")
        link.click()
        term.driver.set_window_size(1024, 768)
        card = term.find("group", "Glovo #T1", term.find("region", "Needs an answer"), seconds=60)
        # Glovo takes no prep time with an accept, so Accept sends at once.
        term.click("button", "✓ Accept", card)
        e2e.wait_until(lambda: bridge.seen("POST", f"/delivery/orders/{order_id}/accept"), 90, "the accept at the bridge")
        self.assertEqual([r["body"] for r in bridge.seen("POST", f"/delivery/orders/{order_id}/accept")], [{}])
        requested = master.query("SELECT actor_staff_id, device_id FROM order_events WHERE type = 'external_order.decision_requested' "
                                 "AND payload LIKE ?", f"%{order_id}%")
        self.assertEqual(requested, [(self.ana, Terminal.profile["deviceId"])])

        card = term.find("group", "Glovo #T1", term.find("region", ACCEPTED), seconds=90)
        e2e.wait_until(lambda: self.link_badge(link) == "1 open online order", 60, "the accepted order open on the link")
        bumps_before = master.query("SELECT count(*) FROM order_events WHERE type = 'ticket.bumped'")
        term.click("button", "Mark ready", card)
        term.wait_text("Mark ready from the kitchen screen (bump the ticket) or the master terminal")
        self.assertEqual(master.query("SELECT count(*) FROM order_events WHERE type = 'ticket.bumped'"), bumps_before)
        self.assertNotIn({"state": "ready"}, [r["body"] for r in bridge.seen("POST", f"/delivery/orders/{order_id}/status")])

    def test_an_order_nobody_accepted_stands_as_a_banner_on_the_terminal(self):
        term, master, bridge = self.term, self.program, self.bridge
        order_id = str(uuid.uuid4())
        bridge.push_created(bridge_order(order_id, displayCode="U7"))
        e2e.wait_until(lambda: master.query("SELECT status FROM external_orders WHERE id = ?", order_id) == [("pending",)],
                       what="the order received on the master")
        bridge.push_updated(VENUE, order_id, "cancelled")
        e2e.wait_until(lambda: master.query("SELECT end_reason FROM external_orders WHERE id = ?", order_id) == [("unaccepted",)],
                       what="the unaccepted cancel on the master")
        # The master passes its record on within a second; the terminal's board asks for it on opening.
        e2e.wait_until(lambda: order_id in str(term.command("intake_listings")), 60, "the cancel published by the master")
        e2e.wait_until(lambda: next((a for a in term.find_all("link", None) if a.text.startswith("Online orders")), None),
                       60, "the terminal's Online orders link").click()
        banners = lambda: [b for b in term.driver.find_elements("css selector", ".delivery-banner") if "#U7" in b.text]
        banner = e2e.wait_until(lambda: next(iter(banners()), None), 60, "the banner on the terminal")
        self.assertRegex(banner.text, r"Wolt cancelled order #U7 at \S+: nobody accepted it\.")
        self.assertEqual([b.text for b in term.find_all("button", None, banner)], ["Dismiss"])
        term.click("button", "Dismiss", banner)
        e2e.wait_until(lambda: not banners(), what="the banner dismissed on the terminal")


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
