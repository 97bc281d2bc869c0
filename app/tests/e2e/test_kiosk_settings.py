#!/usr/bin/env python3
"""Settings → Kiosk on the real master, at 1024 × 768 and 1920 × 1080: a stored cap of "07" reads 7
and saves "7", an idle time of 15 holds the save with its problem, a hidden category ticks and
disables the one below it, and the maintenance code refuses a colleague's PIN and saves a good
code, of which the page learns only that one is set; the preview opens 553 × 984 on the 1080-pixel
display (read with xdotool), and its Confirm orders nothing; with the venue's kiosk switched off it
still previews, and a save shows in it at once with the guest's basket kept. What the tab saved is
read from corvanto.db."""
import hashlib
import json
import re
import subprocess

import program as e2e

PIN = "1234"
BRAND = "corvanto"
MENU = {"brands": [{"brand": BRAND, "sections": [
    {"id": "food", "title": {"en": "Food"}, "items": [{"id": "burger", "name": {"en": "Burger"}, "priceMinor": 800, "taxRate": "std"}],
     "sections": [{"id": "sides", "title": {"en": "Sides"}, "items": [{"id": "fries", "name": {"en": "Fries"}, "priceMinor": 300, "taxRate": "std"}]}]},
    {"id": "drinks", "title": {"en": "Drinks"}, "items": [{"id": "water", "name": {"en": "Water"}, "priceMinor": 300, "taxRate": "std"}]}]}]}
SIZES = [(1024, 768), (1920, 1080)]


