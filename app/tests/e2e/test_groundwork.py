#!/usr/bin/env python3
"""The page's groundwork on the real program, in WebKit itself: a right-to-left language turns the
page around and isolates left-to-right fragments, plural texts pick WebKit's categories, a venue's
skin is worn after exactly one reload and again after a restart, a served skin's bad colour is
replaced and named, a drag selects no page text, a window sets its own full screen and theme, and
a kitchen pop-out follows the main window."""
import hashlib
import json
import re
import subprocess

import program as e2e
from selenium.webdriver.common.actions.action_builder import ActionBuilder

# The first line of visible page text, as a box in the viewport: where a drag would select it.
FIRST_TEXT = """
const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let node = walk.nextNode(); node; node = walk.nextNode()) {
  if (!node.textContent.trim()) continue;
  const range = document.createRange();
  range.selectNodeContents(node);
  const box = range.getClientRects()[0];
  if (box && box.width > 20) return [box.left, box.right, box.top + box.height / 2];
}
return null;
"""

PROOF = hashlib.sha256(b"1234").hexdigest()

# Whether this page load is still the one a case marked: a reload forgets the mark.
MARKED = "return window.__groundworkMark === true"
# Keeps every event the window receives from here on, beside the page's own handling of it.
RECORD_EVENTS = """
const deliver = window.__corvantoEvent;
window.__groundworkEvents = [];
window.__corvantoEvent = (name, payload) => { window.__groundworkEvents.push([name, payload]); return deliver(name, payload); };
"""
# The page in English with nothing on it still loading.
SETTLED = """return document.documentElement.lang === 'en'
  && !document.querySelector('.boot-splash, [aria-busy="true"]')"""
