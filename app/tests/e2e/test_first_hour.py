#!/usr/bin/env python3
"""A new owner's first hour by taps, on the real program with no window manager, from an empty data
folder without `--master`, once at 1024 × 768 and once at 1440 × 900: the wizard makes a UK venue
(its clock Europe/London, though the machine says Europe/Paris) and Ana; its checklist's "Add what you sell"
lands her, once signed in, on the catalog, where she builds Starters (Soup, Salad) and Mains
(Sirloin steak with "Cooking": Rare, Medium; Burger; Fish); the floor gets four tables, numbered
1 to 4; a dine-in order at table 2 goes to the kitchen, whose window takes it through Start all and
Ready all; the register opens from the pay view's own offer, and the order is paid in cash with
change. Every tap and typed field is counted, and each stage's seconds are printed with the count
(against the 150 taps the same walk took before). What the run made is read from corvanto.db."""
import json
import sys
import time

from selenium.webdriver.support.select import Select

import program as e2e
# The program as a new owner starts it: an empty folder, no `--master`, the machine's zone Europe/Paris.
from test_newcomer import FreshProgram

PIN = "2468"
TAPS_BEFORE = 150


def plain(text):
    return " ".join(text.replace("£", " ").split())


class FirstHour(e2e.ProgramTest):
    program_class = FreshProgram

    def setUp(self):
        self.taps = 0
        self.typed = 0
        self.stages = []
        self.mark = time.monotonic()

    # ---- counted input -------------------------------------------------------------------

    def tap(self, role, name, within=None):
        self.taps += 1
        self.program.click(role, name, within)

    def tap_element(self, element):
        self.taps += 1
        # A toast on its way out may still lie over the control: the click is tried again.
        e2e.wait_until(lambda: element.click() or True, what="the control to take a click")

    def type_into(self, field, text):
        self.typed += 1
        e2e.erase(field)
        field.send_keys(text)

    def choose(self, combobox, text):
        self.taps += 1
        Select(combobox).select_by_visible_text(text)

    def pin(self, digits, enter=True):
        for digit in digits:
            self.tap("button", digit)
        if enter:
            self.tap("button", "Enter")

    def stage(self, name):
        now = time.monotonic()
        self.stages.append((name, now - self.mark, self.taps, self.typed))
        self.mark = now

    # ---- reads -------------------------------------------------------------------------------

    def query(self, sql, *args):
        return self.program.query(sql, *args)

    def setting(self, key):
        rows = self.query("SELECT value FROM venue_config WHERE key = ?", key)
        return rows[0][0] if rows else None

    def bar_line(self):
        return e2e.fresh(lambda: self.program.driver.find_element("css selector", ".save-bar__line").text)

    def save(self):
        self.tap("button", "Save", self.program.find("region", "Save"))
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the save")

    def button_reading(self, words, within=None):
        return e2e.wait_until(lambda: next((b for b in self.program.find_all("button", None, within)
                                            if plain(b.text) == words and b.is_enabled()), None),
                              what=f"a button reading {words!r}")

    # ---- the walk ----------------------------------------------------------------------------

    def wizard(self):
        program = self.program
        self.tap("button", "Start a new venue")
        self.tap("button", "Restaurant")
        self.tap("button", "Continue")
        self.tap("button", "Yes, at tables")
        self.tap("button", "Yes, a kitchen")
        self.tap("button", "Continue")
        self.tap("button", "No courses")
        self.type_into(program.find("textbox", "Venue name"), "The Corner")
        self.choose(program.find("combobox", "Country"), "United Kingdom")
        e2e.wait_until(lambda: Select(program.find("combobox", "Main currency")).first_selected_option.text == "GBP",
                       what="the currency to follow the country")
        self.type_into(program.find("textbox", "VAT rate (%)"), "20")
        self.tap("button", "Continue")
        self.tap("button", "Continue")
        program.wait_text("No printer was found on this device.")
        self.tap("button", "Continue")
        self.type_into(program.find("textbox", "Your name"), "Ana")
        self.tap("button", "Choose a PIN")
        self.pin(PIN)
        self.pin(PIN)
        program.find("heading", "Ready to trade")
        # The checklist goes straight to the catalog, the floor and the staff.
        for name in ("Add what you sell", "Lay out your tables", "Add your team"):
            program.find("link", name)
        self.tap("link", "Add what you sell")
        self.tap("button", "Ana")
        self.pin(PIN)
        program.find("navigation", "Menu of House")
        self.assertEqual(self.setting("venue.timezone"), "Europe/London")
        self.assertEqual(self.setting("venue.name"), "The Corner")
        self.stage("wizard")

    def catalog(self):
        program = self.program
        menu = program.find("navigation", "Menu of House")

        def add_section(name):
            program.leave_field()
            self.tap("button", "Add section", menu)
            self.type_into(program.find("textbox", "Section name"), name)

        def add_dish(section, name, price):
            # The field typed last commits as it is left: a tap that takes the focus from it lands
            # during the redraw and is lost, so the field is left first.
            program.leave_field()
            self.tap("button", section, menu)
            # One tap as staff make it; on a loaded machine a press the page missed is pressed again
            # (not counted), once its section shows no "Add dish" for a few seconds.
            for _ in range(3):
                try:
                    e2e.wait_until(lambda: program.find_all("button", "Add dish"), seconds=5, what="the section opened")
                    break
                except AssertionError:
                    program.leave_field()
                    program.click("button", section, menu)
            self.tap("button", "Add dish")
            editor = program.find("region", "Edit dish")
            self.type_into(program.find("textbox", "Name", editor), name)
            self.type_into(program.find("textbox", "Price", editor), price)
            return editor

        add_section("Starters")
        add_dish("Starters", "Soup", "4.50")
        add_dish("Starters", "Salad", "6.00")
        add_section("Mains")
        editor = add_dish("Mains", "Sirloin steak", "24.00")
        program.leave_field()
        self.tap("button", "Add option group", editor)
        group = program.find("group", "Option group 1", editor)
        self.type_into(program.find("textbox", "Group name", group), "Cooking")
        for n, name in enumerate(("Rare", "Medium"), start=1):
            program.leave_field()
            self.tap("button", "Add option", group)
            self.type_into(program.find("textbox", "Option name", program.find("group", f"Option {n}", group)), name)
        add_dish("Mains", "Burger", "12.00")
        add_dish("Mains", "Fish", "15.50")
        self.save()
        self.assertEqual(self.query("SELECT section_id, COUNT(*) FROM catalog_items GROUP BY section_id ORDER BY section_id"),
                         [("mains", 3), ("starters", 2)])
        self.stage("catalog")

    def floor(self):
        program = self.program
        program.open_settings_board()
        self.taps += 1
        self.tap("button", "Floor", program.find("navigation", "Settings pages"))
        for _ in range(4):
            self.tap("button", "+ Table")
        self.save()
        tables = json.loads(self.setting("tables"))
        self.assertEqual([(t["id"], t["name"]) for t in tables], [(str(n), f"Table {n}") for n in range(1, 5)])
        self.stage("floor")

    def order(self):
        program = self.program
        self.tap("link", "Order entry")
        program.click_first("button", "New order")
        self.taps += 1
        dialog = program.find("dialog", "New order")
        self.choose(program.find("combobox", "Table", dialog), "Table 2")
        self.tap("button", "2", program.find("dialog", "New order"))
        program.wait_till()
        self.tap("button", "Soup")
        self.tap("button", "Sirloin steak")
        dialog = program.find("dialog", "Sirloin steak")
        self.tap_element(e2e.wait_until(lambda: next((b for b in program.find_all("button", None, dialog) if b.text.startswith("Rare")), None),
                                        what="the choice Rare"))
        self.tap("button", "Add", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Sirloin steak"), what="the steak added")
        self.tap("button", "Send 2 to kitchen")
        e2e.wait_until(lambda: self.query("SELECT COUNT(*) FROM kds_tickets") == [(1,)], what="the kitchen's ticket")
        (order, table), = self.query("SELECT id, table_id FROM orders")
        self.assertEqual(table, "2")
        number = self.query("SELECT order_number FROM orders WHERE id = ?", order)[0][0]
        program.find("heading", f"Order {number}")
        program.wait_text("Table 2")
        self.assertNotIn("Table t-", program.text())
        self.stage("order")
        return order, number

    def kitchen(self, number):
        program = self.program
        program.open_kitchen_window()
        self.tap("button", "Start all", program.find("group", f"New: #{number}"))
        self.tap("button", "Ready all", program.find("group", f"In progress: #{number}"))
        program.find("group", f"Ready: #{number}")
        self.assertNotIn("t-2", program.text())
        program.switch_to("main")
        e2e.wait_until(lambda: self.query("SELECT COUNT(*) FROM kds_ticket_items WHERE kitchen_state = 'ready'") == [(2,)],
                       what="both dishes ready")
        self.stage("kitchen")

    def payment(self, order):
        program = self.program
        self.tap_element(self.button_reading("Pay 28.50"))
        view = program.find("region", "Pay")
        # The register is closed: the pay view offers to open it in its place, the float counted there.
        self.type_into(program.find("textbox", "Opening float", view), "100.00")
        self.tap("button", "Open register", view)
        e2e.wait_until(lambda: self.query("SELECT opening_float_minor FROM register_sessions") == [(10000,)],
                       what="the register open with 100.00")
        self.tap("button", "Cash", view)
        self.tap_element(self.button_reading("50.00", view))
        self.tap("button", "Apply payment", view)
        e2e.wait_until(lambda: any(plain(s.text).startswith("Change: 21.50") for s in program.find_all("status")),
                       what="Change: 21.50")
        # The pay view says "Change: 21.50" before the payment is applied too: the close is waited for.
        e2e.wait_until(lambda: self.query("SELECT status, table_id FROM orders WHERE id = ?", order) == [("closed", "2")],
                       what="the order closed at table 2")
        self.assertEqual(self.query("SELECT method, amount_minor, change_minor FROM tenders WHERE order_id = ?", order),
                         [("cash", 5000, 2150)])
        self.stage("payment")

    def test_the_first_hour(self):
        self.wizard()
        self.catalog()
        self.floor()
        order, number = self.order()
        self.kitchen(number)
        self.payment(order)
        total = sum(seconds for _, seconds, _, _ in self.stages)
        lines = [f"  {name:<8} {seconds:6.1f} s  taps so far {taps:3d}  typed {typed:2d}" for name, seconds, taps, typed in self.stages]
        print(f"{type(self).__name__}: the first paid sale after {total:.1f} s, {self.taps} taps and {self.typed} typed "
              f"fields (the walk took {TAPS_BEFORE} taps before)\n" + "\n".join(lines), file=sys.stderr)
        self.assertLess(self.taps, TAPS_BEFORE)
        # Every setting the walk wrote reads back in its one form: the log has no unreadable one.
        self.assertNotIn("does not parse", self.program.stderr())


class AtSmallScreen(FirstHour):
    display = "1024x768x24"


class AtLaptopScreen(FirstHour):
    display = "1440x900x24"


del FirstHour

if __name__ == "__main__":
    e2e.main()
