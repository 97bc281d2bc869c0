#!/usr/bin/env python3
"""The orders page on the real program, signed in by clicks: today's orders with their status,
items and total; a closed order's receipt and return dialogs and its reopen (with its reason
stored), no reopen after a return; a lowered tip that waits for its reason; the history, one row
per stored event; a write-off, a name for an open order, and an open order taken to the till.
Orders are made with real commands through the page's bridge; what the page did is read from
corvanto.db."""
import hashlib
import itertools
import json
import re

from selenium.webdriver.common.keys import Keys

import program as e2e

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},
    {"id": "bread", "name": {"en": "Bread"}, "priceMinor": 250, "taxRate": "std"},
]}]}]}
PRICES = {"soup": 450, "bread": 250}

# Every command of the file has an id of its own.
COMMAND_IDS = (f"orders-e2e-{n}" for n in itertools.count(1))



class OrdersPage(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.ana = program.seed_venue("Ana", PROOF, [
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["service.manualOrderTypes", '["take_away"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"]], MENU)
        cls.device = program.command("get_display_source_id")
        cls.submit(cls, "register.open", {"openingFloatMinor": 10000})
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()

    def submit(self, kind, payload):
        """A command as another window of Ana's sends it; its events."""
        command = {"commandId": next(COMMAND_IDS), "type": kind, "deviceId": self.device,
                   "staffId": self.ana, "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        return self.program.command("submit_command", {"command": command})["events"]

    def sale(self, items=("soup", "bread"), paid=None, method="cash", tip=0):
        """An order with these lines, paid in full when `paid` (closing it); its id and number."""
        order = self.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main"})[0]["orderId"]
        for item in items:
            self.submit("item.add", {"orderId": order, "catalogItemId": item, "brand": "main", "qty": 1,
                                     "unitPriceMinor": PRICES[item]})
        if paid:
            total = self.program.command("get_order", {"orderId": order})["totalMinor"]
            self.submit("tender.apply", {"orderId": order, "method": method, "amountMinor": total, "tipMinor": tip})
        number = self.program.query("SELECT order_number FROM orders WHERE id = ?", order)[0][0]
        return order, number

    def open_page(self):
        program = self.program
        # The rail's link carries the count of open orders after its label.
        link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if re.fullmatch(r"Orders\s*\d*", a.text)), None),
                              what="the Orders link")
        link.click()
        program.find("heading", "Orders")

    def open_detail(self, number):
        self.open_page()
        self.program.click("button", f"#{number}")
        return e2e.wait_until(lambda: self.program.find_all("heading", None, self.detail()), what="the detail")

    def act_with_reason(self, button, field, reason):
        """Taps the detail's act once its reason is typed; the act waits for the reason."""
        detail = self.detail()
        act = self.program.find("button", button, detail)
        self.assertFalse(act.is_enabled())
        self.program.find("textbox", field, detail).send_keys(reason)
        e2e.wait_until(act.is_enabled, what=f"{button} enabled")
        act.click()

    def close_dialog(self):
        self.program.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        e2e.wait_until(lambda: not self.program.find_all("dialog", None), what="the dialog closed")

    def detail(self):
        return self.program.find("region", "Order detail")

    def status(self, order):
        return self.program.query("SELECT status FROM orders WHERE id = ?", order)[0][0]

    def test_todays_orders_show_number_status_items_and_total(self):
        program = self.program
        _, open_number = self.sale(items=("soup", "bread"))
        _, closed_number = self.sale(items=("soup",), paid=True)
        self.open_page()
        row = lambda number: program.find("button", f"#{number}").text
        e2e.wait_until(lambda: "2 items" in row(open_number), what="the open order's row")
        # Pieces in order, whatever space the layout puts between them.
        pieces = lambda *words: r"\s*".join(words)
        self.assertRegex(row(open_number), "^" + pieces(f"#{open_number}", "Open", "Take-away", "Take-away · 2 items · yours", "just now", r"\D?7\.00$"))
        # A closed order carries its receipt number under its own.
        self.assertRegex(row(closed_number), "^" + pieces(f"#{closed_number}", r"(?:\S+)?", "Closed", "Take-away", "Take-away · 1 item", "just now", r"\D?4\.50$"))

    def test_a_closed_order_reopens_with_its_reason_and_offers_receipt_and_return(self):
        program = self.program
        order, number = self.sale(paid=True)
        self.open_detail(number)
        detail = self.detail()
        program.click("button", "Receipt", detail)
        preview = program.find("dialog", "Receipt")
        e2e.wait_until(lambda: re.search(rf"Order:\s+{number}\n", preview.text), what="the receipt's preview of this order")
        self.close_dialog()
        program.click("button", "Return items…", detail)
        program.find("dialog", f"Return items — order {number}")
        self.close_dialog()
        self.act_with_reason("Reopen", "Reason (required)", "  Wrong table  ")
        e2e.wait_until(lambda: self.status(order) == "open", what="the order open again")
        reopened = program.query("SELECT payload FROM order_events WHERE order_id = ? AND type = 'order.reopened'", order)
        self.assertEqual([json.loads(p)["reason"] for (p,) in reopened], ["Wrong table"])
        program.find("button", "Open in Order entry", self.detail())
        self.assertIn("Reopened", self.detail().text)
        self.assertEqual(program.find_all("button", "Reopen", self.detail()), [])

    def test_after_a_return_reopen_is_gone(self):
        program = self.program
        order, number = self.sale(paid=True)
        line, tender = program.query("SELECT i.id, t.id FROM order_items i JOIN tenders t ON t.order_id = i.order_id "
                                     "WHERE i.order_id = ? AND i.catalog_item_id = 'bread'", order)[0]
        self.submit("return.apply", {"orderId": order, "lines": [{"orderItemId": line, "qtyMilli": 1000, "restock": False}],
                                     "refunds": [{"originalTenderId": tender, "amountMinor": 300}], "reason": "Stale"})
        self.open_detail(number)
        detail = self.detail()
        program.find("button", "Receipt", detail)
        # The soup can still come back; the order cannot be reopened.
        program.find("button", "Return items…", detail)
        self.assertIn("1 returned", detail.text)
        self.assertEqual(program.find_all("button", "Reopen", detail), [])

    def test_lowering_a_tip_waits_for_its_reason(self):
        program = self.program
        order, number = self.sale(items=("soup",), paid=True, method="card", tip=200)
        self.open_detail(number)
        program.click("button", "Tip", self.detail())
        dialog = program.find("dialog", None)
        for key in ("1", "Decimal point", "0", "0"):
            program.click("button", key, dialog)
        confirm = program.find("button", "Confirm", dialog)
        self.assertFalse(confirm.is_enabled())
        program.find("textbox", "Why it is lower (a manager will be asked)", dialog).send_keys("Typed wrong")
        e2e.wait_until(confirm.is_enabled, what="Confirm enabled")
        confirm.click()
        # Ana holds every right; should the master still want a second person, her PIN answers.
        def settled():
            if program.query("SELECT tip_minor FROM tenders WHERE order_id = ?", order) == [(100,)]:
                return True
            for approval in program.find_all("dialog", "Manager approval — Tip on this payment"):
                for digit in PIN:
                    program.click("button", digit, approval)
                program.click("button", "Approve", approval)
            return False
        e2e.wait_until(settled, what="the tip lowered to 1.00")
        tip_set = program.query("SELECT payload FROM order_events WHERE order_id = ? AND type = 'tender.tip_set'", order)
        self.assertEqual([(json.loads(p)["previousMinor"], json.loads(p)["reason"]) for (p,) in tip_set], [(200, "Typed wrong")])

    def test_history_has_one_row_per_stored_event(self):
        program = self.program
        order, number = self.sale(paid=True)
        self.open_detail(number)
        program.click("tab", "History", self.detail())
        history = program.find("list", "History")
        stored = [t for (t,) in program.query("SELECT type FROM order_events WHERE order_id = ? ORDER BY epoch, seq", order)]
        labels = {"order.opened": "Order opened", "item.added": "Item added", "tender.applied": "Payment",
                  "order.closed": "Order closed"}
        rows = e2e.wait_until(lambda: program.find_all("listitem", None, history), what="the history rows")
        self.assertEqual(len(rows), len(stored))
        for row, kind in zip(rows, stored):
            self.assertIn(labels.get(kind, kind), row.text)
        self.assertIn("Item added · 1× Soup", rows[1].text)

    def test_an_open_order_is_written_off_with_a_reason(self):
        order, number = self.sale(items=("bread",))
        self.open_detail(number)
        # A tap opens the reason: an open order does not greet staff with a write-off form.
        self.assertEqual(self.program.find_all("textbox", "What happened?", self.detail()), [])
        self.program.click("button", "Write off", self.detail())
        self.act_with_reason("Write off", "What happened?", "Walked out")
        e2e.wait_until(lambda: self.status(order) == "written_off", what="the order written off")

    def test_an_open_order_without_a_table_is_named(self):
        program = self.program
        order, number = self.sale(items=("bread",))
        self.open_detail(number)
        program.click("button", "Name this order", self.detail())
        dialog = program.find("dialog", "Order name")
        program.find("textbox", "Order name", dialog).send_keys("Window seat")
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: program.query("SELECT tab_name FROM orders WHERE id = ?", order) == [("Window seat",)],
                       what="the order named")
        program.find("button", "Rename order", self.detail())

    def test_open_in_order_entry_shows_the_order_in_the_till(self):
        program = self.program
        order, number = self.sale(items=("soup",))
        self.open_detail(number)
        program.click("button", "Open in Order entry", self.detail())
        program.find("heading", f"Order {number}")
        program.find("listitem", "Soup", program.find("list", "Order lines"))
        self.assertEqual(program.driver.execute_script("return location.pathname"), "/")


if __name__ == "__main__":
    e2e.main()
