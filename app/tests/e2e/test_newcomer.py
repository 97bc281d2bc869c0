#!/usr/bin/env python3
"""A newcomer's whole first run by clicks, on the real program at 1024 × 768, started on an empty
folder without `--master`: the wizard makes the venue and its owner Ana; signed in, she opens the
catalog from the till's empty menu and builds Food (Soup 4.50, Burger 8.00 with "Extras", choose
any, Cheese +1.50) and Drinks (Cola 2.50), draws two tables, adds a bar with a rule sending Drinks
to it, and adds Sam as a cashier. Sam's first sign-in takes Ana's PIN and then his own; he opens
the register with 100.00 and sells at Table 1: soup, a burger with cheese and a cola, sent to the
kitchen and paid 20.00 in cash with 3.50 back, while the kitchen window shows the cola at the bar.
Everything the run made is then read from corvanto.db with sqlite3."""
import json
import subprocess

from selenium.webdriver.support.select import Select

import program as e2e
from fake_account import FakeAccountService

ANA_PIN = "2468"
SAM_PIN = "1357"


def plain(text):
    """The text without the currency mark (and the space that sets it off)."""
    return " ".join(text.replace("€", " ").split())


def retype(field, text):
    e2e.erase(field)
    field.send_keys(text)


class FreshProgram(e2e.Program):
    """The program on an empty data folder, as a new owner starts it: no `--master`."""

    first_run_answered = False

    def options(self, automation=True):
        options = super().options(automation)
        options.arguments.remove("--master")
        return options

    def _start_session(self, env):
        env["TZ"] = "Europe/Paris"
        self.account = FakeAccountService()
        env["CORVANTO_ACCOUNT_URL"] = self.account.url
        super()._start_session(env)

    def close(self):
        super().close()
        if getattr(self, "account", None):
            self.account.close()


