#!/usr/bin/env python3
"""A complete language chosen in Preferences leaves no English on the screens staff use most: the
till with a sent order, its pay view, Preferences and the sign-in roster (also after a restart). Every
line the page shows and every control's name, title and placeholder is matched against each English
text of the tables (its placeholders standing for anything); a line that reads as one, where the
language's own text differs, is English left behind. Neither a placeholder nor a key may show."""
import json
import pathlib
import re
import sys
import time
import unittest

from selenium.webdriver.support.ui import Select

import program as e2e
from till_sale import TillSale

ROOT = pathlib.Path(__file__).resolve().parents[3]
LOCALES = ROOT / "web" / "src" / "i18n" / "locales"

# Every string the page shows: its visible lines, and the names, titles and placeholders of the
# controls a person sees.
SHOWN = """
const out = new Set(document.body.innerText.split('\\n').map((l) => l.trim()).filter(Boolean));
for (const el of document.querySelectorAll('[aria-label], [title], [placeholder], img[alt]')) {
  const r = el.getBoundingClientRect();
  if (r.width === 0 && r.height === 0) continue;
  for (const a of ['aria-label', 'title', 'placeholder', 'alt']) {
    const v = el.getAttribute(a);
    if (v && v.trim()) out.add(v.trim());
  }
}
return [...out];
"""
PAGE = "return [document.documentElement.lang, document.documentElement.dir];"
PLACEHOLDER = re.compile(r"\{\{[^}]*\}\}")
KEY = re.compile(r"\bcorvanto\.[a-z_]+\.[a-z_.]+")


def flat(table, prefix=""):
    for key, value in table.items():
        if isinstance(value, str):
            yield prefix + key, value
        else:
            yield from flat(value, prefix + key + ".")


def table(code):
    return dict(flat(json.loads((LOCALES / f"{code}.json").read_text())))


def english_patterns(language):
    """(key, pattern) for each English text the language renders otherwise and that has words of
    its own beside its placeholders, and the patterns of the language's own texts."""
    english, own = table("en"), table(language)
    worded = lambda text: len(re.findall(r"[^\W\d_]", PLACEHOLDER.sub("", text))) >= 4
    patterns = [(key, template(text)) for key, text in english.items() if own.get(key) != text and worded(text)]
    return patterns, [template(text) for text in own.values() if worded(text)]


def template(text):
    """A table's text as a pattern of what it shows, its placeholders standing for anything."""
    return re.compile("^" + ".+?".join(re.escape(p) for p in PLACEHOLDER.split(text.strip())) + "$", re.S)


