#!/usr/bin/env python3
"""A listing's Menu page on the real program: a master linked to the fake order bridge on loopback,
in a network namespace of its own (loopback only).

The brand's catalog is reviewed against the platform's menu and published: the inactive item is not
sent and the platform is told to take what only it lists off sale; a gallery picture in WebP goes up
as PNG, one in GIF is named as left behind; a publication the bridge finishes in the background keeps
the progress box through the status it had before and until it reports idle, and the last-published
record is then stored; a publication the bridge says it did not send, after the review showed
differences, warns that nothing went out. The page's settings reach the bridge and the venue's settings:
the photo check, the languages the listing takes, the price list, the labels kept off; a menu edited in
place adds a category and deletes one that holds no item."""
import base64
import json
import os
import pathlib
import subprocess
import tempfile
import time

from selenium.webdriver.support.ui import Select

import program as e2e
from listing_page import connect_master, open_online_orders, start_bridge
from program_harness import namespaced

NAMESPACED = "CORVANTO_LISTING_MENU_E2E_NAMESPACE"
PIN = "2468"
VENUE = "v-menu"
SYNC_KEY = f"{VENUE}/wolt"
PUBLISH = f"/delivery/venues/{VENUE}/platforms/wolt/publish"


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


# ImageMagick's own, where a stand-in of that name comes first on the path.
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"


def picture(kind):
    """A small picture made by ImageMagick, as base64."""
    with tempfile.TemporaryDirectory() as folder:
        out = pathlib.Path(folder) / f"p.{kind}"
        subprocess.run([CONVERT, "-size", "640x480", "gradient:red-blue", str(out)], check=True)
        return base64.b64encode(out.read_bytes()).decode()


MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "title": {"en": "Mains"}, "items": [
    {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 800, "imageUrl": "local:webp-burger", "tags": ["GF"]},
    {"id": "fries", "name": {"en": "Fries"}, "priceMinor": 350, "imageUrl": "local:gif-fries"},
    {"id": "old", "name": {"en": "Old soup"}, "priceMinor": 500, "active": False},
]}]}]}

LISTING = {
    "platform": "wolt", "venueName": "Harbour", "venueType": "restaurant", "enabled": True, "currency": "EUR",
    "catalogCapabilities": {"supportsMenuAuthoring": True, "labelTags": {"gluten_free": "GF-TAG", "nonsense": "x"}},
    "capabilities": {"canReject": True, "canCancelAfterAccept": False, "hasAcceptTimeout": True, "supportsAutoAccept": True,
                     "supportsScheduledOrders": True},
    "connection": {"state": "connected"},
    "status": {"isOpen": True, "isOnline": True, "fetchedAt": "2026-01-01T10:00:00.000Z"},
}
ON_THE_PLATFORM = [{"sku": "gone", "name": "Gone", "price": 100, "currency": "EUR", "available": True, "images": [],
                    "categories": [{"name": "Mains"}]}]


