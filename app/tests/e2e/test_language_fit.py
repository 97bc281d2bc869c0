#!/usr/bin/env python3
"""Every language's texts fit the screens staff use most, on a 1024 × 768 screen: the pay view, the
order panel with a sent order, and the settings board. The venue's language is switched to each of
the complete tables in turn, and on each screen no button's or key's text leaves its box (wider or
taller than the control, or drawn outside it) and nothing makes the page scroll sideways."""
import json
import pathlib

import program as e2e
from till_sale import TillSale

ROOT = pathlib.Path(__file__).resolve().parents[3]
LOCALES = ROOT / "web" / "src" / "i18n" / "locales"

# The visible controls whose text leaves their box, and whether the page or a region under `root`
# scrolls sideways. A control's text is measured as drawn (a range over its contents), so that a
# word spilling out of a box that clips nothing counts as well as one cut off.
MISFITS = r"""
const [selector] = arguments;
const root = document.querySelector(selector);
if (!root) return null;
const misfits = [];
let measured = 0;
const controls = root.querySelectorAll('button, [role="button"], a[href], [role="tab"], .keypad__key');
for (const control of controls) {
  const box = control.getBoundingClientRect();
  if (box.width === 0 || box.height === 0 || getComputedStyle(control).visibility === 'hidden') continue;
  const text = control.textContent.trim();
  if (!text) continue;
  measured += 1;
  const range = document.createRange();
  range.selectNodeContents(control);
  const drawn = range.getBoundingClientRect();
  const spills = drawn.width > 0 && (drawn.left < box.left - 1 || drawn.right > box.right + 1 || drawn.top < box.top - 1 || drawn.bottom > box.bottom + 1);
  const cut = control.scrollWidth > control.clientWidth + 1 || control.scrollHeight > control.clientHeight + 1;
  if (spills || cut) misfits.push(`${text.slice(0, 40)} (${Math.round(drawn.width)}×${Math.round(drawn.height)} in ${Math.round(box.width)}×${Math.round(box.height)})`);
}
if (document.scrollingElement.scrollWidth > innerWidth) misfits.push(`the page scrolls sideways (${document.scrollingElement.scrollWidth} > ${innerWidth})`);
for (const el of root.querySelectorAll('*')) {
  const style = getComputedStyle(el);
  if (/(auto|scroll)/.test(style.overflowX) && el.scrollWidth > el.clientWidth + 1) {
    misfits.push(`${el.className || el.tagName} scrolls sideways (${el.scrollWidth} > ${el.clientWidth})`);
  }
}
return {measured, misfits};
"""
# Resolves once the page speaks the language and two frames have been drawn since.
SPEAKS = r"""
const [code, done] = [arguments[0], arguments[arguments.length - 1]];
const ready = () => document.documentElement.lang === code
  ? requestAnimationFrame(() => requestAnimationFrame(() => done(true))) : setTimeout(ready, 20);
ready();
"""


def languages():
    """The complete tables' codes, English first."""
    codes = [path.stem for path in sorted(LOCALES.glob("*.json")) if json.loads(path.read_text())]
    return ["en"] + [code for code in codes if code != "en"]


class LanguageFit(TillSale):
    display = "1024x768x24"
    maxDiff = None
    items = (
        {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},
        {"id": "steak", "name": {"en": "Steak"}, "priceMinor": 2650, "taxRate": "std"},
    )
    settings = (["stations.enabled", "false"],)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.codes = languages()
        cls().submit("register.open", {"openingFloatMinor": 100_00})
        cls.order = cls().new_order("soup", "steak")
        cls().submit("order.send", {"orderId": cls.order})

    def tearDown(self):
        self.speak("en")

    def speak(self, code):
        self.configure([["locale", json.dumps({"uiLanguage": code})]])
        self.program.driver.set_script_timeout(e2e.WAIT_SECONDS)
        self.program.driver.execute_async_script(SPEAKS, code)

    def misfits_in_every_language(self, selector, fewest):
        found = {}
        for code in self.codes:
            self.speak(code)
            seen = self.program.driver.execute_script(MISFITS, selector)
            self.assertIsNotNone(seen, f"{selector} in {code}")
            self.assertGreaterEqual(seen["measured"], fewest, f"the controls of {selector} in {code}")
            if seen["misfits"]:
                found[code] = seen["misfits"]
        return found

    def test_1_the_pay_view(self):
        self.assertGreaterEqual(len(self.codes), 31)
        self.reading("button", "Pay 31.00").click()
        view = self.program.find("region", "Pay")
        self.program.click("button", "Cash", view)
        e2e.wait_until(lambda: "31.00" in view.text, what="the amount")
        self.assertEqual(self.misfits_in_every_language(".pay-view", 15), {})
        self.program.css(".pay-view__header button").click()
        e2e.wait_until(lambda: not self.program.find_all("region", "Pay"), what="the pay view closed")

    def test_2_the_order_panel(self):
        self.program.wait_text("Steak")
        self.assertEqual(self.misfits_in_every_language(".till", 5), {})

    def test_3_the_settings_board(self):
        self.program.open_settings_board()
        self.assertEqual(self.misfits_in_every_language(".settings-board", 10), {})


if __name__ == "__main__":
    e2e.main()
