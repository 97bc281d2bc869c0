#!/usr/bin/env python3
"""The supply page and its settings tab on the real program: the switch written at once and the
rail following it, a city of spaces saved as the empty text, a lower-case country named, a
three-letter code shown as itself on the page and as not set in the tab, and "TRUE" read as off.
What the screens wrote is read from corvanto.db."""
import program as e2e

SIZES = [(1024, 768), (1920, 1080)]
LAYOUT = "return { width: innerWidth, pageWidth: document.scrollingElement.scrollWidth };"


class Supply(e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.configure([["venue.country", "de"]])
        cls.sign_in_on_screen()

    def open_tab(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Supply", program.find("navigation", "Settings pages"))
        program.wait_text("Where this venue is")

    def type_city(self, text):
        field = self.program.find("textbox", "City")
        e2e.erase(field)
        field.send_keys(text)

    def test_1_the_tab_switches_the_page_on_and_saves_the_city_trimmed(self):
        program = self.program
        self.assertEqual(program.find_all("link", "Supply"), [])
        self.open_tab()
        program.wait_text("Germany")
        program.click("switch", "Show the Supply screen")
        program.wait_text("Supply is on — the screen is in the menu")
        self.wait_setting("supply.enabled", "true")
        program.find("link", "Supply")

        self.type_city("   ")
        program.click("button", "Save")
        self.wait_setting("supply.city", "")
        self.type_city("  Berlin ")
        program.click("button", "Save")
        self.wait_setting("supply.city", "Berlin")

    def test_2_the_page_names_the_place_at_both_sizes(self):
        program = self.program
        program.click("link", "Supply")
        program.wait_text("Berlin, Germany")
        program.wait_text("No suppliers are available yet.")
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = program.driver.execute_script(LAYOUT)
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than {width} × {height}")
            button = program.find("button", "Open Supply settings").rect
            self.assertLessEqual(button["x"] + button["width"], width)

        # A three-letter code has no name: the page shows the code, the tab "Not set".
        self.configure([["venue.country", "AUT"]])
        program.wait_text("Berlin, AUT")
        self.open_tab()
        program.wait_text("Not set")
        program.find("button", "Set the country")

    def test_3_only_exactly_true_shows_the_page(self):
        program = self.program
        self.configure([["supply.enabled", "TRUE"]])
        e2e.wait_until(lambda: not program.find_all("link", "Supply"), what="the rail to drop Supply")
        program.driver.execute_script("history.pushState(null, '', '/supply'); dispatchEvent(new PopStateEvent('popstate'))")
        program.wait_text("Supply is switched off for this venue.")


if __name__ == "__main__":
    e2e.main()
