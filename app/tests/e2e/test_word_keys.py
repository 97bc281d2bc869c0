#!/usr/bin/env python3
"""The pay view's keypad on a 1024 × 768 screen with each of the languages' words on its word keys
("Clear", "Cancel", "Done"): every word stays inside its key, and none widens the keypad or makes
the page scroll sideways. The words are those of the translation tables, put on the real keys
one language after another."""
import json
import pathlib

import program as e2e
from till_sale import TillSale

ROOT = pathlib.Path(__file__).resolve().parents[3]
LOCALES = ROOT / "web" / "src" / "i18n" / "locales"
KEYS = ("clear", "cancel", "done")

# Puts each word on the keypad's "Clear" key in turn and answers the words that leave its box, or
# that widen the keypad or the page. A key's word is its one child element when it has one.
MISFITS = r"""
const [words, label] = arguments;
const key = [...document.querySelectorAll('.pay-view .keypad__key')].find((k) => k.textContent.trim() === label);
if (!key) return null;
const word = key.firstElementChild ?? key;
const keypad = key.closest('.keypad');
const before = [word.textContent, word.style.getPropertyValue('--chars'), keypad.getBoundingClientRect().width];
const misfits = [];
for (const [language, text] of words) {
  word.textContent = text;
  word.style.setProperty('--chars', String([...text].length));
  const box = key.getBoundingClientRect();
  const inner = word.getBoundingClientRect();
  const out = word.scrollWidth > word.clientWidth + 1 || inner.left < box.left - 0.5 || inner.right > box.right + 0.5
    || inner.top < box.top - 0.5 || inner.bottom > box.bottom + 0.5;
  const wider = Math.abs(keypad.getBoundingClientRect().width - before[2]) > 0.5;
  const sideways = document.scrollingElement.scrollWidth > innerWidth;
  if (out || wider || sideways) misfits.push([language, text, Math.round(inner.width), Math.round(box.width)]);
}
word.textContent = before[0];
word.style.setProperty('--chars', before[1]);
return misfits;
"""


class WordKeys(TillSale):
    display = "1024x768x24"
    items = ({"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},)
    settings = (["stations.enabled", "false"],)

    def test_every_languages_word_fits_its_key(self):
        words = []
        for path in sorted(LOCALES.glob("*.json")):
            common = json.loads(path.read_text()).get("common", {})
            words += [(path.stem, common[key]) for key in KEYS if key in common]
        self.assertGreaterEqual(len({language for language, _ in words}), 31)
        program = self.program
        self.submit("register.open", {"openingFloatMinor": 100_00})
        self.new_order("soup")
        self.reading("button", "Pay 4.50").click()
        view = program.find("region", "Pay")
        program.click("button", "Cash", view)
        e2e.wait_until(lambda: "4.50" in view.text, what="the amount")
        misfits = program.driver.execute_script(MISFITS, words, "Clear")
        self.assertIsNotNone(misfits, "the pay view's Clear key")
        self.assertEqual(misfits, [])


if __name__ == "__main__":
    e2e.main()
