#!/usr/bin/env python3
"""The settings page on the real program, at 1024 × 768 and 1920 × 1080: the rail's "Settings", the
board of this build's pages for an owner and for a cashier (who gets only Preferences and About,
and whose deep link to Payments opens Preferences), a page this build lacks named as such, the
unsaved-changes dialog standing between edited charges and the formats page, the save bar's
blocked line, the search flashing the field it found, and the rail's leave guard. Saves are read
back from corvanto.db, with the person who made them."""
import hashlib
import json

import program as e2e

PIN = "1234"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SIZES = [(1024, 768), (1920, 1080)]
SERVICE = {"id": "charge", "label": "Service", "basis": "percent", "channels": ["dine_in"],
           "removalRequiresApproval": True, "percentBp": 1000, "appliesToFixedCharges": True}

# The page's layout: what scrolls sideways, and where the save bar lies.
LAYOUT = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
const page = document.scrollingElement;
const bar = document.querySelector('.save-bar')?.getBoundingClientRect();
return { width: innerWidth, height: innerHeight, pageWidth: page.scrollWidth, sideways,
         bar: bar ? { top: bar.top, bottom: bar.bottom, left: bar.left, right: bar.right } : null };
"""
# The settings page's buttons shown under nothing that are smaller than a finger.
SMALL_TARGETS = r"""
return [...document.querySelectorAll('.settings-page button')].flatMap((b) => {
  const r = b.getBoundingClientRect();
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  if (r.width === 0 || x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return [];
  const hit = document.elementFromPoint(x, y);
  if (!hit || !(hit === b || b.contains(hit))) return [];
  return r.width < 47.5 || r.height < 47.5 ? [`${b.textContent.trim() || b.getAttribute('aria-label')}: ${r.width} × ${r.height}`] : [];
});
"""
# A navigation to the settings page carrying a state, as another screen's deep link makes it.
DEEP_LINK = r"""
const idx = (history.state && history.state.idx || 0) + 1;
history.pushState({ usr: arguments[0], key: 'e2e' + idx, idx }, '', '/settings');
dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
"""
NAME_SCRIPT = "return document.getElementById(arguments[0].getAttribute('aria-labelledby')).textContent"
FLASHED = "return [...document.querySelectorAll('.settings-field-flash')].map((el) => el.textContent)"


class SettingsFrame(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.cy = program.add_staff("Cy", "cashier", PROOF)
        cls.configure([["venue.currency", "EUR"]])
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")

    def last_writer(self):
        return self.program.query(
            "SELECT actor_staff_id FROM order_events WHERE type = 'config.updated' ORDER BY seq DESC LIMIT 1")[0][0]

    def board(self):
        nav = self.program.find("navigation", "Settings pages")
        return [self.program.driver.execute_script(NAME_SCRIPT, b) for b in self.program.find_all("button", None, nav)]

    def bar_line(self):
        return self.program.driver.find_element("css selector", ".save-bar__line").text

    def check_sizes(self):
        """At each size: nothing scrolls sideways, the save bar lies in the window, no small target."""
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(LAYOUT)), what="the layout")
            size = f"{layout['width']} × {layout['height']}"
            self.assertEqual(layout["sideways"], [], f"sideways scroll at {size}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window at {size}")
            bar = layout["bar"]
            self.assertIsNotNone(bar, f"no save bar at {size}")
            self.assertTrue(0 <= bar["top"] and bar["bottom"] <= layout["height"] and bar["right"] <= layout["width"],
                            f"the save bar at {bar} lies outside {size}")
            self.assertEqual(program.driver.execute_script(SMALL_TARGETS), [], f"small targets at {size}")

    def test_a_owner_edits_charges_and_formats(self):
        program = self.program
        program.click("link", "Settings")
        e2e.wait_until(lambda: self.board() == ["Business details", "Hours", "Formats", "Staff", "Orders", "Kiosk", "Modules", "Catalog", "Shelf labels",
                                                "Payments", "Charges & discounts", "Fiscal", "Revenue Service", "Printers", "Documents", "Stations", "Displays", "Scanning", "Scale", "Reservations", "Pre-orders", "Customers", "Loyalty", "Email", "Inventory", "Purchasing", "Costing",
                                                "Supply", "Skin", "Backoffice", "Devices", "AI assistants", "Online orders", "Couriers", "Cameras",
                                                "Preferences", "This database", "Backup", "About"],
                       what="this build's pages on the board")

        # A page this build lacks, asked for by a deep link.
        program.driver.execute_script(DEEP_LINK, {"tab": "prices"})
        program.wait_text("This settings page is not available in this build")
        program.click("button", "All settings")

        program.click("button", "Charges & discounts")
        program.click("button", "Add a charge")
        program.find("textbox", "Label").send_keys("Service")
        rate = program.find("textbox", "Rate (%)")
        rate.clear()
        rate.send_keys("101")
        e2e.wait_until(lambda: self.bar_line() == "Can't save yet: \"Service\" needs a rate between 0 and 100%.",
                       what="the blocked line")
        self.assertFalse(program.find("button", "Save").is_enabled())
        rate.clear()
        rate.send_keys("10")
        e2e.wait_until(lambda: self.bar_line() == "Unsaved changes.", what="the unsaved line")
        self.check_sizes()

        # Formats, through the search, waits behind the dialog; "Keep editing" keeps the edits.
        self.search_settings("rounding")
        results = program.find("listbox", "Search settings")
        program.find_all("button", None, results)[0].click()
        dialog = program.find("dialog", "Unsaved changes")
        self.assertIn("Charges & discounts has unsaved changes. Save them so every terminal gets them, or discard them.",
                      dialog.text)
        program.click("button", "Keep editing")
        self.assertEqual(program.find("textbox", "Label").get_attribute("value"), "Service")

        program.click("button", "Save")
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the save")
        self.assertEqual(json.loads(self.setting("charges")), [SERVICE])
        self.assertEqual(self.last_writer(), self.ana)

        # Clean now, the search opens Formats at once and flashes the field it found.
        self.search_settings("rounding")
        results = program.find("listbox", "Search settings")
        program.find_all("button", None, results)[0].click()
        program.find("heading", "Formats")
        flashed = e2e.wait_until(lambda: program.driver.execute_script(FLASHED), what="the field flash")
        self.assertIn("Cash rounding", flashed[0])
        self.search_settings("r")
        self.assertEqual(program.find_all("listbox", "Search settings"), [])
        self.assertNotIn("No setting matches", program.text())
        program.click("button", "Search settings")

        program.click("switch", "Cash rounding")
        program.click("button", "Save")
        e2e.wait_until(lambda: self.setting("payments.cashRounding") is not None, what="the rounding save")
        self.assertEqual(json.loads(self.setting("payments.cashRounding")), {"enabled": True, "incrementMinor": 5})
        self.assertEqual(self.last_writer(), self.ana)

        # Leaving from the rail with an edit asks first; discarding leaves.
        program.click("switch", "Cash rounding")
        program.click("link", "Order entry")
        program.click("button", "Discard changes", program.find("dialog", "Unsaved changes"))
        e2e.wait_until(lambda: program.driver.execute_script("return location.pathname") == "/", what="the till")
        self.assertEqual(json.loads(self.setting("payments.cashRounding")), {"enabled": True, "incrementMinor": 5})

        # About: the updates card, not yet asked; the usage report switched off as Ana.
        program.click("link", "Settings")
        program.click("button", "About")
        program.wait_text("Not checked for updates since the program started.")
        program.click("switch", "Share usage data")
        e2e.wait_until(lambda: self.setting("telemetry.enabled") == "false", what="the usage report off")
        self.assertEqual(self.last_writer(), self.ana)
        e2e.wait_until(lambda: not program.find("switch", "Share usage data").is_selected(), what="the switch off")

    def test_b_cashier_gets_preferences_and_about_only(self):
        program = self.program
        program.click("button", "Sign out")
        program.tap_sign_in("Cy", PIN)
        program.click("link", "Settings")
        e2e.wait_until(lambda: self.board() == ["Preferences", "About"], what="Preferences and About alone")
        program.driver.execute_script(DEEP_LINK, {"tab": "payments"})
        program.find("heading", "Preferences")
        program.find("combobox", "Language")
        self.assertNotIn("not available in this build", program.text())
        # Without venue.write the usage report is shown, not changed.
        program.click("button", "All settings")
        program.click("button", "About")
        self.assertFalse(program.find("switch", "Share usage data").is_enabled())

    def test_c_owner_switches_the_time_clock_on(self):
        program = self.program
        if program.find_all("button", "Sign out"):
            program.click("button", "Sign out")
        program.tap_sign_in("Ana", PIN)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")
        self.assertEqual(program.find_all("button", "Clock in"), [])
        program.click("link", "Settings")
        program.click("button", "Modules")
        program.find("heading", "Modules")
        for name in ["Floor plan", "Loyalty", "Stations"]:
            program.find("switch", name)
        # A module whose page this board has not got is not listed.
        self.assertEqual(program.find_all("switch", "Packaging & deposits"), [])
        self.assertIsNone(self.setting("timeclock.enabled"))
        # A switch takes effect at once: there is nothing to save on this page.
        program.click("switch", "Time clock")
        e2e.wait_until(lambda: self.setting("timeclock.enabled") == "true", what="the time clock on")
        self.assertEqual(self.last_writer(), self.ana)
        e2e.wait_until(lambda: program.find_all("button", "Clock in"), what="Clock in on the rail")
        e2e.wait_until(lambda: program.find("switch", "Time clock").is_selected(), what="the switch on")
        self.assertEqual(program.find_all("button", "Save"), [])

    def test_d_a_page_nobody_has_touched_shows_no_problem(self):
        program = self.program
        if not program.find_all("button", "Sign out"):
            program.tap_sign_in("Ana", PIN)
        program.click("link", "Settings")
        program.click("button", "Loyalty", program.find("navigation", "Settings pages"))
        program.find("textbox", "Name")
        self.assertNotIn("needs a name", program.text())
        self.assertNotIn("Unnamed programme:", program.text())


if __name__ == "__main__":
    e2e.main()
