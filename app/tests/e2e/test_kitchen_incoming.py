#!/usr/bin/env python3
"""A delivery-platform order decided on a kitchen window on a 1024 × 768 screen: the fake order
bridge on loopback pushes a four-line order, the cook reviews it and accepts or rejects it with
WebDriver's own clicks, and the bridge hears the decision. The review names each matched line by
its catalog item's name. A settled platform order on the Orders page is named by its platform's
label, and its refund is only recorded; a platform order is checked with the platform, and a
failed check is told. What happened is read from corvanto.db."""
import re
import sys

import program as e2e
from test_small_screen import SHOWN
from test_intake import LISTING, VENUE, bridge_order, link_master_to_bridge, order_uuid

# Catalog ids unlike their names, so a line named by its id shows.
MENU = {"brand": "main", "categories": [{"id": "mains", "items": [
    {"id": f"m-{n}", "name": {"en": name}, "priceMinor": 500} for n, name in enumerate(("Soup", "Bread", "Salad", "Cake"))]}]}
LINES = [{"externalId": f"l{n}", "sku": f"m-{n}", "name": f"Platform dish {n}", "quantity": 1, "unitPrice": 500,
          "modifiers": [], "mappedVariantId": None} for n in range(4)]


class KitchenIncoming(e2e.OwnerTest):
    display = "1024x768x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        link_master_to_bridge(cls, [LISTING], MENU)
        cls.configure({"stations.intakeDecisionPoint": "expo"})

    def received(self, order_id):
        return self.program.query("SELECT count(*) FROM external_orders WHERE id = ?", order_id) == [(1,)]

    def review(self, code):
        """Pushes a four-line order shown as `code` and opens its review on the kitchen window; the dialog."""
        order_id = order_uuid()
        self.bridge.push_created(bridge_order(order_id, displayCode=code, items=LINES,
                                              totals={"itemsTotal": 2000, "grandTotal": 2000, "currency": "EUR"}))
        e2e.wait_until(lambda: self.received(order_id), what="the order's receipt")
        program = self.program
        # Opened once, by the kitchen's cases, which run after those on the main window.
        if getattr(type(self), "kitchen_open", False):
            program.switch_to("kds")
        else:
            program.open_kitchen_window()
            type(self).kitchen_open = True
        program.click("button", "Review order ›", within=program.find("group", f"Wolt #{code}", seconds=60))
        dialog = e2e.wait_until(lambda: [d for d in program.find_all("dialog", None) if f"Wolt #{code}" in d.text] or None,
                                what="the review")[0]
        return order_id, dialog

    def assert_shown(self, *controls):
        for control in controls:
            self.assertTrue(self.program.driver.execute_script(SHOWN, control), control.text)

    def test_the_cook_accepts_a_four_line_order_from_its_review(self):
        program = self.program
        order_id, dialog = self.review("K4")
        self.assertLessEqual(program.driver.execute_script("return innerHeight"), 768)
        accept = program.find("button", "Accept · 15 min", within=dialog)
        title = dialog.find_element("css selector", "h2")
        self.assertTrue(title.text.startswith("Wolt #K4"), title.text)
        self.assert_shown(title, program.find("button", "Close", within=dialog), accept)
        # Each line matched to the catalog is named by its item's name, not its id.
        for name in ("Soup", "Bread", "Salad", "Cake"):
            self.assertIn(f"Matched to {name} on the catalog", dialog.text)
        self.assertNotIn("m-1", dialog.text)
        accept.click()
        e2e.wait_until(lambda: self.bridge.seen("POST", f"/delivery/orders/{order_id}/accept"), 90, "the platform told of the accept")
        # The accepted order's ticket is titled with the platform's label, not the id the engine
        # names the order's tab by.
        tab = e2e.wait_until(lambda: program.query("SELECT o.tab_name FROM orders o JOIN external_orders e ON e.local_order_id = o.id "
                                                   "WHERE e.id = ?", order_id), 60, "the order opened")
        self.assertEqual(tab, [("wolt #K4",)])
        titles = lambda: [t.text for t in program.driver.find_elements("css selector", ".kds-card__title")]
        e2e.wait_until(lambda: any("Wolt #K4" in t for t in e2e.fresh(titles)), 60, "the ticket titled Wolt #K4")
        shown = e2e.fresh(titles)
        self.assertFalse(any("wolt" in t for t in shown), shown)

    def test_the_cook_rejects_an_order_from_its_review(self):
        program = self.program
        order_id, dialog = self.review("R4")
        program.find("button", "Reject…", within=dialog).click()
        asked = program.find("dialog", "Reject #R4?")
        reason = program.find("button", "Out of stock", within=asked)
        self.assert_shown(program.find("button", "Close", within=asked), reason, program.find("button", "Cancel", within=asked))
        reason.click()
        rejected = f"/delivery/orders/{order_id}/reject"
        e2e.wait_until(lambda: self.bridge.seen("POST", rejected), 90, "the platform told of the reject")
        self.assertEqual(self.bridge.seen("POST", rejected)[0]["body"].get("reason"), "Out of stock")

    def accepted(self, code):
        """A platform order shown as `code`, accepted from the front; its id and its local order's."""
        program = self.program
        program.switch_to("main")
        order_id = order_uuid()
        self.bridge.push_created(bridge_order(order_id, displayCode=code))
        e2e.wait_until(lambda: self.received(order_id), what="the order's receipt")
        program.submit("external_order.request_decision", {"externalOrderId": order_id, "action": "accept",
                                                             "decisionPoint": "front", "prepTimeMinutes": 15}, self.ana, "master")
        local = e2e.wait_until(lambda: program.query("SELECT local_order_id FROM external_orders WHERE id = ? AND local_order_id IS NOT NULL",
                                                     order_id), 60, "the order accepted in the core")[0][0]
        return order_id, local

    def open_order(self, code):
        """The Orders page on the main window, the row of the platform order shown as `code`; the row."""
        program = self.program
        program.switch_to("main")
        if not getattr(type(self), "signed_in", False):
            self.sign_in_on_screen()
            type(self).signed_in = True
        program.open_orders_page()
        return e2e.wait_until(lambda: next((b for b in program.find_all("button", None) if re.search(rf"#{code}\b", b.text)), None),
                              what=f"the row of #{code}")

    def test_a_the_rails_intake_glyph_opens_its_panel_beside_the_rail(self):
        """The rail scrolls, so a panel drawn inside it was cut at its edge: the platform-intake
        glyph's panel opens beside the rail, whole, at 1024 × 768."""
        program = self.program
        program.switch_to("main")
        if not getattr(type(self), "signed_in", False):
            self.sign_in_on_screen()
            type(self).signed_in = True
        glyph = e2e.wait_until(lambda: next((b for b in program.find_all("button", None)
                                             if (b.get_attribute("aria-label") or "").startswith("Online orders: ")), None),
                               60, "the intake glyph")
        glyph.click()
        panel = program.find("dialog", "Online orders")
        self.assert_shown(panel)
        program.click("button", "Open Online orders settings", panel)
        e2e.wait_until(lambda: not program.find_all("dialog", "Online orders"), what="the panel closed")
        e2e.wait_until(lambda: program.find_all("heading", "Online orders") and program.find_all("tab", "Platforms"),
                       what="Settings → Online orders")

    def test_a_platform_cancel_of_a_paid_order_tells_staff_to_refund_it(self):
        program = self.program
        order_id, local = self.accepted("C3")
        # Part paid, so the order is still open when the platform cancels it.
        program.submit("tender.apply", {"orderId": local, "method": "card", "amountMinor": 300}, self.ana, "master")
        self.bridge.push_updated(VENUE, order_id, "cancelled")
        try:
            e2e.wait_until(lambda: program.query("SELECT staff_notice FROM external_orders WHERE id = ? AND staff_notice IS NOT NULL",
                                                 order_id), 60, "the notice stored")
        except AssertionError:
            print("the platform order:", program.query("SELECT status, last_synced_state, end_reason FROM external_orders WHERE id = ?", order_id),
                  program.query("SELECT status FROM orders WHERE id = ?", local), file=sys.stderr)
            raise
        notice = "Wolt cancelled order C3, which holds a payment (Card) — refund it, then void"
        self.open_order("C3").click()
        detail = program.find("region", "Order detail")
        e2e.wait_until(lambda: notice in detail.text, what="the notice on the order's detail")
        link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if a.text.startswith("Online orders")), None),
                              60, "the Online orders link")
        link.click()
        program.find("heading", "Online orders", seconds=60)
        if notice not in program.text():
            program.click("tab", "History")
        program.wait_text(notice)
        self.assertNotIn("wolt cancelled", program.text())

    def test_a_platform_payment_is_named_by_its_label_and_its_refund_only_recorded(self):
        program = self.program
        order_id, local = self.accepted("P9")
        self.bridge.push_updated(VENUE, order_id, "completed")
        e2e.wait_until(lambda: program.query("SELECT status FROM orders WHERE id = ?", local) == [("closed",)], 60, "the order closed")
        row = self.open_order("P9")
        self.assertIn("Wolt", row.text)
        self.assertNotIn("wolt", row.text)
        self.assertTrue(program.find_all("img", "Came in through Corvanto Order Bridge", row), "the bridge's mark")
        row.click()
        detail = program.find("region", "Order detail")
        e2e.wait_until(lambda: "Platform (Wolt) · " in detail.text, what="the payment named by its platform")
        program.click("button", "Record platform refund…", detail)
        dialog = program.find("dialog", "Record platform refund")
        self.assertIn("Handle the customer refund through the platform first.", dialog.text)
        record = program.find("button", "Record refund", dialog)
        program.find("textbox", "Reason", dialog).send_keys("Soup spilt")
        self.assertFalse(record.is_enabled(), "the platform's own refund not yet confirmed")
        program.find("checkbox", "The platform has already handled this customer refund.", dialog).click()
        e2e.wait_until(record.is_enabled, what="the record to take a click")
        record.click()
        refunds = lambda: program.query("SELECT r.method, r.amount_minor, r.reason FROM refunds r "
                                        "JOIN tenders t ON t.id = r.original_tender_id WHERE t.order_id = ?", local)
        self.assertEqual(e2e.wait_until(refunds, what="the recorded refund"), [("platform", 500, "Soup spilt")])

    def test_a_platform_order_is_checked_with_the_platform(self):
        program = self.program
        order_id, _ = self.accepted("Q5")
        self.open_order("Q5").click()
        detail = program.find("region", "Order detail")
        program.click("button", "Check with the platform", detail)
        said = e2e.wait_until(lambda: next((s.text for s in program.find_all("status", None, detail) if s.text.startswith("The platform says:")), None),
                              what="the platform's answer")
        # The platform's state in the screen's words, not its id.
        self.assertRegex(said, r"^The platform says: In preparation · asked at \d{2}:\d{2}\. A real change arrives through the normal stream\.$")
        self.assertTrue(self.bridge.seen("POST", f"/delivery/orders/{order_id}/refresh"), "the bridge asked")
        # A bridge that cannot answer: the failure is told, the order stays as it was.
        self.bridge.unreadable.add(order_id)
        program.click("button", "Check with the platform", detail)
        program.wait_text("The platform could not be asked")
        # The narrow page shows the detail instead of the list: back to the list for the next case.
        program.click("button", "← Back to orders")

    def test_z_without_a_way_to_ask_the_platform_the_detail_says_so(self):
        """With intake switched off this master cannot ask the platform, and the detail says so
        instead of offering the check. Last, as it stops intake for the cases after it."""
        program = self.program
        self.accepted("Q7")
        no_read = "This platform offers no order read — a change reaches this order only through its own notifications."
        self.configure({"intake.enabled": "false"})
        self.addCleanup(self.configure, {"intake.enabled": "true"})
        self.open_order("Q7").click()
        detail = program.find("region", "Order detail")
        e2e.wait_until(lambda: no_read in detail.text, what="the no-read sentence")
        self.assertEqual(program.find_all("button", "Check with the platform", detail), [])
        self.assertEqual(self.setting("intake.enabled"), "false")


if __name__ == "__main__":
    e2e.main()
