#!/usr/bin/env python3
"""The set-up tabs on the real program, at 1024 × 768 and 1920 × 1080: Stations (a bar and a
category rule stored as the till routes them, the thresholds and the bump window refused and
taken, an item rule beating its category's, switched off with nothing deleted), Displays (no
order kind refused, the Enabled switch writing only `enabled`), Floor (the plan turned on without
dine-in, new tables named after their ids, a duplicate beside its source, equal ids refused),
Orders (the order types' stored forms, the last type kept), Staff (a colleague added who then
sets their own PIN with a manager's, role ids from names, one's own row read-only), Shifts and
Time clock (one's own shifts read-only, a time of 24:00 refused, 14 hours stored as empty text)
and the lock screen's "Clock in or out" (a wrong PIN opens no shift, the right one does and the
lock stays); a colleague's photo and the idle logo are picked from the held pictures. Every write
is read back from corvanto.db; no tab scrolls sideways and the save bar stays in the window."""
import base64
import contextlib
import datetime
import hashlib
import json

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

import program as e2e
from test_catalog_settings import png

SIZES = [(1024, 768), (1920, 1080)]
LAYOUT = e2e.SETTINGS_LAYOUT
MENU = {"brands": [{"brand": "house", "sections": [
    {"id": "food", "title": "Food", "items": [{"id": "soup", "name": "Soup", "priceMinor": 450},
                                              {"id": "burger", "name": "Burger", "priceMinor": 800}]},
    {"id": "drinks", "title": "Drinks", "items": [{"id": "cola", "name": "Cola", "priceMinor": 250}]}]}]}
SAM_PIN = "1357"


def proof(pin):
    return hashlib.sha256(pin.encode()).hexdigest()


def retype(field, text):
    e2e.erase(field)
    field.send_keys(text)


