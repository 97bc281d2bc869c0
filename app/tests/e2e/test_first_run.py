#!/usr/bin/env python3
"""A new owner's first start, on the real program: started on an empty data folder without
`--master`, with a configuration folder of its own and the machine's zone Europe/Paris, the
program opens on the first-run wizard with no profile and no database. Answered by clicks, it
makes this device the master and writes the venue's settings, its owner Ana and the starter roles;
the sign-in screen then takes Ana's PIN. Skipped at the welcome, it still makes the master,
records the decline, and the till offers the wizard again. Both at 1024 × 768 and 1920 × 1080,
nothing scrolls sideways. Signed in, Ana finds the venue's pages under Settings, adds a service
charge, cash rounding and the time clock, and the till has nothing to sell yet. The day's usage
report goes to a stand-in account service on 127.0.0.1: sent, kept while the service refuses it,
and forgotten when the report is switched off."""
import hashlib
import json
import os
import subprocess

from selenium.webdriver.support.select import Select

import program as e2e
from fake_account import FakeAccountService

PIN = "2468"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SIZES = [(1024, 768), (1920, 1080)]
SERVICE = {"id": "charge", "label": "Service", "basis": "percent", "channels": ["dine_in"],
           "removalRequiresApproval": True, "percentBp": 1000, "appliesToFixedCharges": True}
# The settings board as its groups show it: each caption with its pages.
BOARD = r"""
return [...document.querySelectorAll('.settings-board__group')].map((group) => [
  group.querySelector('.settings-board__caption').textContent,
  [...group.querySelectorAll('.settings-card__label')].map((label) => label.textContent)]);
"""

SIDEWAYS = r"""
const page = document.scrollingElement;
const wide = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
return { width: innerWidth, height: innerHeight, pageWidth: page.scrollWidth, wide };
"""


class FreshProgram(e2e.Program):
    """The program on an empty data folder, as a new owner starts it: no `--master`, the zone
    Europe/Paris (the configuration folder is the file's own already)."""

    first_run_answered = False

    def options(self, automation=True):
        options = super().options(automation)
        options.arguments.remove("--master")
        return options

    def _start_session(self, env):
        env["TZ"] = "Europe/Paris"
        self.account = FakeAccountService()
        env["CORVANTO_ACCOUNT_URL"] = self.account.url
        self.env = env
        super()._start_session(env)

    def close(self):
        super().close()
        if getattr(self, "account", None):
            self.account.close()


class FirstRunTest(e2e.ProgramTest):
    program_class = FreshProgram

    def sized(self, width, height):
        """The window at that size, laid out for it, with nothing scrolling sideways."""
        program = self.program
        program.driver.set_window_size(width, height)
        layout = e2e.wait_until(lambda: (lambda l: l if (l["width"], l["height"]) == (width, height) else None)(
            program.driver.execute_script(SIDEWAYS)), what=f"the page at {width} × {height}")
        self.assertEqual(layout["pageWidth"], width, f"the page scrolls sideways at {width} × {height}")
        self.assertEqual(layout["wide"], [], f"sideways scrolling at {width} × {height}")

    def both_sizes(self):
        for size in SIZES:
            self.sized(*size)

    def profile(self):
        return json.loads((self.program.data / "device.json").read_text())

    def pin(self, digits):
        for digit in digits:
            self.program.click("button", digit)
        self.program.click("button", "Enter")

    def config(self):
        return dict(self.program.query("SELECT key, value FROM venue_config"))

    def dismissal(self):
        return e2e.wait_until(lambda: self.program.storage().get("first_run_dismissal"), what="the dismissal")


