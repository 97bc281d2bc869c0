#!/usr/bin/env python3
"""Taking the money on the real program: a whole sale by clicks (the register opened from the
till's banner, two lines, card then cash with change), its receipt shown, saved as a PDF into
Downloads, read back with pdftotext and opened by the desktop, refunds of its payments (cash
rounded to the venue's step, one that rounds to nothing), a return shared over the order's
payments newest first, a cashier's refund passed by a manager's PIN, and a cash refund under a
rounding an earlier build stored without its step, which rounds nothing on the page as in the
engine. What the till did is read
from corvanto.db."""
import contextlib
import hashlib
import json
import pathlib
import re
import sqlite3
import subprocess

from selenium.common.exceptions import StaleElementReferenceException

import program as e2e

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
BRAND = "main"
MENU = {"brands": [{"brand": BRAND, "sections": [{"id": "food", "title": {"en": "Food"}, "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450},
    {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 800,
     "modifications": [{"slug": "extras", "label": {"en": "Extras"}, "type": "choose-any",
                        "options": [{"slug": "cheese", "label": {"en": "Cheese"}, "priceDeltaMinor": 150}]}]},
    {"id": "platter", "name": {"en": "Platter"}, "priceMinor": 600},
    {"id": "salad", "name": {"en": "Salad"}, "priceMinor": 400},
]}]}]}


def money(minor):
    """An amount as the till shows it in the venue's default currency (USD)."""
    return f"${minor // 100}.{minor % 100:02d}"


