#!/usr/bin/env python3
"""The till on the real program, signed in by clicks: the offer to set the venue up, the register
banner, "New order" opening one order however fast it is tapped, lines put on by another window
appearing without a tap, sending to the kitchen and what the lines read as the kitchen works,
discarding by two taps apart, quantity steps and the quantity dialog, naming and noting the order,
an order voided elsewhere, and a person who may not change orders. Lines go on the order as real
"item.add" commands through the page's bridge; what the till did is read from corvanto.db."""
import hashlib
import json
import pathlib

import program as e2e

PIN = "1234"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
BRAND = "corvanto"
MENU = {"brands": [{"brand": BRAND, "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},
    {"id": "bread", "name": {"en": "Bread"}, "priceMinor": 250, "taxRate": "std"},
]}]}]}
PRICES = {"soup": 450, "bread": 250}
ENGLISH = json.loads((pathlib.Path(__file__).resolve().parents[3] / "web/src/i18n/locales/en.json").read_text())

# Clicks the element twice within one turn of the page's event loop: the second tap arrives before
# anything the first one started has been drawn.
DOUBLE_TAP = "arguments[0].click(); arguments[0].click();"
# Two clicks on the element the given milliseconds apart, timed by the page itself.
TWO_TAPS_APART = "const [el, ms] = arguments; el.click(); setTimeout(() => el.click(), ms);"
# A key pressed on the physical keyboard; the script returns once the page has drawn what it did.
PRESS_KEY = ("const [key, done] = arguments; window.dispatchEvent(new KeyboardEvent('keydown', {key}));"
             "requestAnimationFrame(() => setTimeout(done, 0));")