class SetupTabs(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.configure([["venue.currency", "EUR"], ["venue.currencyDigits", "2"], ["venue.name", "Chez Test"],
                       ["brands", json.dumps([{"slug": "house"}])], ["stations.enabled", "true"],
                       ["stations", json.dumps([{"id": "kitchen", "name": "Kitchen", "output": "screen"}])],
                       ["timeclock.enabled", "true"]])
        program.command("set_catalog_cache", {"brand": "house", "etag": "e1", "payload": json.dumps(MENU)})
        cls.sam = program.add_staff("Sam", "cashier", proof(SAM_PIN))
        cls.sign_in_on_screen()

    def setUp(self):
        # A case that failed part-way can leave a dialog open or edits unsaved; every later case
        # would then wait out its time on a rail it cannot reach, so such a page starts afresh.
        program = self.program

        def clean():
            return (program.find_all("button", "Sign out") and not program.find_all("dialog")
                    and not program.find_all("button", "Discard changes"))
        if clean():
            return
        # Edits discarded first, so that the page's reload is not held by the unsaved-changes ask.
        with contextlib.suppress(Exception):
            for dialog in program.find_all("dialog"):
                dialog.send_keys(Keys.ESCAPE)
            if program.find_all("button", "Discard changes"):
                self.discard()
        if not clean():
            self.sign_in_on_screen()

    # ---- helpers -----------------------------------------------------------------------------

    def bar_line(self):
        return e2e.fresh(lambda: self.program.driver.find_element("css selector", ".save-bar__line").text)

    def wait_bar(self, line):
        e2e.wait_until(lambda: self.bar_line() == line, what=f"the save bar to read {line!r}")

    def save(self):
        self.program.click("button", "Save", self.program.find("region", "Save"))
        self.wait_bar("Everything saved.")

    def discard(self):
        """Discards through the bar's two taps (a second tap too soon after the first is not taken)."""
        program = self.program
        program.click("button", "Discard changes")

        def confirmed():
            for button in program.find_all("button", "Confirm", program.find("region", "Save")):
                button.click()
            return self.bar_line() == "Everything saved."
        e2e.wait_until(confirmed, what="the discard")

    def open_page(self, name):
        program = self.program
        program.driver.set_window_size(1440, 900)
        program.open_settings_board()
        program.click("button", name, program.find("navigation", "Settings pages"))
        e2e.wait_until(lambda: program.find_all("heading", name), what=f"the {name} page")

    def deep_link(self, tab, heading):
        """Opens a settings tab as another screen's link does, also one the board hides."""
        program = self.program
        program.driver.execute_script(
            "history.pushState({usr: {tab: arguments[0]}, key: 'e2e' + Date.now(), idx: history.length}, '', '/settings');"
            "dispatchEvent(new PopStateEvent('popstate', {state: history.state}));", tab)
        e2e.wait_until(lambda: program.find_all("heading", heading), what=f"the {heading} page")

    def check_sizes(self, what, bar=True):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(LAYOUT)), what="the layout")
            size = f"{what} at {layout['width']} × {layout['height']}"
            self.assertEqual(layout["sideways"], [], f"sideways scroll on {size}")
            self.assertFalse(layout["bodyWide"], f"the page body is wider than its area on {size}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window on {size}")
            if not bar:
                continue
            shown = layout["bar"]
            self.assertIsNotNone(shown, f"no save bar on {size}")
            self.assertTrue(0 <= shown["top"] and shown["bottom"] <= layout["height"] and shown["right"] <= layout["width"],
                            f"the save bar at {shown} lies outside {size}")
        program.driver.set_window_size(1440, 900)

    def last_textbox(self, name):
        return e2e.wait_until(lambda: (self.program.find_all("textbox", name) or [None])[-1], what=f"a textbox {name!r}")

    # ---- stations ------------------------------------------------------------------------------

    def test_a_stations(self):
        program = self.program
        self.open_page("Stations")
        program.click("button", "Add station")
        retype(self.last_textbox("ID"), "bar")
        self.last_textbox("Name").send_keys("Bar")
        program.click("tab", "Routing")
        program.click("button", "Add rule")
        rule = program.find("group", "Rule 1")
        Select(program.find("combobox", "Value", rule)).select_by_visible_text("Drinks (house)")
        Select(program.find("combobox", "Station", rule)).select_by_visible_text("Bar")
        cola = program.find("combobox", "Preparation station of Cola")
        row = cola.find_element("xpath", "./ancestor::tr")
        e2e.wait_until(lambda: "Bar · Category rule" in row.text, what="Cola routed to the bar by its category")
        # An item's own rule beats its category's, whichever comes first.
        Select(cola).select_by_visible_text("Kitchen")
        e2e.wait_until(lambda: "Kitchen · Item override" in row.text, what="Cola's own rule")
        Select(cola).select_by_visible_text("Use inherited routing")
        e2e.wait_until(lambda: "Bar · Category rule" in row.text, what="Cola back on its category's rule")
        # Soup and Burger sent to the bar together, then both back to what they inherit.
        for bulk, source in (("Bar", "Bar · Item override"), ("Use inherited routing", "Kitchen · Default station")):
            for item in ("Soup", "Burger"):
                program.click("checkbox", f"Select {item}")
            selection = program.find("group", "Selected items")
            Select(program.find("combobox", "Station for the selected items", selection)).select_by_visible_text(bulk)
            program.click("button", "Assign selected (2)", selection)
            for item in ("Soup", "Burger"):
                line = program.find("combobox", f"Preparation station of {item}").find_element("xpath", "./ancestor::tr")
                e2e.wait_until(lambda: source in line.text, what=f"{item}: {source}")
            self.assertEqual(program.find_all("group", "Selected items"), [], "the selection stays after assigning")
        program.click("tab", "Screens")
        retype(program.find("textbox", "Amber after (min)"), "15")
        retype(program.find("textbox", "Red after (min)"), "15")
        self.wait_bar("Can't save yet: Station screens: the red threshold must be later than the amber one.")
        self.assertFalse(program.find("button", "Save", program.find("region", "Save")).is_enabled())
        retype(program.find("textbox", "Red after (min)"), "20")
        preview = program.find("group", "Preview of a station screen")
        self.assertEqual([c.get_attribute("aria-label") for c in preview.find_elements("css selector", "article")],
                         ["New: sample ticket, 2 min old", "In progress: sample ticket, 15 min old", "Ready: sample ticket, 20 min old"])
        retype(program.find("textbox", "Bump undo window (sec)"), "121")
        self.wait_bar("Can't save yet: Station screens: bump undo must be between 1 and 120 seconds.")
        retype(program.find("textbox", "Bump undo window (sec)"), "120")
        self.check_sizes("Stations")
        self.save()
        self.assertEqual(json.loads(self.setting("stations")), [{"id": "kitchen", "name": "Kitchen", "output": "screen"},
                                                                {"id": "bar", "name": "Bar", "output": "screen"}])
        self.assertEqual(self.setting("routing"), '[{"match":{"sectionId":"drinks"},"stationId":"bar"}]')
        self.assertEqual(json.loads(self.setting("stations.ageThresholds")), {"amberMin": 15, "redMin": 20})
        self.assertEqual(self.setting("stations.bumpGraceSeconds"), "120")
        # Off keeps every station and rule; on again shows them.
        program.click("switch", "Enable stations")
        program.wait_text("Stations off — nothing was deleted")
        self.wait_setting("stations.enabled", "false")
        self.assertEqual(self.setting("routing"), '[{"match":{"sectionId":"drinks"},"stationId":"bar"}]')
        self.assertEqual(len(json.loads(self.setting("stations"))), 2)
        program.click("button", "Turn stations back on")
        self.wait_setting("stations.enabled", "true")
        program.click("tab", "Stations")
        e2e.wait_until(lambda: [f.get_attribute("value") for f in program.find_all("textbox", "ID")] == ["kitchen", "bar"],
                       what="both stations shown again")

    # ---- displays ------------------------------------------------------------------------------

    def test_b_displays(self):
        program = self.program
        self.open_page("Displays")
        for kind in ("Dine-in", "Take-away", "Delivery"):
            program.click("checkbox", kind)
        self.wait_bar("Can't save yet: Customer order display: pick at least one order kind — “none” is the Enabled switch.")
        program.click("checkbox", "Dine-in")
        program.find("textbox", "Idle text").send_keys("Welcome")
        # The switch writes only `enabled`; the edits stay unsaved and shown.
        program.click("switch", "Enabled")
        program.wait_text("The customer order display is on")
        self.wait_setting("displays.orderDisplay", '{"enabled":true}')
        self.assertEqual(program.find("textbox", "Idle text").get_attribute("value"), "Welcome")
        self.assertNotEqual(self.bar_line(), "Everything saved.")
        program.click("tab", "Camera wall off")
        program.wait_text("Cameras are switched off (Settings → Modules), so this wall would have nothing to show")
        self.check_sizes("Displays")
        self.save()
        self.assertEqual(json.loads(self.setting("displays.orderDisplay")),
                         {"enabled": True, "idleText": "Welcome", "orderTypes": ["dine_in"]})
        self.assertEqual(json.loads(self.setting("displays.cameraWall")), {"enabled": False})

    def test_b_displays_previews(self):
        program = self.program
        self.configure([["cameras.registry", json.dumps([{"id": "cam_a", "name": "Door"}, {"id": "cam_b", "name": " ", "externalId": "ext-b"},
                                                         {"id": "cam_c", "name": "Yard"}, {"name": "no id"}])]])
        self.open_page("Displays")
        order = lambda: program.find("group", "Preview of the Customer order display").text
        e2e.wait_until(lambda: "5× Dumplings" in order(), what="the sample order")
        self.assertIn("+ Sour cream", order())
        self.assertIn("45.00", order())
        self.assertNotIn("Paid", order())
        program.click("button", "Paying", program.find("group", "Preview phase"))
        e2e.wait_until(lambda: "To pay" in order() and "15.00" in order(), what="the part-paid sample")
        program.click("button", "Thank you", program.find("group", "Preview phase"))
        e2e.wait_until(lambda: "5.00" in order() and "Dumplings" not in order(), what="the thank-you sample")
        program.click("button", "Idle", program.find("group", "Preview phase"))
        retype(program.find("textbox", "Idle text"), "Welcome back")
        e2e.wait_until(lambda: "Welcome back" in order(), what="the idle text as typed")
        program.click("tab", "Pickup board off")
        pickup = program.find("group", "Preview of the Pickup board")
        tiles = lambda column: [t.text for t in program.find("region", column, pickup).find_elements("css selector", "li")]
        e2e.wait_until(lambda: tiles("Preparing") == ["347", "512", "604"] and tiles("Ready for pickup") == ["128", "231"], what="the sample numbers")
        program.click("tab", "Camera wall off")
        wall = lambda: program.find("group", "Preview of the Camera wall")
        boxes = lambda: [box.text for box in wall().find_elements("css selector", "li")]
        e2e.wait_until(lambda: boxes() == ["Door", "ext-b", "Yard"], what="a box per camera")
        program.wait_text("Layout only — the boxes stand in for the pictures.")
        program.click("switch", "Turn the wall over a few cameras at a time")
        retype(program.find("textbox", "Cameras per page"), "2")
        e2e.wait_until(lambda: boxes() == ["Door", "ext-b"], what="a page of cameras")
        program.click("switch", "Show each camera’s name under its picture")
        e2e.wait_until(lambda: boxes() == ["", ""], what="boxes without names")
        self.check_sizes("Displays previews")
        self.discard()
        self.configure([["cameras.registry", "[]"]])

    # ---- floor ---------------------------------------------------------------------------------

    def test_c_floor(self):
        program = self.program
        self.configure([["floor.enabled", "false"], ["service.manualOrderTypes", '["take_away"]']])
        # The board leaves the Floor page out while the plan is off; a link still opens it.
        self.open_page("Orders")
        self.deep_link("floor", "The venue, drawn as a live plan")
        program.click("button", "Turn on the floor plan")
        program.wait_text("Floor plan on")
        self.wait_setting("floor.enabled", "true")
        self.assertEqual(self.setting("floor.tableService"), "false")
        self.configure([["service.manualOrderTypes", "[]"]])
        self.open_page("Floor")
        program.click("tab", "Service")
        program.click("switch", "Table service")
        program.click("tab", "Floor plan")
        program.click("button", "+ Table")
        program.click("button", "+ Table")
        self.check_sizes("Floor")
        self.save()
        tables = json.loads(self.setting("tables"))
        self.assertEqual([(t["id"], t["name"], t["zone"]) for t in tables], [("1", "Table 1", "zone-main"), ("2", "Table 2", "zone-main")])
        self.assertEqual(self.setting("floor.tableService"), "true")
        # Table 7 with 8 free: the copy is Table 8, its id the number, 2 units to its right.
        seven = [{"id": f"t-{n}", "name": f"Table {n}", "zone": "zone-main", "x": 2, "y": 2 + (n - 1) * 8, "w": 10, "h": 6, "seats": 4}
                 for n in range(1, 7)] + [{"id": "t-7", "name": "Table 7", "zone": "zone-main", "x": 40, "y": 20, "w": 10, "h": 9, "seats": 4}]
        self.configure([["tables", json.dumps(seven)]])
        self.open_page("Floor")
        program.click("button", "Table 7")
        program.click("button", "Duplicate")
        self.save()
        copy = json.loads(self.setting("tables"))[-1]
        self.assertEqual((copy["id"], copy["name"], copy["x"], copy["y"]), ("8", "Table 8", 52, 20))
        retype(program.find("textbox", "Id"), "t-7")
        self.wait_bar("Can't save yet: table ids must be unique.")
        self.discard()

    def test_c_floor_drawing(self):
        # Table 7 dragged 10 units right and its corner 5 units out, undone and redone; a wall added
        # and named. (The tables are those the case before left: Table 7 at 40, 20, 10 × 9.)
        program = self.program
        self.open_page("Floor")
        canvas = program.css(".settings-floor .floor-canvas")
        per_unit = program.driver.execute_script("return arguments[0].getBoundingClientRect().width / 100", canvas)
        seven = program.find("button", "Table 7")
        ActionChains(program.driver).click_and_hold(seven).move_by_offset(round(10 * per_unit), 0).release().perform()
        program.find("group", "Selected: Table 7")
        handle = program.css(".settings-floor__handle")
        ActionChains(program.driver).click_and_hold(handle).move_by_offset(round(5 * per_unit), round(5 * per_unit)).release().perform()

        def seventh():
            return next(t for t in self.saved_tables() if t["id"] == "t-7")
        self.save()
        self.assertEqual((seventh()["x"], seventh()["y"], seventh()["w"], seventh()["h"]), (50, 20, 15, 14))
        # Undone to the start (a drag is one step, or a few when it lasts), then redone.
        undo, redo = program.find("button", "Undo"), program.find("button", "Redo")
        while undo.is_enabled():
            undo.click()
        self.save()
        self.assertEqual((seventh()["x"], seventh()["w"], seventh()["h"]), (40, 10, 9))
        while redo.is_enabled():
            redo.click()
        self.save()
        self.assertEqual((seventh()["x"], seventh()["w"]), (50, 15))

        program.click("button", "+ Wall")
        panel = e2e.wait_until(lambda: next((g for g in program.find_all("group") if (g.get_attribute("aria-label") or "").startswith("Selected: d-")), None),
                               what="the new wall's panel")
        program.find("textbox", "Text", panel).send_keys("Window")
        self.check_sizes("Floor drawing")
        self.save()
        walls = json.loads(self.setting("floorDecor"))
        self.assertEqual([(d["form"], d["fill"], d["w"], d["h"], d["text"], d["zone"]) for d in walls], [("rect", "solid", 24, 1.5, "Window", "zone-main")])
        self.assertRegex(walls[0]["id"], r"^d-[0-9a-f]{8}$")

    def test_c_floor_room(self):
        # The room made square, then narrower and taller by the number fields; the wall turned a
        # quarter and coloured; a counter's corners rounded; zoom; full screen with its own save.
        program = self.program
        self.open_page("Floor")
        room = program.find("group", "Room")
        program.click("button", "Square", room)
        program.click("button", "Decrease Width", room)
        width, height = program.find("textbox", "Width", room), program.find("textbox", "Height", room)
        e2e.wait_until(lambda: width.get_attribute("value") == "75", what="the width stepped down to 75")
        retype(height, "lots")
        height.send_keys(Keys.ENTER)
        e2e.wait_until(lambda: height.get_attribute("value") == "80", what="a word keeping the height")
        retype(height, "90.4")
        height.send_keys(Keys.ENTER)
        e2e.wait_until(lambda: height.get_attribute("value") == "90", what="the height rounded to 90")

        wall = program.css(".settings-floor [data-decor]")
        ActionChains(program.driver).click(wall).perform()
        panel = program.find("group", "Selected: Window")
        program.find("slider", "Rotation (0°)", panel).send_keys(*[Keys.ARROW_RIGHT] * 6)
        program.find("slider", "Rotation (90°)", panel)
        program.click("radio", "Color #15803d", panel)
        program.click("button", "+ Counter")
        counter = program.find("group", "Selected: Counter")
        program.click("button", "Round tl corner", counter)
        program.click("button", "Round br corner", counter)
        program.click("button", "Decrease corner radius", counter)
        self.check_sizes("Floor room")
        self.assert_touch_targets(".settings-stack", "the floor plan tab")
        self.save()

        zone = json.loads(self.setting("zones"))[0]
        self.assertEqual((zone["w"], zone["h"]), (75, 90))
        self.assertTrue(all(0 <= t["x"] and t["x"] + t["w"] <= 75 and 0 <= t["y"] and t["y"] + t["h"] <= 90 for t in self.saved_tables()),
                        self.saved_tables())
        window, made = json.loads(self.setting("floorDecor"))
        self.assertEqual((window["text"], window["rotation"], window["color"]), ("Window", 90, "#15803d"))
        # Turned upright, the 24-long wall stands 24 high about its centre, inside the room.
        middle = (window["x"] + window["w"] / 2, window["y"] + window["h"] / 2)
        self.assertTrue(0.75 <= middle[0] <= 75 - 0.75 and 12 <= middle[1] <= 90 - 12, window)
        self.assertEqual(made["corners"], {"r": 2, "tl": True, "tr": False, "br": True, "bl": False})

        canvas = program.css(".settings-floor .floor-canvas")
        before = canvas.rect["width"]
        program.click("button", "Zoom in")
        program.wait_text("125%")
        e2e.wait_until(lambda: canvas.rect["width"] > before * 1.2, what="the plan drawn larger")
        program.click("button", "Zoom out")

        program.click("button", "Full screen")
        full = program.css(".settings-floor-full")
        shown = program.driver.execute_script("const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height, innerWidth, innerHeight]", full)
        self.assertEqual(shown[:4], [0, 0, shown[4], shown[5]])
        self.assertEqual(program.find_all("button", "Save floor"), [])
        program.click("button", "Increase Width")
        program.click("button", "Save floor")
        e2e.wait_until(lambda: "Saved" in [el.text for el in program.find_all("status")], what="the plan saved")
        self.wait_setting("zones", json.dumps([{**zone, "w": 80}], separators=(",", ":")))
        self.assert_touch_targets(".settings-floor-full", "the full-screen plan")
        ActionChains(program.driver).send_keys(Keys.ESCAPE).perform()
        program.find("button", "Full screen")
        self.assertEqual(program.driver.find_elements("css selector", ".settings-floor-full"), [])

    def assert_touch_targets(self, within, what):
        """Every control outside the drawn plan is at least 48 px each way (a switch by its label)."""
        small = self.program.driver.execute_script(
            "return [...document.querySelector(arguments[0]).querySelectorAll('button, input, select')]"
            ".filter((el) => !el.closest('.floor-canvas') && el.getClientRects().length > 0)"
            ".map((el) => [el, el.type === 'checkbox' ? el.closest('label') : el])"
            ".map(([el, box]) => [el.getAttribute('aria-label') || el.textContent, box.getBoundingClientRect()])"
            ".filter(([, r]) => r.width < 48 || r.height < 48).map(([name, r]) => `${name} ${r.width}×${r.height}`)", within)
        self.assertEqual(small, [], f"controls under 48 px on {what}")

    def saved_tables(self):
        return json.loads(self.setting("tables"))

    # ---- orders --------------------------------------------------------------------------------

    def test_d_orders(self):
        program = self.program
        self.open_page("Orders")
        program.click("checkbox", "Take-away")
        self.check_sizes("Orders")
        self.save()
        self.assertEqual(self.setting("service.manualOrderTypes"), '["dine_in","delivery"]')
        self.assertEqual(self.setting("coursing.names"), "")
        program.click("checkbox", "Take-away")
        self.save()
        self.assertEqual(self.setting("service.manualOrderTypes"), "[]")
        program.click("checkbox", "Take-away")
        program.click("checkbox", "Delivery")
        program.wait_text("Keep at least one order type enabled.")
        self.assertFalse(program.find("checkbox", "Dine-in").is_enabled())
        self.discard()

    def test_d_orders_notes_and_links(self):
        """The notes under a question switched off (the per-guest charge's sentence only with such
        a charge), the order bridge's warning with its way to Online orders, the link to Floor and
        the heading over the fired-item voids."""
        program = self.program
        unset = {"intake.enabled": "false", "charges": "[]", "floor.enabled": "false", "floor.tableService": "false", "tables": "[]"}
        self.addCleanup(self.configure, [[k, self.setting(k) or v] for k, v in unset.items()])
        cover = {"id": "cover", "label": "Cover", "basis": "fixed_per_guest", "amountMinor": 200, "channels": ["dine_in"]}
        self.configure([["intake.enabled", "true"], ["charges", json.dumps([cover])], ["floor.enabled", "true"],
                        ["floor.tableService", "true"], ["tables", json.dumps([{"id": "t-1", "name": "Table 1", "seats": 4}])]])
        named_by_table = "Dine-in orders are named by their table and were never asked, so nothing changes for them."
        one_guest = "New dine-in orders count one guest until someone changes it on the order."
        per_guest = "This venue has a per-guest charge, and it will bill one head on every order."
        ask_name = "New orders ask whom they are for; the name shows on the order, its tickets and its receipt."
        fired_on = "Every void of an item the kitchen already has needs a second person, whatever its amount."
        fired_off = "A fired item is voided under the Voids rule above, like any other item."
        self.open_page("Orders")
        program.find("heading", "Voiding fired items")
        program.wait_text(ask_name)
        text = program.text()
        for hidden in (named_by_table, one_guest, per_guest, "Delivery is unticked"):
            self.assertNotIn(hidden, text)
        # The fired-item switch says what each of its states means.
        fired = program.find("switch", "A second person signs every fired-item void").is_selected()
        program.wait_text(fired_on if fired else fired_off)
        program.click("switch", "A second person signs every fired-item void")
        program.wait_text(fired_off if fired else fired_on)
        self.assertNotIn(fired_on if fired else fired_off, program.text())
        program.click("switch", "Ask for a customer name")
        program.click("switch", "Ask how many guests")
        program.click("checkbox", "Delivery")
        program.wait_text(f"{one_guest} {per_guest}")
        program.wait_text(f"{ask_name} {named_by_table}")
        warning = program.driver.find_element("css selector", ".settings-warning")
        for words in ("Delivery is unticked, and this venue has an order bridge connected.", "Platform orders still arrive.",
                      "unticking Delivery only stops staff from opening one by hand."):
            self.assertIn(words, warning.text)
        self.check_sizes("Orders with every note")
        self.save()
        self.assertEqual([self.setting(k) for k in ("service.askCustomerName", "orders.askGuestCount", "service.manualOrderTypes", "approvals.voidFiredAlways")],
                         ["false", "false", '["dine_in","take_away"]', "false" if fired else "true"])
        # Without the per-guest charge the sentence about it goes.
        self.configure([["charges", "[]"]])
        self.open_page("Orders")
        program.wait_text(one_guest)
        self.assertNotIn(per_guest, program.text())
        program.click("button", "Open Settings → Online orders")
        e2e.wait_until(lambda: program.find_all("heading", "Online orders"), what="the Online orders page")
        self.open_page("Orders")
        program.click("button", "Open Settings → Floor")
        e2e.wait_until(lambda: program.find_all("heading", "Floor"), what="the Floor page")
        # Put back as the cases after this one expect them.
        self.open_page("Orders")
        for switch in ("Ask for a customer name", "Ask how many guests", "A second person signs every fired-item void"):
            program.click("switch", switch)
        program.click("checkbox", "Delivery")
        self.save()
        self.assertEqual(self.setting("service.manualOrderTypes"), "[]")
        self.assertEqual(self.setting("approvals.voidFiredAlways"), "true" if fired else "false")

    def test_d_orders_buttons_and_courses(self):
        program = self.program
        self.open_page("Orders")
        notes = program.find("group", "Note buttons")
        program.click("button", "Remove Nut allergy", notes)
        program.find("textbox", "Add your own button", notes).send_keys("No ice" + Keys.ENTER)
        program.find("textbox", "Add your own button", notes).send_keys("NO ICE" + Keys.ENTER)
        comps = program.find("group", "Comp")
        program.leave_field()
        program.click("button", "Remove Staff meal", comps)
        program.find("button", "+ Staff meal", comps)
        program.find("textbox", "A reason of your own", comps).send_keys("Wrong table")
        program.click("button", "Add", comps)
        program.click("switch", "Serve dine-in orders in courses")
        courses = program.find("group", "Courses")
        retype(program.find("textbox", "Name of course 2", courses), "Plats")
        program.click("button", "Add a course", courses)
        self.assertEqual(program.find("textbox", "Name of course 4", courses).get_attribute("value"), "Course 4")
        self.check_sizes("Orders buttons")
        self.save()
        stored_notes = json.loads(self.setting("orders.noteBlocks"))
        self.assertNotIn({"key": "allergy_nuts"}, stored_notes)
        self.assertEqual(stored_notes[-1], {"text": "No ice"})
        self.assertEqual(sum(1 for b in stored_notes if "text" in b), 1)
        reasons = json.loads(self.setting("orders.reasonBlocks"))
        self.assertEqual(reasons["comp"], [{"key": "complaint"}, {"key": "long_wait"}, {"key": "on_the_house"}, {"text": "Wrong table"}])
        self.assertEqual(reasons["void"][0], {"key": "guest_changed_mind"})
        self.assertEqual(json.loads(self.setting("coursing.names")), ["Starters", "Plats", "Dessert", "Course 4"])
        # Restored: the defaults are stored as empty text again.
        for restore in ("Restore the default buttons", "Restore the default reasons", "Restore the default names"):
            program.click("button", restore)
        self.save()
        self.assertEqual([self.setting(k) for k in ("orders.noteBlocks", "orders.reasonBlocks", "coursing.names")], ["", "", ""])
        program.click("switch", "Serve dine-in orders in courses")
        self.save()

    # ---- staff ---------------------------------------------------------------------------------

    def roles(self):
        return json.loads(self.setting("permissions"))["roles"]

    def test_e_staff(self):
        program = self.program
        self.open_page("Staff")
        program.click("button", "Add staff")
        dialog = program.find("dialog", "Add staff")
        program.find("textbox", "Name", dialog).send_keys("Lea")
        Select(program.find("combobox", "Role", dialog)).select_by_visible_text("Cashier")
        program.click("button", "Add", dialog)
        program.wait_text("Staff member added — they set their own PIN the first time they sign in")
        self.assertEqual(program.query("SELECT role, COALESCE(pin_hash, '') FROM staff WHERE name = 'Lea'"), [("cashier", "")])
        for name in ("Head Chef", "Head Chef!"):
            program.click("button", "Add role")
            dialog = program.find("dialog", "New role")
            program.find("textbox", "Role name", dialog).send_keys(name)
            program.click("button", "Add", dialog)
            program.wait_text("Roles saved")
            e2e.wait_until(lambda: not program.find_all("dialog", "New role"), what="the role dialog to close")
        self.assertLessEqual({"head_chef", "head_chef_2"}, set(self.roles()))
        labels = {r["role"]: r["label"] for r in program.command("get_roles")}
        self.assertEqual((labels["head_chef"], labels["head_chef_2"]), ("Head Chef", "Head Chef!"))
        program.click("button", "Ana", program.css(".settings-table"))
        program.wait_text("Your own row — name, role and status are another manager’s to change.")
        self.assertEqual(program.find_all("button", "Save", program.find("dialog", "Ana")), [])
        self.check_sizes("Staff", bar=False)
        program.driver.find_element("tag name", "body").send_keys(Keys.ESCAPE)
        e2e.wait_until(lambda: not program.find_all("dialog", "Ana"), what="Ana's row to close")

    # ---- pictures: a colleague's photo and the idle logo -----------------------------------------

    def test_e0_a_photo_and_the_idle_logo_from_the_gallery(self):
        program = self.program
        picture = png(5, 5)
        url = "local:" + hashlib.sha256(picture).hexdigest()
        program.command("images_put", {"url": url, "contentType": "image/png", "base64": base64.b64encode(picture).decode()})

        def pick(title):
            dialog = program.find("dialog", title)
            program.click("button", "Picture 1", dialog)
            e2e.wait_until(lambda: not program.find_all("dialog", title), what=f"{title!r} to close")

        self.open_page("Staff")
        program.click("button", "Sam", program.css(".settings-table"))
        dialog = program.find("dialog", "Sam")
        program.click("button", "Add photo…", dialog)
        pick("Choose a photo")
        program.find("img", "Photo of Sam", dialog)
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: program.query("SELECT avatar_url FROM staff WHERE id = ?", self.sam) == [(url,)], what="Sam's photo stored")
        row = program.find("button", "Sam", program.css(".settings-table"))
        e2e.wait_until(lambda: [i for i in row.find_elements("css selector", "img") if i.get_attribute("src").startswith("data:image/")],
                       what="Sam's photo on his row")
        # Removed again: the empty address clears it.
        program.click("button", "Sam", program.css(".settings-table"))
        dialog = program.find("dialog", "Sam")
        program.click("button", "Remove", dialog)
        program.find("button", "Add photo…", dialog)
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: program.query("SELECT avatar_url FROM staff WHERE id = ?", self.sam) == [(None,)], what="Sam's photo removed")

        self.open_page("Displays")
        logo = program.find("group", "Logo")
        self.assertIn("Shows the venue’s name", logo.text)
        program.click("button", "Choose from gallery…", logo)
        pick("Choose the idle logo")
        logo = program.find("group", "Logo")
        program.find("img", "The idle logo", logo)
        program.find("button", "Replace…", logo)
        self.save()
        self.assertEqual(json.loads(self.setting("displays.orderDisplay")).get("logoUrl"), url)
        program.click("button", "Show the venue’s name instead", program.find("group", "Logo"))
        self.save()
        self.assertNotIn("logoUrl", json.loads(self.setting("displays.orderDisplay")))

    def test_e1_a_custom_role_edited_and_removed(self):
        program = self.program

        def role(name):
            return next((r for r in program.command("get_roles") if r["role"] == name), None)

        def category(dialog, name):
            program.click_where("tab", lambda tab: tab.text.startswith(name), dialog, f"the tab {name!r}")

        self.open_page("Staff")
        program.click("button", "Add role")
        dialog = program.find("dialog", "New role")
        program.find("textbox", "Role name", dialog).send_keys("Supervisor")
        program.click("button", "Custom", dialog)
        program.click("checkbox", "Void an order or a fired item", dialog)
        category(dialog, "The venue")
        program.click("checkbox", "Change Venue setup", dialog)
        # Changing the venue's setup brings seeing it; the row has no See tick of its own.
        self.assertTrue(program.find("checkbox", "See Venue setup", dialog).is_selected())
        self.assertIn("voids", dialog.text)
        self.assertIn("opens the venue's settings", dialog.text)
        self.check_sizes("the role editor", bar=False)
        program.click("button", "Add", dialog)
        program.wait_text("Roles saved")
        stored = role("supervisor")
        self.assertEqual((stored["bundle"], stored["label"]), (None, "Supervisor"))
        self.assertLessEqual({"order.void", "venue.write", "venue.read"}, set(stored["grants"]))

        program.click("button", "Supervisor")
        dialog = program.find("dialog", "Supervisor")
        category(dialog, "The venue")
        program.click("checkbox", "Change Venue setup", dialog)
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: "venue.write" not in role("supervisor")["grants"], what="venue.write taken from Supervisor")
        self.assertNotIn("venue.read", role("supervisor")["grants"])
        self.assertIn("order.void", role("supervisor")["grants"])

        program.click("button", "Supervisor")
        program.click("button", "Remove", program.find("dialog", "Supervisor"))
        confirm = program.find("dialog", "Remove Supervisor?")
        self.assertIn("the permissions you picked for it are not kept", confirm.text)
        program.click("button", "Remove", confirm)
        e2e.wait_until(lambda: role("supervisor") is None, what="Supervisor removed")

        # Sam carries Cashier: it cannot be removed.
        program.click("button", "Cashier", program.css(".settings-list"))
        dialog = program.find("dialog", "Cashier")
        self.assertFalse(program.find("button", "Remove", dialog).is_enabled())
        self.assertIn("1 colleague still carries it.", dialog.text)
        program.driver.find_element("tag name", "body").send_keys(Keys.ESCAPE)
        e2e.wait_until(lambda: not program.find_all("dialog", "Cashier"), what="the Cashier dialog to close")

    def test_e2_cancel_leaves_nothing_and_the_role_editor_fits(self):
        program = self.program
        self.open_page("Staff")
        program.click("button", "Add staff")
        dialog = program.find("dialog", "Add staff")
        program.find("textbox", "Name", dialog).send_keys("Mo")
        program.click("button", "Cancel", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Add staff"), what="Add staff to close")
        self.assertEqual(program.query("SELECT COUNT(*) FROM staff WHERE name = 'Mo'"), [(0,)])

        program.driver.set_window_size(1024, 768)
        e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= 1024, what="the new size")
        program.click("button", "Add role")
        dialog = program.find("dialog", "New role")
        program.find("textbox", "Role name", dialog).send_keys("Barista")
        # The category tabs and their grid stay inside their box: nothing lies over the summary
        # below it or the footer, and Cancel is in the window.
        boxes = program.driver.execute_script(
            "const d = arguments[0]; const r = (s) => d.querySelector(s).getBoundingClientRect().toJSON();"
            "return {box: r('.settings-role'), tabs: r('[role=tablist]'), grid: r('[role=tabpanel]'),"
            " summary: d.querySelector('.settings-role').nextElementSibling.getBoundingClientRect().toJSON(),"
            " footer: r('.till-dialog__footer'), height: innerHeight};", dialog)
        for part in ("tabs", "grid"):
            self.assertLessEqual(boxes[part]["bottom"], boxes["box"]["bottom"] + 0.5, f"the {part} spill out of their box")
        self.assertGreaterEqual(boxes["summary"]["top"], boxes["box"]["bottom"])
        self.assertLessEqual(boxes["footer"]["bottom"], boxes["height"])
        program.click("button", "Cancel", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "New role"), what="the role dialog to close")
        self.assertNotIn("barista", {r["role"] for r in program.command("get_roles")})
        program.driver.set_window_size(1440, 900)

    def test_f_first_pin(self):
        # Lea's first tap asks a manager's PIN, then her own twice.
        program = self.program
        program.click("button", "Sign out")
        program.click("button", "Lea")
        program.click("button", "Ana")
        for digit in self.pin:
            program.click("button", digit)
        program.click("button", "Enter")
        for _ in range(2):
            program.wait_text("PIN")
            for digit in "2468":
                program.click("button", digit)
            program.click("button", "Enter")
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the till as Lea")
        self.assertTrue(program.query("SELECT pin_hash FROM staff WHERE name = 'Lea'")[0][0].startswith("pbkdf2$"))
        program.click("button", "Sign out")
        program.tap_sign_in("Ana", self.pin)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the till as Ana")

    # ---- shifts and time clock -------------------------------------------------------------------

    def test_g_shifts(self):
        program = self.program
        self.open_page("Shifts")
        program.click("button", "Add a missed shift")
        dialog = program.find("dialog", "Add a missed shift")
        Select(program.find("combobox", "Person", dialog)).select_by_visible_text("Sam")
        dates = dialog.find_elements("css selector", "input[type=date]")
        today = program.command("get_business_date")
        for field in dates:
            program.driver.execute_script(
                "const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
                "set.call(arguments[0], arguments[1]); arguments[0].dispatchEvent(new Event('input', {bubbles: true}));", field, today)
        program.find("textbox", "Clocked in (time)", dialog).send_keys("08:00")
        program.find("textbox", "Clocked out (time)", dialog).send_keys("24:00")
        program.find("textbox", "Reason", dialog).send_keys("forgot")
        action = dialog.find_element("css selector", ".till-dialog__footer button:last-child")
        self.assertFalse(action.is_enabled(), "a time of 24:00 is no time")
        retype(program.find("textbox", "Clocked out (time)", dialog), "09:00")
        e2e.wait_until(action.is_enabled, what="the action with both times given")
        self.check_sizes("Shifts", bar=False)
        program.driver.find_element("tag name", "body").send_keys(Keys.ESCAPE)
        e2e.wait_until(lambda: not program.find_all("dialog", "Add a missed shift"), what="the dialog to close")
        # Time clock: 10 stored as "10", 14 over it as "".
        self.open_page("Time clock")
        hours = program.find("textbox", "Flag an open shift as forgotten after (hours)")
        retype(hours, "10")
        hours.send_keys(Keys.ENTER)
        self.wait_setting("timeclock.longShiftHours", "10")
        retype(hours, "14")
        hours.send_keys(Keys.ENTER)
        self.wait_setting("timeclock.longShiftHours", "")
        self.check_sizes("Time clock", bar=False)

    def test_g_shifts_history_on_the_venues_clock(self):
        # The venue keeps Tokyo's time while this machine keeps its own: a shift added for Sam
        # yesterday 08:00 to 09:30 reads so, and its correction starts from those times. The
        # business date is written as the venue writes dates.
        program = self.program
        self.configure([["venue.timezone", "Asia/Tokyo"], ["locale", json.dumps({"dateFormat": "MM/DD/YYYY"})]])
        today = program.command("get_business_date")
        yesterday = (datetime.date.fromisoformat(today) - datetime.timedelta(days=1)).isoformat()
        device = program.command("get_display_source_id")
        program.submit("timeclock.add_shift", {"staffId": self.sam, "in": f"{yesterday}T08:00", "out": f"{yesterday}T09:30",
                                               "reason": "forgot to clock"}, self.ana, device)
        self.open_page("Shifts")
        year, month, day = yesterday.split("-")
        written = f"{month}/{day}/{year}"
        row = program.find("button", f"Sam, {written}").find_element("xpath", "./ancestor::tr")
        self.assertEqual([c.text for c in row.find_elements("tag name", "td")][1:3], [written, "08:00 – 09:30"])
        program.click("button", f"Sam, {written}")
        dialog = program.find("dialog", "Shift of Sam")
        e2e.wait_until(lambda: "Added" in dialog.text and "forgot to clock" in dialog.text, what="the shift's history")
        self.assertIn("08:00", dialog.text)
        self.assertIn("09:30", dialog.text)
        program.click("button", "Correct", dialog)
        dialog = program.find("dialog", "Correct")
        self.assertEqual(program.find("textbox", "Clocked in (time)", dialog).get_attribute("value"), "08:00")
        self.assertEqual(program.find("textbox", "Clocked out (time)", dialog).get_attribute("value"), "09:30")
        retype(program.find("textbox", "Clocked out (time)", dialog), "10:00")
        program.find("textbox", "Reason", dialog).send_keys("stayed late")
        program.click("button", "Save correction", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Correct"), what="the correction sent")
        (clocked_in, clocked_out), = program.query("SELECT clocked_in_at, clocked_out_at FROM shifts WHERE staff_id = ?", self.sam)
        # 08:00 and 10:00 in Tokyo are 23:00 the day before and 01:00 in UTC.
        before = (datetime.date.fromisoformat(yesterday) - datetime.timedelta(days=1)).isoformat()
        self.assertTrue(clocked_in.startswith(f"{before}T23:00"), clocked_in)
        self.assertTrue(clocked_out.startswith(f"{yesterday}T01:00"), clocked_out)
        program.click("button", f"Sam, {written}")
        dialog = program.find("dialog", "Shift of Sam")
        e2e.wait_until(lambda: "Corrected" in dialog.text and "stayed late" in dialog.text, what="the correction in the history")
        self.assertIn("10:00", dialog.text)
        program.driver.find_element("tag name", "body").send_keys(Keys.ESCAPE)
        self.configure([["locale", ""]])

    def test_h_own_shifts_only(self):
        # Someone holding only terminal.write sees their own shifts, read-only.
        program = self.program
        roles = program.command("get_roles")
        roles.append({"role": "floor", "bundle": None, "grants": ["terminal.write"], "label": None})
        program.command("set_roles", {"entries": roles, "defaultBundle": program.command("get_roles_default"), "actorStaffId": self.ana})
        ben = program.add_staff("Ben", "floor", proof("9753"))
        program.click("button", "Sign out")
        program.tap_sign_in("Ben", "9753")
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the till as Ben")
        self.open_page("Shifts")
        program.wait_text("Only your own shifts are shown here.")
        self.assertEqual(program.find_all("button", "Add a missed shift"), [])
        self.assertTrue(ben)
        program.click("button", "Sign out")
        program.tap_sign_in("Ana", self.pin)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the till as Ana")

    # ---- the lock's time clock --------------------------------------------------------------------

    def shifts_of(self, staff_id):
        return self.program.query("SELECT COUNT(*) FROM shifts WHERE staff_id = ?", staff_id)[0][0]

    def test_i_clock_in_at_the_lock(self):
        program = self.program
        self.configure([["security.idleMode", "lock"], ["security.lockAfterMinutes", "0.05"]])
        before = self.shifts_of(self.sam)
        lock = program.find("dialog", "Locked", seconds=90)
        program.click("button", "Clock in or out", lock)
        panel = program.find("dialog", "Clock in or out")
        program.click("button", "Sam", panel)
        for digit in "0000":
            program.click("button", digit)
        program.click("button", "Enter")
        e2e.wait_until(lambda: "Wrong PIN." in program.find("dialog", "Clock in or out").text, what="Wrong PIN.")
        self.assertEqual(self.shifts_of(self.sam), before)
        for digit in SAM_PIN:
            program.click("button", digit)
        program.click("button", "Enter")
        program.wait_text("Sam is clocked in")
        self.assertEqual(program.query("SELECT COUNT(*) FROM shifts WHERE staff_id = ? AND clocked_out_at IS NULL", self.sam)[0][0], 1)
        actor = program.query("SELECT actor_staff_id FROM order_events WHERE type = 'timeclock.clocked_in' ORDER BY seq DESC LIMIT 1")[0][0]
        self.assertEqual(actor, self.sam)
        program.click("button", "Close")
        program.find("dialog", "Locked")


if __name__ == "__main__":
    e2e.main()
