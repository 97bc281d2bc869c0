#!/usr/bin/env python3
"""The catalog tab on the real program, at 1024 × 768 and 1920 × 1080. A cashier finds no way to
build the catalog and their own menu write is refused; Ana opens the tab from the till's empty
catalog and builds Food (Soup 4.50, Burger 8.00 with "Extras", choose any, Cheese +1.50) and Drinks
(Cola 2.50); the save lands in catalog_items as hers and the till sells from it at once. Ids come
from names and stay through a rename; a picture added through the image cache shows on the till's
card; a link to an item opens it; the retail shape's barcode finds its item; a second brand is added
and deleted with its menu, and the last brand cannot be. On a venue whose wizard was skipped, the
first save publishes the brand it saves under, and the till sells its item."""
import base64
import hashlib
import json
import struct
import zlib

from selenium.webdriver.support.ui import Select

import program as e2e
from fake_account import FakeAccountService

SIZES = [(1024, 768), (1920, 1080)]
SETTINGS = [
    ["venue.currency", "EUR"], ["venue.currencyDigits", "2"], ["venue.name", "Chez Test"],
    ["brands", '[{"slug":"house","name":"House"}]'],
    ["tax.rates", '[{"id":"std","name":"Standard","bp":2000}]'], ["tax.defaultRateId", "std"],
    ["service.manualOrderTypes", '["take_away"]'], ["service.askCustomerName", "false"], ["orders.askGuestCount", "false"],
]
CASHIER_PIN = "5678"
LAYOUT = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
const bar = document.querySelector('.save-bar')?.getBoundingClientRect();
return { width: innerWidth, height: innerHeight, pageWidth: document.scrollingElement.scrollWidth, sideways,
         bar: bar ? { top: bar.top, bottom: bar.bottom, right: bar.right } : null };
"""
# A navigation of the window's own router to a settings tab, with the state another screen hands it.
OPEN_WITH_STATE = r"""
const state = { usr: arguments[0], key: 'e2e' + Date.now(), idx: (history.state?.idx ?? 0) + 1 };
history.pushState(state, '', '/settings');
dispatchEvent(new PopStateEvent('popstate', { state }));
"""


def png(width=4, height=3):
    """A small red PNG, written by hand with zlib."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def typed(field, text):
    e2e.erase(field)
    field.send_keys(text)