# What the page's own isolation helper makes of a host and port, in the current language.
ISOLATED = "return window.__corvantoHelpers.isolateLtr('10.0.0.5:7355')"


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
        self.assertEqual(program.driver.execute_script(ISOLATED), "\u206610.0.0.5:7355\u2069")
        self.configure(("locale", json.dumps({"uiLanguage": "en"})))
        e2e.wait_until(lambda: program.driver.execute_script("return document.documentElement.dir") == "ltr",
                       what="the page to turn back")
        self.assertEqual(program.driver.execute_script(ISOLATED), "10.0.0.5:7355")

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
        program.wait_reloaded(MARKED)
        self.assert_classic()
        # Later changes of the settings are read again (the language follows) and must not reload
        # the page a second time, neither now nor after a restart.
        self.assert_no_reload_while_reading("de")
        program.restart()
        self.assert_classic()
        self.assert_no_reload_while_reading("fr")
        # Back in English before the next case reads the page's text.
        self.assert_no_reload_while_reading("en")

    def test_a_served_skin_warns_once_per_read_naming_a_colour_that_is_not_hex(self):
        program = self.program
        palette = {"background": "#101010", "text": "#eeeeee", "primary": "#ff0000"}
        skin = {"id": "acme", "productName": "Acme POS",
                "colors": {"brand-background": "#000000", "light": {**palette, "surface": "red"}, "dark": palette}}
        self.mark()
        self.configure(("appearance.skin", "acme"), ("appearance.skinDocument", json.dumps(skin)))
        program.wait_reloaded(MARKED)
        style = "return document.documentElement.style.getPropertyValue(arguments[0]).trim()"
        self.assertEqual(program.driver.execute_script(style, "--color-app-bg"), "#101010")
        self.assertRegex(program.driver.execute_script(style, "--color-surface"), r"^#[0-9A-Fa-f]{6}$")
        # Each read of the document warns once, and only about the one colour.
        warnings = [line for line in program.stderr().splitlines() if "served skin:" in line]
        self.assertTrue(warnings, "no warning about the served skin")
        for line in warnings:
            # The log line ends with where in the page's script it was written.
            said = re.search(r"\[warning\] (served skin: .*?)(?: \([^()]*\))?$", line)
            self.assertEqual(said and said.group(1),
                             "served skin: 1 colour(s) not #hex fell back to the default: light.surface", line)

    def test_a_drag_selects_no_page_text(self):
        driver = self.program.driver
        # The text dragged across is the first screen's, in place: not a splash or a loading label
        # that a boot or a change of language is about to replace under the drag.
        self.program.wait_booted()
        e2e.wait_until(lambda: driver.execute_script(SETTLED), what="the first screen to settle")
        driver.execute_script("window.getSelection().removeAllRanges()")
        self.assertEqual(self.drag_across_text(), "")
        # The same drag over the same text, once the page lets it be selected, does select it: the
        # drag itself is one that selects.
        driver.execute_script("""const s = document.createElement('style'); s.id = 'selectable-probe';
            s.textContent = '* { -webkit-user-select: text !important; user-select: text !important }';
            document.head.append(s);""")
        try:
            self.assertNotEqual(self.drag_across_text().strip(), "")
        finally:
            driver.execute_script("document.getElementById('selectable-probe').remove();"
                                  "window.getSelection().removeAllRanges()")

    def drag_across_text(self):
        driver = self.program.driver
        box = driver.execute_script(FIRST_TEXT)
        self.assertIsNotNone(box, "no page text to drag across")
        left, right, middle = box
        actions = ActionBuilder(driver)
        actions.pointer_action.move_to_location(int(left) + 2, int(middle))
        actions.pointer_action.pointer_down()
        actions.pointer_action.move_to_location(int(right) - 2, int(middle))
        actions.pointer_action.pointer_up()
        actions.perform()
        return driver.execute_script("return window.getSelection().toString()")

    def test_a_window_sets_its_own_full_screen_and_theme(self):
        program = self.program
        done = {"ok": True, "value": None}
        # Without a window manager on the virtual display a mapped window's full-screen state does
        # not change, so what is checked is that the shell takes each call from the page.
        for cmd, payload in (("plugin:window|set_fullscreen", {"fullscreen": False}),
                             ("plugin:window|toggle_fullscreen", {}),
                             ("plugin:window|set_fullscreen", {"fullscreen": True})):
            self.assertEqual(program.call(cmd, payload), done, cmd)
        self.assertFalse(program.call("plugin:window|set_fullscreen", {"fullscreen": "on"})["ok"])
        # The theme is GTK's own, which it writes on the window for the decorations.
        self.assertEqual(program.call("plugin:window|set_theme", {"theme": "dark"}), done)
        e2e.wait_until(lambda: "dark" in self.theme_variant(), what="the window to turn dark")
        self.assertEqual(program.call("plugin:window|set_theme", {"theme": "light"}), done)
        e2e.wait_until(lambda: "dark" not in self.theme_variant(), what="the window to turn light")

    def theme_variant(self):
        env = self.program.env
        windows = e2e.find_windows(env, "--name", "Corvanto POS") or []
        return "".join(subprocess.run(["xprop", "-id", w, "_GTK_THEME_VARIANT"], env=env, capture_output=True,
                                      text=True).stdout for w in windows)

    def test_popouts_follow_the_main_window(self):
        # Last of the file (by name): the kitchen window it opens stays open.
        program = self.program
        driver = program.driver
        program.open_kitchen_window()
        driver.execute_script(RECORD_EVENTS)
        # A language chosen in the main window reaches the pop-out, which switches to it.
        program.switch_to("main")
        program.command("plugin:event|emit", {"event": "corvanto://ui-language", "payload": {"mode": "de"}})
        program.switch_to("kds")
        e2e.wait_until(lambda: driver.execute_script("return document.documentElement.lang") == "de",
                       what="the kitchen window to follow the language")
        # The pop-out's own preference changes go through the main window, which keeps a text size
        # in range and refuses one outside it.
        for answer_id, patch in (("in-range", {"display": {"fontScale": 20}}),
                                 ("too-large", {"display": {"fontScale": 40}})):
            program.command("plugin:event|emit_to", {"target": "main", "event": "corvanto://prefs-patch",
                                                     "payload": {"id": answer_id, "patch": patch}})
        answers = e2e.wait_until(lambda: self.saved_answers(("in-range", "too-large")),
                                 what="the main window's answers")
        self.assertEqual(answers["in-range"]["prefs"]["display"]["fontScale"], 20)
        self.assertEqual(answers["too-large"], {"id": "too-large", "error": "preferences: nothing a popout may set"})
        self.assertEqual(program.storage()["user_preferences"]["display"]["fontScale"], 20)
        self.assertEqual(driver.execute_script("return document.documentElement.lang"), "de")
        program.switch_to("main")
        self.assertEqual(driver.execute_script("return document.documentElement.lang"), "en")

    def saved_answers(self, ids):
        seen = self.program.driver.execute_script("return window.__groundworkEvents")
        answers = {p["id"]: p for name, p in seen if name == "corvanto://prefs-saved" and isinstance(p, dict)}
        return answers if all(i in answers for i in ids) else None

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
