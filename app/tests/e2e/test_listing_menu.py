#!/usr/bin/env python3
"""A listing's Menu page on the real program: a master linked to the fake order bridge on loopback,
in a network namespace of its own (loopback only).

The brand's catalog is reviewed against the platform's menu and published: the inactive item is not
sent and the platform is told to take what only it lists off sale; a gallery picture in WebP goes up
as PNG, one in GIF is named as left behind; a publication the bridge finishes in the background keeps
the progress box through the status it had before and until it reports idle, and the last-published
record is then stored; a publication the bridge says it did not send, after the review showed
differences, warns that nothing went out."""
import base64
import json
import os
import pathlib
import subprocess
import tempfile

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
        program.click("button", "Open listing page", program.find("group", "Wolt Harbour", seconds=60))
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
        self.assertIn("Gluten-free → GF-TAG", dialog.text)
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


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
