#!/usr/bin/env python3
"""The till's adjustments on the real program: a discount typed with a comma, voiding an order
over the approval threshold with a manager's PIN, the age check before restricted items, the VAT
exemption checked by hand, and splitting a bill evenly, by amount and back, its parts paid in cash
one after another through the pay view. What the till did is read from corvanto.db."""
import hashlib
import json
import re

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.keys import Keys

import program as e2e
from till_sale import TillSale, plain

MANAGER_PIN = "5678"
MANAGER_PROOF = hashlib.sha256(MANAGER_PIN.encode()).hexdigest()


class Adjust(TillSale):
    items = (
        {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},
        {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 800, "taxRate": "std"},
        {"id": "beer", "name": {"en": "Beer"}, "priceMinor": 500, "taxRate": "std", "minimumAge": 18},
        {"id": "cider", "name": {"en": "Cider"}, "priceMinor": 550, "taxRate": "std", "minimumAge": 18},
        {"id": "whisky", "name": {"en": "Whisky"}, "priceMinor": 900, "taxRate": "std", "minimumAge": 21},
    )
    settings = (["approvals.voidThresholdMinor", "0"],)

    @classmethod
    def seed(cls):
        # Mo, a manager, may void orders and approve others' voids.
        cls.program.command("set_roles", {"actorStaffId": cls.ana, "defaultBundle": "standard", "entries": [
            {"role": "owner", "bundle": "full", "grants": [], "label": None},
            {"role": "manager", "bundle": None, "label": None,
             "grants": ["order.write", "order.void", "order.refund", "register.close", "cash.move"]}]})
        cls.mo = cls.program.add_staff("Mo", "manager", MANAGER_PROOF)

    def order_row(self, order, columns):
        return self.program.query(f"SELECT {columns} FROM orders WHERE id = ?", order)[0]

    def tap(self, name):
        """Taps a card, found again when the grid redraws under the tap."""
        def tapped():
            try:
                self.program.find("button", name).click()
                return True
            except StaleElementReferenceException:
                return False
        e2e.wait_until(tapped, what=f"a tap on {name}")

    def click_reading(self, role, words):
        """Clicks the first element of the role reading the words once it takes the click, found
        again when the page redraws it or something still lies over it."""
        def clicked():
            control = next((e for e in self.program.find_all(role) if plain(e.text) == words), None)
            if control is None or not control.is_enabled():
                return False
            control.click()
            return True
        e2e.wait_until(clicked, what=f"{role} {words!r} to take a click")

    def item_ids(self, order):
        return [row[0] for row in self.program.query(
            "SELECT catalog_item_id FROM order_items WHERE order_id = ? AND status <> 'voided' ORDER BY rowid", order)]

    def test_an_order_discount_typed_with_a_comma(self):
        program = self.program
        order = self.new_order("soup")
        program.click("button", "Discount")
        dialog = program.find("dialog", "Order discount")
        apply = program.find("button", "Apply", dialog)
        program.find("textbox", "Discount", dialog).send_keys("12,5")
        # No reason yet: nothing can be sent.
        self.assertFalse(apply.is_enabled())
        program.click("button", "Regular guest", dialog)
        apply.click()
        e2e.wait_until(lambda: program.query("SELECT kind, value, reason FROM discounts WHERE order_id = ?", order)
                       == [("percent", 1250, "Regular guest")], what="the discount stored")

    def test_a_note_on_just_one_of_three(self):
        program = self.program
        order = self.new_order("soup")
        line = program.query("SELECT id FROM order_items WHERE order_id = ?", order)[0][0]
        self.submit("item.set_qty", {"orderItemId": line, "qty": 3})
        program.find("button", "Quantity 3 — type a new one")
        soup = program.find("listitem", "Soup")
        program.click("button", "Details for Soup", soup)
        program.click("button", "Note", soup)
        dialog = program.find("dialog", "Item note")
        program.click("button", "Just one of 3", dialog)
        confirm = program.find("button", "Confirm", dialog)
        self.assertFalse(confirm.is_enabled())  # one item split off needs a note to carry
        program.find("textbox", "Note for this item", dialog).send_keys("No salt")
        confirm.click()
        e2e.wait_until(lambda: program.query("SELECT qty, note FROM order_items WHERE order_id = ? ORDER BY rowid", order)
                       == [(2, None), (1, "No salt")], what="one soup split off with the note")

    def test_voiding_an_order_over_the_threshold_asks_a_manager(self):
        program = self.program
        order = self.new_order("soup")
        program.click("button", "Send 1 to kitchen")
        program.click("button", "Void order")
        dialog = program.find("dialog", "Void order")
        confirm = program.find("button", "Confirm", dialog)
        self.assertFalse(confirm.is_enabled())
        # Soup moves no stock: the kitchen is not asked whether it made it.
        program.click("button", "Guest changed their mind", dialog)
        self.assertEqual(program.find_all("button", "No — nothing was used", dialog), [])
        confirm.click()
        approval = program.find("dialog", "Manager approval — Void order")
        self.assertEqual(self.order_row(order, "status"), ("open",))
        program.click("button", "Mo", approval)
        for digit in MANAGER_PIN:
            program.click("button", digit, approval)
        program.click("button", "Approve", approval)
        e2e.wait_until(lambda: self.order_row(order, "status") == ("voided",), what="the order voided")

    def test_the_age_check_before_restricted_items(self):
        program = self.program
        order = self.new_order()
        self.tap("Beer")
        dialog = program.find("dialog", "Age check — 18+")
        self.assertEqual(self.item_ids(order), [])
        program.click("button", "ID document checked", dialog)
        e2e.wait_until(lambda: self.item_ids(order) == ["beer"], what="the beer added")
        self.assertEqual(self.order_row(order, "age_verified_min, age_verified_method"), (18, "id_document"))
        # The check on the order covers a second 18+ item; a 21+ one asks again.
        self.tap("Cider")
        e2e.wait_until(lambda: self.item_ids(order) == ["beer", "cider"], what="the cider added unasked")
        self.tap("Whisky")
        dialog = program.find("dialog", "Age check — 21+")
        program.click("button", "Could not verify — do not serve", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Age check — 21+"), what="the check dismissed")
        self.assertEqual(self.item_ids(order), ["beer", "cider"])
        self.assertEqual(self.order_row(order, "age_verified_min"), (18,))

    def test_a_vat_exemption_checked_by_hand(self):
        program = self.program
        order = self.new_order("soup")
        program.click("button", "VAT exemption")
        dialog = program.find("dialog", "Sell without VAT")
        apply = program.find("button", "Apply", dialog)
        self.assertFalse(apply.is_enabled())
        program.find("textbox", "Reference", dialog).send_keys("   ")
        self.assertFalse(apply.is_enabled())
        program.find("textbox", "Reference", dialog).send_keys("Embassy card 42")
        program.click("checkbox", "I checked this myself", dialog)
        apply.click()
        program.find("group", "VAT exempt")
        program.wait_text("Checked by hand")
        basis, reference, verification = self.order_row(order, "vat_exemption_basis, vat_exemption_reference, vat_exemption_verification")
        self.assertEqual((basis, reference), ("other", "Embassy card 42"))
        self.assertEqual(json.loads(verification)["outcome"], "by_hand")

    def test_no_split_where_a_fiscal_device_registers_the_sales(self):
        program = self.program
        self.configure([["fiscal.path", '"manual"']])
        self.addCleanup(self.configure, [["fiscal.path", '"none"']])
        order = self.new_order("soup", "burger")
        program.click("button", "Split")
        screen = program.find("dialog", "Split")
        self.reading("alert", "Splitting a bill is not available yet at a venue that registers its sales.", screen)
        self.assertEqual(program.find_all("button", "Split the bill", screen), [])
        program.click("button", "Back", screen)
        e2e.wait_until(lambda: not program.find_all("dialog", "Split"), what="the split screen closed")
        self.assertEqual(self.parts(order), [])

    def preview(self, screen):
        return re.findall(r"(\d+\.\d\d)", plain(self.program.find("list", "Parts of the bill", screen).text))

    def parts(self, order):
        rows = self.program.query("SELECT id, status FROM orders WHERE parent_order_id = ? ORDER BY rowid", order)
        return [(part, self.program.command("get_order", {"orderId": part})["totalMinor"], status) for part, status in rows]

    def shown(self, order):
        number = self.order_row(order, "order_number, order_number_suffix")
        return self.program.find("heading", f"Order {number[0]}-{number[1]}")

    def test_a_bill_split_by_amount_evenly_and_undone(self):
        program = self.program
        order = self.new_order("soup", "burger")
        program.click("button", "Split")
        screen = program.find("dialog", "Split")
        self.assertIn("12.50", program.find_all("heading", None, screen)[0].text)
        # By amount: two checks that claim more than the bill send nothing.
        program.click("tab", "By amount", screen)
        fields = [e for e in program.find_all("textbox", None, screen)]
        fields[0].send_keys("6.00")
        fields[1].send_keys("7.00")
        e2e.wait_until(lambda: "The checks claim 0.50 more than the bill." in plain(screen.text), what="the over-claim")
        self.assertFalse(program.find("button", "Split the bill", screen).is_enabled())
        fields[1].send_keys(Keys.ENTER)
        self.assertEqual(self.parts(order), [])
        # Evenly, three ways: the master's preview, then three parts of this order.
        program.click("tab", "Evenly", screen)
        program.click("button", "One way more", screen)
        e2e.wait_until(lambda: self.preview(screen) == ["4.17", "4.17", "4.16"], what="three parts")
        program.click("button", "Split the bill", screen)
        parts = e2e.wait_until(lambda: len(self.parts(order)) == 3 and self.parts(order), what="three parts")
        self.assertEqual([(total, status) for _, total, status in parts], [(417, "open"), (417, "open"), (416, "open")])
        self.shown(parts[0][0])
        # Undone before anything is paid: the whole bill is back.
        program.click("button", "Undo the split")
        program.wait_text("Total (2 items)")
        self.assertEqual(self.order_row(order, "status"), ("open",))
        self.assertEqual([status for _, _, status in self.parts(order)], ["unsplit"] * 3)

    def test_paying_each_part_in_cash_moves_on_to_the_next(self):
        program = self.program
        if not program.query("SELECT 1 FROM register_sessions WHERE closed_at IS NULL"):
            self.submit("register.open", {"openingFloatMinor": 10000})
        order = self.new_order("soup", "burger")
        program.click("button", "Send 2 to kitchen")
        # "Split" waits while the send runs.
        program.find("button", "Send to kitchen")
        program.click("button", "Split")
        screen = program.find("dialog", "Split")
        program.click("button", "One way more", screen)
        e2e.wait_until(lambda: self.preview(screen) == ["4.17", "4.17", "4.16"], what="three parts")
        program.click("button", "Split the bill", screen)
        parts = e2e.wait_until(lambda: len(self.parts(order)) == 3 and self.parts(order), what="three parts")
        self.shown(parts[0][0])
        # The split screen may still be on its way out over the button: the tap is retried until
        # the button itself takes it.
        self.click_reading("button", "Pay 4.17")
        # Cash is the first payment option; the pay view stays open from part to part.
        for at, (part, total, _) in enumerate(parts):
            self.shown(part)
            self.reading("heading", f"Pay — remaining {total / 100:.2f}")
            program.click("button", "Apply payment")
            e2e.wait_until(lambda: self.order_row(part, "status") == ("closed",), what=f"part {at + 1} paid")
            if at == 0:
                number = self.order_row(part, "order_number, order_number_suffix")
                self.shown(parts[1][0])
                # The parts' row is read again after the payment: its paid part shows once it has.
                paid = e2e.wait_until(lambda: [b.is_enabled() for b in program.find_all("button")
                                               if b.text.splitlines() == [f"#{number[0]}-{number[1]}", "Paid"]],
                                      what="the paid part marked")
                self.assertEqual(paid, [False])
        # The last part closes the pay view on a settled order.
        e2e.wait_until(lambda: not program.find_all("button", "Apply payment"), what="the pay view closed")
        self.shown(parts[2][0])
        self.assertEqual(program.query("SELECT method, amount_minor, change_minor FROM tenders WHERE order_id IN (?, ?, ?) ORDER BY rowid",
                                       *[p for p, _, _ in parts]), [("cash", 417, 0), ("cash", 417, 0), ("cash", 416, 0)])


if __name__ == "__main__":
    e2e.main()