class LanguageScreens(TillSale):
    language = "de"
    label = "Deutsch"
    direction = "ltr"
    items = (
        {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},
        {"id": "steak", "name": {"en": "Steak"}, "priceMinor": 2650, "taxRate": "std"},
    )
    settings = (["stations.enabled", "false"],)
    # The venue's own data, which stays as the venue wrote it.
    venue_data = {"Soup", "Steak", "Ana"}

    # The first language's class starts the file's program and opens its register; each further
    # language takes over that program (a start costs more than the screens checked), with the
    # device's preferences put back to the defaults, and sends an order of its own.
    starter = None

    @classmethod
    def setUpClass(cls):
        starter = LanguageScreens.starter
        if starter is None:
            super().setUpClass()
            cls().submit("register.open", {"openingFloatMinor": 100_00})
            cls.order = cls().new_order("soup", "steak")
            cls().submit("order.send", {"orderId": cls.order})
            LanguageScreens.starter = cls
            unittest.addModuleCleanup(e2e.ProgramTest._finish.__func__, cls)
        else:
            cls.times = [("language switch", time.monotonic())]
            cls.addClassCleanup(cls._finish)
            for name in ("program", "ana", "proof", "device"):
                setattr(cls, name, getattr(starter, name))
            cls.program.call("plugin:store|delete", {"path": "pos-storage.json", "key": "user_preferences"})
            cls.program.call("plugin:store|save", {"path": "pos-storage.json"})
            cls().back_on_screen()
            cls.program.wait_till()
            e2e.wait_until(lambda: cls.program.driver.execute_script(PAGE) == ["en", "ltr"], what="the page in English")
            # The restarted till holds no order of its own: a sent one again, on the open register.
            cls.order = cls().new_order("soup", "steak")
            cls().submit("order.send", {"orderId": cls.order})
        cls.texts = table(cls.language)
        cls.patterns, cls.own = english_patterns(cls.language)
        program = cls.program
        program.open_settings_board()
        program.click("button", "Preferences")
        e2e.wait_until(lambda: Select(program.find("combobox", "Language")).select_by_visible_text(cls.label) or True,
                       what=f"the language picker to take {cls.label!r}")
        e2e.wait_until(lambda: program.driver.execute_script(PAGE) == [cls.language, cls.direction],
                       what=f"the page in {cls.label}")

    @classmethod
    def _finish(cls):
        if LanguageScreens.starter is None:
            super()._finish()  # the start's own set-up failed: nothing to hand on
        elif cls is LanguageScreens.starter:
            cls.times.append(("the other languages", time.monotonic()))
        else:
            cls.times.append(("end", time.monotonic()))
            marks = cls.times
            print(f"{cls.__name__}: time spent\n" + "\n".join(
                f"{marks[i + 1][1] - marks[i][1]:7.1f} s  {marks[i][0]}" for i in range(len(marks) - 1)), file=sys.stderr)

    def t(self, key):
        return self.texts[key]

    def english_left(self):
        """The shown strings that read as an English text, with that text's key."""
        found = []
        for line in self.program.driver.execute_script(SHOWN):
            # A word the language shares with English ("Design") is the language's own.
            if line in self.venue_data or any(p.match(line) for p in self.own):
                continue
            self.assertNotRegex(line, PLACEHOLDER, "a placeholder shown as it stands")
            self.assertNotRegex(line, KEY, "a key shown instead of its text")
            found += [(line, key) for key, pattern in self.patterns if pattern.match(line)]
        return found

    def assert_no_english(self, where):
        # The page settles after a change of screen; read it once nothing new arrives.
        e2e.wait_until(lambda: not self.english_left(), what=f"{where} without English texts "
                       f"(still shown: {self.english_left()[:8]})")

    def test_1_preferences(self):
        self.program.find("combobox", self.t("corvanto.device.language"))
        self.assert_no_english("Preferences")

    def test_2_the_till_with_a_sent_order_and_its_pay_view(self):
        program = self.program
        program.click("link", self.t("corvanto.shell.order_entry"))
        pay = template(self.t("corvanto.order.pay_amount"))
        button = e2e.wait_until(lambda: [b for b in program.find_all("button") if pay.match(b.text)] or None,
                                what="the order's pay button")[0]
        program.wait_text("Steak")
        self.assert_no_english("the till with a sent order")
        program._click(button)
        program.find("region", self.t("corvanto.order.pay_view"))
        self.assert_no_english("the pay view")

    def test_2_b_the_settings_board_and_the_staff_tab(self):
        program = self.program
        program.click("link", self.t("corvanto.shell.settings"))
        program.find("navigation", self.t("corvanto.settings_page.board"))
        self.assert_no_english("the settings board")
        program.click("button", self.t("corvanto.settings_nav.staff"))
        # An owner's role reads as the summary of holding every grant.
        program.wait_text(self.t("corvanto.roles.grant_everything"))
        self.assert_no_english("the Staff tab")

    def test_3_the_sign_in_roster_and_after_a_restart(self):
        program = self.program
        for start, where in ((program.driver.refresh, "the sign-in roster"),
                             (program.restart, "the sign-in roster after a restart")):
            start()
            program.wait_booted()
            other = self.t("corvanto.lock.someone_else")
            e2e.wait_until(lambda: program.find_all("button", other) or program.find_all("button", "Ana"),
                           what="the lock screen or the roster")
            if program.find_all("button", other):
                self.assert_no_english("the lock screen")
                program.click("button", other)
            program.find("button", "Ana")
            self.assertEqual(program.driver.execute_script(PAGE), [self.language, self.direction])
            self.assert_no_english(where)

class ArabicScreens(LanguageScreens):
    language = "ar"
    label = "العربية"
    direction = "rtl"


class UkrainianScreens(LanguageScreens):
    language = "uk"
    label = "Українська"


if __name__ == "__main__":
    e2e.main()