class CatalogPage:
    """What the cases share: the tab's controls, its save and the catalog rows."""

    def bar_line(self):
        return self.program.driver.find_element("css selector", ".save-bar__line").text

    def save(self):
        self.program.click("button", "Save")
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the save")

    def editor(self, noun="item"):
        return self.program.find("region", f"Edit {noun}")

    def add_section(self, name):
        program = self.program
        self.program.leave_field()
        program.click("button", "Add section", program.find("navigation", "Menu of House"))
        typed(program.find("textbox", "Section name"), name)

    def add_item(self, section, name, price, noun="item"):
        program = self.program
        program.click("button", section, program.find("navigation", "Menu of House"))
        self.program.leave_field()
        program.click("button", f"Add {noun}")
        editor = self.editor(noun)
        typed(program.find("textbox", "Name", editor), name)
        typed(program.find("textbox", "Price", editor), price)
        return editor

    def rows(self, brand="house"):
        return self.program.query("SELECT catalog_item_id, section_id, payload FROM catalog_items WHERE brand = ? ORDER BY catalog_item_id", brand)

    def item(self, item_id, brand="house"):
        rows = self.program.query("SELECT payload FROM catalog_items WHERE brand = ? AND catalog_item_id = ?", brand, item_id)
        return json.loads(rows[0][0]) if rows else None

    def check_sizes(self, what):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(LAYOUT)), what="the layout")
            size = f"{what} at {layout['width']} × {layout['height']}"
            self.assertEqual(layout["sideways"], [], f"sideways scroll on {size}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window on {size}")
            bar = layout["bar"]
            self.assertIsNotNone(bar, f"no save bar on {size}")
            self.assertTrue(0 <= bar["top"] and bar["bottom"] <= layout["height"] and bar["right"] <= layout["width"],
                            f"the save bar at {bar} lies outside {size}")

    def new_order(self):
        """Opens a new order and waits for the till to show it (its opening would take the window
        back to the till from wherever a click had gone meanwhile)."""
        program = self.program
        before = program.query("SELECT COUNT(*) FROM orders")[0][0]
        program.click_first("button", "New order")
        e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM orders")[0][0] > before, what="the new order")
        program.wait_till()

    def to_till(self):
        program = self.program
        program.click("link", "Order entry")
        program.wait_till()

    def open_catalog(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Catalog", program.find("navigation", "Settings pages"))
        program.find("navigation", "Menu of House")

    def unfold_brands(self):
        """Opens the folded brands and catalog shape below the menu; the region of the brands."""
        program = self.program
        if not program.driver.execute_script("return document.querySelector('.catalog-tab__more').open"):
            program.css(".catalog-tab__more > summary").click()
        e2e.wait_until(lambda: program.driver.execute_script("return document.querySelector('.catalog-tab__more').open"),
                       what="the brands unfolded")
        return program.find("region", "Brands")


class CatalogSettings(CatalogPage, e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.configure(SETTINGS)
        cls.cashier = program.add_staff("Cas", "cashier", hashlib.sha256(CASHIER_PIN.encode()).hexdigest())
        program.driver.set_window_size(1024, 768)
        program.driver.refresh()
        program.wait_booted()

    def test_1_a_cashier_cannot_build_the_catalog(self):
        program = self.program
        program.tap_sign_in("Cas", CASHIER_PIN)
        self.new_order()
        program.wait_text("Nothing to sell yet.")
        self.assertEqual(program.find_all("button", "Build the catalog"), [])
        menu = {"brands": [{"brand": "house", "sections": [{"id": "x", "items": [{"id": "x", "name": "X", "priceMinor": 1}]}]}]}
        answer = program.call("set_catalog_cache", {"brand": "house", "etag": "local-x", "payload": json.dumps(menu)})
        self.assertFalse(answer["ok"], answer)
        self.assertEqual(program.query("SELECT COUNT(*) FROM catalog_cache"), [(0,)])
        program.click("button", "Sign out")
        # Cas's empty order asks whether to hand it over.
        program.click("button", "Sign out without handing over")

    def test_2_ana_builds_the_menu_and_the_till_sells_from_it(self):
        program = self.program
        program.tap_sign_in("Ana", self.pin)
        self.new_order()
        program.wait_text("Nothing to sell yet.")
        program.click("button", "Build the catalog")
        program.find("heading", "Catalog")
        tree = program.find("navigation", "Menu of House")
        # The first view is the menu: the brand, the catalog's shape and an item's id are out of it,
        # and the first edit does not move the tree.
        folded = program.driver.execute_script(
            "return [...document.querySelectorAll('details:not([open]) select')].map((s) => s.labels[0]?.textContent.trim())")
        self.assertLessEqual({"Brand", "Catalog shape"}, set(folded))
        top = tree.rect["y"]
        self.add_section("Food")
        self.assertEqual(program.find("navigation", "Menu of House").rect["y"], top)
        self.add_item("Food", "Soup", "4,50")
        # The id is still there, below the fields someone types a dish into.
        top = program.driver.execute_script(
            "const el = [...arguments[0].querySelectorAll('*')].find((e) => e.children.length === 0 && e.textContent === 'Id: soup');"
            "return el ? el.getBoundingClientRect().top : null;", self.editor())
        self.assertIsNotNone(top)
        self.assertGreaterEqual(top, program.driver.execute_script("return innerHeight"))
        editor = self.add_item("Food", "Burger", "8.00")
        self.program.leave_field()
        program.click("button", "Add option group", editor)
        group = program.find("group", "Option group 1", editor)
        typed(program.find("textbox", "Group name", group), "Extras")
        Select(program.find("combobox", "Guests pick", group)).select_by_visible_text("Choose any")
        self.program.leave_field()
        program.click("button", "Add option", group)
        option = program.find("group", "Option 1", group)
        typed(program.find("textbox", "Option name", option), "Cheese")
        typed(program.find("textbox", "Price change", option), "1.50")
        self.add_section("Drinks")
        editor = self.add_item("Drinks", "Cola", "-1")
        e2e.wait_until(lambda: self.bar_line().startswith("Can't save yet: Cola: the price cannot be negative"), what="the blocked line")
        self.assertFalse(program.find("button", "Save").is_enabled())
        self.check_sizes("the item editor")
        typed(program.find("textbox", "Price", editor), "2.50")
        self.save()

        self.assertEqual([(i, s) for i, s, _ in self.rows()], [("burger", "food"), ("cola", "drinks"), ("soup", "food")])
        self.assertEqual(self.item("soup")["priceMinor"], 450)
        burger = self.item("burger")
        self.assertEqual(burger["priceMinor"], 800)
        self.assertEqual(burger["modifications"], [{"slug": "extras", "label": "Extras", "type": "choose-any", "required": False,
                                                    "defaults": [], "options": [{"slug": "cheese", "label": "Cheese", "priceDeltaMinor": 150}]}])
        (etag,), = program.query("SELECT etag FROM catalog_cache WHERE brand = 'house'")
        self.assertTrue(etag.startswith("local-"), etag)
        actors = program.query("SELECT actor_staff_id FROM order_events WHERE type = 'catalog.updated'")
        self.assertEqual(actors, [(self.ana,)])

        # The till follows at once: its cards, its search and the option dialog.
        self.to_till()
        self.new_order()
        program.find("button", "Soup")
        search = program.find("textbox", "Search the catalog")
        search.send_keys("col")
        e2e.wait_until(lambda: program.find_all("button", "Cola") and not program.find_all("button", "Soup"), what="the search")
        e2e.erase(search)
        program.click("button", "Burger")
        dialog = program.find("dialog", "Burger")
        extras = program.find("group", "Extras", dialog)
        self.assertIn("Cheese", extras.text)
        self.assertIn("+1.50", extras.text)
        program.click("button", "Cancel", dialog)

    def test_3_ids_come_from_names_and_a_rename_keeps_them(self):
        program = self.program
        self.open_catalog()
        self.add_section("Coffee")
        self.add_item("Coffee", "Café Noir!", "2.00")
        self.add_item("Coffee", "Café Noir!", "2.20")
        self.save()
        self.assertEqual([i for i, s, _ in self.rows() if s == "coffee"], ["caf-noir", "caf-noir-2"])
        program.find_all("button", "Café Noir!", program.find("navigation", "Menu of House"))[0].click()
        typed(program.find("textbox", "Name", self.editor()), "Espresso")
        self.save()
        self.assertEqual([i for i, s, _ in self.rows() if s == "coffee"], ["caf-noir", "caf-noir-2"])
        # Names are written in the catalog's first language.
        languages = program.query("SELECT value FROM venue_config WHERE key = 'catalog.languages'")
        language = json.loads(languages[0][0])[0] if languages else "en"
        self.assertEqual(self.item("caf-noir")["name"], {language: "Espresso"})

    def test_4_a_held_picture_shows_on_the_tills_card(self):
        program = self.program
        picture = png()
        url = "local:" + hashlib.sha256(picture).hexdigest()
        program.command("images_put", {"url": url, "contentType": "image/png", "base64": base64.b64encode(picture).decode()})
        held = dict(program.command("images_get_many", {"urls": [url]}))
        self.assertTrue(held[url].startswith("data:image/"), held[url][:40])

        self.open_catalog()
        program.click("button", "Soup", program.find("navigation", "Menu of House"))
        program.click("button", "Choose photo…", self.editor())
        dialog = program.find("dialog", "Choose a picture")
        program.find("button", "Picture 1", dialog).click()
        e2e.wait_until(lambda: not program.find_all("dialog", "Choose a picture"), what="the picker to close")
        program.find("img", "Photo of Soup", self.editor())
        self.save()
        self.assertEqual(self.item("soup")["imageUrl"], url)

        self.to_till()
        self.new_order()
        card = program.find("button", "Soup")
        e2e.wait_until(lambda: (card.find_elements("css selector", "img") or [None])[0] is not None
                       and card.find_elements("css selector", "img")[0].get_attribute("src").startswith("data:image/"),
                       what="the photo on Soup's card")

    def test_5_a_link_to_an_item_opens_it(self):
        program = self.program
        program.driver.execute_script(OPEN_WITH_STATE, {"tab": "catalog", "item": {"brand": "house", "itemId": "burger"}})
        editor = self.editor()
        e2e.wait_until(lambda: program.find("textbox", "Name", editor).get_attribute("value") == "Burger", what="Burger opened")

    def test_6_the_retail_shape_and_a_barcode(self):
        program = self.program
        self.open_catalog()
        Select(program.find("combobox", "Catalog shape", self.unfold_brands())).select_by_visible_text("Retail — products")
        program.click("button", "Cola", program.find("navigation", "Menu of House"))
        editor = self.editor("product")
        self.assertEqual(program.find_all("textbox", "Description", editor), [])
        typed(program.find("textbox", "Barcodes", editor), "4006381333931")
        self.save()
        fields = json.loads(program.query("SELECT value FROM venue_config WHERE key = 'catalog.fields'")[0][0])
        nouns = json.loads(program.query("SELECT value FROM venue_config WHERE key = 'catalog.itemNoun'")[0][0])
        self.assertEqual(fields, {"house": ["itemCode", "barcodes", "soldBy", "priceBasis", "costMinor", "netWeightGrams",
                                            "grossWeightGrams", "volumeMl"]})
        self.assertEqual(nouns, {"house": "product"})
        hit = program.command("resolve_catalog_barcode", {"barcode": "4006381333931"})
        self.assertIn("cola", json.dumps(hit), hit)
        self.assertEqual(self.item("cola")["barcodes"], ["4006381333931"])

    def test_7_brands_added_deleted_and_the_last_one_kept(self):
        program = self.program
        self.open_catalog()
        brands = self.unfold_brands()
        typed(program.find("textbox", "Brand name", brands), "Bar Two")
        program.click("button", "Add brand", brands)
        e2e.wait_until(lambda: Select(program.find("combobox", "Brand", brands)).first_selected_option.text == "Bar Two",
                       what="the new brand shown")
        self.assertEqual([b["slug"] for b in json.loads(program.query("SELECT value FROM venue_config WHERE key = 'brands'")[0][0])],
                         ["house", "bar-two"])
        program.click("button", "Add section", program.find("navigation", "Menu of Bar Two"))
        typed(program.find("textbox", "Section name"), "Snacks")
        self.program.leave_field()
        program.click("button", "Add item")
        typed(program.find("textbox", "Name", self.editor()), "Nuts")
        typed(program.find("textbox", "Price", self.editor()), "3")
        self.save()
        self.assertEqual([i for i, _, _ in self.rows("bar-two")], ["nuts"])

        program.click("button", "Delete “Bar Two”", brands)
        program.click("button", "Delete “Bar Two” and its menu", brands)
        e2e.wait_until(lambda: Select(program.find("combobox", "Brand", brands)).first_selected_option.text == "House",
                       what="back on House")
        self.assertEqual(self.rows("bar-two"), [])
        self.assertEqual([b["slug"] for b in json.loads(program.query("SELECT value FROM venue_config WHERE key = 'brands'")[0][0])],
                         ["house"])
        program.click("button", "Delete “House”", brands)
        program.click("button", "Delete “House” and its menu", brands)
        program.wait_text("The venue needs at least one brand")
        self.assertEqual(len(self.rows()), 5)


class FreshProgram(e2e.Program):
    """The program on an empty data folder, as a new owner starts it: no `--master`."""

    first_run_answered = False

    def options(self, automation=True):
        options = super().options(automation)
        options.arguments.remove("--master")
        return options

    def _start_session(self, env):
        self.account = FakeAccountService()
        env["CORVANTO_ACCOUNT_URL"] = self.account.url
        super()._start_session(env)

    def close(self):
        super().close()
        if getattr(self, "account", None):
            self.account.close()


class WizardSkipped(CatalogPage, e2e.ProgramTest):
    program_class = FreshProgram

    def test_the_first_save_publishes_the_brand_and_the_till_sells_it(self):
        program = self.program
        program.click("button", "Skip — I'll set it up myself")
        program.find("textbox", "Name").send_keys("Ana")
        program.leave_field()
        program.click("button", "Add")
        for _ in range(2):
            for digit in "2468":
                program.click("button", digit)
            program.click("button", "Enter")
        program.click_first("button", "New order")
        dialog = program.find_all("dialog", "New order")
        if dialog:
            program.click("button", "1", dialog[0])
        program.wait_text("Nothing to sell yet.")
        self.assertEqual(program.query("SELECT value FROM venue_config WHERE key = 'brands'"), [])
        program.click("button", "Build the catalog")
        self.add_section("Food")
        self.add_item("Food", "Soup", "4.50")
        self.save()
        brands = program.query("SELECT value FROM venue_config WHERE key = 'brands'")
        self.assertTrue(brands, "the save published no brands")
        self.assertEqual(json.loads(brands[0][0]), [{"slug": "house", "name": "House"}])
        self.assertEqual([(i, s) for i, s, _ in self.rows()], [("soup", "food")])
        program.click("link", "Order entry")
        program.click_first("button", "New order")
        dialog = program.find_all("dialog", "New order")
        if dialog:
            program.click("button", "1", dialog[0])
        program.click("button", "Soup")
        e2e.wait_until(lambda: program.query("SELECT catalog_item_id, unit_price_minor FROM order_items"), what="Soup on the order")
        self.assertEqual(program.query("SELECT catalog_item_id, unit_price_minor FROM order_items"), [("soup", 450)])


if __name__ == "__main__":
    e2e.main()
