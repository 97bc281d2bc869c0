#!/usr/bin/env python3
"""A platform listing's own page on the real program: a master linked to the fake order bridge on
loopback, in a network namespace of its own (loopback only).

The page opens from the listing's card on the Platform listings tab, at 1024×768 and 1920×1080.
It pauses the listing (never until a date without a time) and reopens it, sends a default prep
time only from 1 to 180, sends a week of hours only when a day is filled in and records it in the
venue's settings, hands over a pair of credentials that the platform's check accepts, and maps
platform products: a bridge that also matches by name is not followed, and the manager maps the
same-named product by hand. The Orders page opens an order's details, reaches an order of weeks
ago only through a custom range, and without the device's credential says so instead of asking;
the Promotions page opens the platform's manager portal in the desktop's browser. Rows are read
with sqlite3."""
import datetime
import json
import uuid

from selenium.webdriver.support.ui import Select

import program as e2e
from fake_order_bridge import iso
from desktop_browser import record_opened_addresses
from listing_page import connect_master, open_listing_page, start_bridge
from program_harness import namespaced

NAMESPACED = "CORVANTO_LISTING_PAGE_E2E_NAMESPACE"
PIN = "2468"
VENUE = "v-page"
KEY = (VENUE, "glovo")
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "title": {"en": "Mains"}, "items": [
    {"id": "cola", "name": {"en": "Cola"}, "priceMinor": 300, "barcodes": ["4006381333931"]},
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500},
    {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 900}]}]}]}
# The platform's products: the cola under its own SKU with the catalog's barcode, the soup under the
# catalog's id, and a burger named as the catalog's but under a SKU of the platform's own.
PLATFORM_MENU = [
    {"sku": "g-cola", "name": "Cola 0.5 l", "price": 300, "currency": "EUR", "available": True, "barcodes": ["4006381333931"]},
    {"sku": "soup", "name": "Soup of the day", "price": 550, "currency": "EUR", "available": True},
    {"sku": "g-burger", "name": "Burger", "price": 900, "currency": "EUR", "available": True},
]


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))



LISTING = {
    "platform": "glovo", "venueName": "Harbour", "venueType": "restaurant", "enabled": True, "catalogCapabilities": {},
    "currency": "EUR",
    "capabilities": {"canReject": True, "canCancelAfterAccept": False, "hasAcceptTimeout": True, "supportsAutoAccept": True,
                     "supportsScheduledOrders": False, "prepTimeOnAccept": {"maxMinutes": 60}},
    "connection": {"state": "not_connected"},
    "venueCapabilities": {"closureDurations": ["today", "until"], "supportsCloseReason": True, "canWriteOpeningTimes": True,
                          "pace": {"defaultPrepTime": True, "busy": None}},
    "status": {"isOpen": True, "isOnline": True, "fetchedAt": iso(datetime.datetime.now(datetime.timezone.utc))},
}