class Newcomer(e2e.ProgramTest):
    program_class = FreshProgram
    display = "1024x768x24"

    # ---- helpers ---------------------------------------------------------------------------

    def pin(self, digits):
        for digit in digits:
            self.program.click("button", digit)
        self.program.click("button", "Enter")

    def sqlite(self, sql):
        """Rows as the sqlite3 tool prints them (fields split on "|"), read from the file itself."""
        out = subprocess.run(["sqlite3", "-readonly", str(self.program.data / "corvanto.db"), sql],
                             capture_output=True, text=True, check=True).stdout
        return [tuple(line.split("|")) for line in out.splitlines()]

    def setting(self, key):
        rows = self.sqlite(f"SELECT value FROM venue_config WHERE key = '{key}'")
        return rows[0][0] if rows else None

    def bar_line(self):
        return e2e.fresh(lambda: self.program.driver.find_element("css selector", ".save-bar__line").text)

    def save(self):
        self.program.click("button", "Save", self.program.find("region", "Save"))
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the save")

    def open_page(self, name):
        program = self.program
        program.open_settings_board()
        program.click("button", name, program.find("navigation", "Settings pages"))
        e2e.wait_until(lambda: program.find_all("heading", name), what=f"the {name} page")

    def press(self, role, name, within=None):
        """Clicks a control after scrolling it to the middle of its page: at 1024 × 768 a tab's last
        button sits at the bottom edge of the scrolled body, where the driver takes it as covered."""
        program = self.program
        control = program.find(role, name, within)
        program.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", control)
        program.click(role, name, within)

    def last_textbox(self, name):
        return e2e.wait_until(lambda: (self.program.find_all("textbox", name) or [None])[-1], what=f"a textbox {name!r}")

    def button_reading(self, words, within=None):
        """The button whose text, without the currency mark, reads the words."""
        return e2e.wait_until(lambda: next((b for b in self.program.find_all("button", None, within)
                                            if plain(b.text) == words and b.is_enabled()), None),
                              what=f"a button reading {words!r}")

    # ---- the run ---------------------------------------------------------------------------

    def test_1_the_wizard_makes_the_venue_and_ana(self):
        program = self.program
        program.driver.set_window_size(1024, 768)
        program.click("button", "Start a new venue")
        program.click("button", "Restaurant")
        program.click("button", "Continue")
        program.click("button", "Yes, at tables")
        program.click("button", "Yes, a kitchen")
        program.click("button", "Continue")
        program.click("button", "No courses")
        program.find("textbox", "Venue name").send_keys("Chez Test")
        Select(program.find("combobox", "Country")).select_by_visible_text("France")
        e2e.wait_until(lambda: Select(program.find("combobox", "Main currency")).first_selected_option.text == "EUR",
                       what="the currency to follow France")
        program.find("textbox", "VAT rate (%)").send_keys("10")
        program.click("button", "Continue")
        program.click("button", "Continue")
        program.wait_text("No printer was found on this device.")
        program.click("button", "Continue")
        program.find("textbox", "Your name").send_keys("Ana")
        program.click("button", "Choose a PIN")
        self.pin(ANA_PIN)
        self.pin(ANA_PIN)
        program.click("button", "Start trading")
        program.tap_sign_in("Ana", ANA_PIN)
        program.find("button", "Sign out")

    def test_2_ana_builds_the_menu_from_the_empty_till(self):
        program = self.program
        program.click_first("button", "New order")
        for dialog in program.find_all("dialog", "New order"):
            program.click("button", "1", dialog)
        program.wait_text("Nothing to sell yet.")
        program.click("button", "Build the catalog")
        menu = program.find("navigation", "Menu of House")

        def add_section(name):
            program.leave_field()
            program.click("button", "Add section", menu)
            retype(program.find("textbox", "Section name"), name)

        def add_item(section, name, price):
            program.click("button", section, menu)
            program.leave_field()
            program.click("button", "Add dish")
            editor = program.find("region", "Edit dish")
            retype(program.find("textbox", "Name", editor), name)
            retype(program.find("textbox", "Price", editor), price)
            return editor

        add_section("Food")
        add_item("Food", "Soup", "4.50")
        editor = add_item("Food", "Burger", "8.00")
        program.leave_field()
        program.click("button", "Add option group", editor)
        group = program.find("group", "Option group 1", editor)
        retype(program.find("textbox", "Group name", group), "Extras")
        Select(program.find("combobox", "Guests pick", group)).select_by_visible_text("Choose any")
        program.leave_field()
        program.click("button", "Add option", group)
        option = program.find("group", "Option 1", group)
        retype(program.find("textbox", "Option name", option), "Cheese")
        retype(program.find("textbox", "Price change", option), "1.50")
        add_section("Drinks")
        add_item("Drinks", "Cola", "2.50")
        self.save()

    def test_3_ana_draws_the_floor_adds_a_bar_and_sam(self):
        program = self.program
        self.open_page("Floor")
        program.click("button", "+ Table")
        program.click("button", "+ Table")
        self.save()

        self.open_page("Stations")
        self.press("button", "Add station")
        retype(self.last_textbox("ID"), "bar")
        self.last_textbox("Name").send_keys("Bar")
        program.leave_field()
        program.select_tab("Routing")
        self.press("button", "Add rule")
        rule = program.find("group", "Rule 1")
        Select(program.find("combobox", "Value", rule)).select_by_visible_text("Drinks (house)")
        Select(program.find("combobox", "Station", rule)).select_by_visible_text("Bar")
        self.save()

        self.open_page("Staff")
        self.press("button", "Add staff")
        dialog = program.find("dialog", "Add staff")
        program.find("textbox", "Name", dialog).send_keys("Sam")
        Select(program.find("combobox", "Role", dialog)).select_by_visible_text("Cashier")
        program.click("button", "Add", dialog)
        program.wait_text("Staff member added — they set their own PIN the first time they sign in")

    def test_4_sam_signs_in_and_opens_the_register(self):
        program = self.program
        program.click("link", "Order entry")
        program.click("button", "Sign out")

        def signed_out():
            # Ana's empty order from the catalog's way in asks whether to hand it over first.
            for leave in program.find_all("button", "Sign out without handing over"):
                leave.click()
            return not program.find_all("button", "Sign out")
        e2e.wait_until(signed_out, what="the sign-in screen")
        # Sam's first tap asks for someone who may set PINs: Ana.
        program.click("button", "Sam")
        program.click("button", "Ana")
        self.pin(ANA_PIN)
        self.pin(SAM_PIN)
        self.pin(SAM_PIN)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the till as Sam")
        program.click("button", "Register closed — orders can be taken, payments can't. Tap to open it.")
        program.find("heading", "Register")
        retype(program.find("textbox", "Opening float"), "100.00")
        program.click("button", "Open register")
        e2e.wait_until(lambda: self.sqlite("SELECT opening_float_minor FROM register_sessions") == [("10000",)],
                       what="the register open with 100.00")

    def test_5_sam_sells_at_table_1(self):
        program = self.program
        program.click("link", "Floor")
        program.click("button", "Table 1")
        dialog = program.find("dialog", "New order — Table 1")
        program.click("button", "2", dialog)
        program.wait_till()
        program.click("button", "Soup")
        program.click("button", "Burger")
        dialog = program.find("dialog", "Burger")
        program.click_where("button", lambda b: b.text.startswith("Cheese"), dialog, "Cheese")
        program.click("button", "Add", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Burger"), what="the burger added")
        program.click("button", "Cola")
        program.click("button", "Send 3 to kitchen")
        e2e.wait_until(lambda: self.sqlite("SELECT COUNT(*) FROM kds_tickets") == [("2",)], what="the two tickets")
        self.button_reading("Pay 16.50").click()
        view = program.find("region", "Pay")
        program.click("button", "Cash", view)
        self.button_reading("20.00", view).click()
        program.click("button", "Apply payment", view)
        e2e.wait_until(lambda: any(plain(s.text).startswith("Change: 3.50") for s in program.find_all("status")),
                       what="Change: 3.50")

        program.open_kitchen_window()
        card = e2e.wait_until(lambda: next((c for c in program.find_all("group") if "Cola" in c.text), None),
                              what="Cola's card in the kitchen window")
        self.assertIn("[Bar]", card.text)
        program.switch_to("main")

    def test_6_the_rows_it_made(self):
        program = self.program
        q = self.sqlite
        self.assertEqual(q("SELECT brand, catalog_item_id, section_id FROM catalog_items ORDER BY catalog_item_id"),
                         [("house", "burger", "food"), ("house", "cola", "drinks"), ("house", "soup", "food")])
        (etag,), = q("SELECT etag FROM catalog_cache WHERE brand = 'house'")
        self.assertTrue(etag.startswith("local-"), etag)
        tables = json.loads(self.setting("tables"))
        self.assertEqual([(t["id"], t["name"]) for t in tables], [("1", "Table 1"), ("2", "Table 2")])
        stations = json.loads(self.setting("stations"))
        self.assertEqual([s["id"] for s in stations], ["kitchen", "bar"])
        self.assertEqual(stations[1], {"id": "bar", "name": "Bar", "output": "screen"})
        self.assertEqual(self.setting("routing"), '[{"match":{"sectionId":"drinks"},"stationId":"bar"}]')

        staff = {name: (sid, role, pin) for sid, name, role, pin in q("SELECT id, name, role, pin_hash FROM staff")}
        self.assertEqual({name: role for name, (_, role, _) in staff.items()}, {"Ana": "owner", "Sam": "cashier"})
        for name, (_, _, pin) in staff.items():
            self.assertTrue(pin.startswith("pbkdf2$"), f"{name}: {pin}")
        ana, sam = staff["Ana"][0], staff["Sam"][0]
        self.assertEqual(q("SELECT actor_staff_id FROM order_events WHERE type = 'catalog.updated'"), [(ana,)])

        # Beside Ana's empty order, from which she went to build the catalog.
        (order, status, opener), = q("SELECT id, status, opened_by_staff_id FROM orders WHERE table_id = '1'")
        self.assertEqual((status, opener), ("closed", sam))
        self.assertEqual(q("SELECT opened_by_staff_id, status FROM orders WHERE table_id IS NULL"), [(ana, "open")])
        lines = q(f"SELECT catalog_item_id, line_total_minor FROM order_items WHERE order_id = '{order}' ORDER BY catalog_item_id")
        self.assertEqual(lines, [("burger", "950"), ("cola", "250"), ("soup", "450")])
        self.assertEqual(q("SELECT name, price_delta_minor, kind FROM order_item_modifiers"), [("Cheese", "150", "add")])
        tickets = q("SELECT t.station, COUNT(*) FROM kds_ticket_items l JOIN kds_tickets t ON t.id = l.ticket_id "
                    "GROUP BY t.station ORDER BY t.station")
        self.assertEqual(tickets, [("bar", "1"), ("kitchen", "2")])
        self.assertEqual(q(f"SELECT method, amount_minor, change_minor FROM tenders WHERE order_id = '{order}'"),
                         [("cash", "2000", "350")])
        actors = {a for a, in q(f"SELECT DISTINCT actor_staff_id FROM order_events WHERE order_id = '{order}'")}
        self.assertEqual(actors, {sam})


if __name__ == "__main__":
    e2e.main()