class KioskSettings(e2e.OwnerTest):
    pin = PIN
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.configure([["tax.rates", '[{"id":"std","bp":2000}]'], ["kiosk.enabled", "true"], ["kiosk.maxOpenUnpaid", "07"],
                       ["service.manualOrderTypes", '["dine_in","take_away"]']])
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(MENU)})
        # A colleague whose PIN is six digits, which a maintenance code may not be.
        program.add_staff("Wes", "server", hashlib.sha256(b"246810").hexdigest())
        cls.sign_in_on_screen()

    def bar_line(self):
        return self.program.driver.find_element("css selector", ".save-bar__line").text

    def open_tab(self, words="The kiosk is on for this venue."):
        program = self.program
        program.driver.set_window_size(1024, 768)
        program.open_settings_board()
        program.click("button", "Kiosk", program.find("navigation", "Settings pages"))
        program.wait_text(words)

    def drive_preview(self):
        program = self.program

        def driven():
            for handle in program.driver.window_handles:
                program.driver.switch_to.window(handle)
                if "kiosk-preview" in program.driver.execute_script("return location.search"):
                    return True
            return False
        e2e.wait_until(driven, what="the preview window driven")

    def order_water(self):
        program = self.program
        program.find("button", "Start your order", seconds=90)
        program.click("button", "Start your order")
        program.click("button", "Take away")
        # Food was hidden by the case before.
        program.click_first("button", "Drinks")
        program.click("button", "Water")
        program.css('[data-kiosk="sheet-add"]').click()

    def orders_opened(self):
        return self.program.query("SELECT COUNT(*) FROM order_events WHERE type = 'order.opened'")

    def check_sizes(self, what):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT)), what="the layout")
            size = f"{what} at {layout['width']} × {layout['height']}"
            self.assertEqual(layout["sideways"], [], f"sideways scroll on {size}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window on {size}")
        program.driver.set_window_size(1024, 768)

    def test_1_the_draft_reads_checks_and_saves_as_the_engine_reads_it(self):
        program = self.program
        self.open_tab()
        cap = program.find("textbox", "Unpaid orders per kiosk")
        self.assertEqual(cap.get_attribute("value"), "7")
        self.check_sizes("the General page")
        program.click("tab", "Look")
        self.check_sizes("the Look page")
        idle = program.find("textbox", "Clear an abandoned basket after (seconds)")
        e2e.erase(idle)
        idle.send_keys("15")
        program.leave_field()
        e2e.wait_until(lambda: "the idle time must be a whole number of seconds from 20 to 900" in self.bar_line(), what="the idle problem")
        self.assertEqual(self.setting("kiosk.idleSeconds"), None)
        e2e.erase(idle)
        idle.send_keys("45")
        program.leave_field()
        program.click("button", "Save")
        self.wait_setting("kiosk.idleSeconds", "45")
        self.assertEqual(self.setting("kiosk.maxOpenUnpaid"), "7")
        self.assertEqual(self.setting("kiosk.payment"), "counter")
        actor = program.query("SELECT actor_staff_id FROM order_events WHERE type = 'config.updated' AND payload LIKE '%kiosk.idleSeconds%'")
        self.assertEqual(actor, [(self.ana,)])

    def test_2_a_hidden_category_takes_the_one_below_with_it(self):
        program = self.program
        self.open_tab()
        program.click("tab", "Menu")
        sides = program.find("checkbox", "Sides")
        self.assertTrue(sides.is_enabled())
        program.find("checkbox", "Food").click()
        e2e.wait_until(lambda: not program.find("checkbox", "Sides").is_enabled(), what="Sides to follow Food")
        self.assertTrue(program.find("checkbox", "Sides").is_selected())
        program.wait_text("Hidden with the category above")
        self.check_sizes("the Menu page")
        program.click("button", "Save")
        e2e.wait_until(lambda: json.loads(self.setting("kiosk.hidden") or "{}").get("categories") == [f"{BRAND}/food"], what="the hidden category")

    def test_3_the_maintenance_code_refuses_a_colleagues_pin(self):
        program = self.program
        self.open_tab()
        program.click("tab", "Kiosks")
        program.wait_text("No code is set")
        self.check_sizes("the Kiosks page")
        for label in ("Code", "The code again"):
            program.find("textbox", label).send_keys("246810")
        program.leave_field()
        program.click("button", "Save code")
        program.wait_text("That is a colleague's PIN. Choose a code that opens nothing else.")
        self.assertIn(self.setting("kiosk.maintenanceCode"), (None, ""))
        for label in ("Code", "The code again"):
            field = program.find("textbox", label)
            e2e.erase(field)
            field.send_keys("482913")
        program.leave_field()
        program.click("button", "Save code")
        program.wait_text("The code is saved. Kiosks use it as soon as they next hear from the master.")
        program.wait_text("A code is set")
        stored = self.setting("kiosk.maintenanceCode")
        self.assertTrue(stored and "482913" not in stored)
        # The window reads only that a code is set, never its record.
        self.assertEqual(program.command("get_venue_config", {"key": "kiosk.maintenanceCode"}), "set")

    def test_4_the_preview_opens_at_its_size_and_never_orders(self):
        program = self.program
        self.open_tab()
        program.click("button", "Preview the kiosk")
        # On the 1080-pixel display: 984 high (the monitor's less 96) and 553 wide (984 × 9 / 16, rounded down).
        def geometry():
            found = e2e.find_windows(program.env, "--onlyvisible", "--name", "Kiosk preview")
            if not found:
                return None
            shown = subprocess.run(["xdotool", "getwindowgeometry", found[-1]], env=program.env, capture_output=True, text=True).stdout
            size = re.search(r"Geometry: (\d+)x(\d+)", shown)
            return size and (int(size.group(1)), int(size.group(2)))
        self.assertEqual(e2e.wait_until(geometry, seconds=60, what="the preview window"), (553, 984))

        self.drive_preview()
        try:
            before = self.orders_opened()
            self.order_water()
            program.click("button", "Review order")
            program.click("button", "Confirm order")
            program.wait_text("This is a preview — nothing was ordered.")
            self.assertEqual(self.orders_opened(), before)
        finally:
            program.switch_to("main")

    def test_5_a_switched_off_venue_previews_and_a_save_shows_at_once(self):
        program = self.program
        self.configure([["kiosk.enabled", "false"]])
        try:
            self.open_tab("The kiosk is off, and paired kiosks show")
            # The preview left open by the case before takes the new query in place.
            program.click("button", "Preview the kiosk")
            self.drive_preview()
            before = self.orders_opened()
            self.order_water()
            program.wait_text("1 item")
            self.assertEqual(program.find_all("button", "Food"), [])
            program.switch_to("main")
            program.click("tab", "Menu")
            program.find("checkbox", "Food").click()
            program.click("button", "Save")
            e2e.wait_until(lambda: json.loads(self.setting("kiosk.hidden") or "{}").get("categories") == [], what="Food shown again")
            self.drive_preview()
            e2e.wait_until(lambda: program.find_all("button", "Food"), what="the save in the preview")
            self.assertIn("1 item", program.text())
            program.click("button", "Review order")
            program.click("button", "Confirm order")
            program.wait_text("This is a preview — nothing was ordered.")
            self.assertEqual(self.orders_opened(), before)
        finally:
            program.switch_to("main")
            self.configure([["kiosk.enabled", "true"]])


if __name__ == "__main__":
    e2e.main()
