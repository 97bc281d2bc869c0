#!/usr/bin/env python3
"""The venue's own settings pages on the real program, at 1024 × 768 and 1920 × 1080: Payments
(a card fee, its worked example, "12,5" stored as 1250 basis points), Business details (the
identity saved and published in one write) and Hours (a split Friday read as its hours and its
break, the holiday calendar's France added twice). Each save is read back from corvanto.db with
the person who made it; no page scrolls sideways and the save bar stays in the window."""
import json

from selenium.webdriver.support.ui import Select

import program as e2e

SIZES = [(1024, 768), (1920, 1080)]
LAYOUT = e2e.SETTINGS_LAYOUT


class SettingsPages(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.configure([["venue.currency", "EUR"], ["venue.currencyDigits", "2"], ["venue.country", "FR"],
                       ["venue.name", "Chez Test"], ["venue.timezone", "Europe/Paris"], ["venue.vatRateBp", "1000"]])
        cls.sign_in_on_screen()

    def last_update(self):
        actor, payload = self.program.query(
            "SELECT actor_staff_id, payload FROM order_events WHERE type = 'config.updated' ORDER BY seq DESC LIMIT 1")[0]
        return actor, json.loads(payload)["keys"]

    def bar_line(self):
        return self.program.driver.find_element("css selector", ".save-bar__line").text

    def save(self):
        self.program.click("button", "Save")
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the save")

    def to_board(self):
        self.program.open_settings_board()

    def open_page(self, name):
        program = self.program
        self.to_board()
        program.click("button", name, program.find("navigation", "Settings pages"))
        program.find("heading", name)

    def check_sizes(self, what):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(LAYOUT)), what="the layout")
            size = f"{what} at {layout['width']} × {layout['height']}"
            self.assertEqual(layout["sideways"], [], f"sideways scroll on {size}")
            self.assertFalse(layout["bodyWide"], f"the page body is wider than its area on {size}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window on {size}")
            bar = layout["bar"]
            self.assertIsNotNone(bar, f"no save bar on {size}")
            self.assertTrue(0 <= bar["top"] and bar["bottom"] <= layout["height"] and bar["right"] <= layout["width"],
                            f"the save bar at {bar} lies outside {size}")

    def test_a_payments_card_fee(self):
        program = self.program
        self.open_page("Payments")
        card = program.find("region", "Card")
        program.click("switch", "Adds a fee", card)
        program.wait_text("A 50.00 bill paid in full on “Card” is charged 51.00 — 1.00 of it the fee.")
        rate = program.find("textbox", "Fee rate (%)", card)
        rate.clear()
        rate.send_keys("12,5")
        program.wait_text("A 50.00 bill paid in full on “Card” is charged 56.25 — 6.25 of it the fee.")
        self.assertEqual(rate.get_attribute("value"), "12,5")
        # A name the till cannot show blocks the save.
        name = program.find("textbox", "Name", card)
        e2e.erase(name)
        e2e.wait_until(lambda: self.bar_line().startswith("Can't save yet: every payment option needs a name"), what="the blocked line")
        self.assertFalse(program.find("button", "Save").is_enabled())
        name.send_keys("Card")
        # A card terminal, exported into Downloads and chosen for the card.
        program.leave_field()
        program.click("button", "Add a terminal")
        program.find("textbox", "Terminal name").send_keys("Front")
        program.click("button", "Export Front")
        saved = program.scratch / "home" / "Downloads" / "terminal.corvanto-terminal.json"
        e2e.wait_until(saved.exists, what="the terminal file in Downloads")
        self.assertEqual(json.loads(saved.read_text()), {"kind": "corvanto.payment-terminal", "version": 1, "label": "Front",
                                                         "driver": "manual", "settings": {}})
        Select(program.find("combobox", "Card terminal", card)).select_by_visible_text("Front")
        self.check_sizes("Payments")
        self.save()
        methods = json.loads(self.setting("payments.methods"))
        self.assertEqual(methods, [{"id": "cash", "label": "Cash", "kind": "cash", "enabled": True},
                                   {"id": "card", "label": "Card", "kind": "card", "enabled": True, "terminalId": "terminal",
                                    "surcharge": {"basis": "percent", "percentBp": 1250}}])
        self.assertEqual(json.loads(self.setting("payments.terminals")),
                         [{"id": "terminal", "label": "Front", "driver": "manual", "ownerDeviceId": "master", "settings": {}}])
        self.assertEqual(json.loads(self.setting("payments.tips")), {"enabled": True})
        self.assertEqual(self.last_update(), (self.ana, ["payments.methods", "payments.terminals", "payments.tips"]))

    def test_b_business_details_published_in_one_write(self):
        program = self.program
        self.open_page("Business details")
        self.assertEqual(program.find("textbox", "Venue name").get_attribute("value"), "Chez Test")
        field = program.find("textbox", "Venue name")
        e2e.erase(field)
        e2e.wait_until(lambda: self.bar_line() == "Can't save yet: The venue has no name.", what="the blocked line")
        field.send_keys("Chez Test Deux")
        program.click("tab", "Legal entity")
        program.find("textbox", "Legal name").send_keys("Test SARL")
        program.click("button", "+ Add account")
        account = program.find("textbox", "Account")
        account.send_keys("GB82 WEST 1234 5698 7654 33")
        program.wait_text("This reads as an IBAN and its checksum does not add up")
        account.clear()
        account.send_keys("GB82 WEST 1234 5698 7654 32")
        program.wait_text("IBAN checksum verified.")
        self.check_sizes("Business details")
        self.save()
        self.assertEqual(self.setting("venue.name"), "Chez Test Deux")
        local = json.loads(self.setting("venue.local"))
        self.assertEqual(local["venueName"], "Chez Test Deux")
        self.assertEqual(local["vatRateBp"], 1000)
        self.assertEqual(local["legalEntity"]["name"], "Test SARL")
        self.assertEqual(local["legalEntity"]["paymentAccounts"][0]["account"], "GB82 WEST 1234 5698 7654 32")
        self.assertEqual(json.loads(self.setting("venue.legalEntity")), local["legalEntity"])
        actor, keys = self.last_update()
        self.assertEqual(actor, self.ana)
        self.assertEqual(keys[0], "venue.local")
        # One event for the document and every published key that changed; the rest stay as they were.
        self.assertTrue({"venue.name", "venue.legalEntity", "brands"} <= set(keys), keys)
        self.assertEqual([self.setting("venue.country"), self.setting("venue.timezone")], ["FR", "Europe/Paris"])

    def test_c_hours_week_and_holidays(self):
        program = self.program
        self.open_page("Hours")
        friday = program.find("group", "Friday")
        program.click("button", "Add hours on Friday", friday)
        program.click("button", "Add hours on Friday", friday)
        times = program.find_all("textbox", None, friday)
        for field, value in zip(times, ["11:00", "15:00", "18:00", "23:00"]):
            field.clear()
            field.send_keys(value)
        e2e.wait_until(lambda: "9h open · closed 15:00–18:00" in program.find("group", "Friday").text, what="Friday's hours")
        self.check_sizes("Hours")
        self.save()
        hours = [{"day": 4, "open": "11:00", "close": "15:00"}, {"day": 4, "open": "18:00", "close": "23:00"}]
        self.assertEqual(json.loads(self.setting("openingHours")), hours)
        self.assertEqual(json.loads(self.setting("venue.local"))["openingHours"], hours)
        self.assertEqual(self.last_update()[0], self.ana)

        year = program.command("get_business_date")[:4]
        program.click("tab", "Closures & holidays")
        self.assertEqual(program.find("combobox", "Holiday country").get_attribute("value"), "FR")
        program.click("button", f"Add {year}")
        e2e.wait_until(lambda: f"for {year} — 0 already on the list." in program.text(), what="the first seeding")
        program.click("button", f"Add {year}")
        program.wait_text(f"Nothing to add — every {year} date is already on the list.")
        self.save()
        holidays = json.loads(self.setting("locale"))["holidays"]
        self.assertIn(f"{year}-07-14", [h["date"] for h in holidays])
        self.assertEqual(len({h["date"] for h in holidays}), len(holidays))
        self.assertEqual(self.last_update(), (self.ana, ["locale"]))

    def test_d_formats_write_amounts_with_a_comma(self):
        program = self.program
        self.open_page("Formats")
        program.wait_text("An amount reads as 1,234,567.89 €.")
        Select(program.find("combobox", "Decimal separator")).select_by_visible_text("Comma (1,50)")
        program.wait_text("An amount reads as 1.234.567,89 €.")
        self.check_sizes("Formats")
        self.save()
        self.assertEqual(json.loads(self.setting("locale"))["currency"],
                         {"currencyStyle": "symbol", "symbolPosition": "after", "decimalSeparator": "comma", "digitGrouping": True})
        self.assertEqual(self.last_update(), (self.ana, ["locale", "payments.cashRounding"]))
        # The venue's holidays, saved by Hours into the same document, are kept.
        self.assertIn("holidays", json.loads(self.setting("locale")))

    def test_e_preferences_kitchen_screen_with_stations_on(self):
        program = self.program
        self.configure([["stations.enabled", "false"]])
        self.open_page("Preferences")
        program.find("combobox", "Theme")
        self.assertEqual(program.find_all("region", "Kitchen screen"), [])
        # The engine switches stations off only for the exact text "false", so a padded one leaves
        # them on, and the older "kds.enabled" is not its switch.
        self.configure([["stations.enabled", " false"], ["kds.enabled", "false"]])
        program.click("button", "All settings")
        program.click("button", "Preferences")
        kitchen = program.find("region", "Kitchen screen")
        Select(program.find("combobox", "Ticket size", kitchen)).select_by_visible_text("Tight — fit more tickets")
        e2e.wait_until(lambda: program.storage().get("user_preferences", {}).get("pages", {}).get("kds", {}).get("ticketDensity") == "tight",
                       what="the ticket size stored on this device")
        # Open round the clock, so the bar's line does not hang on the hour the test runs at.
        self.configure([["openingHours", json.dumps([{"day": day, "open": "06:00", "close": "05:59"} for day in range(7)])]])
        program.click("switch", "Show the trading day under the clock")
        e2e.wait_until(lambda: program.storage()["user_preferences"]["display"]["showTradingDay"] is True, what="the trading-day row stored")
        bar = program.find("group", "The trading-day bar", program.css("#app-rail"))
        e2e.wait_until(lambda: "until closing" in bar.text, what="the bar's countdown to closing")
        self.assertNotIn("not available in this build", program.text())
        # The master connects to no other computer.
        self.assertEqual(program.find_all("region", "Connection"), [])
        self.configure([["stations.enabled", "true"]])

    def test_f_list_and_compact_layouts(self):
        program = self.program
        program.driver.set_window_size(1920, 1080)
        self.to_board()
        layouts = program.find("group", "Settings layout")
        program.click("button", "List", layouts)
        # The list has no home: it opens on the first tab, beside the rail.
        rail = program.find("navigation", "Settings pages")
        program.find("heading", "Settings")
        self.assertEqual(program.find_all("button", "All settings"), [])
        program.click("button", "Payments", rail)
        program.find("region", "Card")
        self.assertEqual(program.find("button", "Payments", rail).get_attribute("aria-current"), "page")
        self.check_sizes("Payments beside the list")
        e2e.wait_until(lambda: program.storage()["user_preferences"]["display"]["settingsNav"] == "rail", what="the layout kept")
        program.click("button", "Compact", program.find("group", "Settings layout"))
        board = program.find("navigation", "Settings pages")
        program.find("button", "Payments", board)
        self.assertNotIn("Payment options, tips, card terminals", board.text)
        program.click("button", "Cards", program.find("group", "Settings layout"))
        e2e.wait_until(lambda: "Payment options, tips, card terminals" in program.find("navigation", "Settings pages").text, what="the hints back")


if __name__ == "__main__":
    e2e.main()