class Till(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        # A host may look but not change orders.
        program.command("set_roles", {"actorStaffId": cls.ana, "defaultBundle": "standard", "entries": [
            {"role": "owner", "bundle": "full", "grants": [], "label": None},
            {"role": "host", "bundle": None, "grants": ["cameras.read"], "label": None}]})
        cls.cy = program.add_staff("Cy", "host", PROOF)
        # One order type and no questions: "New order" opens a take-away order at once.
        program.command("set_venue_config_as", {"actorStaffId": cls.ana, "entries": [
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["service.manualOrderTypes", '["take_away"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"]]})
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(MENU)})
        cls.device = program.command("get_display_source_id")
        cls.commands = 0
        # The first-run wizard was skipped on this master, so the till offers it again.
        program.command("plugin:store|set", {"path": "pos-storage.json", "key": "first_run_dismissal",
                                             "value": {"at": "2026-03-14T12:00:00.000Z", "reason": "declined"}})
        program.command("plugin:store|save", {"path": "pos-storage.json"})
        program.driver.refresh()
        program.wait_booted()
        cls.sign_in("Ana")

    @classmethod
    def sign_in(cls, name):
        program = cls.program
        program.tap_sign_in(name, PIN)
        program.wait_till()

    def another_window(self, kind, payload, staff=None):
        """A command from outside the till, as another window sends it; its events."""
        Till.commands += 1
        command = {"commandId": f"till-e2e-{self.commands}", "type": kind, "deviceId": self.device,
                   "staffId": staff or self.ana, "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        return self.program.command("submit_command", {"command": command})["events"]

    def add_line(self, order, item):
        return self.another_window("item.add", {"orderId": order, "catalogItemId": item, "brand": BRAND,
                                                "qty": 1, "unitPriceMinor": PRICES[item]})[0]["payload"]["orderItemId"]

    def orders(self):
        return [row[0] for row in self.program.query("SELECT id FROM orders ORDER BY rowid")]

    def new_order(self):
        """Opens an order with the till's first "New order"; its id, once the till shows it (until
        then its header's controls still belong to the order shown before)."""
        before = self.orders()
        self.program.click_first("button", "New order")
        order = e2e.wait_until(lambda: [o for o in self.orders() if o not in before], what="a new order")[-1]
        self.program.wait_order_shown(order)
        return order

    def line(self, item_id):
        return self.program.query("SELECT qty, status FROM order_items WHERE id = ?", item_id)[0]

    def order_status(self, order):
        return self.program.query("SELECT status FROM orders WHERE id = ?", order)[0][0]

    def test_a_an_offer_to_set_the_venue_up_until_it_is_hidden(self):
        program = self.program
        offer = "Set this venue up in a couple of minutes"
        # The offer opens the wizard; skipped again, it brings the till back with the offer.
        program.click("button", offer)
        program.find("heading", "Let's set this venue up")
        program.click("button", "Skip — I'll set it up myself")
        program.click("button", "Hide the set-up offer")
        e2e.wait_until(lambda: not program.find_all("button", offer), what="the offer hidden")
        # The register banner is the till's top line now.
        program.find("button", "Register closed — orders can be taken, payments can't. Tap to open it.")

    def test_a_closed_register_and_a_double_tap_on_new_order(self):
        program = self.program
        program.find("button", "Register closed — orders can be taken, payments can't. Tap to open it.")
        before = self.orders()
        program.find("heading", "No open order")
        program.driver.execute_script(DOUBLE_TAP, program.wait_till()[0])
        # The order is shown once it is open; only then is the count final.
        program.wait_text("No items on this order yet.")
        opened = [o for o in self.orders() if o not in before]
        self.assertEqual(len(opened), 1, opened)
        self.assertEqual(program.query("SELECT order_type, channel FROM orders WHERE id = ?", opened[0]),
                         [("take_away", "takeaway")])

    def test_discard_takes_two_taps_apart(self):
        program = self.program
        order = self.new_order()
        self.add_line(order, "soup")
        program.driver.execute_script(TWO_TAPS_APART, program.find("button", "Discard order"), 100)
        program.find("button", "Confirm")
        # A bounce is not a yes; the button disarms by itself after three seconds.
        program.find("button", "Discard order", seconds=10)
        self.assertEqual(self.order_status(order), "open")
        program.driver.execute_script(TWO_TAPS_APART, program.find("button", "Discard order"), 500)
        e2e.wait_until(lambda: self.order_status(order) == "voided", what="the order voided")
        program.find("heading", "No open order")

    def test_lines_from_another_window_are_sent_and_follow_the_kitchen(self):
        program = self.program
        order = self.new_order()
        lines = [self.add_line(order, item) for item in ("soup", "bread")]
        # Nothing was tapped on the till: the events of the other window's commands re-read the order.
        program.click("button", "Send 2 to kitchen")
        e2e.wait_until(lambda: all(self.line(line)[1] == "fired" for line in lines), what="both lines fired")
        e2e.wait_until(lambda: program.text().count("Fired just now") == 2, what="two lines fired just now")
        self.assertEqual(program.find("button", "Send to kitchen").is_enabled(), False)
        # The kitchen works on the ticket: its events alone move what each line reads.
        (ticket,) = [t["id"] for t in program.command("get_kds_tickets", {"station": None, "includeServed": False})
                     if t["orderId"] == order]
        for to, text in (("in_progress", "Cooking"), ("ready", "Ready to serve")):
            self.another_window("ticket.bump", {"ticketId": ticket, "to": to})
            e2e.wait_until(lambda: program.text().count(text) == 2, what=f"two lines reading {text}")

    def test_quantity_steps_and_the_quantity_dialog(self):
        program = self.program
        order = self.new_order()
        line = self.add_line(order, "soup")
        less = program.find("button", "One fewer")
        self.assertFalse(less.is_enabled())

        # Two quick taps on "+" of a line of 1 end at 3, sent one after the other.
        program.driver.execute_script(DOUBLE_TAP, program.find("button", "One more"))
        e2e.wait_until(lambda: self.line(line)[0] == 3, what="qty 3 stored")
        program.find("button", "Quantity 3 — type a new one").click()
        dialog = program.find("dialog", "Quantity")
        refusal = "A whole number from 1 to 9999."
        for typed in ("0", "10000"):
            for digit in typed:
                program.click("button", digit, dialog)
            self.assertEqual(program.find("alert", None, dialog).text, refusal)
            self.assertFalse(program.find("button", "Done", dialog).is_enabled())
            program.click("button", "Clear", dialog)
        # "1.5" cannot be typed: the pad has no decimal key and the keyboard's point is not taken.
        self.assertEqual(program.find_all("button", "Decimal point", dialog), [])
        typed = []
        for key in "1.5":
            program.driver.execute_async_script(PRESS_KEY, key)
            typed.append(program.find("status", "Quantity typed", dialog).text)
        self.assertEqual(typed, ["1", "1", "15"])
        program.click("button", "Clear", dialog)
        program.click("button", "7", dialog)
        self.assertEqual(program.find_all("alert", None, dialog), [])
        program.click("button", "Done", dialog)
        e2e.wait_until(lambda: self.line(line)[0] == 7, what="qty 7 stored")
        self.assertTrue(program.find("button", "One fewer").is_enabled())

    def test_the_order_is_named_and_noted_from_its_header(self):
        program = self.program
        order = self.new_order()
        stored = lambda: program.query("SELECT tab_name, note FROM orders WHERE id = ?", order)[0]
        program.click("button", "Name this order ✎")
        dialog = program.find("dialog", "Order name")
        program.find("textbox", "Order name", dialog).send_keys("  Window seat  ")
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: stored() == ("Window seat", None), what="the order named")
        program.find("button", "Window seat ✎")

        program.click("button", "Note")
        dialog = program.find("dialog", "Order note")
        self.assertEqual(program.find_all("button", "Remove note", dialog), [])
        program.find("textbox", "Order note", dialog).send_keys(" No onions ")
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: stored()[1] == "No onions", what="the note stored")
        # The note stands in the header; a tap opens it again to take it off.
        program.click("button", "No onions")
        program.click("button", "Remove note", program.find("dialog", "Order note"))
        e2e.wait_until(lambda: stored()[1] in (None, ""), what="the note taken off")
        program.find("button", "Note")

    def test_voided_elsewhere(self):
        program = self.program
        order = self.new_order()
        self.another_window("order.close", {"orderId": order})
        program.find("heading", "This order was voided.")
        program.wait_text("It cannot take any more items.")

    def test_without_the_right_to_change_orders_one_toast_and_nothing_changed(self):
        """Runs last: it leaves Cy signed in. The engine of this build refuses "order.set_rush"
        without "order.write" (it lets "order.send" through), so Cy asks for a rush."""
        program = self.program
        order = self.new_order()
        self.add_line(order, "soup")
        program.click("button", "Send 1 to kitchen")
        program.find("button", "Rush in the kitchen")
        # Ana leaves the till to lock by itself; Cy takes over the same screen and order.
        program.command("set_venue_config_as", {"actorStaffId": self.ana, "entries": [
            ["security.idleMode", "lock"], ["security.lockAfterMinutes", "0.05"]]})
        lock = program.find("dialog", "Locked", seconds=10)
        program.click("button", "Someone else", lock)
        # Cy cannot sell, so his sign-in lands on Settings (he may read no reports), not on the
        # till Ana left; he goes back to her order from the rail.
        program.tap_sign_in("Cy", PIN)
        e2e.wait_until(lambda: program.driver.execute_script("return location.pathname") == "/settings",
                       what="Cy's sign-in on Settings")
        program.click("link", "Order entry")
        program.wait_till()
        program.wait_order_shown(order)
        program.click("button", "Rush in the kitchen")
        # One toast, worded as the front end words a refusal; find() fails on a second one.
        toast = program.find("alert", None)
        title = program.driver.execute_script("return arguments[0].firstElementChild.textContent", toast)
        self.assertEqual(title, ENGLISH["corvanto"]["rejection"]["FORBIDDEN"])
        self.assertEqual(program.query("SELECT rush_at FROM orders WHERE id = ?", order), [(None,)])
        program.find("button", "Rush in the kitchen")


if __name__ == "__main__":
    e2e.main()
