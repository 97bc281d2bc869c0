#!/usr/bin/env python3
"""The money questions of Business details on the real program, read back from corvanto.db with
sqlite3. VAT: on a venue whose one item, Soup at 10.00, has no rate of its own, raising the
standard rate from 10 % to 20 % asks about its price first; closing the question saves nothing and
says so; repricing to keep the net stores 10.91 in the cached menu and the catalog index, then the
rates, and publishes the headline rate 20 %, each write made as Ana. Currency: a venue booking in
GEL that changes to EUR is asked what its numbers become; at "2.9" Soup's 10.00 becomes 3.45 and
the cover charge too, and the change is recorded with its rate, and a module that works only in GEL is named in the warning.
VAT payer: Soup at 12.00 under 20 % is offered 10.00 when the venue stops paying VAT; keeping the
prices changes nothing, repricing stores 10.00.

Skipped while this build's settings board has no Business details page."""
import json

from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.select import Select

import program as e2e

BRANDS = [{"slug": "house", "name": "House"}]
MENU = {"brands": [{"brand": "house", "sections": [{"id": "mains", "title": {"en": "Mains"}, "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 1000}]}]}]}
COVER = {"id": "cover", "label": "Cover", "basis": "fixed_per_guest", "amountMinor": 1000, "channels": ["dine_in"]}
LOCAL = {"venueName": "Chez Test", "currency": "EUR", "country": "FR", "timezone": "Europe/Paris", "brands": BRANDS,
         "vatRateBp": 1000}
SIZES = [(1024, 768), (1920, 1080)]
# What scrolls sideways, and where the question's buttons and the save bar lie.
LAYOUT = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
const box = (el) => { const r = el?.getBoundingClientRect(); return r ? [r.left, r.top, r.right, r.bottom] : null; };
return { width: innerWidth, height: innerHeight, pageWidth: document.scrollingElement.scrollWidth, sideways,
         bar: box(document.querySelector('.save-bar')), footer: box(document.querySelector('.till-dialog__footer')) };
"""


class MoneyQuestion(e2e.OwnerTest):
    """Ana's venue with Soup on its menu, booking in `currency`, signed in on the main window."""

    currency = "EUR"
    country = "FR"
    vat = 1000
    price = 1000

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        local = {**LOCAL, "currency": cls.currency, "country": cls.country, "vatRateBp": cls.vat}
        cls.configure([["brands", json.dumps(BRANDS)], ["venue.name", "Chez Test"], ["venue.currency", cls.currency],
                       ["venue.currencyDigits", "2"], ["venue.country", cls.country], ["venue.vatRateBp", str(cls.vat)],
                       ["venue.local", json.dumps(local)], ["charges", json.dumps([COVER])]])
        menu = json.loads(json.dumps(MENU))
        menu["brands"][0]["sections"][0]["items"][0]["priceMinor"] = cls.price
        program.command("set_catalog_cache", {"brand": "house", "etag": "e1", "payload": json.dumps(menu)})
        cls.seeded = program.query("SELECT MAX(seq) FROM order_events")[0][0]
        cls.sign_in_on_screen()

    def open_business_details(self):
        program = self.program
        program.click("link", "Settings")
        program.click("button", "Business details", program.find("navigation", "Settings pages"))

    def indexed_price(self):
        payload = self.program.query("SELECT payload FROM catalog_items WHERE brand = 'house' AND catalog_item_id = 'soup'")
        return json.loads(payload[0][0])["priceMinor"]

    def bar_line(self):
        return self.program.driver.find_element("css selector", ".save-bar__line").text


class VatRepricing(MoneyQuestion):
    def test_raising_the_standard_rate_asks_and_reprices(self):
        program = self.program
        self.open_business_details()
        # The rates are on the page's own VAT tab; the click waits for the page to draw it.
        program.click("tab", "VAT")
        rate = program.find("textbox", "Standard rate (%)")
        self.assertEqual(rate.get_attribute("value"), "10")
        rate.send_keys(Keys.BACKSPACE, Keys.BACKSPACE, "20")

        # Closed: nothing saved, and the bar says why.
        program.click("button", "Save")
        dialog = program.find("dialog", "Prices under the new rate")
        self.assertIn("1 item moves from 10% to 20%.", dialog.text)
        self.assertIn("(Soup 10.00 → 10.91)", dialog.text)
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            layout = e2e.wait_until(lambda: (lambda l: l if (l["width"], l["height"]) == (width, height) else None)(
                program.driver.execute_script(LAYOUT)), what=f"the page at {width} × {height}")
            self.assertEqual((layout["sideways"], layout["pageWidth"]), ([], width), f"sideways at {width} × {height}")
            for part in ("bar", "footer"):
                left, top, right, bottom = layout[part]
                self.assertTrue(0 <= left and 0 <= top and right <= width and bottom <= height,
                                f"the {part} at {layout[part]} lies outside {width} × {height}")
        program.click("button", "Cancel", dialog)
        e2e.wait_until(lambda: self.bar_line() == "Nothing saved: the question about prices was closed. Save again to answer it.",
                       what="the closed line")
        self.assertIsNone(self.setting("tax.rates"))
        self.assertEqual(self.indexed_price(), 1000)

        program.click("button", "Save")
        program.click("button", "Reprice to keep the net", program.find("dialog", "Prices under the new rate"))
        e2e.wait_until(lambda: self.setting("venue.vatRateBp") == "2000", what="the headline rate")
        self.assertEqual(self.indexed_price(), 1091)
        cached = json.loads(program.command("get_catalog", {"brand": "house"}))
        self.assertEqual(cached["brands"][0]["sections"][0]["items"][0]["priceMinor"], 1091)
        self.assertEqual(json.loads(self.setting("tax.rates")), [{"id": "standard", "name": "Standard", "bp": 2000}])
        self.assertEqual(self.setting("tax.defaultRateId"), "standard")
        self.assertEqual(json.loads(self.setting("venue.local"))["vatRateBp"], 2000)
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the save")
        # Every write of the save, the catalog's and the settings', went as Ana.
        writes = program.query("SELECT type, actor_staff_id FROM order_events WHERE seq > ? ORDER BY seq", self.seeded)
        self.assertTrue(any(kind.startswith("catalog") for kind, _ in writes), writes)
        self.assertEqual({actor for kind, actor in writes if kind.startswith("catalog") or kind == "config.updated"}, {self.ana})


class VatPayer(MoneyQuestion):
    """Soup at 12.00, charged at the standard rate of 20 %."""

    vat = 2000
    price = 1200

    def payer_switch(self):
        program = self.program
        program.click("tab", "VAT")
        return program.find("switch", "VAT payer")

    def save_and_offer(self):
        program = self.program
        program.click("button", "Save")
        return program.find("dialog", "Prices under the new rate", seconds=60)

    def test_a_venue_that_stops_paying_vat_is_offered_its_net_prices(self):
        program = self.program
        self.open_business_details()
        self.payer_switch().click()
        dialog = self.save_and_offer()
        self.assertIn("1 item moves from 20% to 0%.", dialog.text)
        self.assertIn("(Soup 12.00 → 10.00)", dialog.text)
        program.click("button", "Keep prices as they are", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Prices under the new rate"), what="the offer closed")
        self.assertFalse(json.loads(self.setting("venue.local"))["legalEntity"]["vatPayer"])
        self.assertEqual(self.indexed_price(), 1200)

        # A payer again: 0 % to 20 % keeps the price too, then off again and repriced.
        self.payer_switch().click()
        program.click("button", "Keep prices as they are", self.save_and_offer())
        e2e.wait_until(lambda: json.loads(self.setting("venue.local"))["legalEntity"]["vatPayer"], what="a payer again")
        self.assertEqual(self.indexed_price(), 1200)
        self.payer_switch().click()
        program.click("button", "Reprice to keep the net", self.save_and_offer())
        program.wait_text("1 price moved with the VAT change")
        e2e.wait_until(lambda: self.indexed_price() == 1000, what="Soup at 10.00")
        cached = json.loads(program.command("get_catalog", {"brand": "house"}))
        self.assertEqual(cached["brands"][0]["sections"][0]["items"][0]["priceMinor"], 1000)


class CurrencyChange(MoneyQuestion):
    currency = "GEL"
    country = "GE"

    def test_a_module_bound_to_the_currency_is_named_in_the_warning(self):
        program = self.program
        self.configure([["b2b.enabled", "true"]])
        self.open_business_details()
        program.click("tab", "General")
        currency = Select(program.find("combobox", "Currency"))
        currency.select_by_value("EUR")
        program.wait_text("A module that is on works only in the current currency. It stops when the currency changes. "
                          "Settings → Modules shows which one, and why.")
        currency.select_by_value("GEL")
        self.configure([["b2b.enabled", "false"]])
        e2e.wait_until(lambda: "A module that is on works only" not in program.text(), what="the warning gone")

    def test_a_new_currency_converts_the_numbers_at_the_rate_typed(self):
        program = self.program
        self.open_business_details()
        program.click("tab", "General")
        Select(program.find("combobox", "Currency")).select_by_value("EUR")
        program.click("button", "Save")
        dialog = program.find("dialog", "Your numbers under the new currency")
        self.assertEqual(self.setting("venue.currency"), "EUR")
        program.find("textbox", "1 EUR =", dialog).send_keys("2.9")
        e2e.wait_until(lambda: "(Soup 10.00 → 3.45)" in dialog.text, what="the example at 2.9")
        program.click("button", "Convert at this rate", dialog)
        e2e.wait_until(lambda: self.setting("venue.currencyChanges"), what="the change recorded")
        changes = json.loads(self.setting("venue.currencyChanges"))["changes"]
        self.assertEqual(len(changes), 1)
        self.assertEqual({k: changes[0][k] for k in ("fromCurrency", "toCurrency", "rate")},
                         {"fromCurrency": "GEL", "toCurrency": "EUR", "rate": {"numerator": 10, "denominator": 29}})
        self.assertEqual(self.indexed_price(), 345)
        self.assertEqual(json.loads(self.setting("charges"))[0]["amountMinor"], 345)
        e2e.wait_until(lambda: not program.find_all("dialog", "Your numbers under the new currency"), what="the dialog closed")


if __name__ == "__main__":
    e2e.main()
