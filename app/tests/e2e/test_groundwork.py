#!/usr/bin/env python3
"""The page's groundwork on the real program, in WebKit itself: a right-to-left language turns the
page around, plural texts pick WebKit's categories, and a venue's skin is worn after exactly one
reload and again after a restart."""
import hashlib
import json

import program as e2e

PROOF = hashlib.sha256(b"1234").hexdigest()

# Whether this page load is still the one a case marked: a reload forgets the mark.
MARKED = "return window.__groundworkMark === true"


class Groundwork(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ana = cls.program.add_staff("Ana", "owner", PROOF)

    def configure(self, *entries):
        # A reload or a restart leaves the window signed out: sign it in again before each change.
        self.program.sign_window_in(self.ana, PROOF)
        self.program.command("set_venue_config_as", {"actorStaffId": self.ana, "entries": [list(e) for e in entries]})

    def mark(self):
        self.program.driver.execute_script("window.__groundworkMark = true")

    def test_hebrew_turns_the_page_right_to_left(self):
        program = self.program
        self.configure(("locale", json.dumps({"uiLanguage": "he"})))
        e2e.wait_until(lambda: program.driver.execute_script("return document.documentElement.dir") == "rtl",
                       what="the page to turn right to left")
        self.assertEqual(program.driver.execute_script("return document.documentElement.lang"), "he")
        self.configure(("locale", json.dumps({"uiLanguage": "en"})))
        e2e.wait_until(lambda: program.driver.execute_script("return document.documentElement.dir") == "ltr",
                       what="the page to turn back")

    def test_plural_categories_are_webkits(self):
        # The translations pick a text by the page's own plural rules: WebKit's must name the
        # categories the locale files are written for.
        picked = self.program.driver.execute_script(
            "return ['pl', 'ar'].map(l => [0, 1, 2, 5, 22].map(n => new Intl.PluralRules(l).select(n)))")
        self.assertEqual(picked, [["many", "one", "few", "many", "few"],
                                  ["zero", "one", "two", "few", "many"]])

    def test_a_chosen_skin_reloads_once_and_is_worn_after_a_restart(self):
        program = self.program
        self.mark()
        self.configure(("appearance.skin", "classic"), ("appearance.skinDocument", ""))
        e2e.wait_until(lambda: not program.driver.execute_script(MARKED), what="the page to reload")
        program.wait_booted()
        self.assert_classic()
        # Later changes of the settings are read again (the language follows) and must not reload
        # the page a second time, neither now nor after a restart.
        self.assert_no_reload_while_reading("de")
        program.restart()
        self.assert_classic()
        self.assert_no_reload_while_reading("fr")
        self.configure(("locale", json.dumps({"uiLanguage": "en"})))

    def assert_no_reload_while_reading(self, language):
        program = self.program
        self.mark()
        self.configure(("locale", json.dumps({"uiLanguage": language})))
        e2e.wait_until(lambda: program.driver.execute_script("return document.documentElement.lang") == language,
                       what="the later change to be read")
        self.assertTrue(program.driver.execute_script(MARKED))

    def assert_classic(self):
        driver = self.program.driver
        self.assertEqual(driver.execute_script("return document.documentElement.dataset.chrome"), "bevel")
        self.assertEqual(driver.execute_script(
            "return getComputedStyle(document.documentElement).getPropertyValue('--radius').trim()"), "0px")


if __name__ == "__main__":
    e2e.main()
