#!/usr/bin/env python3
"""Delivery analytics and a listing's history on the real program: a master linked to the fake
order bridge on loopback. An order the master takes in and accepts shows on the Analytics tab and,
on the listing's Orders page, beside the terminal order it became, which opens; the listing's
Deductions page counts what arrived after the last review mark, stored as the latest receipt, and
the page's Deductions tab carries that count. Commission terms and a declared campaign entered in
their dialogs are stored whole, a typed percentage above 100 refused; the campaign is then deleted."""
import datetime
import json
import time
import uuid

from selenium.webdriver.support.ui import Select

import program as e2e
from fake_order_bridge import iso
from listing_page import open_online_orders
from test_intake import LISTING, VENUE, bridge_order, link_master_to_bridge

PIN = "2468"



def deduction(n, received_at):
    return {"id": f"adj-{n}", "platform": "wolt", "orderExternalId": f"w-ext-{n}", "at": received_at, "amountMinor": -150,
            "currency": "eur", "description": f"Missing item {n}", "reasons": [{"key": "missing", "description": "Item missing"}],
            "receivedAt": received_at}


class DeliveryAnalytics(e2e.OwnerTest):
    pin = PIN
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        link_master_to_bridge(cls, [LISTING])
        cls.sign_in_on_screen()
        program = cls.program
        cls.order_id = str(uuid.uuid4())
        code = cls.order_id[:4].upper()
        cls.bridge.push_created(bridge_order(cls.order_id, placedAt=iso(datetime.datetime.now(datetime.timezone.utc))))
        e2e.wait_until(lambda: program.query("SELECT status FROM external_orders WHERE id = ?", cls.order_id) == [("pending",)],
                       what="the order received")
        link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if a.text.startswith("Online orders")), None),
                              60, "the Online orders link")
        link.click()
        card = program.find("group", f"Wolt #{code}", program.find("region", "Needs an answer", seconds=60), seconds=60)
        program.click("button", "✓ Accept", card)
        dialog = program.find("dialog", "✓ Accept — ready in…")
        program.click("button", "15 min", dialog)
        e2e.wait_until(lambda: cls.local_order(), 120, "the order accepted into a terminal order")

    @classmethod
    def local_order(cls):
        """The terminal order the platform order became: its id and number, as the page reads them."""
        rows = [r for r in cls.program.command("list_external_orders", {"includeHandled": True}) if r["id"] == cls.order_id]
        return (rows[0]["localOrderId"], rows[0]["localOrderNumber"]) if rows and rows[0]["localOrderId"] else None

    def open_listing(self, tab):
        """The Wolt listing's own page, on one of its page tabs."""
        program = self.program
        open_online_orders(program)
        program.click("tab", "Platform listings")
        program.click("button", "Open in settings", program.find("group", "Wolt Main", seconds=60))
        program.find("heading", "Wolt · Main", seconds=30)
        program.click("tab", tab)

    def no_sideways_scroll(self, width):
        self.assertEqual(self.program.driver.execute_script("return document.scrollingElement.scrollWidth"), width)

    def test_a_the_analytics_tab_counts_the_offer(self):
        program = self.program
        for size in ((1024, 768), (1920, 1080)):
            program.driver.set_window_size(*size)
            link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if a.text.startswith("Online orders")), None),
                                  what="the Online orders link")
            link.click()
            program.click("tab", "Analytics")
            card = program.find("region", "Platforms side by side", seconds=60)
            self.assertIn("Wolt", card.text)
            self.assertRegex(card.text, r"\d+ sold of 1 offers")
            program.find("region", "How the offers ended")
            program.find("region", "Speed")
            self.no_sideways_scroll(size[0])
        program.driver.set_window_size(1024, 768)

    def test_b_the_orders_page_opens_the_terminal_order(self):
        program = self.program
        local_id, number = self.local_order()
        self.open_listing("Orders")
        row = program.find("listitem", f"#{self.order_id[:4].upper()}", seconds=60)
        # A platform order's terminal order carries a number only where the venue numbers them.
        program.click("button", f"Terminal order {number}" if number else "Opened on this terminal", row)
        e2e.wait_until(lambda: program.driver.execute_script("return location.pathname").startswith("/orders"), what="the orders page")
        # The orders page opens on that order, which the router hands it.
        self.assertEqual(program.driver.execute_script("return window.history.state && window.history.state.usr"), {"orderId": local_id})

    def unreviewed_on_tab(self):
        """What the Deductions tab says of the deductions not yet reviewed, None when it says nothing."""
        tab = self.program.find("tab", "Deductions")
        return self.program.driver.execute_script(
            "const id = arguments[0].getAttribute('aria-describedby'); return id ? document.getElementById(id).textContent : null", tab)

    def test_c_deductions_count_what_arrived_after_the_mark(self):
        program, bridge = self.program, self.bridge
        today = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
        bridge.add_adjustment(VENUE, "wolt", deduction(1, f"{today}T10:00:00Z"))
        bridge.add_adjustment(VENUE, "wolt", deduction(2, f"{today}T12:00:00Z"))
        self.open_listing("Deductions")
        page = program.find("region", "What Wolt has taken back", seconds=60)
        program.wait_text("Net of 2 deductions")
        e2e.wait_until(lambda: self.unreviewed_on_tab() == "2 deductions not yet reviewed", 30, "the tab's count")
        program.click("button", "Mark 2 as reviewed", page)
        program.wait_text("Marked as reviewed. Nothing was hidden — only the count cleared.")
        self.wait_setting("intake.adjustmentsReviewed", json.dumps({f"{VENUE}::wolt": f"{today}T12:00:00Z"}, separators=(",", ":")))
        e2e.wait_until(lambda: self.unreviewed_on_tab() is None, 30, "the tab's count cleared")
        # Received at 11:00, written with an offset that sorts after 12:00 as text.
        bridge.add_adjustment(VENUE, "wolt", deduction(3, f"{today}T13:00:00+02:00"))
        # The page opened afresh reads the count again, before its Deductions tab reads the list.
        self.open_listing("Deductions")
        page = program.find("region", "What Wolt has taken back", seconds=60)
        program.wait_text("Net of 3 deductions")
        self.assertIsNone(self.unreviewed_on_tab())
        self.assertFalse([b for b in program.find_all("button", None, page) if b.text.startswith("Mark ")])
        self.assertNotIn("New", page.text.split())

    def test_d_commission_terms_and_a_declared_campaign_are_saved_whole(self):
        program = self.program
        open_online_orders(program)
        program.click("tab", "Analytics")
        program.click("button", "Commission terms", program.find("region", "≈ What each platform costs", seconds=60))
        dialog = program.find("dialog", "Commission terms")
        self.assertIn("No terms yet — this listing's cost is not estimated.", dialog.text)
        program.find("textbox", "Commission (%)", dialog).send_keys("30")
        program.find("textbox", "VAT on the commission (%)", dialog).send_keys("12,5")
        program.find("textbox", "Commission on take-away (%)", dialog).send_keys("101")
        program.click("button", "Save terms", dialog)
        program.wait_text("Enter a percentage of at most 100, with up to two decimals.")
        self.assertIsNone(self.setting("intake.commissionTerms"))
        field = program.find("textbox", "Commission on take-away (%)", dialog)
        field.clear()
        field.send_keys("15")
        program.click("button", "Save terms", dialog)
        e2e.wait_until(lambda: self.setting("intake.commissionTerms"), 30, "the terms stored")
        [(key, [terms])] = json.loads(self.setting("intake.commissionTerms")).items()
        self.assertEqual(key, f"{VENUE}::wolt")
        self.assertEqual({k: terms[k] for k in ("rateBp", "base", "vatOnCommissionBp", "perOrderMinor", "pickupRateBp")},
                         {"rateBp": 3000, "base": "basketBeforeCampaigns", "vatOnCommissionBp": 1250, "perOrderMinor": 0, "pickupRateBp": 1500})
        program.wait_text(f"From {terms['from']}: 30% commission, 12.5% VAT on it")
        # The same date again replaces those terms rather than adding a second entry.
        program.find("button", "Replace terms from this date", dialog)
        program.click("button", "Cancel", dialog)

        program.click("button", "Declare a campaign")
        dialog = program.find("dialog", "Declare a campaign")
        program.find("textbox", "What the campaign was", dialog).send_keys("Free delivery week")
        Select(program.find("combobox", "From", dialog)).select_by_visible_text("12:00")
        Select(program.find("combobox", "Until", dialog)).select_by_visible_text("12:00")
        program.wait_text("The end is not after the start.")
        Select(program.find("combobox", "Until", dialog)).select_by_visible_text("15:00")
        program.click("button", "Save campaign", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Declare a campaign"), 30, "the dialog closed")
        [campaign] = json.loads(self.setting("intake.campaigns"))
        self.assertEqual({k: campaign[k] for k in ("listingKey", "description", "weekdays", "startHour", "endHour")},
                         {"listingKey": f"{VENUE}::wolt", "description": "Free delivery week", "weekdays": [], "startHour": 12, "endHour": 15})
        program.wait_text("Free delivery week")
        program.click("button", "Delete Free delivery week")
        program.find("button", "Delete this campaign?")
        time.sleep(0.5)  # a second tap within the first's bounce is taken as the same tap
        program.click("button", "Delete this campaign?")
        e2e.wait_until(lambda: json.loads(self.setting("intake.campaigns")) == [], 30, "the campaign deleted")


if __name__ == "__main__":
    e2e.main()