class Newcomer(FirstRunTest):
    def test_1_starts_on_the_wizard_with_no_profile_and_no_database(self):
        program = self.program
        program.find("heading", "Let's set this venue up")
        self.assertIsNone(program.command("get_device_profile"))
        self.assertFalse((program.data / "corvanto.db").exists())
        self.assertFalse((program.data / "device.json").exists())
        self.both_sizes()

    def test_2_answers_make_the_master_its_settings_and_its_owner(self):
        program = self.program
        program.click("button", "Start a new venue")
        # Starting the questions makes nothing yet.
        self.assertFalse((program.data / "device.json").exists())
        program.click("button", "Restaurant")
        program.find("heading", "How do customers order?")
        self.assertTrue(program.find("checkbox", "Dine in").is_selected())
        self.assertTrue(program.find("checkbox", "Take away").is_selected())
        self.assertFalse(program.find("checkbox", "Delivery by the venue itself").is_selected())
        program.click("button", "Continue")
        program.click("button", "Yes, at tables")
        program.click("button", "Yes, a kitchen")
        self.assertEqual(program.find("textbox", "The kitchen's name").get_attribute("value"), "Kitchen")
        program.click("button", "Continue")
        program.click("button", "No courses")
        program.find("heading", "About the venue")
        self.both_sizes()
        program.find("textbox", "Venue name").send_keys("Chez Test")
        Select(program.find("combobox", "Country")).select_by_visible_text("France")
        # The currency follows the country until chosen by hand.
        e2e.wait_until(lambda: Select(program.find("combobox", "Main currency")).first_selected_option.text == "EUR",
                       what="the currency to follow France")
        program.find("textbox", "VAT rate (%)").send_keys("10")
        e2e.wait_until(lambda: program.find("checkbox", "The venue is a registered VAT payer").is_selected(),
                       what="the VAT payer tick to follow the rate")
        program.click("button", "Continue")
        program.find("heading", "When is the venue open?")
        self.assertTrue(program.find("radio", "The same hours every day").is_selected())
        self.assertEqual(program.find("textbox", "Every day opens").get_attribute("value"), "09:00")
        self.assertEqual(program.find("textbox", "Every day closes").get_attribute("value"), "22:00")
        program.click("button", "Continue")
        program.wait_text("No printer was found on this device.")
        program.click("button", "Continue")
        program.find("textbox", "Your name").send_keys("Ana")
        program.click("button", "Choose a PIN")
        program.find("heading", "Choose a PIN — at least 4 digits")
        self.pin(PIN)
        program.find("heading", "Repeat the new PIN")
        self.pin(PIN)
        program.find("heading", "Ready to trade")
        self.both_sizes()
        program.click("button", "Start trading")

        # The sign-in screen follows, with Ana on it and nobody signed in.
        program.find("button", "Ana")
        profile = self.profile()
        self.assertEqual(profile, {"role": "master", "dbFile": "corvanto.db"})
        mode = subprocess.run(["stat", "-c", "%a", str(program.data / "device.json")], capture_output=True,
                              text=True, check=True).stdout.strip()
        self.assertEqual(mode, "600")
        self.assertEqual(self.dismissal()["reason"], "answered")

        config = self.config()
        self.assertEqual(json.loads(config["service.manualOrderTypes"]), ["dine_in", "take_away"])
        for key in ("floor.enabled", "floor.tableService", "stations.enabled"):
            self.assertEqual(config[key], "true", key)
        self.assertEqual(config.get("coursing.enabled"), "false")
        self.assertEqual(json.loads(config["stations"]), [{"id": "kitchen", "name": "Kitchen", "output": "both"}])
        self.assertEqual(config["venue.name"], "Chez Test")
        self.assertEqual(config["venue.vatRateBp"], "1000")
        self.assertEqual(config["venue.timezone"], "Europe/Paris")
        self.assertEqual(config["venue.currency"], "EUR")
        self.assertEqual(config["venue.country"], "FR")
        self.assertEqual(json.loads(config["brands"]), [{"slug": "house", "name": "House"}])
        # The restaurant's brand takes the restaurant catalog shape.
        self.assertEqual(json.loads(config["catalog.fields"]),
                         {"house": ["description", "allergens", "minimumAge", "prepMinutes", "sellingHours"]})
        self.assertEqual(json.loads(config["catalog.itemNoun"]), {"house": "dish"})
        self.assertEqual(json.loads(config["openingHours"]),
                         [{"day": d, "open": "09:00", "close": "22:00"} for d in range(7)])

        staff = program.query("SELECT id, name, role, pin_hash FROM staff")
        self.assertEqual([(name, role) for _, name, role, _ in staff], [("Ana", "owner")])
        self.assertTrue(staff[0][3].startswith("pbkdf2$"), staff[0][3])
        roles = json.loads(config["permissions"])
        self.assertEqual((roles["roles"], roles["default"]),
                         ({"owner": "full", "manager": "full", "cashier": "standard"}, "standard"))
        # The settings went before anyone could sign in; the roles as Ana, signed in by the PIN the
        # wizard held, and signed out again: the sign-in screen shows.
        saves = program.query("SELECT actor_staff_id, payload FROM order_events WHERE type = 'config.updated' "
                              "ORDER BY epoch, seq")
        self.assertEqual([actor for actor, payload in saves if "permissions" in payload], [staff[0][0]])
        self.assertEqual({actor for actor, payload in saves if "venue.name" in payload}, {"system"})
        # The PIN's proof was held by the page only: never in its store.
        self.assertNotIn(PROOF, json.dumps(program.storage()))

    def test_3_then_ana_signs_in_with_her_pin(self):
        program = self.program
        program.tap_sign_in("Ana", PIN)
        program.find("button", "Sign out")
        self.both_sizes()

    def open_settings(self, page=None):
        program = self.program
        program.open_settings_board()
        if page:
            program.click("button", page)
            program.find("heading", page)

    def bar_line(self):
        return self.program.driver.find_element("css selector", ".save-bar__line").text

    def setting(self, key):
        rows = self.program.query("SELECT value FROM venue_config WHERE key = ?", key)
        return rows[0][0] if rows else None

    def test_4_settings_lists_the_venues_pages(self):
        program = self.program
        self.open_settings()
        expected = [["Venue", ["Business details", "Hours", "Formats", "Staff", "Floor", "Orders", "Kiosk", "Modules"]],
                    ["Products", ["Catalog", "Shelf labels"]], ["Sales", ["Payments", "Charges & discounts", "Fiscal", "Revenue Service"]], ["Printing", ["Printers", "Documents"]],
                    ["Hardware", ["Stations", "Displays", "Scanning", "Scale"]],
                    ["Guests", ["Reservations", "Pre-orders", "Customers", "Loyalty", "Email"]], ["Stock", ["Inventory", "Purchasing", "Costing", "Supply"]], ["Appearance", ["Skin"]], ["Connections", ["Backoffice", "Devices", "AI assistants", "Online orders", "Couriers", "Cameras"]],
                    ["This device", ["Preferences"]], ["Data", ["This database", "Backup"]], ["This install", ["About"]]]
        e2e.wait_until(lambda: program.driver.execute_script(BOARD) == expected,
                       what=f"the board {expected}, not {program.driver.execute_script(BOARD)}")

    def test_5_sets_up_charges_formats_and_modules(self):
        program = self.program
        ana = program.query("SELECT id FROM staff WHERE name = 'Ana'")[0][0]
        self.open_settings("Charges & discounts")
        program.click("button", "Add a charge")
        program.find("textbox", "Label").send_keys("Service")
        rate = program.find("textbox", "Rate (%)")
        rate.clear()
        rate.send_keys("10")
        self.assertTrue(program.find("checkbox", "Dine in").is_selected())
        self.assertFalse(program.find("checkbox", "Take away").is_selected())
        program.click("button", "Save")
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the charges saved")

        self.open_settings("Formats")
        program.click("switch", "Cash rounding")
        Select(program.find("combobox", "Round to")).select_by_value("5")
        program.click("button", "Save")
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the rounding saved")

        self.open_settings("Modules")
        self.assertEqual(program.find_all("button", "Clock in"), [])
        program.click("switch", "Time clock")
        e2e.wait_until(lambda: program.find_all("button", "Clock in"), what="Clock in on the rail")

        program.click("link", "Order entry")
        program.find("button", "Clock in")
        program.click_first("button", "New order")
        program.click("button", "1", program.find("dialog", "New order"))
        program.wait_text("Nothing to sell yet.")
        self.both_sizes()

        config = self.config()
        self.assertEqual(json.loads(config["charges"]), [SERVICE])
        self.assertEqual(json.loads(config["payments.cashRounding"]), {"enabled": True, "incrementMinor": 5})
        self.assertEqual(config["timeclock.enabled"], "true")
        for key in ("floor.enabled", "floor.tableService", "stations.enabled"):
            self.assertEqual(config[key], "true", key)
        # Each of the three saves went as Ana.
        saves = program.query("SELECT actor_staff_id, payload FROM order_events WHERE type = 'config.updated' "
                              "ORDER BY epoch, seq")
        for key in ('"charges"', '"payments.cashRounding"', '"timeclock.enabled"'):
            self.assertEqual([actor for actor, payload in saves if key in payload], [ana], key)

    def test_6_the_days_usage_report(self):
        program = self.program
        account = program.account
        report = lambda: program.command("send_usage_report", {"skin": "corvanto", "uiLanguage": "en"})  # noqa: E731
        queued = lambda: program.storage().get("telemetry_queue", [])  # noqa: E731

        # Sent: one POST of today's report, nothing left waiting. The schedule's own first run may
        # have sent it already; either way the day has one report.
        self.assertIn(report(), ("sent", "unavailable"))
        sent = account.seen()
        self.assertEqual(len(sent), 1, sent)
        self.assertEqual((sent[0]["path"], sent[0]["contentType"]), ("/v1/telemetry", "application/json"))
        body = sent[0]["body"]
        self.assertEqual((body["country"], body["staffSize"], body["catalogSize"]), ("FR", "1", "0"))
        self.assertEqual((body["currency"], body["timezone"]), ("EUR", "Europe/Paris"))
        self.assertIn("timeclock", body["plugins"])
        self.assertEqual(queued(), [])

        # A page asking again at once posts nothing: one report a day at most.
        before = len(account.seen())
        self.assertEqual(report(), "unavailable")
        self.assertEqual(len(account.seen()), before)
        self.assertEqual(program.storage()["telemetry_last"]["outcome"], "sent")

        # Switched off on About by Ana: the queue is emptied and nothing more is posted.
        self.open_settings("About")
        program.click("switch", "Share usage data")
        e2e.wait_until(lambda: self.setting("telemetry.enabled") == "false", what="the usage report off")
        e2e.wait_until(lambda: queued() == [], what="the queue emptied")
        before = len(account.seen())
        self.assertEqual(report(), "off")
        self.assertEqual(len(account.seen()), before)


class SkipAtWelcome(FirstRunTest):
    def test_skipping_makes_the_master_and_the_till_offers_the_wizard_again(self):
        program = self.program
        program.click("button", "Skip — I'll set it up myself")
        # Nobody works here yet: the sign-in screen adds the first person.
        program.find("textbox", "Name").send_keys("Ana")
        self.assertEqual(self.profile()["role"], "master")
        self.assertEqual(self.dismissal()["reason"], "declined")
        program.click("button", "Add")
        self.pin(PIN)
        self.pin(PIN)
        program.click("button", "Set this venue up in a couple of minutes")
        program.find("heading", "Let's set this venue up")
        self.both_sizes()


if __name__ == "__main__":
    e2e.main()
