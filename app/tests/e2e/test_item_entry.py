#!/usr/bin/env python3
"""Item entry on the real program: taps on the till's catalog cards become lines in corvanto.db.
Soup tapped twice is one line of 2; Burger's options add a modifier row; a price list prices the
card and the master takes that price; packaging follows take-away dishes; a sold-out card is
disabled; a refused offline replay of the shown order is read out and dismissed."""
import datetime
import json
import subprocess
import time

import program as e2e

PIN = "2468"

MENU = {"brands": [{"brand": "main", "sections": [
    {"id": "food", "title": {"en": "Food"}, "items": [
        {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "itemCode": "S-1",
         "packagingItems": [{"itemId": "cup", "qty": 1}]},
        {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 800, "costMinor": 300, "netWeightGrams": 250,
         "packagingItems": [{"itemId": "box", "qty": 1}],
         "modifications": [{"slug": "extras", "label": {"en": "Extras"}, "type": "choose-any",
                            "options": [{"slug": "cheese", "label": {"en": "Cheese"}, "priceDeltaMinor": 150}]}]},
        {"id": "stew", "name": {"en": "Stew"}, "priceMinor": 900, "inStock": False},
        # Sold all day three days from now only: another weekday than today in any time zone.
        {"id": "pie", "name": {"en": "Pie"}, "priceMinor": 500, "sellingHours": [
            {"day": (datetime.date.today().weekday() + 3) % 7, "open": "00:00", "close": "23:59"}]},
        {"id": "rice", "name": {"en": "Rice"}, "priceMinor": 1200, "soldBy": "kg"},
    ]},
    {"id": "drinks", "title": {"en": "Drinks"}, "items": [
        {"id": "wine", "name": {"en": "Wine"}, "priceMinor": 700, "minimumAge": 18},
        {"id": "box", "name": {"en": "Box"}, "priceMinor": 30, "packagingClass": "container"},
        {"id": "cup", "name": {"en": "Cup"}, "priceMinor": 20, "packagingClass": "cup"},
    ]},
]}]}

PRICE_LISTS = {"version": "v1", "lists": [{"id": "happy", "name": "Happy", "adjustBp": 1000}]}
BINDINGS = {"rules": [{"id": "r1", "when": {"orderType": "delivery"}, "priceListId": "happy"}]}
STALE = {"code": "STALE", "message": "price mismatch for Soup: sent 350, menu says 380"}


