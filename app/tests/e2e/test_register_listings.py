#!/usr/bin/env python3
"""The register close warns that a platform listing still takes orders: the master linked to the
fake order bridge on loopback, its Wolt listing open round the clock, a listing switched off beside
it. The warning names the open listing only, on the count step when no order is open and on the
open-orders step when one is, at 1024×768 and 1920×1080."""
import datetime
import json

import program as e2e
from fake_order_bridge import iso
from listing_page import connect_master, start_bridge

VENUE = "v-close"
MENU = {"version": "e1", "brands": [{"brand": "main", "sections": [
    {"id": "mains", "title": {"en": "Mains"}, "items": [{"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500}]}]}]}
DAYS = ["MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"]
OPEN = {
    "platform": "wolt", "venueName": "Harbour", "venueType": "restaurant", "enabled": True, "catalogCapabilities": {},
    "capabilities": {"canReject": True, "canCancelAfterAccept": False, "hasAcceptTimeout": True, "supportsAutoAccept": True,
                     "supportsScheduledOrders": True},
    "connection": {"state": "connected"},
    "venueCapabilities": {"closureDurations": ["today", "until"], "pace": {"defaultPrepTime": True, "busy": None}},
    "status": {"isOpen": True, "isOnline": True, "fetchedAt": iso(datetime.datetime.now(datetime.timezone.utc)),
               "openingTimes": [{"openingDay": d, "openingTime": "00:00", "closingDay": d, "closingTime": "00:00"} for d in DAYS]},
}
SWITCHED_OFF = {**OPEN, "platform": "bolt", "venueName": "Quay", "enabled": False, "status": {"isOpen": False, "isOnline": True}}
HEADLINE = "One platform listing still takes orders"
HINT = ("Closing the register does not close them on the platform: orders keep arriving after you close, and are rejected "
        "or left unanswered. Close them on the platform first, or keep a terminal answering.")


def open_close_dialog(program, seconds=e2e.WAIT_SECONDS):
    """The register page opened from the settings board's link, and its close dialog."""
    program.open_settings_board()
    e2e.wait_until(lambda: [link for link in program.find_all("link") if link.text.startswith("Register")],
                   what="the register's link")[0].click()
    program.click("button", "Close register (Z)")
    return program.find("dialog", "Close register", seconds=seconds)


def assert_listing_warning(test, program, dialog, seconds=e2e.WAIT_SECONDS):
    """The dialog warns of the open Wolt listing only, and fits at both sizes."""
    warning = program.find("alert", HEADLINE, dialog, seconds=seconds)
    test.assertIn("Wolt · Harbour", warning.text)
    test.assertNotIn("Quay", warning.text)
    test.assertIn(HINT, warning.text)
    for width, height in [(1024, 768), (1920, 1080)]:
        program.driver.set_window_size(width, height)
        e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
        box = program.driver.execute_script(
            "const r = arguments[0].getBoundingClientRect(); return [r.left, r.right, innerWidth, "
            "document.documentElement.scrollWidth];", dialog)
        test.assertGreaterEqual(box[0], 0, f"the dialog starts off screen at {width} × {height}")
        test.assertLessEqual(box[1], box[2], f"the dialog runs off screen at {width} × {height}")
        test.assertLessEqual(box[3], box[2], f"sideways scroll at {width} × {height}")
    program.driver.set_window_size(1024, 768)


class RegisterListings(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bridge = start_bridge(cls, VENUE, [OPEN, SWITCHED_OFF])
        connect_master(cls, cls.bridge, VENUE, MENU, {"openingHours": json.dumps(
            [{"day": day, "open": "00:00", "close": "23:59"} for day in range(7)])})
        cls.device = cls.program.command("get_display_source_id")
        cls.program.submit("register.open", {"openingFloatMinor": 5000}, cls.ana, cls.device)

    def open_close_dialog(self):
        return open_close_dialog(self.program)

    def assert_warning(self, dialog):
        assert_listing_warning(self, self.program, dialog)

    def test_1_the_count_step_warns_when_no_order_is_open(self):
        program = self.program
        dialog = self.open_close_dialog()
        program.find("textbox", "Counted", dialog)
        self.assert_warning(dialog)
        program.driver.switch_to.active_element.send_keys("\ue00c")
        e2e.wait_until(lambda: not program.find_all("dialog", "Close register"), what="the dialog dismissed")

    def test_2_the_open_orders_step_warns_before_the_orders(self):
        program = self.program
        order = program.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main", "tabName": "Ann"},
                               self.ana, self.device)[0]["orderId"]
        program.submit("item.add", {"orderId": order, "catalogItemId": "soup", "brand": "main", "qty": 1, "unitPriceMinor": 500},
                       self.ana, self.device)
        dialog = self.open_close_dialog()
        program.find("textbox", "Why is the drawer being closed with these open?", dialog)
        self.assert_warning(dialog)


if __name__ == "__main__":
    e2e.main()
