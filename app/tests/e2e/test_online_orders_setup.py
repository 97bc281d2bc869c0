#!/usr/bin/env python3
"""Connecting online orders on the real program: a master set up from the settings' Online orders
tab against the fake order bridge on loopback, and a terminal paired with it over the LAN server,
in a network namespace of their own (loopback only).

The master is offered online orders while they are off, refuses a plain http address to another
machine before sending anything, enrols with a key, assigns the two venues it unlocks and connects;
its Receiving settings and chimes are saved as the intake reads them; the History sub-tab lists the
bridge's orders; a Platforms row tells the listing's products, openness and last publication; the
Connection sub-tab names the organisation and tells a newer bridge contract and a withdrawn credential; forgetting closes a waiting order first. The terminal
explains that connecting happens on the master and offers no button."""
import datetime
import json
import uuid

import program as e2e
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select
from fake_order_bridge import FakeOrderBridge
from program_harness import namespaced

NAMESPACED = "CORVANTO_ONLINE_ORDERS_SETUP_E2E_NAMESPACE"
PIN = "2468"
HARBOUR, SHOP = "v-harbour", "v-shop"
BRANDS = [{"slug": "main", "name": "Harbour Kitchen"}, {"slug": "pizza", "name": "Pizza Corner"}]
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "title": {"en": "Mains"},
                                                "items": [{"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500}]}]}]}
PLAIN_HTTP = "A plain http ordering service address is only allowed to this machine (localhost) — "
TURNED_ON = "Online orders is on — orders will arrive as they are placed"


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


def now_iso():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


def listing(platform, name, venue_type="restaurant"):
    return {"platform": platform, "venueName": name, "venueType": venue_type, "enabled": True, "catalogCapabilities": {},
            "capabilities": {"canReject": True, "canCancelAfterAccept": False, "hasAcceptTimeout": True,
                             "supportsAutoAccept": True, "supportsScheduledOrders": True},
            "status": {"isOpen": True, "isOnline": True, "fetchedAt": now_iso()}}


def bridge_order(order_id):
    return {
        "id": order_id, "platform": "wolt", "externalId": f"w-{order_id[:6]}", "displayCode": order_id[:4].upper(),
        "venueId": HARBOUR, "state": "pending", "placedAt": now_iso(), "isPreOrder": False, "paymentType": "prepaid",
        "customer": {"name": "Ann"},
        "items": [{"externalId": "l1", "sku": "soup", "name": "Soup", "quantity": 1, "unitPrice": 500, "modifiers": [],
                   "mappedVariantId": None}],
        "totals": {"itemsTotal": 500, "grandTotal": 500, "currency": "EUR"}, "raw": {},
    }


class Terminal(e2e.PairedDevice):
    """The program as a paired terminal; its own class, so that the profile it is given stays its own."""


class OnlineOrdersSetup(e2e.OwnerTest):
    pin = PIN
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bridge = FakeOrderBridge().start()
        cls.addClassCleanup(cls.bridge.stop)
        with cls.bridge.lock:
            cls.bridge.enrollment_keys["ek-1"] = [HARBOUR, SHOP]
            cls.bridge.location_id = "loc-7"
        cls.bridge.name_venue(HARBOUR, "Harbour Kitchen")
        cls.bridge.name_venue(SHOP, "Night Shop")
        cls.bridge.set_listings(HARBOUR, [listing("wolt", "Harbour Kitchen")])
        cls.bridge.set_listings(SHOP, [listing("bolt", "Night Shop", "store")])
        cls.program.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
        cls.configure({"venue.currency": "EUR", "brands": json.dumps(BRANDS)})
        cls.program.driver.set_window_size(1024, 768)
        cls.sign_in_on_screen()

    # ---- helpers ------------------------------------------------------------------------------

    def open_tab(self, program=None, card="Online orders", sub=None):
        program = program or self.program
        # The listings' open check may have asked about a listing; it is not what these cases are about.
        for dialog in program.find_all("dialog", "Listings out of step with their hours"):
            program.click("button", "Cancel", dialog)
        program.open_settings_board()
        program.click("button", card)
        if sub:
            program.click("tab", sub)

    def no_sideways_scroll(self):
        width = self.program.driver.execute_script("return window.innerWidth")
        self.assertLessEqual(self.program.driver.execute_script("return document.scrollingElement.scrollWidth"), width)

    def type_into(self, role, name, text):
        field = self.program.find(role, name)
        e2e.erase(field)
        field.send_keys(text)

    def choose(self, name, value, within):
        # The chimes lie at the foot of the tab, where the save bar covers what is only scrolled to the edge.
        box = self.program.find("combobox", name, within)
        self.program.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", box)
        Select(box).select_by_value(value)

    def enrolled(self):
        return self.program.command("secret_is_set", {"key": "intake_device"})

    def enrol_through_panel(self):
        program = self.program
        program.click("button", "Connect to Order Bridge…")
        program.click("button", "Use a custom bridge…")
        self.type_into("textbox", "Bridge address", self.bridge.base_url + "/")
        self.type_into("textbox", "Enrollment key", "ek-1")
        program.click("button", "Connect")
        return program.find("region", "This key unlocked 2 venues at this location", seconds=60)

    def start_receiving(self):
        return self.program.find("button", "Start receiving orders")

    # ---- cases ---------------------------------------------------------------------------------

    def test_a_the_tab_offers_online_orders_while_off(self):
        program = self.program
        self.open_tab()
        for size in ((1024, 768), (1920, 1080)):
            program.driver.set_window_size(*size)
            program.find("heading", "Sell on the delivery platforms, from this terminal")
            program.wait_text("No platform tablets.")
            program.find("button", "Connect to Order Bridge…")
            self.no_sideways_scroll()
        program.driver.set_window_size(1024, 768)

    def test_b_a_plain_http_address_to_another_machine_is_refused_before_anything_is_sent(self):
        program = self.program
        self.open_tab()
        program.click("button", "Connect to Order Bridge…")
        program.click("button", "Use a custom bridge…")
        self.type_into("textbox", "Bridge address", "http://10.0.0.5")
        self.type_into("textbox", "Enrollment key", "ek-1")
        program.click("button", "Connect")
        program.wait_text(PLAIN_HTTP)
        self.assertFalse(self.bridge.seen("POST", "/delivery/auth/enroll"))
        self.assertFalse(self.enrolled())
        self.assertIsNone(self.setting("intake.bridge"))
        program.click("button", "Cancel")

    def test_c_the_unlocked_venues_are_assigned_and_connected_in_one_write(self):
        program = self.program
        self.open_tab()
        venues = self.enrol_through_panel()
        self.assertTrue(self.enrolled())
        self.assertEqual(self.bridge.seen("POST", "/delivery/auth/enroll")[0]["body"]["deviceName"], "corvanto-master")
        program.wait_text("Site: loc-7")
        harbour = program.find("group", "Harbour Kitchen", venues)
        shop = program.find("group", "Night Shop", venues)
        self.assertIn("orders arrive via the ordering service", harbour.text)
        # The harbour is proposed its namesake brand; the shop has none and is undecided.
        self.assertFalse(self.start_receiving().is_enabled())
        program.click("checkbox", "Not on this terminal", shop)
        self.assertTrue(self.start_receiving().is_enabled())
        program.click("checkbox", "Not on this terminal", harbour)
        self.assertFalse(self.start_receiving().is_enabled(), "every venue skipped")
        program.click("checkbox", "Not on this terminal", harbour)
        self.assertFalse(self.start_receiving().is_enabled(), "the harbour has no brand again")
        program.click("checkbox", "Harbour Kitchen", harbour)
        self.no_sideways_scroll()
        config_writes = "SELECT payload FROM order_events WHERE type = 'config.updated' ORDER BY epoch DESC, seq DESC"
        before = len(program.query(config_writes))
        self.start_receiving().click()
        program.wait_text(TURNED_ON)
        self.assertEqual(self.setting("intake.enabled"), "true")
        self.assertEqual(json.loads(self.setting("intake.bridge")), {"baseUrl": self.bridge.base_url})
        self.assertEqual(json.loads(self.setting("intake.venueMap")),
                         [{"bridgeVenueId": HARBOUR, "brands": ["main"], "fallbackBrand": "main"}])
        writes = [json.loads(w[0]).get("keys", []) for w in program.query(config_writes)]
        mapped = [keys for keys in writes[:len(writes) - before] if "intake.venueMap" in keys]
        self.assertEqual(len(mapped), 1, writes[:4])
        # The address was kept at enrolment; the write names only what it changed.
        self.assertTrue({"intake.enabled", "intake.venueMap"} <= set(mapped[0]), mapped)
        e2e.wait_until(lambda: self.bridge.live_sockets(HARBOUR) == 1, 120, "the master's stream to the bridge")
        program.find("tab", "Platforms")

    def test_d_the_receiving_settings_are_saved_as_the_intake_reads_them(self):
        program = self.program
        self.open_tab(sub="Receiving")
        self.type_into("textbox", "Count an acceptance window of", "-3")
        self.type_into("textbox", "Offer Not collected on a pickup order after", "0")
        Select(program.find("combobox", "Accepts by itself Wolt Harbour Kitchen")).select_by_value("on")
        self.type_into("textbox", "min prep time Wolt Harbour Kitchen", "12")
        program.click("button", "Save")
        self.assertEqual(program.notices_cover(title="Saved"), [], "the notice covers the form")
        self.wait_setting("intake.acceptWindowMinutes", "8")
        self.assertEqual(self.setting("intake.notCollectedAfterMinutes"), "60")
        self.assertEqual(json.loads(self.setting("intake.autoAccept"))["listings"],
                         {f"{HARBOUR}::wolt": {"enabled": True, "prepTimeMinutes": 12}})
        Select(program.find("combobox", "Accepts by itself Wolt Harbour Kitchen")).select_by_value("venue")
        program.click("button", "Save")
        e2e.wait_until(lambda: json.loads(self.setting("intake.autoAccept"))["listings"] == {}, what="the listing's entry removed")

    def test_e_a_save_without_a_complete_brand_mapping_is_refused(self):
        program = self.program
        self.open_tab(sub="Connection")
        mapping = program.find("region", "Brand mapping")
        program.click("checkbox", "Harbour Kitchen", mapping)
        program.click("button", "Save")
        program.wait_text("Online orders needs at least one complete brand mapping")
        self.assertEqual(json.loads(self.setting("intake.venueMap"))[0]["brands"], ["main"])
        program.click("checkbox", "Harbour Kitchen", mapping)
        program.wait_text("Everything saved.")

    def test_f1_the_history_lists_the_bridge_orders(self):
        program = self.program
        order = {**bridge_order(str(uuid.uuid4())), "state": "rejected", "stateReason": "Too busy right now",
                 "customer": {"name": "Bea", "phone": "+386 40 222"}}
        self.bridge.add_order(order)
        self.open_tab(sub="History")
        code = "#" + order["displayCode"]
        row = program.find("listitem", code, seconds=60)
        self.assertIn("Harbour Kitchen", row.text)
        program.wait_text("1 of 1 orders")
        program.click("button", code, row)
        details = program.find("dialog", "Wolt " + code)
        self.assertIn("Rejected by the venue — Too busy right now", details.text)
        self.assertIn("+386 40 222", details.text)
        program.click("button", "✕ Close", details)
        Select(program.find("combobox", "State")).select_by_value("completed")
        program.wait_text("No orders match.")
        self.no_sideways_scroll()

    def test_f2_the_chimes_are_saved_with_the_receiving_settings(self):
        program = self.program
        self.open_tab(sub="Receiving")
        chimes = program.find("region", "Chimes")
        program.find("button", "Test Bridge disconnected", chimes)
        self.choose("New order", "buzz", chimes)
        self.choose("Waiting nag", "off", chimes)
        self.assertFalse(program.find("button", "Test Waiting nag", chimes).is_enabled())
        program.click("button", "Save")
        e2e.wait_until(lambda: self.setting("intake.chimes") is not None, what="the chimes saved")
        self.assertEqual(json.loads(self.setting("intake.chimes")), {
            "newOrder": "buzz", "newStoreOrder": "bell", "pendingReminder": "off", "overdueReminder": "alarm", "disconnected": "siren"})

    def test_f3_a_platform_row_tells_products_openness_and_the_last_publication(self):
        program = self.program
        self.bridge.set_platform_menu(HARBOUR, "wolt", [{"sku": s, "name": s.title(), "price": 500} for s in ("soup", "bread", "tea")])
        with self.bridge.lock:
            self.bridge.mappings[(HARBOUR, "wolt")] = [{"externalItemId": "soup", "posVariantId": "soup"}]
        # Published before the catalog gained what it has now: its fingerprint holds no items.
        self.configure({"intake.lastPublished": json.dumps({f"{HARBOUR}/wolt": {
            "at": "2026-03-14T10:00:00Z", "items": {}, "fingerprint": {"layout": "none", "items": {}}}})})
        self.open_tab()
        row = program.find("group", "Wolt Harbour Kitchen", seconds=60)
        e2e.wait_until(lambda: "3 products on the platform · 1 mapped" in row.text, 60, f"the products in {row.text!r}")
        self.assertIn("Menu published", row.text)
        self.assertIn("Menu changed since", row.text)
        self.assertIn(" · Open", row.text)
        for size in ((1024, 768), (1920, 1080)):
            program.driver.set_window_size(*size)
            self.no_sideways_scroll()
        program.driver.set_window_size(1024, 768)
        program.click("button", "Open listing page Wolt Harbour Kitchen", row)
        program.find("tab", "Overview")

    def test_f4_the_connection_names_the_organisation(self):
        program = self.program
        with self.bridge.lock:
            self.bridge.org = {"id": "org-1", "displayName": "Harbour Group"}
        self.open_tab(sub="Connection")
        program.wait_text("Organisation: Harbour Group", 60)
        program.wait_text("Site: loc-7")

    def test_f_a_newer_bridge_contract_is_told(self):
        program = self.program
        with self.bridge.lock:
            self.bridge.contract_version = "0.90.0"
        self.open_tab(sub="Connection")
        program.wait_text("Terminal contract v0.86.0 · order bridge 0.90.0")
        program.wait_text("The order bridge is running a newer contract than this terminal. Some of what it offers will not appear "
                          "here until Corvanto is updated.")
        program.wait_text("Harbour Kitchen: live", 60)

    def test_g_forgetting_closes_the_waiting_order_first(self):
        program = self.program
        order_id = str(uuid.uuid4())
        self.bridge.push_created(bridge_order(order_id))
        e2e.wait_until(lambda: program.query("SELECT status FROM external_orders WHERE id = ?", order_id) == [("pending",)], 60,
                       "the order waiting")
        self.open_tab(sub="Connection")
        # The contract's verdict arrives with the bridge's answer and pushes the buttons down: wait for it.
        program.wait_text("The order bridge is running a newer contract than this terminal.", 60)
        program.click("button", "Disconnect and forget…")
        dialog = program.find("dialog", "Disconnect and forget?")
        self.assertIn("Orders still waiting for an answer: 1. They are closed — they can no longer be answered.", dialog.text)
        program.click("button", "Disconnect and forget", dialog)
        program.wait_text("Online orders disconnected — configuration and credential deleted", 60)
        self.assertEqual(program.query("SELECT status FROM external_orders WHERE id = ?", order_id), [("cancelled",)])
        cancelled = program.query("SELECT command_id, actor_staff_id, device_id, payload FROM order_events "
                                  "WHERE type LIKE 'external_order.cancel%' AND payload LIKE ?", f"%{order_id}%")
        self.assertEqual([row[:3] for row in cancelled][:1], [(f"extord-forget-{order_id}", "intake-bridge", "master")])
        self.assertIn("discarded — Online orders disconnected before it was answered", cancelled[0][3])
        self.assertEqual(self.setting("intake.enabled"), "false")
        self.assertEqual(json.loads(self.setting("intake.venueMap")), [])
        self.assertEqual(json.loads(self.setting("intake.bridge")), {"baseUrl": ""})
        self.assertEqual(json.loads(self.setting("intake.autoAccept")), {"enabled": False, "prepTimeMinutes": 15})
        self.assertFalse(self.enrolled())
        program.find("heading", "Sell on the delivery platforms, from this terminal")

    def test_h_enrolled_with_no_map_offers_the_venues_and_a_withdrawn_credential_is_told(self):
        program = self.program
        self.open_tab()
        self.enrol_through_panel()
        program.click("button", "Cancel")
        # Credentials and an address, but nothing mapped: the venues are asked for again.
        program.find("button", "Venues at this site")
        self.assertFalse(program.find_all("button", "Connect to Order Bridge…"))
        program.click("button", "Venues at this site")
        venues = program.find("region", "This key unlocked 2 venues at this location", seconds=60)
        program.click("checkbox", "Not on this terminal", program.find("group", "Night Shop", venues))
        self.start_receiving().click()
        program.wait_text(TURNED_ON)
        e2e.wait_until(lambda: self.bridge.live_sockets(HARBOUR) == 1, 120, "the stream again")
        self.bridge.revoke_devices()
        self.bridge.drop_sockets(HARBOUR)
        self.open_tab(sub="Connection")
        program.wait_text("This terminal's credential is no longer accepted by Order Bridge — no orders are arriving, and "
                          "reconnecting cannot fix it.", 60)

    def test_i_a_terminal_explains_that_connecting_happens_on_the_master(self):
        master = self.program
        Terminal.profile = e2e.paired_profile(master, self.ana, "Till 2")
        terminal = Terminal(self.binary, self.artifacts / "terminal", (), "1024x768x24")
        terminal.start_or_keep("terminal-start")
        self.addCleanup(terminal.close)
        e2e.wait_until(lambda: terminal.command("lan_status") == "live", seconds=60, what="the terminal live")
        terminal.tap_sign_in("Ana", PIN)
        self.open_tab(terminal)
        terminal.wait_text("Connecting happens on the venue's master — that is where the credential lives.")
        tab = terminal.css(".online-setup")
        self.assertEqual(tab.find_elements(By.CSS_SELECTOR, "button"), [])


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
