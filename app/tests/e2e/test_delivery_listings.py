#!/usr/bin/env python3
"""Platform listings and the handheld inbox, on the real program: a master linked to the fake
order bridge on loopback and a handheld paired with it over the LAN server, each with its own data
folder, in a network namespace of their own (loopback only).

At start-up the master's open check finds the listing said closed while due open and sends Open
through the bridge, then reads the listings again; the Platform listings tab shows what the
platform said, today's figures and the stream at 1024×768 and 1920×1080; the handheld answers a
waiting order in its signed-in person's name, and the master passes it to the platform; a tapped
new-order notification on the handheld opens its Online orders card."""
import datetime
import json
import re
import traceback
import uuid

import program as e2e
from fake_order_bridge import iso
from listing_page import connect_master, start_bridge
from program_harness import namespaced

NAMESPACED = "CORVANTO_DELIVERY_LISTINGS_E2E_NAMESPACE"
PIN = "2468"
VENUE = "v-listings"
MENU = {"brand": "main", "categories": [{"id": "mains", "items": [{"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500}]}]}


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))



DAYS = ["MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"]
# The venue's own hours, narrower than the listing's, so that the platform takes orders while the venue is closed.
VENUE_HOURS = [{"day": day, "open": "09:00", "close": "17:00"} for day in range(7)]

# Said closed an hour ago; the platform reports it open round the clock, so it is due open whenever the terminal is up.
LISTING = {
    "platform": "wolt", "venueName": "Harbour", "venueType": "restaurant", "enabled": True, "catalogCapabilities": {},
    "capabilities": {"canReject": True, "canCancelAfterAccept": False, "hasAcceptTimeout": True, "supportsAutoAccept": True,
                     "supportsScheduledOrders": True},
    "connection": {"state": "connected"},
    "venueCapabilities": {"closureDurations": ["today", "until"], "pace": {"defaultPrepTime": True, "busy": None}},
    "status": {"isOpen": False, "isOnline": True,
               "fetchedAt": iso(datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=1)),
               "openingTimes": [{"openingDay": d, "openingTime": "00:00", "closingDay": d, "closingTime": "00:00"} for d in DAYS]},
}
# Switched off: it counts among the listings, but not as open, and the open check leaves it alone.
SWITCHED_OFF = {**LISTING, "platform": "bolt", "enabled": False, "status": {"isOpen": False, "isOnline": True}}
CLOSED_HOURS = ("Open on the platform at hours this terminal is closed: Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday. "
                "Orders arriving then are auto-rejected.")


def bridge_order(order_id, **changes):
    return {
        "id": order_id, "platform": "wolt", "externalId": f"w-{order_id[:6]}", "displayCode": order_id[:4].upper(),
        "venueId": VENUE, "state": "pending", "placedAt": iso(datetime.datetime.now(datetime.timezone.utc)), "isPreOrder": False,
        "paymentType": "prepaid", "customer": {"name": "Ann"},
        "items": [{"externalId": "l1", "sku": "soup", "name": "Soup", "quantity": 1, "unitPrice": 500, "modifiers": [],
                   "mappedVariantId": None}],
        "totals": {"itemsTotal": 500, "grandTotal": 500, "currency": "EUR"}, "raw": {}, **changes,
    }


class Handheld(e2e.PairedDevice):
    """The program as a paired handheld; its own class, so that the profile it is given stays its own."""


class DeliveryListings(e2e.OwnerTest):
    pin = PIN
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        cls.bridge = start_bridge(cls, VENUE, [LISTING, SWITCHED_OFF])
        connect_master(cls, cls.bridge, VENUE, MENU, {"openingHours": json.dumps(VENUE_HOURS)})
        # The handheld, paired over the master's LAN server.
        Handheld.profile = e2e.paired_profile(master, cls.ana, "Phone")
        cls.device = Handheld.profile["deviceId"]
        master.command("set_device_policy", {"deviceId": cls.device, "policy": {"jobs": ["orders", "intake"]}, "actorStaffId": cls.ana})
        cls.phone = Handheld(cls.binary, cls.artifacts / "handheld", (), "1024x900x24")
        cls.phone.start_or_keep("handheld-start")
        cls.addClassCleanup(cls.phone.close)
        e2e.wait_until(lambda: cls.phone.command("lan_status") == "live", seconds=60, what="the handheld live")
        cls.phone.driver.set_window_size(390, 844)
        cls.phone.tap_sign_in("Ana", PIN)

    def no_sideways_scroll(self, size):
        self.assertEqual(self.program.driver.execute_script("return document.scrollingElement.scrollWidth"), size[0])

    def test_a_the_open_check_sends_open_and_reads_the_listings_again(self):
        program, bridge = self.program, self.bridge
        status = f"/delivery/venues/{VENUE}/platforms/wolt/status"
        dialog = program.find("dialog", "Listings out of step with their hours", seconds=60)
        self.assertIn("Wolt last said closed", dialog.text)
        self.no_sideways_scroll((1024, 768))
        reads = len(bridge.seen("GET", f"/delivery/venues/{VENUE}/platforms"))
        program.click("button", "Send Open", dialog)
        e2e.wait_until(lambda: bridge.seen("PUT", status), 30, "the status sent")
        self.assertEqual([r["body"] for r in bridge.seen("PUT", status)], [{"state": "open"}])
        # Read again at once, after 4 s and after 12 s.
        e2e.wait_until(lambda: len(bridge.seen("GET", f"/delivery/venues/{VENUE}/platforms")) >= reads + 3, 30, "three re-reads")
        program.wait_text("Online orders — every listing is in step with its hours")
        program.click("button", "Cancel", program.find("dialog", "Listings out of step with their hours"))
        self.assertFalse(program.find_all("dialog", "Listings out of step with their hours"))

    def test_b_the_listings_tab_shows_what_the_platform_said(self):
        program = self.program
        link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if a.text.startswith("Online orders")), None),
                              what="the Online orders link")
        link.click()
        program.find("heading", "Online orders")
        for size in ((1024, 768), (1920, 1080)):
            program.driver.set_window_size(*size)
            program.click("button", "Wolt: 1 of 1 open")
            program.find("tab", "Platform listings")
            program.wait_text("1 of 2 listings open on the platform", 30)
            program.wait_text("Switched off: 1")
            card = program.find("group", "Wolt Harbour")
            self.assertIn("Open", card.text)
            self.assertRegex(card.text, r"Last reported open: .+\.")
            self.assertRegex(card.text, r"Orders today: 0 · sales \D*0[.,]00")
            self.assertIn("Rejected today: 0 · cancelled: 0", card.text)
            self.assertIn("Stream: live", card.text)
            self.assertIn("Today: 00:00–00:00 — as the platform reports it", card.text)
            self.assertIn(CLOSED_HOURS, card.text)
            self.assertIn("Switched off", program.find("group", "Bolt Harbour").text)
            self.no_sideways_scroll(size)
            program.grab(f"listings-{size[0]}x{size[1]}")
            program.click("tab", "Order board")
            program.find("region", "Needs an answer")
        program.driver.set_window_size(1024, 768)
        program.click("tab", "Platform listings")
        program.click("button", "Open in settings", program.find("group", "Wolt Harbour"))
        program.find("region", "Wolt · Harbour", seconds=30)
        self.assertIn(f"/delivery/listings/{VENUE}%3A%3Awolt", program.driver.current_url)

    def test_e_the_settings_row_flags_platform_hours_beyond_the_venue_s(self):
        program = self.program
        for dialog in program.find_all("dialog", "Listings out of step with their hours"):
            program.click("button", "Cancel", dialog)
        program.open_settings_board()
        program.click("button", "Online orders")
        row = program.find("group", "Wolt Harbour", seconds=60)
        badge = e2e.wait_until(lambda: next(iter(row.find_elements("xpath", ".//span[contains(@class, 'badge')]")), None), 30, "the hours badge")
        self.assertEqual(badge.text, "Open beyond the venue's hours")
        self.assertEqual(badge.get_attribute("title"), CLOSED_HOURS)
        # Without hours of its own, the switched-off listing is not flagged.
        self.assertNotIn("Open beyond the venue's hours", program.find("group", "Bolt Harbour").text)

    def on_phone(self, name, case):
        """Runs a case of the handheld, keeping its window and log under `name` when it fails."""
        try:
            case()
        except BaseException:
            self.phone.keep_failure(name, traceback.format_exc())
            raise

    def test_c_the_handheld_answers_a_waiting_order_in_its_person_s_name(self):
        self.on_phone("handheld", self.handheld_answers)

    def handheld_answers(self):
        phone, bridge = self.phone, self.bridge
        order_id = str(uuid.uuid4())
        code = order_id[:4].upper()
        # Half an hour to answer, by the platform's deadline rather than the venue's 8-minute window.
        deadline = iso(datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(minutes=30))
        bridge.push_created(bridge_order(order_id, acceptDeadline=deadline))
        # Home, where the job cards are (the orders job may have opened by itself while it was the only one).
        if phone.find_all("button", "Back to home"):
            phone.click("button", "Back to home")
        card = e2e.wait_until(lambda: next((b for b in phone.find_all("button", "Online orders") if "1 waiting for an answer" in b.text), None),
                              60, "the inbox card counting the waiting order")
        card.click()
        order = phone.find("group", f"Wolt #{code}", seconds=60)
        self.assertEqual(phone.driver.execute_script("return document.scrollingElement.scrollWidth"), 390)
        left = re.search(r"(\d+) min left", order.text)
        self.assertTrue(left and 8 < int(left.group(1)) <= 30, order.text)
        # The board's prep dialog, on the phone's width too.
        phone.click("button", "✓ Accept", order)
        dialog = phone.find("dialog", "✓ Accept — ready in…")
        self.assertNotIn("30 min", [b.text for b in phone.find_all("button", None, dialog)])
        self.assertEqual(phone.driver.execute_script("return document.scrollingElement.scrollWidth"), 390)
        phone.click("button", "15 min", dialog)
        e2e.wait_until(lambda: bridge.seen("POST", f"/delivery/orders/{order_id}/accept"), 60, "the accept at the bridge")
        self.assertEqual(bridge.seen("POST", f"/delivery/orders/{order_id}/accept")[0]["body"], {"prepTimeMinutes": 15})
        asked = self.program.query(
            "SELECT actor_staff_id, device_id FROM order_events WHERE type = 'external_order.decision_requested' AND payload LIKE ?",
            f'%"externalOrderId":"{order_id}"%')
        self.assertEqual(asked, [(self.ana, self.device)])
        phone.find("region", "Accepted, with the kitchen", seconds=60)
        phone.wait_text(f"Wolt #{code}")
        phone.wait_text("Ready and handover are done on a terminal or the kitchen screen.")
        phone.wait_text("No online orders are waiting for an answer.")

    def test_d_a_tapped_new_order_notice_opens_the_handheld_s_online_orders(self):
        self.on_phone("handheld-tap", self.tapped_notice_opens_the_inbox)

    def tapped_notice_opens_the_inbox(self):
        phone = self.phone
        fake = phone.fake_notifications()
        if phone.find_all("button", "Back to home"):
            phone.click("button", "Back to home")
        phone.find("button", "Online orders", seconds=60)
        e2e.wait_until(lambda: "No online orders are waiting for an answer." not in phone.text(), what="the handheld at home")
        self.assertIs(phone.command("os_notify", {"key": "intake:tapped", "title": "New order", "body": "", "attention": False}), True)
        notice = e2e.wait_until(lambda: fake.notified(), 30, "the notice posted")[-1]
        fake.invoke(notice["id"])
        phone.wait_text("No online orders are waiting for an answer.", 60)
        self.assertFalse(phone.find_all("button", "Online orders"))


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
