"""Opening a platform listing's own page in the real program: from the Online orders page's
"Platform listings" tab, the listing's card and its "Open in settings" button."""
import json

import program as e2e
from fake_order_bridge import FakeOrderBridge


def open_online_orders(program):
    """The Online orders page, through the rail's link."""
    link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if a.text.startswith("Online orders")), None),
                          what="the Online orders link")
    link.click()
    program.find("heading", "Online orders")


def open_listing_page(program, platform_label, venue_name, tab="Overview"):
    """Opens the page of the listing whose card reads "<platform> <venue name>" (e.g. "Wolt",
    "Harbour") on the given page tab, and answers the page's region."""
    open_online_orders(program)
    program.click("tab", "Platform listings")
    card = program.find("group", f"{platform_label} {venue_name}", seconds=60)
    program.click("button", "Open in settings", card)
    page = program.find("region", f"{platform_label} · {venue_name}", seconds=30)
    if tab != "Overview":
        program.click("tab", tab, page)
    return page


def start_bridge(test_class, venue, listings):
    """A fake order bridge for the class, stopped after it, whose key "ek-1" unlocks `venue` with its `listings`."""
    bridge = FakeOrderBridge().start()
    test_class.addClassCleanup(bridge.stop)
    with bridge.lock:
        bridge.enrollment_keys["ek-1"] = [venue]
    bridge.set_listings(venue, listings)
    return bridge


def connect_master(test_class, bridge, venue, menu, settings=None):
    """Signs the owner in on the master's screen with `menu` as brand "main"'s catalog, enrols the
    master at the fake bridge and turns online orders on for `venue` (with `settings` besides, in the
    same write), and waits for the master's stream to the bridge."""
    master = test_class.program
    master.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(menu)})
    master.command("intake_enroll", {"baseUrl": bridge.base_url, "enrollmentKey": "ek-1", "deviceName": "Front till"})
    master.driver.set_window_size(1024, 768)
    test_class.sign_in_on_screen()
    test_class.configure({
        "venue.currency": "EUR",
        **(settings or {}),
        "intake.bridge": json.dumps({"baseUrl": bridge.base_url}),
        "intake.venueMap": json.dumps([{"bridgeVenueId": venue, "brands": ["main"], "fallbackBrand": "main"}]),
        "intake.enabled": "true",
    })
    e2e.wait_until(lambda: bridge.live_sockets(venue) == 1, 120, "the master's stream to the bridge")
