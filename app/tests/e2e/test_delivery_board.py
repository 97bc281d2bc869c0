#!/usr/bin/env python3
"""Staff answer platform orders on the Online orders board of the real program, a master linked
to the fake order bridge on loopback, at 1024 × 768 and 1920 × 1080: Wolt's prep-time dialog keeps
its times within Wolt's 25 minutes, a rejection goes with its English reason, a pre-order is
accepted for its time without the dialog, Mark ready bumps the order's open kitchen tickets as the
person signed in, an order the bridge no longer knows can be taken off the board, a card shows
its steps and what the platform charged above the catalog, a lane focused fills the board until
Escape, a store order packed short is reported ready with its picked lines, and the counted stock
of a product mapped on the Bolt store goes to Bolt by itself, again when it changes. What the
program did is read from corvanto.db and what the bridge was sent from its record."""
import json
import re
import sys
import uuid

from selenium.webdriver.common.keys import Keys

import program as e2e
from fake_order_bridge import FakeOrderBridge
from test_intake import LISTING, MENU, VENUE, bridge_order, link_master_to_bridge

SIZES = [(1024, 768), (1920, 1080)]
# A restaurant and a store listing: the accepted lane is titled for both.
ACCEPTED = "Accepted — in preparation"
# Where a control sits, and whether it is the one a tap there reaches.
SHOWN = r"""
const r = arguments[0].getBoundingClientRect();
const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
         onTop: !!hit && (hit === arguments[0] || arguments[0].contains(hit)) };
"""
# Beside the restaurant on Wolt, a store on Bolt, whose orders the counter packs.
LISTINGS = [LISTING, {**LISTING, "platform": "bolt", "venueType": "store"}]