class ListingPage(e2e.OwnerTest):
    pin = PIN
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        cls.bridge = start_bridge(cls, VENUE, [LISTING])
        cls.bridge.set_platform_menu(*KEY, PLATFORM_MENU)
        connect_master(cls, cls.bridge, VENUE, MENU)
        # Not connected on the platform yet, the listing is out of step with its hours: the open
        # check asks about it once, and is closed for this start.
        master.click("button", "Cancel", master.find("dialog", "Listings out of step with their hours", seconds=60))

    def page(self, tab="Overview"):
        return open_listing_page(self.program, "Glovo", "Harbour", tab)

    def no_sideways_scroll(self, size):
        self.assertEqual(self.program.driver.execute_script("return document.scrollingElement.scrollWidth"), size[0])

    def sent(self, method, what):
        return [r["body"] for r in self.bridge.seen(method, f"/delivery/venues/{VENUE}/platforms/glovo/{what}")]

    def test_a_the_page_opens_from_the_listing_s_card_at_both_sizes(self):
        program = self.program
        for size in ((1024, 768), (1920, 1080)):
            program.driver.set_window_size(*size)
            page = self.page()
            for tab in ("Overview", "Hours", "Mapping", "Menu", "Catalog", "Promotions", "Orders", "Deductions"):
                program.find("tab", tab, page)
            program.wait_text("Orders land under")
            self.assertIn("prep time on accept (max 60 min)", page.text)
            self.no_sideways_scroll(size)
            program.click("button", "Back to the listings")
            program.find("group", "Glovo Harbour")
        program.driver.set_window_size(1024, 768)

    def test_b_a_pause_needs_its_time_and_is_sent_then_reopened(self):
        program = self.program
        self.page()
        group = program.find("group", "Pause or reopen")
        program.click("button", "Pause orders", group)
        program.click("radio", "Until a date and time", group)
        program.click("button", "Today", group)
        # A date without a time cannot be sent.
        program.wait_text("Choose the date and the time the pause ends.")
        self.assertFalse(program.find("button", "Pause now", group).is_enabled())
        program.click("radio", "For the rest of today", group)
        program.click("button", "Pause now", group)
        program.wait_text("Orders are paused on the platform.", 30)
        self.assertEqual(self.sent("PUT", "status"), [{"state": "closed", "duration": "today", "reason": "too_busy"}])
        # Read again, the platform says closed: only reopening is offered.
        program.click("button", "Reopen the store", program.find("group", "Pause or reopen", seconds=30))
        program.wait_text("Reopening request accepted. Check the listing status and opening times.", 30)
        self.assertEqual(self.sent("PUT", "status")[-1], {"state": "open"})

    def test_c_the_default_prep_time_goes_only_from_1_to_180(self):
        program = self.program
        self.page()
        group = program.find("group", "Default prep time")
        field = program.find("textbox", "Minutes (1–180)", group)
        for typed in ("0", "181"):
            e2e.erase(field)
            field.send_keys(typed)
            program.wait_text("A prep time is whole minutes from 1 to 180.")
            self.assertFalse(program.find("button", "Send prep time", group).is_enabled())
        e2e.erase(field)
        field.send_keys("25")
        program.click("button", "Send prep time", group)
        program.wait_text("25 min, sent from this terminal", 30)
        self.assertEqual(self.sent("PUT", "pace"), [{"defaultPrepMinutes": 25}])

    def test_d_an_empty_week_is_not_sent_and_a_sent_one_is_recorded(self):
        program = self.program
        page = self.page("Hours")
        program.wait_text("Fill in at least one day before sending the week.")
        self.assertFalse(program.find("button", "Send the week", page).is_enabled())
        program.click("button", "Add hours on Monday", page)
        program.wait_text("These days have no hours here, so they will be closed on the platform:")
        program.click("button", "Send the week", page)
        program.wait_text("Glovo accepted the regular hours.", 30)
        self.assertEqual(self.sent("PUT", "opening-times"),
                         [{"windows": [{"openingDay": "MONDAY", "openingTime": "12:00", "closingDay": "MONDAY", "closingTime": "22:00"}]}])
        recorded = json.loads(self.setting("intake.platformHours"))[f"{VENUE}::glovo"]
        self.assertEqual(recorded["ranges"], [{"day": 0, "open": "12:00", "close": "22:00"}])
        # The zone chooser keeps the listing's clock on this terminal only.
        zone = program.find("combobox", "Timezone", page)
        Select(zone).select_by_value("Asia/Tokyo")
        program.click("button", "Save timezone", page)
        self.wait_setting(f"intake.listingTimezone.{VENUE}.glovo", "Asia/Tokyo")
        program.wait_text("Listing timezone: Asia/Tokyo (configured here).", 30)

    def test_e_credentials_the_platform_accepts(self):
        program, bridge = self.program, self.bridge
        with bridge.lock:
            bridge.credential_checks[KEY] = {"check": {"ok": True}, "idsCheck": {"ok": True}}
        group = program.find("group", "Platform credentials", self.page())
        for label, typed in (("Client ID", " client-7 "), ("Client secret", "s3cret"), ("Chain ID", "chain-1")):
            program.find("textbox", label, group).send_keys(typed)
        program.click("button", "Connect credentials", group)
        program.wait_text("Glovo accepted the credentials. Refresh the platform listing to see it live.", 30)
        with bridge.lock:
            self.assertEqual(bridge.credentials[KEY], {"credentials": {"clientId": "client-7", "clientSecret": "s3cret"},
                                                       "externalIds": {"chainId": "chain-1"}})
        self.assertEqual(self.sent("PUT", "settings"), [{"sandbox": False}])

    def test_f_suggested_matches_never_come_by_name(self):
        program, bridge = self.program, self.bridge
        with bridge.lock:
            bridge.reconcile_by_name = True
        page = self.page("Mapping")
        suggested = program.find("region", "Suggested matches", page, seconds=60)
        self.assertIn("same barcode", suggested.text)
        self.assertIn("same SKU", suggested.text)
        program.click("button", "Apply 2 matches", suggested)
        program.wait_text("Mapped 2, skipped 0.", 30)
        with bridge.lock:
            self.assertEqual(sorted((m["externalItemId"], m["posVariantId"]) for m in bridge.mappings[KEY]),
                             [("g-cola", "cola"), ("soup", "soup")])
        # The same-named burger waits for the manager, who maps it by its likeness.
        product = program.find("group", "Burger", program.find("region", "On the platform, not mapped", page))
        program.click("button", "Burger · 100%", product)
        e2e.wait_until(lambda: ("g-burger", "burger") in {(m["externalItemId"], m["posVariantId"]) for m in bridge.mappings[KEY]},
                       30, "the burger mapped")

    def set_date(self, label, day):
        field = self.program.css(f"input[type=date][aria-label='{label}']")
        self.program.driver.execute_script(
            "const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
            "set.call(arguments[0], arguments[1]); arguments[0].dispatchEvent(new Event('input', { bubbles: true }));"
            "arguments[0].dispatchEvent(new Event('change', { bubbles: true }));", field, day)

    def test_g_an_order_s_details_and_a_custom_range(self):
        program, bridge = self.program, self.bridge
        placed = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=30)
        weeks_ago = placed - datetime.timedelta(days=40)
        recent, old = str(uuid.uuid4()), str(uuid.uuid4())
        base = {"platform": "glovo", "venueId": VENUE, "isPreOrder": False, "raw": {},
                "totals": {"itemsTotal": 1100, "grandTotal": 1100, "currency": "eur"}}
        bridge.add_order({**base, "id": recent, "externalId": "g-ext-1", "displayCode": "G1", "state": "rejected",
                          "stateReason": "Too busy right now", "placedAt": iso(placed), "paymentType": "cash_on_delivery",
                          "customer": {"phone": "+386 40 111", "note": "No onions"},
                          "stateHistory": [{"state": "pending", "at": iso(placed)}, {"state": "rejected", "at": iso(placed)}],
                          "items": [{"externalId": "l1", "name": "Soup", "quantity": 2, "unitPrice": 500, "mappedVariantId": None,
                                     "modifiers": [{"externalId": "m1", "name": "Bread", "price": 100}]}]})
        bridge.add_order({**base, "id": old, "externalId": "g-ext-2", "displayCode": "G2", "state": "completed",
                          "placedAt": iso(weeks_ago), "paymentType": "prepaid", "customer": {"name": "Ana Novak"}, "items": []})
        page = self.page("Orders")
        program.click("button", "#G1", program.find("listitem", "#G1", page, seconds=60))
        details = program.find("dialog", "Glovo #G1")
        for words in ("Rejected by the venue — Too busy right now", "Customer name withheld", "+386 40 111", "No onions",
                      "Cash on delivery: collect", "2 × Soup", "Bread +"):
            self.assertIn(words, details.text)
        program.click("button", "✕ Close", details)
        self.assertFalse(program.find_all("listitem", "#G2", page))

        Select(program.find("combobox", "Date range", page)).select_by_visible_text("Custom range")
        program.wait_text("Choose the first and the last day; the first cannot be after the last.")
        self.set_date("From date", (weeks_ago - datetime.timedelta(days=1)).astimezone().date().isoformat())
        self.set_date("To date", (weeks_ago + datetime.timedelta(days=1)).astimezone().date().isoformat())
        program.find("listitem", "#G2", page, seconds=30)
        self.assertFalse(program.find_all("listitem", "#G1", page))
        # Backwards, the range is no range: nothing is listed.
        self.set_date("From date", placed.astimezone().date().isoformat())
        program.wait_text("Choose the first and the last day; the first cannot be after the last.")
        self.assertFalse(program.find_all("listitem", "#G2", page))

    def test_h_the_manager_portal_opens_in_the_desktop_s_browser(self):
        program = self.program
        record = record_opened_addresses(program)
        page = self.page("Promotions")
        portal = "https://partners.corvanto-delivery.com/glovo/"
        program.wait_text(portal, 30)
        program.click("button", "Open the platform's manager portal", page)
        e2e.wait_until(lambda: record.exists() and record.read_text().strip(), 30, "the browser's record")
        self.assertEqual(record.read_text().split(), [portal])
        self.assertNotIn("This terminal could not open a browser.", page.text)

    def test_i_without_the_device_credential_the_orders_page_says_so(self):
        program = self.program
        program.command("set_secret", {"key": "intake_device", "value": None, "actorStaffId": self.ana})
        page = self.page("Orders")
        program.wait_text("No device credential — turn online orders off, then Connect again with a fresh key;", 30)
        self.assertNotIn("Loading orders…", page.text)


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
