#!/usr/bin/env python3
"""Nothing a person taps moves when the screen's state changes, at 1024 × 768 and 1440 × 900: the
till's "Pay" and "New order" stay where they were after a send (Rush comes into the header,
"Discard order" turns into "Void order") and after a customer is attached (the header's widest
control); the order header keeps its height and never scrolls sideways; and on Settings → Modules
a switch stays put when the module above it is switched on and says so."""
import time

import program as e2e
from till_sale import TillSale

SIZES = [(1024, 768), (1440, 900)]
# Boxes of the controls a finger goes back to, and how the order header lies: its height, and
# whether any of its rows is wider than the header (a sideways scroll, or a control cut off).
# Where the rail's "More", its page links and the buttons of its foot lie.
RAIL = r"""
const box = (el) => { const r = el.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]; };
const links = document.querySelector('.rail__links');
return { more: box(document.querySelector('.rail__more')), height: innerHeight,
  foot: [...document.querySelectorAll('.rail__foot button')].map((b) => [b.textContent.trim(), box(b)]),
  links: [...links.querySelectorAll('a')].map((a) => [box(a)[1], box(a)[3]]),
  linksBottom: links.getBoundingClientRect().bottom, scrolls: links.scrollHeight > links.clientHeight };
"""
TILL = r"""
const box = (el) => { const r = el.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]; };
const buttons = [...document.querySelectorAll('.order-actions button')];
const pay = buttons.find((b) => b.textContent.startsWith('Pay'));
const fresh = buttons.find((b) => b.textContent === 'New order');
const header = document.querySelector('.order-header');
const rows = [header, ...header.children];
return { pay: pay && box(pay).slice(0, 2), newOrder: fresh && box(fresh), header: Math.round(header.getBoundingClientRect().height),
  sideways: rows.filter((el) => el.scrollWidth > el.clientWidth + 1).map((el) => el.className),
  outside: [...header.querySelectorAll('button')].filter((b) => b.getBoundingClientRect().right > header.getBoundingClientRect().right + 1).map((b) => b.textContent) };
"""


class SteadyControls(TillSale):
    items = ({"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},)
    settings = (["venue.currency", "EUR"], ["customers.enabled", "true"], ["orders.orderNote", "true"])

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls().submit("register.open", {"openingFloatMinor": 100_00})
        cls.guest = cls.new_guest("Margarethe Vanderbilt-Okonkwo")

    def till(self, what, ready):
        """The till's boxes once two reads agree and `ready` holds for them."""
        def read():
            first = self.program.driver.execute_script(TILL)
            second = self.program.driver.execute_script(TILL)
            return first if first == second and first["pay"] and ready(first) else None
        shown = e2e.wait_until(read, what=f"the till {what}")
        self.assertEqual((shown["sideways"], shown["outside"]), ([], []), f"the header overflows {what}: {shown}")
        return shown

    def test_a_the_till_after_a_send_and_a_customer(self):
        program = self.program
        for size in SIZES:
            with self.subTest(size=size):
                self.sized(size)
                order = self.new_order("soup")
                before = self.till("with a fresh line", lambda s: program.find_all("button", "Discard order"))
                program.click("button", "Send 1 to kitchen")
                e2e.wait_until(lambda: program.find_all("button", "Void order") and "Rush" in program.css(".order-header").text,
                               what="Rush and Void order after the send")
                sent = self.till("after the send", lambda s: True)
                self.submit("order.assign_customer", {"orderId": order, "customerId": self.guest})
                program.wait_text("Margarethe")
                attached = self.till("with a customer", lambda s: True)
                for what, shown in (("after the send", sent), ("with a customer", attached)):
                    self.assertEqual((shown["pay"], shown["newOrder"], shown["header"]),
                                     (before["pay"], before["newOrder"], before["header"]),
                                     f"at {size} a control moved {what}: {before} then {shown}")

    def settled(self, where, *switches):
        """What `where` reads of the switches, once two reads a moment apart agree."""
        found = [self.program.find("switch", name) for name in switches]
        first = self.program.driver.execute_script(where, *found)
        time.sleep(0.2)
        return first if self.program.driver.execute_script(where, *found) == first else None

    def test_b_a_module_switched_on_moves_no_switch_below_it(self):
        program = self.program
        self.configure([["loyalty.enabled", "false"], ["email.enabled", "false"]])
        # The switch below's place from the one tapped: the click may scroll the page, never this.
        where = r"""const [a, b] = [arguments[0], arguments[1]].map((el) => el.getBoundingClientRect());
          return [b.left - a.left, b.top - a.top];"""
        # Each size switches on another module, the one above the switch watched.
        for size, (switched, below) in zip(SIZES, (("Loyalty", "Email"), ("Email", "Floor plan"))):
            with self.subTest(size=size):
                self.sized(size)
                program.open_settings_board()
                program.click("button", "Modules", program.find("navigation", "Settings pages"))
                was = e2e.wait_until(lambda: self.settled(where, switched, below), what="the modules laid out")
                program.click("switch", switched)
                card = program.css(f'.modules-card[aria-label="{switched}"]')
                e2e.wait_until(lambda: "Switched on. Its settings page is on the board now." in card.text, what=f"{switched} switched on")
                now = e2e.wait_until(lambda: self.settled(where, switched, below), what="the modules laid out again")
                self.assertEqual(now, was, f"at {size} the {below} switch moved when {switched} was switched on")


    def test_c_the_rail_keeps_more_and_its_foot_apart_on_a_short_window(self):
        program = self.program
        self.configure([["inventory.enabled", "true"], ["timeclock.enabled", "true"]])
        program.driver.set_window_size(1024, 768)
        e2e.wait_until(lambda: program.find_all("link", "Inventory") and program.find_all("link", "Customers"), what="Customers and Inventory in the rail")
        rail = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(RAIL)), what="the rail laid out")
        more = rail["more"]
        for name, box in rail["foot"]:
            self.assertFalse(more[1] < box[1] + box[3] and box[1] < more[1] + more[3], f"More lies under {name!r}: {rail}")
        self.assertLessEqual(more[1] + more[3], rail["height"], f"More is out of view: {rail}")
        # Every link is in view, or the list scrolls to it.
        self.assertTrue(all(top + height <= rail["linksBottom"] + 1 for top, height in rail["links"]) or rail["scrolls"], rail)
        self.configure([["inventory.enabled", "false"], ["timeclock.enabled", "false"]])


if __name__ == "__main__":
    e2e.main()
