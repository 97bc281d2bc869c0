#!/usr/bin/env python3
"""The pay view's money on the real program, in a euro venue: a bill split three ways paid by card,
card and cash keeps the card picked from one part to the next; a 50.00 note tapped before a tip is
typed still gives the change, which stays beside the order after the payment; and in a yen venue a
percent discount keeps its own two decimals. What the till did is read from corvanto.db."""
import re

import program as e2e
from till_sale import TillSale

FLOAT = 100_00


def euros(minor):
    """An amount as the till writes it in euros."""
    return f"{minor // 100}.{minor % 100:02d} €"


class PayView(TillSale):
    items = (
        {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},
        {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 800, "taxRate": "std"},
        {"id": "steak", "name": {"en": "Steak"}, "priceMinor": 2650, "taxRate": "std"},
    )
    settings = (["venue.currency", "EUR"], ["stations.enabled", "false"])

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.session = cls().submit("register.open", {"openingFloatMinor": FLOAT})[0]["payload"]["sessionId"]

    def status(self, order):
        return self.program.query("SELECT status FROM orders WHERE id = ?", order)[0][0]

    def heading(self, order):
        number, suffix = self.program.query("SELECT order_number, order_number_suffix FROM orders WHERE id = ?", order)[0]
        return self.program.find("heading", f"Order {number}-{suffix}" if suffix else f"Order {number}")

    def pay_view(self, remaining=None):
        """The pay view, once it is the one for what still remains to pay."""
        def found():
            view = self.program.find("region", "Pay")
            return view if remaining is None or f"Pay — remaining {remaining}" in view.text else None
        return e2e.wait_until(found, what=f"the pay view of {remaining}")

    def reads(self, view, amount):
        e2e.wait_until(lambda: self.amount_field(view) == amount, what=f"the amount {amount}")

    def amount_field(self, view):
        """The amount field's text, as the pay view shows it."""
        field = next(b for b in self.program.find_all("button", None, view) if b.text.startswith("Amount"))
        return field.text.split()[-1]

    def pressed_option(self, view):
        options = self.program.find("group", "Payment options", view)
        return [b.text for b in self.program.find_all("button", None, options) if b.get_attribute("aria-pressed") == "true"]

    def keys(self, text, within):
        for key in text:
            self.program.click("button", "Decimal point" if key == "." else key, within)

    def test_1_a_split_bill_paid_by_card_card_and_cash(self):
        program = self.program
        order = self.new_order("soup", "burger")
        program.click("button", "Split")
        screen = program.find("dialog", "Split")
        program.click("button", "One way more", screen)
        e2e.wait_until(lambda: re.findall(r"\d+\.\d\d", program.find("list", "Parts of the bill", screen).text)
                       == ["4.17", "4.17", "4.16"], what="three even parts")
        program.click("button", "Split the bill", screen)
        parts = e2e.wait_until(lambda: [r[0] for r in program.query(
            "SELECT id FROM orders WHERE parent_order_id = ? ORDER BY rowid", order)] or None, what="the parts")
        e2e.wait_until(lambda: len(parts) == 3, what="three parts")
        self.heading(parts[0])
        program.click("button", f"Pay {euros(417)}")
        view = self.pay_view()
        program.click("button", "Card", view)
        self.reads(view, "4.17")
        program.click("button", "Apply payment", view)
        e2e.wait_until(lambda: self.status(parts[0]) == "closed", what="part 1 paid")

        # The next part comes on with the card still picked and its own due as the amount.
        self.heading(parts[1])
        view = self.pay_view(euros(417))
        self.assertEqual(self.pressed_option(view), ["Card"])
        self.assertEqual(self.amount_field(view), "4.17")
        program.click("button", "Apply payment", view)
        e2e.wait_until(lambda: self.status(parts[1]) == "closed", what="part 2 paid")

        self.heading(parts[2])
        view = self.pay_view(euros(416))
        self.assertEqual(self.pressed_option(view), ["Card"])
        program.click("button", "Cash", view)
        self.reads(view, "4.16")
        program.click("button", "Apply payment", view)
        e2e.wait_until(lambda: self.status(parts[2]) == "closed", what="part 3 paid")

        self.assertEqual(program.query(
            "SELECT order_id, method, amount_minor, change_minor FROM tenders WHERE order_id IN (?, ?, ?) ORDER BY rowid", *parts),
            [(parts[0], "card", 417, 0), (parts[1], "card", 417, 0), (parts[2], "cash", 416, 0)])
        # Only the cash part is in the drawer.
        self.assertEqual(program.query(
            "SELECT COALESCE(SUM(amount_minor - change_minor + tip_minor), 0) FROM tenders WHERE session_id = ? AND method = 'cash'",
            self.session), [(416,)])
        self.assertEqual(program.command("get_register")["expectedMinor"], FLOAT + 416)

    def test_2_a_tip_typed_after_the_note_keeps_the_change(self):
        program = self.program
        self.new_order("steak")
        program.click("button", f"Pay {euros(2650)}")
        view = self.pay_view()
        program.click("button", "Cash", view)
        program.click("button", euros(5000), view)
        tip = next(b for b in program.find_all("button", None, view) if b.text.startswith("Tip (optional)"))
        tip.click()
        self.keys("3.50", view)
        e2e.wait_until(lambda: "3.50" in tip.text, what="the tip typed")
        self.assertEqual(self.amount_field(view), "50.00")
        e2e.wait_until(lambda: f"Change: {euros(2000)}" in view.text, what="the change in the pay view")
        self.assertIn(f"To collect, with tip {euros(3000)}", view.text)
        before = program.query("SELECT COUNT(*) FROM tenders")[0][0]
        program.click("button", "Apply payment", view)
        e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM tenders")[0][0] == before + 1, what="the tender")
        # The note handed over: 46.50 towards the bill and 3.50 of tip, 20.00 back.
        self.assertEqual(program.query(
            "SELECT method, amount_minor, tip_minor, change_minor, amount_minor + tip_minor FROM tenders ORDER BY rowid DESC LIMIT 1"),
            [("cash", 4650, 350, 2000, 5000)])

        # The change stays beside the order once its toast (a success) has gone, until the next order.
        change = f"Change: {euros(2000)}"

        def shown():
            return [e for e in program.find_all("status") if e.text.splitlines()[:1] == [change]]
        toast = e2e.wait_until(lambda: [e for e in shown() if "till-toast" in e.get_attribute("class")], what="the toast")
        self.assertIn("till-toast--success", toast[0].get_attribute("class"))

        def toast_gone():
            found = shown()
            return found if found and all("till-toast" not in e.get_attribute("class") for e in found) else None
        kept = e2e.wait_until(toast_gone, what="the toast gone and the change still shown")
        self.assertEqual(len(kept), 1)
        # A tap elsewhere takes the change away, and "New order" stays where the finger saw it.
        before = [b.rect for b in program.find_all("button", "New order")]
        program.driver.find_element("css selector", ".order-totals").click()
        e2e.wait_until(lambda: not shown(), what="the change gone at the tap")
        self.assertEqual([b.rect for b in program.find_all("button", "New order")], before)
        program.click_first("button", "New order")
        e2e.wait_until(lambda: not shown(), what="the change gone with the next order")

    def test_3_a_percent_discount_in_yen_keeps_its_own_decimals(self):
        program = self.program
        self.configure([["venue.currency", "JPY"]])
        self.addCleanup(self.configure, [["venue.currency", "EUR"]])
        order = self.new_order("steak")
        self.assertEqual(program.query("SELECT currency FROM orders WHERE id = ?", order), [("JPY",)])

        program.click("button", "Discount")
        dialog = program.find("dialog", "Order discount")
        program.find("textbox", "Discount", dialog).send_keys("2.5")
        program.click("button", "Regular guest", dialog)
        program.click("button", "Apply", dialog)
        e2e.wait_until(lambda: program.query("SELECT kind, value FROM discounts WHERE order_id = ?", order), what="the discount")
        self.assertEqual(program.query("SELECT kind, value, reason FROM discounts WHERE order_id = ?", order),
                         [("percent", 250, "Regular guest")])

        # A third decimal cannot be held in basis points: refused where it is typed, nothing sent.
        program.click("button", "Discount")
        dialog = program.find("dialog", "Order discount")
        program.find("textbox", "Discount", dialog).send_keys("2.555")
        program.click("button", "Regular guest", dialog)
        self.assertEqual(program.find("alert", None, dialog).text, "A percentage takes at most two decimals, such as 12.25.")
        self.assertFalse(program.find("button", "Apply", dialog).is_enabled())
        program.click("button", "Cancel", dialog)
        self.assertEqual(len(program.query("SELECT id FROM discounts WHERE order_id = ?", order)), 1)


if __name__ == "__main__":
    e2e.main()