class ItemEntry(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.configure({"brands": json.dumps([{"slug": "main", "name": "Main"}]),
                       "service.askCustomerName": "false", "orders.askGuestCount": "false",
                       "catalog.priceLists": json.dumps(PRICE_LISTS), "pricing.bindings": json.dumps(BINDINGS)})
        program.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
        # This device shows the catalog as a list (only the list view shows item codes).
        program.command("plugin:store|set", {"path": "pos-storage.json", "key": "user_preferences",
                                             "value": {"pages": {"orderEntry": {"catalogView": "list"}}}})
        program.command("plugin:store|save", {"path": "pos-storage.json"})
        # The page reads its roster when it starts, and Ana signs in on it as staff do. (A new start
        # rather than a reload: the shell's web view is not reloaded mid-run.)
        program.restart()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()

    def new_order(self, order_type):
        """Offers only this type and opens an order of it from the till; its id."""
        program = self.program
        self.configure({"service.manualOrderTypes": json.dumps([order_type])})
        for attempt in range(5):
            before = {row[0] for row in program.query("SELECT id FROM orders")}
            self.click_new_order()

            def opened_or_asked():
                opened = {row[0] for row in program.query("SELECT id FROM orders")} - before
                if opened:
                    return "opened", opened
                if program.find_all("dialog", "New order"):
                    return "asked", None
                return None
            outcome, opened = e2e.wait_until(opened_or_asked, what="the new order")
            if outcome == "asked":
                # The till had not read the changed types yet and asked which one: it is asked again.
                program.click("button", "Cancel", program.find("dialog", "New order"))
                e2e.wait_until(lambda: not program.find_all("dialog", "New order"), what="the question closed")
                continue
            (order,) = opened
            if program.query("SELECT order_type FROM orders WHERE id = ?", order) == [(order_type,)]:
                program.wait_order_shown(order)
                program.find("button", "Soup")  # the catalog is up
                return order
            # The till had not read the changed type yet: that order goes, and the next one is of the type.
            program.command("submit_command", {"command": {
                "commandId": f"e2e-void-{order}", "type": "order.void", "deviceId": program.command("get_display_source_id"),
                "staffId": self.ana, "issuedAt": "2026-03-14T12:00:00.000Z", "payload": {"orderId": order, "reason": "e2e"}}})
            program.wait_text("This order was voided.")
        self.fail(f"the till never opened a {order_type} order")

    def click_new_order(self):
        self.program.click_first("button", "New order")

    def lines(self, order, item=None):
        sql = "SELECT catalog_item_id, qty, unit_price_minor FROM order_items WHERE order_id = ? AND status NOT IN ('voided')"
        rows = self.program.query(sql + " ORDER BY created_at", order)
        return [r for r in rows if item is None or r[0] == item]

    def card(self, name):
        return self.program.find("button", name)

    def card_state(self, name):
        """Whether the card takes a tap, and its text, read again if the catalog redrew it meanwhile."""
        def read():
            card = self.card(name)
            return card.is_enabled(), card.text
        return e2e.fresh(read, what=f"the {name} card")

    def tap(self, name):
        """Taps the card, found again if the catalog redrew it between finding and tapping."""
        e2e.wait_until(lambda: self.card(name).click() or True, what=f"a tap on {name}")

    def test_a_second_tap_raises_the_line(self):
        program = self.program
        order = self.new_order("dine_in")
        self.tap("Soup")
        self.tap("Soup")
        e2e.wait_until(lambda: self.lines(order) == [("soup", 2, 450)], what="one soup line of 2")
        kinds = [r[0] for r in program.query(
            "SELECT type FROM order_events WHERE order_id = ? AND type LIKE 'item.%' ORDER BY seq", order)]
        self.assertEqual(kinds, ["item.added", "item.qty_changed"])

    def test_lines_join_the_course_being_added(self):
        program = self.program
        self.configure({"coursing.enabled": "true"})
        try:
            order = self.new_order("dine_in")
            # Nothing sent yet: new lines join the first course until staff pick another.
            self.tap("Soup")
            e2e.wait_until(lambda: self.lines(order), what="the first line")
            program.click("button", "Mains", program.find("group", "Adding to"))
            self.tap("Soup")
            e2e.wait_until(lambda: len(self.lines(order)) == 2, what="a second line, not a merge")
            self.assertEqual(sorted(program.query("SELECT course FROM order_items WHERE order_id = ?", order)),
                             [(1,), (2,)])
        finally:
            self.configure({"coursing.enabled": "false"})

    def test_options_add_a_modifier(self):
        program = self.program
        order = self.new_order("dine_in")
        self.tap("Burger")
        dialog = program.find("dialog", "Burger")
        # Read and clicked as the dialog has it then: a choice drawn again meanwhile is found again.
        cheese = e2e.wait_until(lambda: next((b.text for b in program.find_all("button", None, dialog) if b.text.startswith("Cheese")), None),
                                what="the Cheese choice")
        self.assertIn("1.50", cheese)
        program.click_where("button", lambda b: b.text.startswith("Cheese"), dialog, "Cheese")
        e2e.wait_until(lambda: "Item total" in dialog.text and "9.50" in dialog.text, what="the item total")
        program.click("button", "Add", dialog)
        e2e.wait_until(lambda: self.lines(order, "burger"), what="the burger line")
        rows = program.query("SELECT m.modifier_id, m.price_delta_minor, m.kind FROM order_item_modifiers m "
                             "JOIN order_items i ON i.id = m.order_item_id WHERE i.order_id = ?", order)
        self.assertEqual(rows, [("cheese", 150, "add")])
        e2e.wait_until(lambda: "Cheese +$1.50" in self.line("Burger").text, what="the line's Cheese +$1.50")

    def test_a_price_list_prices_the_card_and_the_master_takes_it(self):
        order = self.new_order("delivery")
        self.assertEqual(self.program.query("SELECT price_list_id FROM orders WHERE id = ?", order), [("happy",)])
        self.program.wait_text("Priced from Happy")
        soup = self.card("Soup")
        e2e.wait_until(lambda: "4.95" in soup.text, what="Soup at 4.95")
        soup.click()
        e2e.wait_until(lambda: self.lines(order) == [("soup", 1, 495)], what="the soup line at 4.95")

    def test_this_devices_catalog_view_is_used(self):
        self.new_order("dine_in")
        self.assertIn("S-1", self.card_state("Soup")[1])

    def product_facts(self, name):
        """The text of the Product tab of the card's details, the dialog closed again."""
        program = self.program
        program.click("button", f"Details for {name}")
        dialog = program.find("dialog", name)
        program.click("tab", "Product", dialog)
        facts = program.find("tabpanel", None, dialog).text
        program.click("button", "Close", dialog)
        return facts

    def test_the_details_tell_the_products_facts(self):
        self.new_order("dine_in")
        facts = self.product_facts("Pie")
        self.assertRegex(facts, r"Category\s*Food")
        self.assertRegex(facts, r"Selling hours\s*\w+ 00:00–23:59")
        # An owner sees what a dish costs and earns; its packaging goes by the box's name.
        facts = self.product_facts("Burger")
        self.assertRegex(facts, r"Packaging\s*1 × Box")
        self.assertRegex(facts, r"Net weight\s*250 g")
        self.assertRegex(facts, r"Cost\s*\D?3\.00\s*Margin\s*\D?5\.00 \(62\.5% of the price\)")

    def test_cards_that_cannot_be_sold_are_disabled(self):
        self.new_order("dine_in")
        enabled, text = self.card_state("Stew")
        self.assertFalse(enabled)
        self.assertIn("Sold out", text)
        # An age-restricted card stays tappable: its tap asks for the age check.
        self.assertTrue(self.card_state("Wine")[0])
        enabled, text = self.card_state("Pie")
        self.assertFalse(enabled)
        self.assertIn("Not sold now", text)
        self.assertTrue(self.card_state("Soup")[0])

    def test_packaging_follows_the_dishes_of_a_take_away_order(self):
        program = self.program
        self.configure({"packaging.enabled": "true"})
        try:
            order = self.new_order("take_away")
            for _ in range(2):
                self.tap("Burger")
                program.click("button", "Add", program.find("dialog", "Burger"))
                e2e.wait_until(lambda: not program.find_all("dialog", "Burger"), what="the dialog to close")
            e2e.wait_until(lambda: self.lines(order, "box") == [("box", 2, 30)], what="one box line of 2")
            self.assertEqual(self.lines(order, "burger"), [("burger", 2, 800)])

            self.one_fewer_by_hand("Burger")
            e2e.wait_until(lambda: self.lines(order, "box") == [("box", 1, 30)], what="the box line at 1")

            self.remove_by_hand("Box")
            e2e.wait_until(lambda: not self.lines(order, "box"), what="the box line gone")
            # A soup starts a new round: it adds the soup's cup and leaves the box removed by hand
            # alone (a box it put back would have been sent before the cup).
            self.tap("Soup")
            e2e.wait_until(lambda: self.lines(order, "cup") == [("cup", 1, 20)], what="the soup's cup")
            self.assertEqual(self.lines(order, "box"), [])
            self.assertEqual(self.lines(order, "burger"), [("burger", 1, 800)])
        finally:
            self.configure({"packaging.enabled": "false"})

    def line(self, name):
        return self.program.find("listitem", name, self.program.find("list", "Order lines"))

    def one_fewer_by_hand(self, name):
        self.program.click("button", "One fewer", self.line(name))

    def remove_by_hand(self, name):
        program = self.program
        program.click("button", f"Details for {name}", self.line(name))
        program.click("button", "Remove", self.line(name))
        time.sleep(0.5)  # a second tap counts from 400 ms on
        program.click("button", "Confirm", self.line(name))

    def test_z_a_refused_offline_replay_of_the_shown_order(self):
        program = self.program
        order = self.new_order("dine_in")
        local = "offline-e2e-1"
        rows = [
            (local, {"type": "order.open", "payload": {"orderType": "dine_in", "channel": "dine_in", "brand": "main"}},
             "replayed", order, None),
            (local, {"type": "item.add", "payload": {"orderId": local, "catalogItemId": "soup", "brand": "main",
                                                     "qty": 1, "unitPriceMinor": 350, "modifiers": []}},
             "rejected", None, STALE),
        ]
        sql = []
        for n, (local_id, command, status, order_id, rejection) in enumerate(rows):
            full = {"commandId": f"e2e-offline-{n}", "deviceId": "t-1", "staffId": self.ana,
                    "issuedAt": "2026-03-14T12:00:00.000Z", **command}
            values = [local_id, json.dumps(full), status, order_id, json.dumps(rejection) if rejection else None,
                      "2026-03-14T12:00:00.000Z"]
            quoted = ", ".join("NULL" if v is None else "'" + v.replace("'", "''") + "'" for v in values)
            sql.append("INSERT INTO offline_commands (local_order_id, command, status, order_id, rejection, created_at) "
                       f"VALUES ({quoted});")
        subprocess.run(["sqlite3", str(program.data / "corvanto.db")], input="\n".join(sql), text=True, check=True)
        # A replay runs once the link is back, which the till hears and reads the offline rows on
        # (it follows held rows on every event after that).
        program.driver.execute_script("window.__corvantoEvent('corvanto://status', 'live')")
        program.wait_text("Queued at ")
        self.assertIn("Queued at $3.50; the price is now $3.80.", program.text())
        program.click("button", "Dismiss")
        e2e.wait_until(lambda: not program.query("SELECT 1 FROM offline_commands WHERE local_order_id = ?", local),
                       what="the offline rows deleted")
        e2e.wait_until(lambda: "Queued at " not in program.text(), what="the refusal to go")


if __name__ == "__main__":
    e2e.main()
