#!/usr/bin/env python3
"""A listing's platform catalog on the real program: a master linked to the fake order bridge on
loopback, in a network namespace of its own (loopback only).

The Online orders page's "Catalogs" tab sends "Sold out today" with the return time on the
listing's own clock, and marks one catalog item unavailable on every listing, a retry reaching
only the listing that failed. The listing's Catalog page saves a price the platform applies only
after 20 s, which ends unconfirmed, and "Check again" confirms it without sending it again; then
the catalog is copied into the venue's catalog as a new brand with its markup taken off, through
the catalog settings' own save, and the listing's brand mapping follows. Then a product is edited in
place on the platform (its name, a translation in one of the venue's languages, its price) and
another deleted, each one menu edit the bridge records, and the catalog read again shows both; the
catalog's languages then show the product under its translated name. Last, a new product made from
a catalog item of the listing's brand reaches the platform's menu under that item's id, and the
translation only the platform holds is marked as the platform's own."""
import datetime
import json
import time
import zoneinfo

import program as e2e
from listing_page import connect_master, open_online_orders, start_bridge
from program_harness import namespaced
from selenium.webdriver.support.ui import Select

NAMESPACED = "CORVANTO_LISTING_CATALOG_E2E_NAMESPACE"
PIN = "2468"
VENUE = "v-catalog"
ZONE = "Pacific/Auckland"
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "title": {"en": "Mains"},
                                                   "items": [{"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500}]}]}]}
CAPABILITIES = {"canReject": True, "canCancelAfterAccept": False, "hasAcceptTimeout": True, "supportsAutoAccept": True,
                "supportsScheduledOrders": True}


def listing(platform, catalog_capabilities):
    return {"platform": platform, "venueName": "Harbour", "venueType": "restaurant", "enabled": True, "currency": "EUR",
            "capabilities": CAPABILITIES, "catalogCapabilities": catalog_capabilities, "connection": {"state": "connected"},
            "status": {"isOpen": True, "isOnline": True, "fetchedAt": datetime.datetime.now(datetime.timezone.utc).isoformat()}}


WOLT_ITEMS = [
    {"sku": "W-SOUP", "name": "Tomato soup", "price": 1250, "currency": "EUR", "available": True, "images": [],
     "categories": [{"name": "Soups"}],
     "optionGroups": [{"name": "Bread", "min": 0, "max": 1, "options": [{"name": "Sourdough", "price": 125}]}]},
    {"sku": "W-CAKE", "name": "Carrot cake", "price": 500, "currency": "EUR", "available": True, "images": [], "categories": []},
]
GLOVO_ITEMS = [{"sku": "G-SOUP", "name": "Soup", "price": 1300, "currency": "EUR", "available": True, "images": [], "categories": []}]


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


class ListingCatalog(e2e.OwnerTest):
    pin = PIN
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        cls.bridge = start_bridge(cls, VENUE, [
            listing("wolt", {"supportsAvailabilityEdit": True, "supportsAvailabilitySchedule": True, "supportsPriceEdit": True,
                             "supportsMenuAuthoring": True}),
            listing("glovo", {"supportsAvailabilityEdit": True}),
        ])
        with cls.bridge.lock:
            cls.bridge.mappings[(VENUE, "wolt")] = [{"externalItemId": "W-SOUP", "posVariantId": "soup"}]
            cls.bridge.mappings[(VENUE, "glovo")] = [{"externalItemId": "G-SOUP", "posVariantId": "soup"}]
        cls.bridge.set_platform_menu(VENUE, "wolt", WOLT_ITEMS, [{"id": "c1", "name": "Soups"}], price_delay=20)
        cls.bridge.set_platform_menu(VENUE, "glovo", GLOVO_ITEMS)
        connect_master(cls, cls.bridge, VENUE, MENU, {
            "brands": json.dumps([{"slug": "main", "name": "Main"}]),
            f"intake.listingTimezone.{VENUE}.wolt": ZONE,
        })

    def open_catalog_page(self):
        """The Wolt listing's own page, on its Catalog tab."""
        program = self.program
        open_online_orders(program)
        program.click("tab", "Platform listings")
        program.click("button", "Open in settings", program.find("group", "Wolt Harbour", seconds=60))
        program.find("heading", "Wolt · Harbour", seconds=30)
        program.click("tab", "Catalog")

    def edits(self):
        with self.bridge.lock:
            return [dict(e) for e in self.bridge.catalog_edits]

    def no_sideways_scroll(self):
        width = self.program.driver.execute_script("return innerWidth")
        self.assertEqual(self.program.driver.execute_script("return document.scrollingElement.scrollWidth"), width)

    def open_product(self, name, sku):
        self.program.click("button", f"{name} {sku}")
        return self.program.find("dialog", name)

    def test_a_catalogs_tab_sends_sold_out_today_and_retries_only_the_failed_listing(self):
        program = self.program
        open_online_orders(program)
        program.click("tab", "Catalogs")
        Select(program.find("combobox", "Platform listing", seconds=60)).select_by_visible_text("Harbour · Wolt")
        program.wait_text("2 items, as the platform holds them", 60)
        dialog = self.open_product("Tomato soup", "W-SOUP")
        Select(program.find("combobox", "Set availability on this listing", dialog)).select_by_visible_text("Sold out today")
        program.wait_text("Available again:")
        sent_at = datetime.datetime.now(zoneinfo.ZoneInfo(ZONE))
        program.click("button", "Send availability", dialog)
        e2e.wait_until(lambda: self.edits(), 30, "the availability sent")
        # 04:00 on the listing's own clock: today while it is still to come there, else tomorrow.
        day = sent_at.date() if sent_at.hour < 4 else sent_at.date() + datetime.timedelta(days=1)
        back = datetime.datetime.combine(day, datetime.time(4, 0), zoneinfo.ZoneInfo(ZONE)).isoformat()
        self.assertEqual(self.edits()[0], {"venue": VENUE, "platform": "wolt",
                                           "items": [{"sku": "W-SOUP", "availability": "unavailable", "availableAt": back}]})
        program.wait_text("Change sent: Sold out today")

        # The same catalog item on both listings: Glovo fails first, and the retry goes to Glovo alone.
        self.bridge.refuse_catalog_edits(VENUE, "glovo", "Glovo is down")
        program.click("button", "Availability on all listings", dialog)
        everywhere = program.find("dialog", "Availability on all listings: Soup")
        self.assertIn("Harbour · Wolt · W-SOUP", everywhere.text)
        self.assertIn("Harbour · Glovo · G-SOUP", everywhere.text)
        program.click("button", "Unavailable on all listings", everywhere)
        program.wait_text("Change failed: Glovo is down")
        self.bridge.refuse_catalog_edits(VENUE, "glovo")
        program.click("button", "Unavailable on all listings", everywhere)
        e2e.wait_until(lambda: len(self.edits()) == 4, 30, "the retry")
        self.assertEqual([(e["platform"], e["items"]) for e in self.edits()[1:]], [
            ("wolt", [{"sku": "W-SOUP", "active": False}]),
            ("glovo", [{"sku": "G-SOUP", "active": False}]),
            ("glovo", [{"sku": "G-SOUP", "active": False}]),
        ])
        e2e.wait_until(lambda: not program.find("button", "Unavailable on all listings", everywhere).is_enabled(), 30,
                       "the action done once every listing took it")
        self.no_sideways_scroll()
        program.click("button", "Close", everywhere)
        program.click("button", "Cancel", program.find("dialog", "Tomato soup"))

    def test_b_a_late_price_ends_unconfirmed_and_check_again_does_not_resend(self):
        program = self.program
        for size in ((1920, 1080), (1024, 768)):
            program.driver.set_window_size(*size)
            self.open_catalog_page()
            program.wait_text("2 items, as the platform holds them", 60)
            self.assertTrue(program.find("button", "Copy into the venue's catalog…").is_displayed())
            self.no_sideways_scroll()
        dialog = self.open_product("Carrot cake", "W-CAKE")
        price = program.find("textbox", "Price on the platform", dialog)
        e2e.erase(price)
        price.send_keys("5.50")
        before = len(self.edits())
        program.click("button", "Save the price", dialog)
        program.wait_text("Checking the price on the platform…")
        # Five reads over 15 s, while the platform takes 20 s.
        program.wait_text("Price change sent: 5.50 €. The platform has not confirmed the new price yet.", 60)
        self.assertEqual([e["items"] for e in self.edits()[before:]], [[{"sku": "W-CAKE", "priceMinor": 550}]])
        e2e.wait_until(lambda: all(due <= time.monotonic() for due, *_ in self.bridge.pending_prices), 60,
                       "the platform to apply the price")
        program.click("button", "Check again", dialog)
        program.wait_text("Saved: 5.50 €", 60)
        self.assertEqual(len(self.edits()), before + 1)
        program.click("button", "Cancel", dialog)

    def test_c_the_copy_takes_the_markup_off_and_books_the_listing_to_the_new_brand(self):
        program = self.program
        self.open_catalog_page()
        program.click("button", "Copy into the venue's catalog…")
        dialog = program.find("dialog", "Copy the platform catalog into the venue")
        name = program.find("textbox", "Brand name", dialog)
        e2e.erase(name)
        name.send_keys("Harbour copy")
        program.find("textbox", "Platform markup to remove", dialog).send_keys("25")
        program.wait_text("Tomato soup: 12.50 € on the platform becomes 10.00 € here.")
        self.no_sideways_scroll()
        program.click("button", "Create the brand with 2 items", dialog)
        program.wait_text("Harbour copy was created with 2 items and is live at the terminals", 60)
        brands = json.loads(self.setting("brands"))
        self.assertEqual([b["slug"] for b in brands], ["main", "harbour-copy"])
        rows = dict(program.query("SELECT catalog_item_id, payload FROM catalog_items WHERE brand = 'harbour-copy'"))
        soup = json.loads(rows["W-SOUP"])
        self.assertEqual(soup["priceMinor"], 1000)
        self.assertEqual(soup["modifications"][0]["options"][0]["priceDeltaMinor"], 100)
        # 5.50 since the price change, less its markup.
        self.assertEqual(json.loads(rows["W-CAKE"])["priceMinor"], 440)
        self.assertEqual(json.loads(self.setting("intake.venueMap")),
                         [{"bridgeVenueId": VENUE, "brands": ["harbour-copy"], "fallbackBrand": "harbour-copy"}])

    def tap(self, name, within):
        """Clicks a button low in a dialog's scrolling body, brought into view first: the driver does
        not scroll a dialog's own body to reach it."""
        button = self.program.find("button", name, within)
        self.program.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", button)
        self.program.click("button", name, within)

    def test_d_a_product_is_edited_and_another_deleted_on_the_platform(self):
        program, bridge = self.program, self.bridge
        # Written here, after the first sign-in has settled the venue's languages on its own.
        self.configure({"catalog.languages": json.dumps(["en", "de"])})
        self.open_catalog_page()
        program.wait_text("2 items, as the platform holds them", 60)
        dialog = self.open_product("Tomato soup", "W-SOUP")
        self.tap("Edit", dialog)
        editor = program.find("dialog", "Edit this product on the platform")
        program.wait_text("These are the venue's languages (Settings → Modules), plus any this listing already carries.")
        for label, typed in (("Name", "Tomato soup, large"), ("Name (de)", "Tomatensuppe"), ("Price", "13.00")):
            field = program.find("textbox", label, editor)
            e2e.erase(field)
            field.send_keys(typed)
        self.no_sideways_scroll()
        self.tap("Save to the platform", editor)
        program.wait_text("2 items, as the platform holds them", 60)
        e2e.wait_until(lambda: not program.find_all("dialog", "Tomato soup"), 30, "the dialogs closed")
        with bridge.lock:
            ops = [(o["platform"], o["ops"]) for o in bridge.menu_ops]
        # The option groups the platform cannot read back are left alone: none are sent.
        self.assertEqual(ops, [("wolt", [{"op": "upsertItem", "item": {
            "sku": "W-SOUP", "name": "Tomato soup, large", "basePrice": 1300, "currency": "EUR", "available": True,
            "categoryPath": ["Soups"], "nameLocalized": {"de": "Tomatensuppe"}}}])])
        program.find("button", "Tomato soup, large W-SOUP", seconds=30)

        # The catalog now holds a German name: the language chooser shows it.
        Select(program.find("combobox", "Language")).select_by_visible_text("de")
        program.find("button", "Tomatensuppe W-SOUP")
        Select(program.find("combobox", "Language")).select_by_visible_text("Original names")

        dialog = self.open_product("Carrot cake", "W-CAKE")
        self.tap("Delete", dialog)
        time.sleep(0.5)
        self.tap("Confirm", dialog)
        program.wait_text("1 item, as the platform holds it", 60)
        with bridge.lock:
            self.assertEqual(bridge.menu_ops[-1]["ops"], [{"op": "deleteItem", "sku": "W-CAKE"}])
            self.assertEqual(len(bridge.menu_ops), 2)

    def test_e_a_new_product_takes_a_catalog_items_id_as_its_code(self):
        program, bridge = self.program, self.bridge
        self.open_catalog_page()
        program.wait_text("1 item, as the platform holds it", 60)
        program.click("button", "New product on the platform")
        editor = program.find("dialog", "New product on the platform")
        # The listing now books to the copied brand. Its soup is on the platform already: a new
        # product under that code would replace it, so it cannot be saved.
        picker = Select(program.find("combobox", "Catalog item", editor, seconds=30))
        picker.select_by_visible_text("Tomato soup · W-SOUP")
        Select(program.find("combobox", "Category", editor)).select_by_visible_text("Soups")
        program.wait_text("The platform already holds a product with this code. Open that product to edit it.")
        self.assertFalse(program.find("button", "Save to the platform", editor).is_enabled())
        # Its carrot cake costs 4.40 with the markup off.
        picker.select_by_visible_text("Carrot cake · W-CAKE")
        self.assertEqual(program.find("textbox", "Code", editor).get_attribute("value"), "W-CAKE")
        self.assertEqual(program.find("textbox", "Price", editor).get_attribute("value"), "4.40")
        self.no_sideways_scroll()
        self.tap("Save to the platform", editor)
        program.wait_text("2 items, as the platform holds them", 60)
        with bridge.lock:
            sent = bridge.menu_ops[-1]["ops"]
            held = [i["sku"] for i in bridge.platform_menus[(VENUE, "wolt")]]
        self.assertEqual(sent, [{"op": "upsertItem", "item": {
            "sku": "W-CAKE", "name": "Carrot cake", "basePrice": 440, "currency": "EUR", "available": True,
            "categoryPath": ["Soups"], "modifierGroups": []}}])
        self.assertEqual(sorted(held), ["W-CAKE", "W-SOUP"])

        # The copied brand names the soup only in English: the German name is the platform's alone.
        dialog = self.open_product("Tomato soup, large", "W-SOUP")
        heading = program.find("heading", "Every language the platform holds", dialog)
        program.driver.execute_script("arguments[0].scrollIntoView({block: 'start'})", heading)
        self.assertIn("Tomatensuppe the platform's translation", dialog.text)
        program.click("button", "Cancel", dialog)


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
