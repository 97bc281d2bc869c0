#!/usr/bin/env python3
"""The pay keypad stands at one place in every pay panel of a window size, fully in view, at
1024 × 768 and 1440 × 900: cash with three and with four quick amounts, card, a part of a split bill,
and each with a customer attached (whose name in the order header takes room of its own). Each
key's box is read on every panel and must be the same; a key that moved would be tapped for
another by a finger that learnt where it was."""
import program as e2e
from test_pay_view import euros
from till_sale import TillSale

SIZES = [(1024, 768), (1440, 900)]
# Each key of the pay view's keypad and "Apply payment": its name and box, once two reads a frame
# apart agree (the panel has laid out), with the window's height.
BOXES = r"""
const done = arguments[arguments.length - 1];
const read = () => {
  const view = document.querySelector('.pay-view');
  if (!view) return null;
  const keys = [...view.querySelectorAll('.keypad button'), view.querySelector('.pay-view__apply')];
  return keys.map((b) => { const r = b.getBoundingClientRect();
    return [b.getAttribute('aria-label') || b.textContent.trim(), Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]; });
};
const first = JSON.stringify(read());
requestAnimationFrame(() => requestAnimationFrame(() => {
  const second = JSON.stringify(read());
  done(first === second ? { boxes: JSON.parse(second), height: innerHeight, width: innerWidth } : null);
}));
"""


class PayKeypad(TillSale):
    items = (
        # Under 5.00 the cash panel offers the exact amount and three notes; over 20.00, two.
        {"id": "tea", "name": {"en": "Tea"}, "priceMinor": 300, "taxRate": "std"},
        {"id": "steak", "name": {"en": "Steak"}, "priceMinor": 2650, "taxRate": "std"},
    )
    settings = (["venue.currency", "EUR"], ["stations.enabled", "false"], ["customers.enabled", "true"])

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls().submit("register.open", {"openingFloatMinor": 100_00})
        cls.guest = cls.new_guest("Margarethe Vanderbilt-Okonkwo")

    def boxes(self, what):
        """The keypad's key boxes in the open pay view, checked to lie fully in the window."""
        read = e2e.wait_until(lambda: self.program.driver.execute_async_script(BOXES), what=f"the keypad of {what}")
        for name, left, top, width, height in read["boxes"]:
            self.assertTrue(top >= 0 and top + height <= read["height"] and left >= 0 and left + width <= read["width"],
                            f"{name!r} is out of view in {what}: {read}")
        return read["boxes"]

    def pay(self, amount, option=None):
        program = self.program
        program.click("button", f"Pay {euros(amount)}")
        view = e2e.wait_until(lambda: program.find("region", "Pay"), what="the pay view")
        if option:
            program.click("button", option, view)
        return view

    def close(self, view):
        self.program.click("button", "Cancel", view)
        e2e.wait_until(lambda: not self.program.find_all("region", "Pay"), what="the pay view closed")

    def panels(self, customer):
        """Each kind of pay panel on a fresh order: its name and its keypad's boxes."""
        program = self.program
        seen = []
        for item, amount, option, what in (("tea", 300, None, "cash, four quick amounts"),
                                           ("steak", 2650, None, "cash, three quick amounts"),
                                           ("steak", 2650, "Card", "card")):
            order = self.new_order(item)
            if customer:
                self.submit("order.assign_customer", {"orderId": order, "customerId": self.guest})
                program.wait_text("Margarethe")
            view = self.pay(amount, option)
            seen.append((what, self.boxes(what)))
            self.close(view)
        # A part of a split bill: its own header ("Order N-1") and only what is left of the bill.
        order = self.new_order("tea", "steak")
        if customer:
            self.submit("order.assign_customer", {"orderId": order, "customerId": self.guest})
        program.click("button", "Split")
        screen = program.find("dialog", "Split")
        program.click("button", "Split the bill", screen)
        e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM orders WHERE parent_order_id = ?", order)[0][0] == 2,
                       what="the parts of the bill")
        view = self.pay(1475)
        seen.append(("a part of a split bill", self.boxes("a part of a split bill")))
        self.close(view)
        return [(f"{what}{', with a customer' if customer else ''}", boxes) for what, boxes in seen]

    def test_the_keypad_stands_at_one_place_in_every_pay_panel(self):
        for size in SIZES:
            with self.subTest(size=size):
                self.sized(size)
                seen = self.panels(False) + self.panels(True)
                first_what, first = seen[0]
                for what, boxes in seen[1:]:
                    self.assertEqual(boxes, first, f"at {size} the keys of {what} are not where {first_what} had them")


if __name__ == "__main__":
    e2e.main()
