#!/usr/bin/env python3
"""The till on a 1024 × 768 screen with no window manager, as the README's virtual display runs it:
the main and kitchen windows open inside the screen; the pay view's keys stay where they were when
the amount is cleared and its hint appears, so that taps at the places read before the first tap
enter 20.00; the pay view leaves the rail and the order header in view; the lock screen's buttons
lie inside the window; and a waiter signing in after the owner left Settings lands on order entry.
What the till did is read from corvanto.db."""
import hashlib

import program as e2e
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from till_sale import TillSale

WAITER_PIN = "5678"

# The boxes of the keypad's keys, by their text, and of the named controls that must stay in view.
KEY_BOXES = r"""
return Object.fromEntries([...document.querySelectorAll('.pay-view .keypad__key')].map((k) => {
  const r = k.getBoundingClientRect();
  return [k.getAttribute('aria-label') ?? k.textContent.trim(), [r.left, r.top, r.width, r.height].map(Math.round)];
}));
"""
# Whether the element is inside the window and what the page shows at its centre.
SHOWN = r"""
const el = arguments[0];
const r = el.getBoundingClientRect();
if (r.width === 0 || r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) return false;
const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return hit !== null && (hit === el || el.contains(hit));
"""


class SmallScreen(TillSale):
    display = "1024x768x24"
    items = ({"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},)
    settings = (["stations.enabled", "false"],)

    @classmethod
    def seed(cls):
        cls.waiter = cls.program.add_staff("Bo", "server", hashlib.sha256(WAITER_PIN.encode()).hexdigest())

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls().submit("register.open", {"openingFloatMinor": 100_00})

    def shown(self, element):
        return self.program.driver.execute_script(SHOWN, element)

    def tap_at(self, box):
        """A tap at the centre of a box read earlier, wherever the page has moved things since."""
        left, top, width, height = box
        actions = ActionBuilder(self.program.driver)
        actions.pointer_action.move_to_location(left + width // 2, top + height // 2).click()
        actions.perform()

    def test_1_the_windows_open_inside_the_screen(self):
        program = self.program
        size = program.driver.execute_script("return [innerWidth, innerHeight, screen.width, screen.height]")
        self.assertEqual(size[2:], [1024, 768])
        self.assertLessEqual(size[0], 1024, size)
        self.assertLessEqual(size[1], 768, size)
        try:
            program.open_kitchen_window()  # asks for 1280 × 800
            rect = program.driver.get_window_rect()
            self.assertLessEqual(rect["x"] + rect["width"], 1024, rect)
            self.assertLessEqual(rect["y"] + rect["height"], 768, rect)
        finally:
            program.driver.close()
            program.switch_to("main")

    def test_2_the_pay_keys_stay_put_while_the_amount_is_typed(self):
        program = self.program
        order = self.new_order("soup")
        self.reading("button", "Pay 4.50").click()
        view = program.find("region", "Pay")
        program.click("button", "Cash", view)
        e2e.wait_until(lambda: "4.50" in view.text, what="the amount")
        before = program.driver.execute_script(KEY_BOXES)
        self.tap_at(before["Clear"])
        program.wait_text("Type the amount being paid to apply it.")
        self.assertEqual(program.driver.execute_script(KEY_BOXES), before)
        amount = lambda: next(b.text for b in program.find_all("button", None, view) if b.text.startswith("Amount")).split()[-1]
        # Every key lies inside the window and under nothing, where a finger finds it.
        for key in ("2", "0", "Clear"):
            left, top, width, height = before[key]
            self.assertTrue(0 <= left and left + width <= 1024 and 0 <= top and top + height <= 768, f"{key} at {before[key]}")
            hit = program.driver.execute_script(
                "const e = document.elementFromPoint(arguments[0], arguments[1]); return e && e.closest('.keypad__key')?.textContent",
                left + width // 2, top + height // 2)
            self.assertEqual(hit, key if key != "Clear" else "Clear", f"the key under {key}'s place")
        self.tap_at(before["2"])
        e2e.wait_until(lambda: amount() == "2", what="2 typed")
        self.tap_at(before["0"])
        e2e.wait_until(lambda: amount() == "20.00" or amount() == "20", what="20 typed")
        self.assertEqual(program.driver.execute_script(KEY_BOXES), before)
        # The pay view takes the main area: the rail and the order's header stay in view above it.
        number = program.query("SELECT order_number FROM orders WHERE id = ?", order)[0][0]
        self.assertTrue(self.shown(program.find("heading", f"Order {number}")), "the order header is covered")
        self.assertTrue(self.shown(program.find("button", "Sign out")), "the rail is covered")
        program.click("button", "Apply payment", view)
        e2e.wait_until(lambda: program.query("SELECT status FROM orders WHERE id = ?", order)[0][0] == "closed",
                       what="the order paid")
        self.assertEqual(program.query("SELECT SUM(amount_minor) FROM tenders WHERE order_id = ?", order), [(2000,)])

    def test_3_a_waiter_signing_in_after_settings_lands_on_order_entry(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Preferences", program.find("navigation", "Settings pages"))
        program.find("heading", "Preferences")
        program.click("button", "Sign out")

        def signed_out():
            # The paid order left on the till may ask whether to hand it over first.
            for leave in program.find_all("button", "Sign out without handing over"):
                leave.click()
            return not program.find_all("button", "Sign out")
        e2e.wait_until(signed_out, what="the sign-in screen")
        program.tap_sign_in("Bo", WAITER_PIN)
        program.wait_till()
        self.assertEqual(program.driver.execute_script("return location.pathname"), "/")
        self.assertEqual(program.find_all("heading", "Preferences"), [])

    def test_4_the_lock_screen_fits(self):
        program = self.program
        # A restart comes back locked behind the person who was signed in.
        program.driver.refresh()
        program.wait_booted()
        for name in ("Unlock", "Someone else"):
            button = program.find("button", name)
            self.assertTrue(self.shown(button), f"{name} is outside the window or covered")
        for digit in WAITER_PIN:
            program.click("button", digit)
        program.click("button", "Unlock")
        program.wait_till()


if __name__ == "__main__":
    e2e.main()
