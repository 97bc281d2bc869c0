"""The interface language in the real program: the web engine's own plural rules against the
categories the translation tables are checked by, a language chosen in Preferences turning the page
(lang, dir, the rail and the order panel changing sides), the choice stored and spoken again at the
next start, on the sign-in screen."""

import json
import pathlib

from selenium.webdriver.support.ui import Select

import program as e2e

ROOT = pathlib.Path(__file__).resolve().parents[3]
CATEGORIES = json.loads((ROOT / "testdata" / "i18n" / "plural-categories.json").read_text())


def text(language, key):
    """A key's text in a language's table, English's where the table has none."""
    for code in (language, "en"):
        node = json.loads((ROOT / "web" / "src" / "i18n" / "locales" / f"{code}.json").read_text())
        for part in key.split("."):
            node = node.get(part, {}) if isinstance(node, dict) else {}
        if isinstance(node, str):
            return node
    raise KeyError(key)

ENGINE_CATEGORIES = """
const order = ['zero', 'one', 'two', 'few', 'many', 'other'];
return Object.fromEntries(arguments[0].map((code) => [code,
  [...new Intl.PluralRules(code).resolvedOptions().pluralCategories].sort((a, b) => order.indexOf(a) - order.indexOf(b))]));
"""
SELECT = "return arguments[1].map((n) => new Intl.PluralRules(arguments[0]).select(n));"
PAGE = "return [document.documentElement.lang, document.documentElement.dir];"
# Where a box's middle stands, as a share of the window's width.
MIDDLE = "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return (r.left + r.width / 2) / innerWidth;"


class Languages(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sign_in_on_screen()

    def page(self):
        return self.program.driver.execute_script(PAGE)

    def middle(self, selector):
        return self.program.driver.execute_script(MIDDLE, selector)

    def choose_language(self, label, speaking="en"):
        """Settings → Preferences and a tap on the language, from a page speaking `speaking`."""
        program = self.program
        program.click("link", text(speaking, "corvanto.shell.settings"))

        def board():
            if program.find_all("navigation", text(speaking, "corvanto.settings_page.board")):
                return True
            for back in program.find_all("button", text(speaking, "corvanto.settings_page.all_settings")):
                back.click()
            return False
        e2e.wait_until(board, what="the settings board")
        program.click("button", text(speaking, "corvanto.settings_nav.preferences"))
        e2e.wait_until(lambda: Select(program.find("combobox", text(speaking, "corvanto.device.language"))).select_by_visible_text(label) or True,
                       what=f"the language picker to take {label!r}")

    def test_a_the_engine_decides_plural_categories_as_the_tables_are_checked(self):
        driver = self.program.driver
        self.assertEqual(driver.execute_script(ENGINE_CATEGORIES, list(CATEGORIES)), CATEGORIES)
        self.assertEqual(driver.execute_script(SELECT, "uk", [1, 2, 5, 21]), ["one", "few", "many", "one"])
        self.assertEqual(driver.execute_script(SELECT, "ar", [0, 1, 2, 3, 11, 100]), ["zero", "one", "two", "few", "many", "other"])

    def test_d_hebrew_turns_the_layout_and_german_turns_it_back(self):
        # Last: German, a complete table, names the controls in German from here on.
        program = self.program
        program.driver.refresh()
        program.wait_booted()
        # The restart before leaves Ana's screen locked, in Arabic; the roster is behind "Someone else".
        other = text("ar", "corvanto.lock.someone_else")
        e2e.wait_until(lambda: program.find_all("button", other) or program.find_all("button", "Ana"),
                       what="the lock screen or the roster")
        if program.find_all("button", other):
            program.click("button", other)
        program.tap_sign_in("Ana", self.pin, text("ar", "corvanto.login.enter"))
        e2e.wait_until(lambda: program.find_all("button", text("ar", "corvanto.shell.log_out")), what="the rail")
        self.choose_language("עברית", "ar")
        e2e.wait_until(lambda: self.page() == ["he", "rtl"], what="the page in Hebrew, right to left")
        program.click("link", text("he", "corvanto.shell.order_entry"))
        program.css(".till__side")
        e2e.wait_until(lambda: self.middle("#app-rail") > 0.5, what="the rail at the right")
        self.assertLess(self.middle(".till__side"), self.middle(".till__main"), "the order panel at the left of the menu")

        self.choose_language("Deutsch", "he")
        e2e.wait_until(lambda: self.page() == ["de", "ltr"], what="the page in German, left to right")
        program.click("link", text("de", "corvanto.shell.order_entry"))
        program.css(".till__side")
        self.assertLess(self.middle("#app-rail"), 0.5)
        self.assertGreater(self.middle(".till__side"), self.middle(".till__main"))

    def test_c_the_chosen_language_is_spoken_again_after_a_restart(self):
        program = self.program
        self.choose_language("العربية")
        e2e.wait_until(lambda: self.page() == ["ar", "rtl"], what="the page in Arabic")
        program.restart()
        program.wait_booted()
        # The sign-in screen, before anyone signs in, already speaks the stored choice.
        e2e.wait_until(lambda: program.find_all("button", "Ana") or program.find_all("button", text("ar", "corvanto.lock.someone_else")),
                       what="the sign-in or lock screen")
        e2e.wait_until(lambda: self.page() == ["ar", "rtl"], what="the sign-in screen in Arabic")


if __name__ == "__main__":
    e2e.main()
