#!/usr/bin/env python3
"""The order panel on the real program: each payment listed once under the totals with its
option's label, tip and receipt numbers, whose buttons record the terminal's and the fiscal
device's numbers; a charge with what it is worked out on; a measured line weighed again through
"Change amount"; the refusal of a change to an order another terminal voided or settled, in the
settled order's own words; and the bill of one part of an even split, saying what it is a share
of. What the till did is read from corvanto.db."""
from selenium.webdriver.common.by import By

import program as e2e
from till_sale import BRAND, TillSale, plain


# Keeps the shell's events from the page (as when another terminal's change has not reached this
# one yet), and hands them on again.
HOLD_EVENTS = "window.__e2eDeliver = window.__corvantoEvent; window.__corvantoEvent = () => undefined;"
RELEASE_EVENTS = "window.__corvantoEvent = window.__e2eDeliver;"
NOT_AS_IT_STANDS = "That cannot be done to this order as it stands."


class OrderPanel(TillSale):
    items = (
        {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},
        {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 800, "taxRate": "std"},
        {"id": "cheese", "name": {"en": "Cheese"}, "priceMinor": 2000, "taxRate": "std", "soldBy": "kg"},
    )
    settings = (
        ["payments.methods", '[{"id":"cash","label":"Cash","kind":"cash"},'
                             '{"id":"house-card","label":"House card","kind":"card"}]'],
    )

    def setUp(self):
        if not self.program.query("SELECT 1 FROM register_sessions WHERE closed_at IS NULL"):
            self.submit("register.open", {"openingFloatMinor": 10000})

    def payments(self):
        """The rows of the order's payments, as the panel reads them."""
        return e2e.fresh(lambda: [plain(row.find_element(By.TAG_NAME, "span").text) for row in
                                  self.program.find_all("listitem", None, self.program.find("list", "Payments"))],
                         what="the payments")

    def refusal(self, detail):
        """Waits for the refusal toast with this detail under the till's title; then for it to go."""
        program = self.program
        def shown():
            return [(alert, [p.text for p in alert.find_elements(By.TAG_NAME, "p")][:2]) for alert in program.find_all("alert")]
        alert = e2e.wait_until(lambda: next((a for a, texts in shown() if texts == [NOT_AS_IT_STANDS, detail]), None),
                               what=f"the refusal {detail!r}")
        program.click("button", "Dismiss", alert)
        e2e.wait_until(lambda: not [a for a, texts in shown() if texts[:1] == [NOT_AS_IT_STANDS]], what="the refusal gone")

    def test_each_payment_once_with_its_label_tip_and_numbers(self):
        program = self.program
        self.configure([["fiscal.path", '"manual"'], ["charges", '[{"id":"svc","label":"Service","basis":"percent",'
                                                                 '"percentBp":1000,"channels":["takeaway"]}]']])
        self.addCleanup(self.configure, [["fiscal.path", '"none"'], ["charges", "[]"]])
        order = self.new_order("soup", "burger")
        program.wait_text("Service · 10% of subtotal")
        self.submit("tender.apply", {"orderId": order, "method": "card", "methodId": "house-card",
                                     "amountMinor": 500, "tipMinor": 50})
        self.submit("tender.apply", {"orderId": order, "method": "other", "methodId": "gift-card_voucher",
                                     "amountMinor": 300})
        e2e.wait_until(lambda: len(self.payments()) == 2, what="two payments")
        self.assertEqual(self.payments(), ["House card 5.00 +tip 0.50", "Gift Card Voucher 3.00"])
        # Listed once: nowhere else on the till does a payment read so.
        self.assertEqual(plain(program.text()).count("House card 5.00"), 1)

        # The card's numbers: the buttons read as on the slip, and what is typed stays on the payment.
        card = program.find("button", "Terminal no. for House card $5.00")
        self.assertEqual(card.text, "Terminal no.")
        program.click("button", "Terminal no. for House card $5.00")
        dialog = program.find("dialog", "Terminal receipt no.")
        program.find("textbox", "Terminal receipt no.", dialog).send_keys("4471")
        program.click("button", "Save", dialog)
        fiscal = program.find("button", "Fiscal # for House card $5.00")
        self.assertEqual(fiscal.text, "Fiscal #")
        program.click("button", "Fiscal # for House card $5.00")
        dialog = program.find("dialog", "Fiscal receipt number")
        program.find("textbox", "Fiscal receipt number", dialog).send_keys("F-12")
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: self.payments()[0] == "House card 5.00 +tip 0.50 · fiscal F-12 · Terminal no. 4471",
                       what="the numbers on the payment")
        self.assertEqual(program.find_all("button", "Terminal no. for House card $5.00"), [])
        self.assertEqual(program.query("SELECT method_id, amount_minor, tip_minor, terminal_receipt_ref, fiscal_receipt_ref "
                                       "FROM tenders WHERE order_id = ? ORDER BY rowid", order),
                         [("house-card", 500, 50, "4471", "F-12"), ("gift-card_voucher", 300, 0, None, None)])

    def test_a_measured_line_is_weighed_again(self):
        program = self.program
        order = self.new_order()
        self.submit("item.add", {"orderId": order, "catalogItemId": "cheese", "brand": BRAND, "qty": 1,
                                 "qtyMilli": 1250, "unitPriceMinor": 2000})
        amount = program.find("button", "Change amount", program.find("listitem", "Cheese"))
        self.assertEqual(amount.text, "1.25 kg")
        amount.click()
        dialog = program.find("dialog", "How much?")
        for _ in range(4):
            program.click("button", "Backspace", dialog)
        for key in ("0", "Decimal point", "8"):
            program.click("button", key, dialog)
        program.click("button", "Set 0.8 kg", dialog)
        e2e.wait_until(lambda: program.query("SELECT qty, qty_milli, line_total_minor FROM order_items WHERE order_id = ?", order)
                       == [(1, 800, 1600)], what="the new amount stored")
        e2e.wait_until(lambda: program.find("button", "Change amount").text == "0.8 kg", what="the new amount shown")

    def test_a_change_to_an_order_settled_elsewhere_says_how_it_stands(self):
        program = self.program
        for settle, detail in (({"type": "order.void", "payload": {"reason": "guest left"}}, "This order was voided."),
                               ({"type": "tender.apply", "payload": {"method": "card", "amountMinor": 450}}, "This order is settled."),
                               ({"type": "order.write_off", "payload": {"reason": "walked out"}}, "This order was written off.")):
            order = self.new_order("soup")
            program.driver.execute_script(HOLD_EVENTS)
            try:
                self.submit(settle["type"], {"orderId": order, **settle["payload"]})
                # A line's change: the engine names no order.
                program.click("button", "One more")
                self.refusal(detail)
                # The send names the order by its id.
                program.click("button", "Send 1 to kitchen")
                self.refusal(detail)
            finally:
                program.driver.execute_script(RELEASE_EVENTS)
            self.assertEqual(program.query("SELECT qty FROM order_items WHERE order_id = ?", order), [(1,)])

    def test_the_bill_of_one_part_of_an_even_split(self):
        program = self.program
        order = self.new_order("soup", "burger")
        program.click("button", "Split")
        screen = program.find("dialog", "Split")
        program.click("button", "One way more", screen)
        program.click("button", "Split the bill", screen)
        parts = e2e.wait_until(lambda: [r[0] for r in program.query(
            "SELECT id FROM orders WHERE parent_order_id = ? ORDER BY order_number_suffix", order)] or None, what="the parts")
        self.assertEqual(len(parts), 3)
        number = program.query("SELECT order_number FROM orders WHERE id = ?", order)[0][0]
        program.find("heading", f"Order {number}-1")
        program.click("button", "Bill")
        dialog = program.find("dialog", "Bill")
        bill = e2e.wait_until(lambda: "ITEMS" in dialog.text and dialog.text, what="the bill drawn")
        roll = [line.strip() for line in bill.splitlines()]
        self.assertEqual(sum("Share of" in line for line in roll), 1, bill)
        at = next((i for i, line in enumerate(roll) if line.startswith(f"Share of order #{number}")), None)
        self.assertIsNotNone(at, bill)
        self.assertEqual(roll[at + 2:at + 5], ["1 of 3 · even split", "1 x Soup", "1 x Burger"], bill)
        program.click("button", "Cancel", dialog)
        self.assertEqual(program.query("SELECT COUNT(*) FROM order_items WHERE order_id = ? AND source = 'share'", parts[0]), [(1,)])


if __name__ == "__main__":
    e2e.main()