class DeliveryBoard(e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        link_master_to_bridge(cls, LISTINGS)
        cls.sign_in_on_screen()
        program = cls.program
        link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if a.text.startswith("Online orders")), None),
                              60, "the Online orders link")
        link.click()
        program.find("heading", "Online orders", seconds=60)
        program.driver.set_window_size(*SIZES[0])

    def arrive(self, code, **changes):
        order_id = str(uuid.uuid4())
        self.bridge.push_created(bridge_order(order_id, displayCode=code, **changes))
        e2e.wait_until(lambda: self.program.query("SELECT status FROM external_orders WHERE id = ?", order_id) == [("pending",)],
                       what=f"order {code} received")
        return order_id

    def card(self, code, lane):
        return self.program.find("group", f"Wolt #{code}", self.program.find("region", lane), seconds=60)

    def sent(self, order_id, verb):
        return [r["body"] for r in self.bridge.seen("POST", f"/delivery/orders/{order_id}/{verb}")]

    def events(self, kind, like):
        return self.program.query("SELECT command_id, actor_staff_id FROM order_events WHERE type = ? AND payload LIKE ? ORDER BY seq",
                                  kind, f"%{like}%")

    def local_order(self, order_id):
        rows = self.program.query("SELECT local_order_id FROM external_orders WHERE id = ? AND status = 'accepted'", order_id)
        return rows[0][0] if rows and rows[0][0] else None

    def assert_fits(self, control, size):
        program = self.program
        program.driver.set_window_size(*size)
        e2e.wait_until(lambda: program.driver.execute_script("return [innerWidth, innerHeight]") == list(size), what=f"the window at {size}")
        self.assertEqual(program.driver.execute_script("return document.scrollingElement.scrollWidth"), size[0], f"sideways scroll at {size}")
        r = program.driver.execute_script("arguments[0].scrollIntoView({block: 'nearest'});" + SHOWN, control)
        self.assertTrue(r["left"] >= 0 and r["right"] <= size[0] and r["onTop"], f"{control.text!r} out of reach at {size}: {r}")
        self.assertGreaterEqual(min(r["width"], r["height"]), 47.5, f"{control.text!r} under 48 px at {size}")

    def test_a_wolt_order_keeps_its_prep_time_within_25_minutes_and_mark_ready_bumps_its_tickets(self):
        program = self.program
        order_id = self.arrive("P1")
        card = self.card("P1", "Needs an answer")
        for size in SIZES:
            self.assert_fits(program.find("button", "✓ Accept", card), size)
        program.driver.set_window_size(*SIZES[0])
        program.click("button", "✓ Accept", self.card("P1", "Needs an answer"))
        dialog = program.find("dialog", "✓ Accept — ready in…")
        offered = [b.text for b in program.find_all("button", None, dialog)]
        self.assertIn("10 min", offered)
        self.assertIn("15 min", offered)
        self.assertNotIn("30 min", offered)
        self.assertIn("⚡ As soon as possible (the platform's estimate)", offered)
        field = program.find("textbox", "Minutes until ready", dialog)
        field.send_keys("30")
        program.leave_field()
        e2e.wait_until(lambda: field.get_attribute("value") == "25", what="the typed 30 kept at 25")
        program.click("button", "+5", dialog)
        self.assertEqual(field.get_attribute("value"), "25")
        program.click("button", "−5", dialog)
        program.click("button", "✓ Accept · 20 min", dialog)
        e2e.wait_until(lambda: self.sent(order_id, "accept"), 60, "the accept at the bridge")
        self.assertEqual(self.sent(order_id, "accept"), [{"prepTimeMinutes": 20}])
        self.assertEqual([actor for _, actor in self.events("external_order.decision_requested", order_id)], [self.ana])

        local = e2e.wait_until(lambda: self.local_order(order_id), 60, "the order accepted in the core")
        card = self.card("P1", ACCEPTED)
        tickets = [t for (t,) in program.query("SELECT id FROM kds_tickets WHERE order_id = ? ORDER BY id", local)]
        self.assertTrue(tickets)
        program.click("button", "Mark ready", card)
        e2e.wait_until(lambda: {"state": "ready"} in self.sent(order_id, "status"), 60, "the platform told it is ready")
        bumps = program.query("SELECT command_id, actor_staff_id FROM order_events WHERE type = 'ticket.bumped' AND order_id = ? ORDER BY seq", local)
        self.assertEqual(sorted(bumps), sorted((f"extord-ready-{order_id}-{t}", self.ana) for t in tickets))
        self.card("P1", "Waiting for handover")

    def test_a_rejection_is_sent_with_its_english_reason(self):
        program = self.program
        order_id = self.arrive("R2")
        program.click("button", "Reject…", self.card("R2", "Needs an answer"))
        dialog = program.find("dialog", "Reject #R2?")
        self.assertIn("Your reason is saved in order Details and sent to the platform. The platform may not show this reason to the customer.",
                      dialog.text)
        program.click("button", "Too busy right now", dialog)
        e2e.wait_until(lambda: self.sent(order_id, "reject"), 60, "the rejection at the bridge")
        self.assertEqual(self.sent(order_id, "reject"), [{"reason": "Too busy right now"}])
        e2e.wait_until(lambda: program.query("SELECT status FROM external_orders WHERE id = ?", order_id) == [("rejected",)],
                       what="the order rejected in the core")
        # Finished, it leaves the board for the history.
        e2e.wait_until(lambda: not program.find_all("group", "Wolt #R2"), what="the rejected order off the board")
        program.click("tab", "History")
        e2e.wait_until(lambda: "Wolt #R2" in program.text(), 60, "the rejected order in the history")
        program.click("tab", "Order board")
        program.find("region", "Needs an answer")

    def test_an_order_nobody_accepted_leaves_a_banner(self):
        program = self.program
        order_id = self.arrive("U5")
        self.card("U5", "Needs an answer")
        self.bridge.push_updated(VENUE, order_id, "cancelled")
        banners = lambda: [b for b in program.driver.find_elements("css selector", ".delivery-banner") if "#U5" in b.text]
        banner = e2e.wait_until(lambda: next(iter(banners()), None), 60, "the banner")
        self.assertRegex(banner.text, r"Wolt cancelled order #U5 at \S+: nobody accepted it\.")
        self.assertIn("The terminal has not heard from Wolt since whether the store is open.", banner.text)
        self.assertEqual(program.query("SELECT end_reason FROM external_orders WHERE id = ?", order_id), [("unaccepted",)])
        program.click("button", "Dismiss", banner)
        e2e.wait_until(lambda: not banners(), what="the banner dismissed")

    def test_a_pre_order_is_accepted_for_its_time_without_the_prep_dialog(self):
        program = self.program
        order_id = self.arrive("S3", isPreOrder=True, scheduledFor="2099-03-14T18:00:00Z")
        card = self.card("S3", "Needs an answer")
        accept = next(b for b in program.find_all("button", None, card) if b.text.startswith("✓ Accept for "))
        accept.click()
        e2e.wait_until(lambda: self.sent(order_id, "accept"), 60, "the accept at the bridge")
        self.assertFalse(program.find_all("dialog", "✓ Accept — ready in…"))
        self.assertEqual(self.sent(order_id, "accept"), [{}])

    def test_an_order_the_bridge_forgot_is_removed_from_the_board(self):
        program = self.program
        order_id = self.arrive("G4")
        program.submit("external_order.request_decision", {"externalOrderId": order_id, "action": "accept", "decisionPoint": "front",
                                                           "prepTimeMinutes": 15}, self.ana, "master")
        local = e2e.wait_until(lambda: self.local_order(order_id), 60, "the order accepted")
        e2e.wait_until(lambda: {"state": "in_preparation"} in self.sent(order_id, "status"), 60, "the platform told it is cooking")
        with self.bridge.lock:
            del self.bridge.orders[order_id]
        # The kitchen finished it while the bridge no longer knew it, so the platform never heard.
        for (ticket,) in program.query("SELECT id FROM kds_tickets WHERE order_id = ?", local):
            program.submit("ticket.bump", {"ticketId": ticket, "to": "ready"}, self.ana, "master")
        card = self.card("G4", ACCEPTED)
        self.assertFalse(program.find_all("button", "Remove from the board", card))
        program.click("button", "Mark ready", card)
        program.find("button", "Remove from the board", card, seconds=60)
        self.assertIn("The service does not know this order", card.text)
        program.click("button", "Remove from the board", card)
        e2e.wait_until(lambda: program.query("SELECT status FROM external_orders WHERE id = ?", order_id) == [("cancelled",)],
                       60, "the order cancelled")
        self.assertEqual(self.events("external_order.cancelled", order_id), [(f"extord-discard-{order_id}", self.ana)])
        self.assertIn("discarded — service does not know this order",
                      program.query("SELECT end_reason FROM external_orders WHERE id = ?", order_id)[0][0])
        e2e.wait_until(lambda: not program.find_all("group", "Wolt #G4"), what="the card gone from the board")

    def test_a_store_order_is_packed_at_the_counter(self):
        program = self.program
        e2e.wait_until(lambda: "store" in (self.setting("intake.listingTypes") or ""), 60, "the listing kinds published")
        order_id = str(uuid.uuid4())
        self.bridge.push_created(bridge_order(order_id, platform="bolt", displayCode="K6", items=[
            {"externalId": "l1", "sku": "soup", "name": "Soup", "quantity": 2, "unitPrice": 500, "modifiers": [], "mappedVariantId": None}],
            totals={"itemsTotal": 1000, "grandTotal": 1000, "currency": "EUR"}))
        e2e.wait_until(lambda: program.query("SELECT status FROM external_orders WHERE id = ?", order_id) == [("pending",)], what="the store order")
        program.submit("external_order.request_decision", {"externalOrderId": order_id, "action": "accept", "decisionPoint": "front"},
                       self.ana, "master")
        card = program.find("group", "Bolt #K6", program.find("region", "Accepted — in preparation"), seconds=90)
        program.click("button", "Pack", card)
        e2e.wait_until(lambda: self.events("external_order.pick_claimed", order_id), 60, "the claim")
        line = program.find("group", "Soup", card, seconds=30)
        program.click("button", "+1", line)
        e2e.wait_until(lambda: self.events("external_order.pick_updated", order_id), 60, "the picture sent")
        self.assertEqual([actor for _, actor in self.events("external_order.pick_updated", order_id)], [self.ana])
        payload = json.loads(program.query("SELECT payload FROM order_events WHERE type = 'external_order.pick_updated' AND payload LIKE ?",
                                           f"%{order_id}%")[0][0])
        self.assertEqual([(c["externalId"], c["count"]) for c in payload["packed"]], [("l1", 1)])
        bag = lambda: program.driver.execute_script("return arguments[0].querySelector('.delivery-packing__bag')?.textContent ?? ''", card)
        e2e.wait_until(lambda: re.fullmatch(r"Bag \D*5[.,]00\D* · was \D*10[.,]00\D*", bag()), 30, "the bag against the order")
        # Ready: the platform is told what was packed, and its order carries the picked lines from then on.
        program.click("button", "Done", card)
        program.click("button", "Mark ready", program.find("group", "Bolt #K6", program.find("region", ACCEPTED)))
        told = lambda: [b for b in self.sent(order_id, "status") if b.get("state") == "ready"]
        e2e.wait_until(told, 60, "the platform told the order is ready")
        self.assertEqual(told(), [{"state": "ready", "picked": [{"externalId": "l1", "amount": 1}]}])
        with self.bridge.lock:
            self.assertEqual(self.bridge.orders[order_id]["picked"], [{"externalId": "l1", "amount": 1}])

    def test_a_card_shows_its_steps_and_what_the_platform_charged_above_the_catalog(self):
        self.arrive("D8", items=[{"externalId": "l1", "sku": "soup", "name": "Soup", "quantity": 1, "unitPrice": 500,
                                  "unitPriceExpected": 450, "modifiers": [], "mappedVariantId": None}])
        card = self.card("D8", "Needs an answer")
        prices = self.program.find("group", "Price differences", card)
        self.assertRegex(prices.text, r"Soup: platform \D*5[.,]00\D* · catalog \D*4[.,]50")
        self.assertRegex(card.text, r"Pending \d{1,2}:\d{2}")

    def test_a_lane_focused_fills_the_board_until_escape(self):
        program = self.program
        self.arrive("F7")
        self.card("F7", "Needs an answer")
        lanes = lambda: [r.get_attribute("aria-label") for r in program.find_all("region", None) if r.get_attribute("aria-label")]
        e2e.wait_until(lambda: "Waiting for handover" in lanes(), what="every lane shown")
        program.click("button", "Show only this lane", program.find("region", "Needs an answer"))
        e2e.wait_until(lambda: "Waiting for handover" not in lanes(), what="the other lanes hidden")
        self.assertIn("Needs an answer", lanes())
        self.card("F7", "Needs an answer")
        program.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        e2e.wait_until(lambda: "Waiting for handover" in lanes() and ACCEPTED in lanes(), what="every lane back after Escape")

    def test_z_the_counted_stock_of_a_mapped_product_goes_to_the_bolt_store(self):
        program, bridge = self.program, self.bridge
        unit = "item:main:soup"
        with bridge.lock:
            bridge.mappings[(VENUE, "bolt")] = [{"externalItemId": "bolt-soup", "posVariantId": "soup"}]
        # The brand's catalog as the stock read takes it: its sections and items.
        program.command("set_catalog_cache", {"brand": "main", "etag": "e2", "payload": json.dumps(
            {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [{"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500}]}]}]})})
        self.configure({"inventory.enabled": "true"})
        program.submit("inventory.track", {"brand": "main", "catalogItemId": "soup", "unit": "pc"}, self.ana, "master")
        program.submit("inventory.count", {"lines": [{"stockUnitId": unit, "qtyMilli": 3500}]}, self.ana, "master")

        def sent():
            with bridge.lock:
                return [e["items"] for e in bridge.catalog_edits if (e["venue"], e["platform"]) == (VENUE, "bolt")]
        self.configure({f"intake.stockSync.{VENUE}.bolt": json.dumps({"brand": "main", "baseUrl": bridge.base_url})})
        # 3.5 pieces counted go as 3 whole pieces, without a unit.
        e2e.wait_until(lambda: [{"sku": "bolt-soup", "quantity": 3}] in sent(), 60, "the counted soup sent to Bolt")
        program.submit("inventory.adjust", {"stockUnitId": unit, "deltaMilli": -2000, "reason": "waste"}, self.ana, "master")
        e2e.wait_until(lambda: sent()[-1] == [{"sku": "bolt-soup", "quantity": 1}], 60, "the changed stock sent to Bolt")


if __name__ == "__main__":
    e2e.main()