class Payment(e2e.OwnerTest):
    pin = PIN
    sale = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        program.command("set_roles", {"actorStaffId": cls.ana, "defaultBundle": "standard", "entries": [
            {"role": "owner", "bundle": "full", "grants": [], "label": None},
            {"role": "manager", "bundle": None, "label": None,
             "grants": ["order.write", "order.void", "order.refund", "register.close", "cash.move"]},
            {"role": "cashier", "bundle": None, "grants": ["order.write"], "label": None}]})
        cls.mia = program.add_staff("Mia", "manager", PROOF)
        cls.cy = program.add_staff("Cy", "cashier", PROOF)
        program.command("set_venue_config_as", {"actorStaffId": cls.ana, "entries": [
            ["brands", json.dumps([{"slug": BRAND, "name": "Main"}])],
            ["service.manualOrderTypes", '["take_away"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"],
            # Cash is counted to five cents; every sum paid here in cash is already a multiple of it.
            ["payments.cashRounding", '{"enabled":true,"incrementMinor":5}'],
            # Paid receipts are numbered by the venue itself.
            ["receipt", '{"numbering":{"mode":"local","prefix":"R","start":41}}']]})
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(MENU)})
        cls.device = program.command("get_display_source_id")
        cls.sent = 0
        program.restart()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()

    def another_window(self, kind, payload, staff=None):
        """A command as another window sends it; its events."""
        Payment.sent += 1
        command = {"commandId": f"payment-e2e-{self.sent}", "type": kind, "deviceId": self.device,
                   "staffId": staff or self.ana, "issuedAt": "2026-12-18T12:00:00Z", "payload": payload}
        return self.program.command("submit_command", {"command": command})["events"]

    def new_order(self):
        program = self.program
        before = {row[0] for row in program.query("SELECT id FROM orders")}
        program.click_first("button", "New order")
        (order,) = e2e.wait_until(lambda: {row[0] for row in program.query("SELECT id FROM orders")} - before,
                                  what="the new order")
        program.wait_order_shown(order)
        program.find("button", "Soup")
        return order

    def lines(self, order):
        return self.program.query("SELECT catalog_item_id, status, line_total_minor FROM order_items "
                                  "WHERE order_id = ? ORDER BY created_at", order)

    def shown(self, role, text, within=None):
        """The visible element of this role whose text reads exactly so, waited for."""
        def match():
            try:
                return next((el for el in self.program.find_all(role, None, within) if el.text == text), None)
            except StaleElementReferenceException:  # a status of a view that just closed
                return None
        return e2e.wait_until(match, what=f"{role} {text!r}")

    def pdf_viewer(self):
        """Makes a copying program this desktop's application for PDFs; where it puts what it opens."""
        home = pathlib.Path(self.program.scratch) / "home"
        opened = home / "opened.pdf"
        applications = home / ".local" / "share" / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / "corvanto-e2e-viewer.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Viewer\nMimeType=application/pdf;\n"
            f"Exec=/bin/cp %f {opened}\n")
        (home / ".config" / "mimeapps.list").write_text(
            "[Default Applications]\napplication/pdf=corvanto-e2e-viewer.desktop\n")
        return opened

    def pay_view(self):
        return self.program.find("region", "Pay")

    def keys(self, text, within):
        for key in text:
            self.program.click("button", "Decimal point" if key == "." else key, within)

    def test_1_whole_sale_by_clicks(self):
        program = self.program
        # The till's banner leads to the register page, where the drawer opens with its float.
        program.click("button", "Register closed — orders can be taken, payments can't. Tap to open it.")
        program.find("heading", "Register")
        float_field = program.find("textbox", "Opening float")
        float_field.clear()
        float_field.send_keys("100.00")
        program.click("button", "Open register")
        e2e.wait_until(lambda: program.query("SELECT opening_float_minor FROM register_sessions") == [(10000,)],
                       what="the register open with 100.00")
        program.click("link", "Order entry")
        program.wait_till()
        e2e.wait_until(lambda: "Register closed" not in program.text(), what="the register banner gone")

        order = self.new_order()
        program.click("button", "Soup")
        e2e.wait_until(lambda: len(self.lines(order)) == 1, what="the soup line")
        program.click("button", "Burger")
        dialog = program.find("dialog", "Burger")
        program.click_where("button", lambda b: b.text.startswith("Cheese"), dialog, "Cheese")
        program.click("button", "Add", dialog)
        e2e.wait_until(lambda: len(self.lines(order)) == 2, what="the burger line")
        program.click("button", "Send 2 to kitchen")
        e2e.wait_until(lambda: all(line[1] == "fired" for line in self.lines(order)), what="both lines fired")

        program.click("button", f"Pay {money(1400)}")
        view = self.pay_view()
        program.click("button", "Card", view)
        self.keys("4.00", view)
        program.click("button", "Apply payment", view)
        program.find("button", f"Pay {money(1000)}")
        # The order's due follows its event; the view closes on the command's answer, which may come after.
        e2e.wait_until(lambda: not program.find_all("region", "Pay"), what="the pay view to close")

        program.click("button", f"Pay {money(1000)}")
        view = self.pay_view()
        program.click("button", "Cash", view)
        program.click("button", money(2000), view)
        program.click("button", "Apply payment", view)
        self.shown("status", f"Change: {money(1000)}")
        heading = program.find("heading", program.driver.execute_script(
            "return [...document.querySelectorAll('h1')].map((h) => h.textContent).find((t) => t.startsWith('Order '))"))
        e2e.wait_until(lambda: "Paid" in program.driver.execute_script("return arguments[0].parentElement.innerText", heading),
                       what="the header reading Paid")

        self.assertEqual(program.query("SELECT opening_float_minor FROM register_sessions WHERE closed_at IS NULL"), [(10000,)])
        (session,) = program.query("SELECT id FROM register_sessions")[0]
        rows = program.query("SELECT status, receipt_number FROM orders")
        self.assertEqual(len(rows), 1)
        self.assertEqual(rows[0][0], "closed")
        self.assertIsNotNone(rows[0][1])
        self.assertEqual(sorted((s, t) for _, s, t in self.lines(order)), [("fired", 450), ("fired", 950)])
        self.assertEqual(program.query("SELECT name, price_delta_minor, kind FROM order_item_modifiers"), [("Cheese", 150, "add")])
        self.assertEqual(program.query("SELECT method, amount_minor, change_minor, session_id FROM tenders ORDER BY created_at"),
                         [("card", 400, 0, session), ("cash", 2000, 1000, session)])
        events = program.query("SELECT type, command_id FROM order_events WHERE order_id = ? ORDER BY epoch, seq", order)
        self.assertEqual([e[0] for e in events], ["order.opened", "item.added", "item.added", "ticket.fired",
                                                  "tender.applied", "tender.applied", "order.closed"])
        self.assertEqual(len({e[1] for e in events}), 6)
        Payment.sale = order

        # The receipt: on screen and as a PDF in Downloads, both with the stored number.
        (series, number) = program.query("SELECT receipt_series, receipt_number FROM orders")[0]
        stored = f"{series or ''}{number}"
        program.click("button", "Receipt")
        dialog = program.find("dialog", "Receipt")
        e2e.wait_until(lambda: re.search(rf"Receipt no\.: +{stored}\n", dialog.text), what="the preview with the number")
        # No printer is set up here: the dialog says so and its print button takes no click.
        e2e.wait_until(lambda: "No receipt printer on this device" in dialog.text, what="the note that no printer is here")
        # What the dialog prints is a copy until the original is asked for.
        self.assertFalse(program.find("button", "Print copy", dialog).is_enabled())
        self.assertIn("SALES RECEIPT", dialog.text)
        self.assertIn("COPY", dialog.text)
        program.click("button", "Save PDF", dialog)
        saved = program.find("status", None, dialog).text
        self.assertRegex(saved, r"^Saved to Downloads: receipt-\d{4}-\d{2}-\d{2}-\d+-copy-\d{14}\.pdf$")
        pdf = pathlib.Path(program.scratch) / "home" / "Downloads" / saved.split(": ", 1)[1]
        read = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True, check=True).stdout
        self.assertRegex(read, rf"Receipt no\.: +{stored}\b")
        self.assertIn("Change:", read)
        # "Open" hands the saved file to the desktop's application for PDFs: here one that copies it.
        opened = self.pdf_viewer()
        program.click("button", "Open", dialog)
        e2e.wait_until(lambda: opened.exists() and opened.read_bytes() == pdf.read_bytes(), what="the PDF opened")
        program.click("button", "Cancel", dialog)

    def refund_dialog(self, tender_label, keys):
        program = self.program
        program.click("button", f"Refund {tender_label}")
        dialog = program.find("dialog", None)
        self.keys(keys, dialog)
        program.click("button", "Wrong item", dialog)
        return dialog

    def test_2_refunds_of_the_sale(self):
        if not Payment.sale:
            self.skipTest("needs the whole sale")
        program = self.program
        dialog = self.refund_dialog(f"Card {money(400)}", "1.00")
        self.assertIn(f"Refund — Card, up to {money(400)}", dialog.text)
        program.click("button", f"Refund {money(100)}", dialog)
        e2e.wait_until(lambda: program.query("SELECT method, amount_minor, rounding_minor, reason FROM refunds"),
                       what="the card refund")
        self.assertEqual(program.query("SELECT method, amount_minor, rounding_minor, reason FROM refunds"),
                         [("card", 100, 0, "Wrong item")])

        dialog = self.refund_dialog(f"Cash {money(1000)}", "0.03")
        self.assertIn(f"Asked {money(3)} — cash rounds up to {money(5)} ({money(2)} more). Hand back {money(5)}.", dialog.text)
        program.click("button", f"Hand back {money(5)}", dialog)
        e2e.wait_until(lambda: len(program.query("SELECT id FROM refunds")) == 2, what="the cash refund")
        self.assertEqual(program.query("SELECT method, amount_minor, rounding_minor FROM refunds WHERE method = 'cash'"),
                         [("cash", 5, 2)])

        dialog = self.refund_dialog(f"Cash {money(1000)}", "0.02")
        self.shown("alert", "In cash this rounds to nothing at the venue's rounding step — refund more, or nothing.", dialog)
        self.assertFalse(program.find("button", "Refund", dialog).is_enabled())
        program.click("button", "Cancel", dialog)
        self.assertEqual(len(program.query("SELECT id FROM refunds")), 2)

    def test_3_return_shared_over_the_payments(self):
        if not Payment.sale:
            self.skipTest("needs the open register of the whole sale")
        program = self.program
        order = self.new_order()
        program.click("button", "Platter")
        e2e.wait_until(lambda: len(self.lines(order)) == 1, what="the platter line")
        program.click("button", "Salad")
        e2e.wait_until(lambda: len(self.lines(order)) == 2, what="the salad line")
        self.another_window("discount.apply", {"orderId": order, "kind": "amount", "value": 100, "reason": "Regular guest"})
        self.another_window("tender.apply", {"orderId": order, "method": "card", "methodId": "card", "amountMinor": 500})
        self.another_window("tender.apply", {"orderId": order, "method": "cash", "methodId": "cash", "amountMinor": 400})
        program.click("button", "Return items…")
        dialog = program.find("dialog", None)
        # The sale's age comes from the master's business date, which the dialog reads on opening.
        e2e.wait_until(lambda: "Sold today." in dialog.text, what="the sale's age")
        self.assertIn(f"1 sold · paid {money(540)}", dialog.text)
        program.click("button", "One more Platter", dialog)
        self.assertIn(f"Suggested from what the items were paid: {money(540)}.", dialog.text)
        why = program.find("textbox", "Why", dialog)
        why.send_keys("Cold")
        program.click("button", f"Return · refund {money(540)}", dialog)
        e2e.wait_until(lambda: program.query("SELECT id FROM refunds WHERE return_id IS NOT NULL"), what="the return's refunds")
        self.assertEqual(sorted(program.query(
            "SELECT r.method, r.amount_minor FROM refunds r JOIN tenders t ON t.id = r.original_tender_id "
            "WHERE t.order_id = ?", order)), [("card", 140), ("cash", 400)])
        self.assertEqual(program.query("SELECT i.catalog_item_id, l.qty_milli FROM return_lines l "
                                       "JOIN order_items i ON i.id = l.order_item_id WHERE i.order_id = ?", order),
                         [("platter", 1000)])
        Payment.returned = order

    def test_4_a_cashier_refund_needs_a_manager(self):
        if not getattr(Payment, "returned", None):
            self.skipTest("needs the returned order")
        program = self.program
        order = Payment.returned
        program.command("set_venue_config_as", {"actorStaffId": self.ana, "entries": [
            ["security.idleMode", "lock"], ["security.lockAfterMinutes", "0.05"]]})
        lock = program.find("dialog", "Locked", seconds=10)
        program.click("button", "Someone else", lock)
        program.tap_sign_in("Cy", PIN)
        dialog = self.refund_dialog(f"Card {money(500)}", "1.00")
        program.click("button", f"Refund {money(100)}", dialog)
        approval = program.find("dialog", "Manager approval — Refund tender")
        program.click("button", "Mia", approval)
        self.keys(PIN, approval)
        program.click("button", "Approve", approval)
        e2e.wait_until(lambda: program.query(
            "SELECT r.amount_minor, r.staff_id, r.approved_by_staff_id FROM refunds r JOIN tenders t ON t.id = r.original_tender_id "
            "WHERE t.order_id = ? AND r.return_id IS NULL", order), what="the approved refund")
        self.assertEqual(program.query(
            "SELECT r.amount_minor, r.staff_id, r.approved_by_staff_id FROM refunds r JOIN tenders t ON t.id = r.original_tender_id "
            "WHERE t.order_id = ? AND r.return_id IS NULL", order), [(100, self.cy, self.mia)])

    def test_5_a_stored_rounding_without_a_step_rounds_nothing(self):
        if not Payment.sale:
            self.skipTest("needs the open register of the whole sale")
        program = self.program
        # The rounding stored as an earlier build let it be written (the write check refuses it
        # now), and the idle lock of the cashier's test taken off, while the program is closed.
        program.stop_program()
        with contextlib.closing(sqlite3.connect(program.data / "corvanto.db")) as db:
            db.execute("UPDATE venue_config SET value = ? WHERE key = 'payments.cashRounding'", ('{"enabled": true}',))
            db.execute("DELETE FROM venue_config WHERE key IN ('security.idleMode', 'security.lockAfterMinutes')")
            db.commit()
        program.attach()
        # The cashier signed in at the close comes back locked; the owner takes over.
        lock = program.find("dialog", "Locked", seconds=20)
        program.click("button", "Someone else", lock)
        program.tap_sign_in("Ana", PIN)
        program.wait_till()
        order = self.new_order()
        program.click("button", "Soup")
        e2e.wait_until(lambda: len(self.lines(order)) == 1, what="the soup line")
        self.another_window("tender.apply", {"orderId": order, "method": "cash", "methodId": "cash", "amountMinor": 450})
        dialog = self.refund_dialog(f"Cash {money(450)}", "0.03")
        self.assertNotIn("cash rounds", dialog.text)
        program.click("button", f"Refund {money(3)}", dialog)
        e2e.wait_until(lambda: program.query(
            "SELECT r.method, r.amount_minor, r.rounding_minor FROM refunds r JOIN tenders t ON t.id = r.original_tender_id "
            "WHERE t.order_id = ?", order), what="the cash refund")
        self.assertEqual(program.query(
            "SELECT r.method, r.amount_minor, r.rounding_minor FROM refunds r JOIN tenders t ON t.id = r.original_tender_id "
            "WHERE t.order_id = ?", order), [("cash", 3, 0)])

    def test_6_an_answer_asked_to_carry_its_order_holds_the_order_as_stored(self):
        def answer(kind, payload, with_order):
            Payment.sent += 1
            command = {"commandId": f"payment-e2e-{self.sent}", "type": kind, "deviceId": self.device,
                       "staffId": self.ana, "issuedAt": "2026-12-18T12:00:00Z", "payload": payload}
            return self.program.command("submit_command", {"command": command, "withOrder": with_order})

        order = self.another_window("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": BRAND})[0]["orderId"]
        soup = {"orderId": order, "catalogItemId": "soup", "brand": BRAND, "qty": 1, "unitPriceMinor": 450}
        self.assertNotIn("order", answer("item.add", soup, False))
        added = answer("item.add", soup, True)["order"]
        self.assertEqual((added["id"], added["status"], sum(line["qty"] for line in added["items"]), added["totalMinor"]),
                         (order, "open", 2, 900))
        # The tender that settles the order comes back with the payment in it, not only the close.
        paid = answer("tender.apply", {"orderId": order, "method": "cash", "methodId": "cash", "amountMinor": 900}, True)
        self.assertIn("order.closed", [event["type"] for event in paid["events"]])
        order_view = paid["order"]
        self.assertEqual((order_view["status"], order_view["paidMinor"], [t["amountMinor"] for t in order_view["tenders"]]),
                         ("closed", 900, [900]))
        self.assertEqual(self.program.query("SELECT status FROM orders WHERE id = ?", order), [("closed",)])


if __name__ == "__main__":
    e2e.main()