class ListingMenu(e2e.OwnerTest):
    pin = PIN
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        cls.bridge = start_bridge(cls, VENUE, [LISTING])
        cls.bridge.set_platform_menu(VENUE, "wolt", ON_THE_PLATFORM)
        cls.bridge.set_platform_settings(VENUE, "wolt", {"enabled": True, "menuMode": "synced"})
        master.command("images_put", {"url": "local:webp-burger", "contentType": "image/webp", "base64": picture("webp")})
        master.command("images_put", {"url": "local:gif-fries", "contentType": "image/gif", "base64": picture("gif")})
        connect_master(cls, cls.bridge, VENUE, MENU)
        # The listing has no hours, so the open check asks about it at start; that is not this test's.
        master.click("button", "Cancel", master.find("dialog", "Listings out of step with their hours", seconds=60))

    def open_menu(self):
        """The listing's page on its Menu tab."""
        program = self.program
        open_online_orders(program)
        program.click("tab", "Platform listings")
        program.click("button", "Open in settings", program.find("group", "Wolt Harbour", seconds=60))
        program.click("tab", "Menu")

    def no_sideways_scroll(self, size):
        self.assertEqual(self.program.driver.execute_script("return document.scrollingElement.scrollWidth"), size[0])

    def last_published(self):
        text = self.setting("intake.lastPublished")
        return json.loads(text).get(SYNC_KEY) if text else None

    def test_a_a_publication_in_the_background_hands_photos_over_and_is_recorded(self):
        program, bridge = self.program, self.bridge
        self.open_menu()
        program.wait_text("2 items would be published.", 60)
        # The status the listing already has is the baseline: it must not end the wait.
        bridge.push_sync_step(VENUE, "wolt", "idle")
        bridge.answer_publications(200, {"pushed": True, "jobRef": "job-1"})
        program.click("button", "Review and publish")
        dialog = program.find("dialog", "What publishing would change", seconds=60)
        for size in ((1024, 768), (1920, 1080)):
            program.driver.set_window_size(*size)
            self.no_sideways_scroll(size)
        program.driver.set_window_size(1024, 768)
        self.assertIn("1 photo cannot leave this terminal, so its item publishes without a picture", dialog.text)
        self.assertIn("These are on the platform and not in this terminal's menu.", dialog.text)
        self.assertIn("Gluten free → GF-TAG", dialog.text)
        program.click("button", "Publish", dialog)
        program.wait_text("Sending 2 items to the platform…", 60)
        program.wait_text("1 photo could not be handed over, so its item was published without it: Fries")

        sent = bridge.publishes[0]["body"]
        self.assertEqual(sent["platformOnly"], "zero")
        self.assertEqual([i["sku"] for i in sent["posItems"]], ["burger", "fries"])
        burger, fries = sent["posItems"]
        self.assertNotIn("imageUrl", fries)
        photo_id = burger["imageUrl"].rsplit("/", 1)[1]
        kind, data = bridge.photo(photo_id)
        self.assertEqual((kind, data[:8]), ("image/png", b"\x89PNG\r\n\x1a\n"))
        self.assertEqual(burger["labels"], ["gluten_free"])

        # A step of the job is shown; only an idle after the request ends the wait.
        bridge.push_sync_step(VENUE, "wolt", "pushing", {"key": "apply", "plan": ["categories", "import", "apply", "live"], "checks": 2})
        program.wait_text("Publication steps")
        program.wait_text("checked 2 times")
        program.find("status", "Publication progress")
        self.assertIsNone(self.last_published())
        bridge.push_sync_step(VENUE, "wolt", "idle")
        program.wait_text("The platform took the menu.", 60)
        e2e.wait_until(lambda: not program.find_all("status", "Publication progress"), 30, "the progress box gone")
        record = e2e.wait_until(self.last_published, 30, "the last-published record")
        self.assertEqual(sorted(record["items"]), ["burger", "fries"])
        self.assertEqual(record["items"]["burger"], {"name": "Burger"})
        self.assertIn("layout", record["fingerprint"])
        program.wait_text("Everything here is on Wolt as of your last publish", 30)

    def test_b_a_publication_the_bridge_did_not_send_says_so(self):
        program, bridge = self.program, self.bridge
        bridge.set_platform_menu(VENUE, "wolt", [{"sku": "burger", "name": "Burger", "price": 750, "currency": "EUR", "available": True,
                                         "images": [], "categories": [{"name": "Mains"}]}])
        bridge.answer_publications(200, {"pushed": False})
        self.open_menu()
        program.click("button", "Review and publish")
        dialog = program.find("dialog", "What publishing would change", seconds=60)
        self.assertIn("Repriced", dialog.text)
        before = len(bridge.publishes)
        program.click("button", "Publish", dialog)
        program.wait_text("Nothing was sent to the platform", 60)
        self.assertEqual(len(bridge.publishes), before + 1)

    def test_c_the_settings_send_the_listing_what_it_takes(self):
        program, bridge = self.program, self.bridge
        self.configure({"catalog.languages": json.dumps(["en", "de"]),
                        "catalog.priceLists": json.dumps({"lists": [{"id": "delivery", "name": "Delivery", "prices": {"burger": 900}}]})})
        # The platform holds the burger's handed-over photo and nothing for the fries' GIF.
        bridge.set_platform_menu(VENUE, "wolt", [
            {"sku": "burger", "name": "Burger", "price": 800, "currency": "EUR", "available": True, "images": ["x"], "categories": [{"name": "Mains"}]},
            {"sku": "fries", "name": "Fries", "price": 350, "currency": "EUR", "available": True, "images": [], "categories": [{"name": "Mains"}]}])
        self.open_menu()
        program.click("button", "Check photos")
        program.wait_text("1 of 2 photos arrived. Not on the platform: Fries.", 60)
        program.wait_text("1 of those cannot arrive: the photo lives on this terminal, so the platform has nothing to fetch. "
                          "Publishing again will not change it — Fries.")

        settings = f"/delivery/venues/{VENUE}/platforms/wolt/settings"
        self.assertFalse(program.find("switch", "English (base)").is_enabled())
        program.click("switch", "German")
        e2e.wait_until(lambda: [r["body"] for r in bridge.seen("PUT", settings) if "languages" in (r["body"] or {})] == [{"languages": ["en"]}],
                       30, "the languages patch")
        e2e.wait_until(lambda: not program.find("switch", "German").is_selected(), 30, "German off")
        program.click("switch", "German")
        e2e.wait_until(lambda: [r["body"] for r in bridge.seen("PUT", settings) if "languages" in (r["body"] or {})][-1] == {"languages": None},
                       30, "every language again")

        chooser = program.find("combobox", "Prices this listing publishes")
        program.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", chooser)
        # WebKit's driver taps an option where the page's toasts may lie over it: the keyboard chooses it.
        chooser.send_keys("Delivery")
        program.wait_text("Price list saved", 30)
        self.assertEqual(json.loads(self.setting("intake.priceListBindings")), {f"{VENUE}::wolt": "delivery"})
        program.wait_text("Published prices come from this list; items it doesn't carry publish at base price.")

        # The platform has a tag for gluten free only: that switch alone can be used.
        self.assertFalse(program.find("switch", "Vegan").is_enabled())
        program.click("switch", "Gluten free")
        e2e.wait_until(lambda: self.setting("intake.platformLabels"), 30, "the labels kept off")
        self.assertEqual(json.loads(self.setting("intake.platformLabels")), {f"{VENUE}::wolt": ["gluten_free"]})

        # What goes up now carries the list's price and no badge.
        bridge.answer_publications(200, {"pushed": True})
        before = len(bridge.publishes)
        program.click("button", "Review and publish")
        program.click("button", "Publish", program.find("dialog", "What publishing would change", seconds=60))
        # The earlier cases' publications left "The platform took the menu." on the page: the new
        # request is awaited at the bridge, not by the words.
        e2e.wait_until(lambda: len(bridge.publishes) > before, 60, "this publication at the bridge")
        program.wait_text("The platform took the menu.", 60)
        burger = next(i for i in bridge.publishes[-1]["body"]["posItems"] if i["sku"] == "burger")
        self.assertEqual(burger["basePrice"], 900)
        self.assertNotIn("labels", burger)

    def test_d_a_menu_edited_in_place_adds_and_deletes_categories(self):
        program, bridge = self.program, self.bridge
        tree = [{"id": "c1", "name": "Mains"}]
        bridge.set_platform_menu(VENUE, "wolt", [{"sku": "burger", "name": "Burger", "price": 800, "currency": "EUR", "available": True,
                                                  "images": [], "categories": [{"name": "Mains"}]}], categories=tree)
        self.open_menu()
        program.click("switch", "Publish this terminal's menu to the platform")
        program.wait_text("The platform's menu is now this terminal's to edit in place.", 30)
        program.find("heading", "Edit the platform's menu")
        program.find("textbox", "Category name").send_keys("  Desserts ")
        program.click("button", "Add the category")
        program.wait_text("The platform added the category.", 30)
        self.assertEqual(bridge.menu_ops[-1]["ops"], [{"op": "upsertCategory", "path": ["Desserts"]}])

        # The platform now lists the new category, which holds no item and so can go; Mains cannot.
        bridge.set_platform_menu(VENUE, "wolt", [{"sku": "burger", "name": "Burger", "price": 800, "currency": "EUR", "available": True,
                                                  "images": [], "categories": [{"name": "Mains"}]}],
                                 categories=tree + [{"id": "c2", "name": "Desserts"}])
        program.click("button", "Show the platform's categories")
        listed = program.find("list", "The platform's categories")
        e2e.wait_until(lambda: "Desserts (0)" in listed.text and "Mains (1)" in listed.text, 30, "the categories with their counts")
        self.assertFalse(program.find_all("button", "Delete Mains"))
        program.click("button", "Delete Desserts")
        program.find("button", "Tap again to delete")
        time.sleep(0.5)  # a second tap within the first's bounce is taken as the same tap
        program.click("button", "Tap again to delete")
        program.wait_text("The platform deleted the category.", 30)
        self.assertEqual(bridge.menu_ops[-1]["ops"], [{"op": "deleteCategory", "path": ["Desserts"]}])


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
