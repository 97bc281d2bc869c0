#!/usr/bin/env python3
"""Cameras on a real master, at 1024 × 768 and 1920 × 1080, inside a network namespace of its own
with a camera console on an address of it: Settings → Cameras turns cameras on, connects the
console with a key that goes only to the back end's store (the console checks it on every
request), takes a camera into the venue and switches the Cameras screen on; a console without its
camera service (a web page with 200) is not taken for success; a stream address typed with its
credentials keeps neither in the settings. The Cameras screen in the rail then shows the still the
master's publisher fetched from the console, the floor draws the camera's cone cut by a wall and
opens its pictures, and a paired till shows the same still through the master while its tab says
that passwords are set on the master. (Live video has a file of its own, test_camera_live.py.)
Every write is read back from corvanto.db."""
import json
import pathlib
import shutil
import tempfile
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.support.ui import Select

import program as e2e
from program_harness import namespaced
from fake_camera_console import FakeCameraConsole

NAMESPACED = "CORVANTO_CAMERAS_E2E_NAMESPACE"
ADDRESS = "10.99.0.1"
PORT = 8443
KEY = "console-key-7f3a"
SIZES = [(1024, 768), (1920, 1080)]


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"), f"ip link set lo up && ip route add local {ADDRESS}/32 dev lo")


class Terminal(e2e.PairedDevice):
    """The program as a till paired with the master; its own class, so its profile stays its own."""


class Cameras(e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="cameras-e2e-"))
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.console = FakeCameraConsole(ADDRESS, PORT, KEY, cls.folder)
        cls.addClassCleanup(cls.console.close)
        cls.configure([["venue.currency", "EUR"], ["venue.name", "Chez Test"]])
        cls.sign_in_on_screen()

    def open_tab(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Cameras", program.find("navigation", "Settings pages"))

    def no_sideways(self, what):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            layout = e2e.wait_until(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT), what="the layout")
            self.assertEqual(layout["sideways"], [], f"{what} at {width}×{height}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"{what} at {width}×{height}")
        program.driver.set_window_size(1440, 900)

    def secret_set(self, key):
        return self.program.command("secret_is_set", {"key": key})

    def stored(self, key):
        text = self.setting(key)
        return json.loads(text) if text else None

    def test_1_console_connected_and_camera_taken(self):
        program = self.program
        program.driver.set_window_size(1440, 900)
        self.open_tab()
        program.click("button", "Turn on cameras")
        self.wait_setting("cameras.enabled", "true")
        program.click("button", "Add provider")
        e2e.wait_until(lambda: self.stored("cameras.providers"), what="the provider stored")
        provider = self.stored("cameras.providers")[0]
        self.assertEqual(provider["type"], "unifi")
        self.assertTrue(provider["insecureTls"])
        # Nothing filled in: the test waits for the host.
        program.wait_text("Fill in console host or ip first.")
        self.assertFalse(program.find("button", "Test connection").is_enabled())
        host = program.css("input[placeholder='192.168.1.1']")
        host.send_keys(f"https://{ADDRESS}:{PORT}/")
        program.leave_field()
        e2e.wait_until(lambda: self.stored("cameras.providers")[0]["host"] == f"https://{ADDRESS}:{PORT}/", what="the host stored")
        key = program.find("textbox", "API key") if program.find_all("textbox", "API key") else program.css("input[type=password]")
        key.send_keys(KEY)
        program.click_first("button", "Save")
        program.wait_text("API key saved")
        program.wait_text("API key saved ····")
        self.assertTrue(self.secret_set(f"camera_credential_{provider['id']}"))
        rows = program.query("SELECT key, value FROM venue_config")
        self.assertFalse([k for k, v in rows if KEY in (v or "")], "the key is in no setting")
        program.click("button", "Test connection")
        program.wait_text("Connected. 2 cameras, 1 online. · Back room NVR · version 5.0.34")
        self.assertIn(KEY, self.console.keys_sent())
        self.assertNotIn(None, self.console.keys_sent())
        program.wait_text("Front door")
        program.click_first("button", "Add to venue")
        e2e.wait_until(lambda: self.stored("cameras.registry"), what="the camera in the registry")
        entry = self.stored("cameras.registry")[0]
        self.assertEqual((entry["externalId"], entry["providerId"], entry["quality"]), ("cam-door", provider["id"], "low"))
        program.wait_text("In this venue")
        program.click("switch", "Show a Cameras screen in the sidebar")
        self.wait_setting("cameras.wall", "true")
        # Choosing the master as host stores no host device.
        Select(program.find("combobox", "Camera host")).select_by_index(0)
        self.assertIn(self.setting("cameras.hostDeviceId"), (None, ""))
        self.no_sideways("the cameras tab")

    def test_2_web_page_is_not_success(self):
        program = self.program
        self.open_tab()
        self.console.web_page = True
        try:
            program.click("button", "Test connection")
            program.wait_text("it is a console, but its camera service does not appear to be installed on it.")
            self.assertNotIn("Connected. 2 cameras", program.text())
        finally:
            self.console.web_page = False

    def laid_out(self, control):
        """The control's place, once two reads a moment apart agree: the console's card grows as its
        cameras and their stills arrive, and a click sent meanwhile lands where the button was."""
        where = "const r = arguments[0].getBoundingClientRect(); return [r.left, r.top];"
        first = self.program.driver.execute_script(where, control)
        time.sleep(0.3)
        return first if self.program.driver.execute_script(where, control) == first else None

    def test_3_stream_address_split(self):
        program = self.program
        self.open_tab()
        # The saved console is connected quietly on opening and its card grows by its cameras and
        # their stills, which moves the button below it: it is pressed once they are listed and the
        # tab stands still.
        program.wait_text("In this venue")
        add = program.find("button", "Add provider")
        e2e.wait_until(lambda: self.laid_out(add), what="the tab laid out")
        program.click("button", "Add provider")
        e2e.wait_until(lambda: len(self.stored("cameras.providers")) == 2, what="a second provider")
        second = self.stored("cameras.providers")[1]
        kinds = [c for c in program.find_all("combobox", "Kind")]
        Select(kinds[-1]).select_by_visible_text("RTSP camera")
        e2e.wait_until(lambda: self.stored("cameras.providers")[1]["type"] == "rtsp", what="the kind stored")
        url = program.css("input[placeholder='rtsp://192.168.1.64:554/Streaming/Channels/102']")
        url.send_keys("rtsp://user:p%40ss@cam:554/live")
        program.leave_field()
        e2e.wait_until(lambda: self.stored("cameras.providers")[1]["settings"].get("url") == "rtsp://cam/live", what="the clean address stored")
        self.assertEqual(self.stored("cameras.providers")[1]["settings"].get("username"), "user")
        e2e.wait_until(lambda: self.secret_set(f"camera_credential_{second['id']}"), what="the password stored")
        rows = program.query("SELECT value FROM venue_config")
        self.assertFalse([v for (v,) in rows if v and ("p@ss" in v or "p%40ss" in v)])
        self.assertEqual(url.get_attribute("value"), "rtsp://cam/live")

    def test_4_cameras_screen_shows_the_published_still(self):
        program = self.program
        program.driver.set_window_size(1440, 900)
        program.click("link", "Cameras")
        program.wait_text("Front door")
        # The publisher fetched the still from the console and the tile shows it.
        e2e.wait_until(lambda: program.driver.execute_script(
            "const i = document.querySelector('.camera-tile img'); return i && i.src.startsWith('data:image/jpeg') && i.naturalWidth === 640;"),
            seconds=30, what="the still in its tile")
        program.wait_text("640×360")
        self.assertTrue(any(p.endswith("/snapshot") for _, p, _ in self.console.requests))
        program.find("button", "View Front door full screen")
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            measure = ("const t = document.querySelector('.camera-tile').getBoundingClientRect();"
                       "return { w: innerWidth, h: innerHeight, r: t.right, b: t.bottom, sw: document.scrollingElement.scrollWidth };")
            # The grid follows its box as the window changes: wait for it to fit the new size.
            e2e.wait_until(lambda: (lambda b: b["r"] <= b["w"] and b["b"] <= b["h"] and b["sw"] <= b["w"] and b["w"] == width)(
                program.driver.execute_script(measure)), what=f"the tile inside {width}×{height}")
        program.driver.set_window_size(1440, 900)
        program.click("button", "View Front door full screen")
        program.find("dialog", "Front door")
        program.click("button", "Close")

    def test_5_floor_cone_marker_and_camera_dialog(self):
        program = self.program
        program.driver.set_window_size(1440, 900)
        entry = self.stored("cameras.registry")[0]
        # A table straight above the camera, and a solid wall beside it that the cone stops at.
        self.configure([
            ["service.manualOrderTypes", '["dine_in"]'], ["floor.enabled", "true"], ["floor.tableService", "true"],
            ["zones", json.dumps([{"id": "zone-main", "name": "Main hall"}])],
            ["tables", json.dumps([{"id": "1", "zone": "zone-main", "x": 48, "y": 8, "w": 6, "h": 6, "seats": 2, "shape": "rect", "active": True}])],
            ["floorDecor", json.dumps([{"id": "d-1", "zone": "zone-main", "x": 60, "y": 20, "w": 2, "h": 30, "rotation": 0, "form": "rect", "fill": "solid"}])],
            ["cameras", json.dumps([{"id": "cam_floor1", "cameraId": entry["id"], "zone": "zone-main", "x": 51, "y": 40, "rotation": 0, "fovDeg": 360, "rangeUnits": 40}])]])
        program.click("link", "Floor")
        marker = program.find("button", f"Camera {entry['id']}")
        # A full circle cut by the wall: level with the camera it reaches 40 units to the left, and
        # to the right it stops at the wall's face.
        extent = e2e.wait_until(lambda: program.driver.execute_script(
            "const p = document.querySelector('path[data-cone=cam_floor1]'); if (!p) return null;"
            "const n = p.getAttribute('d').match(/-?[0-9.]+/g).map(Number); const level = [];"
            "for (let i = 0; i + 1 < n.length; i += 2) if (Math.abs(n[i + 1] - 40) < 3) level.push(n[i]);"
            "return [Math.min(...level), Math.max(...level)];"), what="the cone")
        self.assertAlmostEqual(extent[0], 11, delta=0.5)
        self.assertAlmostEqual(extent[1], 60, delta=0.5)
        self.assertTrue(program.find_all("button", "Show cameras (1)"))
        marker.click()
        program.find("dialog", "Front door")
        e2e.wait_until(lambda: program.driver.execute_script(
            "const i = document.querySelector('[role=dialog] .camera-tile img'); return i && i.naturalWidth === 640;"), what="the still in the camera dialog")
        program.wait_text("Updating about once a second")
        program.click("button", "Cancel")
        self.assertEqual(program.find_all("dialog", "Front door"), [])

    def test_5b_a_placement_is_dragged_on_the_floor_editor(self):
        # The placement the floor case above stored, dragged by mouse and then by touch; the
        # "Across" and "Down" fields follow it, and the saved plan holds where it was let go.
        program = self.program
        program.driver.set_window_size(1440, 900)
        program.open_settings_board()
        program.click("button", "Floor", program.find("navigation", "Settings pages"))
        marker = program.css(".settings-floor [data-camera=cam_floor1]")
        canvas = program.css(".settings-floor .floor-canvas")
        across = program.find("textbox", "Across")
        down = program.find("textbox", "Down")
        start = (float(across.get_attribute("value")), float(down.get_attribute("value")))
        self.assertEqual(start, (51, 40))
        units = program.driver.execute_script(
            "const c = arguments[0]; return c.clientWidth / Number(arguments[1].max);", canvas, across)
        centre = ("arguments[0].scrollIntoView({block: 'center', inline: 'center'});"
                  "const r = arguments[0].getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];")
        program.driver.execute_script(centre, marker)
        ActionChains(program.driver).click_and_hold(marker).move_by_offset(40, 0).move_by_offset(40, -20).release().perform()
        e2e.wait_until(lambda: float(across.get_attribute("value")) != start[0], what="the placement moved by the mouse")
        moved = (float(across.get_attribute("value")), float(down.get_attribute("value")))
        self.assertAlmostEqual(moved[0], start[0] + 80 / units, delta=1)
        self.assertAlmostEqual(moved[1], start[1] - 20 / units, delta=1)
        # A touch drag far past the room's left edge stops at the edge.
        touch = ActionBuilder(program.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        x, y = program.driver.execute_script(centre, marker)
        touch.pointer_action.move_to_location(x, y).pointer_down()
        touch.pointer_action.move_by(-300, 0).move_by(-300, 0).pointer_up()
        touch.perform()
        e2e.wait_until(lambda: float(across.get_attribute("value")) == 0, what="the placement dragged by touch to the left edge")
        self.assertAlmostEqual(float(down.get_attribute("value")), moved[1], delta=0.2)
        program.click("button", "Save", program.find("region", "Save"))
        program.wait_text("Everything saved.")
        saved = next(p for p in self.stored("cameras") if p["id"] == "cam_floor1")
        self.assertEqual((saved["x"], round(saved["y"], 1)), (0, round(moved[1], 1)))

    def test_5c_look_at_this_table_opens_the_nearer_camera(self):
        # Two cameras see table 1, which has an open order: its dialog offers the nearer one.
        program = self.program
        program.driver.set_window_size(1440, 900)
        front = self.stored("cameras.registry")[0]
        back = {**front, "id": "cam_back", "externalId": "back-1", "name": "Back door"}
        self.configure([
            ["tables", json.dumps([{"id": "1", "name": "Table 1", "zone": "zone-main", "x": 48, "y": 8, "w": 6, "h": 6, "seats": 2, "shape": "rect", "active": True}])],
            ["cameras.registry", json.dumps([front, back])],
            ["cameras", json.dumps([
                {"id": "cam_far", "cameraId": "cam_back", "zone": "zone-main", "x": 51, "y": 45, "rotation": 0, "fovDeg": 360, "rangeUnits": 45},
                {"id": "cam_near", "cameraId": front["id"], "zone": "zone-main", "x": 51, "y": 30, "rotation": 0, "fovDeg": 360, "rangeUnits": 40}])]])
        device = program.command("get_display_source_id")
        program.submit("order.open", {"orderType": "dine_in", "channel": "dine_in", "brand": "main", "tableId": "1", "guestCount": 2},
                       self.ana, device)
        program.click("link", "Floor")
        program.click("button", "Table 1")
        program.click("button", "Look at this table", program.find("dialog", "Table 1"))
        program.find("dialog", "Front door")
        self.assertEqual(program.find_all("dialog", "Back door"), [])
        program.click("button", "Cancel")

    def test_6_a_till_sees_the_stills_through_the_master(self):
        master = self.program
        Terminal.profile = e2e.paired_profile(master, self.ana, "Bar till")
        term = Terminal(self.binary, self.artifacts / "terminal", (), "1440x900x24")
        term.start_or_keep("terminal-start")
        self.addCleanup(term.close)
        e2e.wait_until(lambda: term.command("lan_status") == "live", seconds=60, what="the till live")
        term.tap_sign_in("Ana", self.pin)
        term.click("link", "Cameras")
        term.wait_text("Front door")
        # The till asks its master, whose publisher fetches the still from the console.
        e2e.wait_until(lambda: term.driver.execute_script(
            "const i = document.querySelector('.camera-tile img'); return i && i.naturalWidth === 640;"), seconds=30, what="the still on the till")
        self.assertFalse(term.command("secret_is_set", {"key": f"camera_credential_{self.stored('cameras.providers')[0]['id']}"}))
        term.open_settings_board()
        term.click("button", "Cameras", term.find("navigation", "Settings pages"))
        term.wait_text("Camera passwords and API keys are set in Settings → Cameras on the master, which fetches the pictures.")
        self.assertEqual(term.driver.find_elements("css selector", ".cameras-tab input[type=password]"), [])
        self.assertEqual(term.find_all("button", "Replace"), [])

    def test_7_the_venues_restreamer_is_shown_without_its_login(self):
        program = self.program
        self.open_tab()
        field = program.find("textbox", "Or use a restreamer the venue already runs")
        e2e.erase(field)
        field.send_keys("http://ops:k3y@127.0.0.1:9")
        program.leave_field()
        # The settings, which every device and backup copies, get the address alone; the login
        # goes to the back end's secret file, and the field stops showing it.
        e2e.wait_until(lambda: self.program.query("SELECT value FROM venue_config WHERE key = 'cameras.restreamerUrl'")
                       == [("http://127.0.0.1:9",)], what="the address saved without its login")
        self.assertEqual(self.kept_login(), {"login": "ops:k3y", "address": "http://127.0.0.1:9"})
        program.wait_text("A login is kept for this restreamer.")
        e2e.wait_until(lambda: field.get_attribute("value") == "http://127.0.0.1:9", what="the field without the login")
        program.click("button", "Check")
        # The status line and its sentence name the address as staff may see it.
        status = e2e.wait_until(lambda: next((s for s in program.find_all("status", None) if "No restreamer is answering" in s.text), None),
                                what="the status of the venue's restreamer")
        self.assertEqual(status.text.replace("○", "").strip(), "No restreamer is answering http://127.0.0.1:9")
        program.wait_text("Nothing answered at http://127.0.0.1:9.")
        # Nothing a window is answered or shown holds the password: the tab opened afresh, the
        # page's fields, and every read the tab makes of the address.
        self.open_tab()
        program.wait_text("A login is kept for this restreamer.")
        field = program.find("textbox", "Or use a restreamer the venue already runs")
        self.assertEqual(field.get_attribute("value"), "http://127.0.0.1:9")
        page = program.driver.execute_script(
            "return document.documentElement.outerHTML + [...document.querySelectorAll('input')].map((i) => i.value).join(' ');")
        answers = [program.command("get_venue_config", {"key": "cameras.restreamerUrl"}),
                   program.command("get_venue_configs", {"keys": ["cameras.restreamerUrl"]}),
                   program.command("camera_stream_status", {"baseUrl": "http://127.0.0.1:9"}),
                   program.command("camera_stream_status", {"baseUrl": "http://ops:k3y@127.0.0.1:9"}),
                   self.secret_set("restreamer_login")]
        self.assertEqual(answers[0], "http://127.0.0.1:9")
        self.assertEqual(answers[4], True)
        for seen in [page, *map(json.dumps, answers)]:
            self.assertNotIn("k3y", seen)
        for name in ("corvanto.db", "corvanto.db-wal", "pos-storage.json"):
            if (program.data / name).exists():
                self.assertNotIn(b"k3y", (program.data / name).read_bytes(), name)
        # Replaced, the new login is kept for the same address; cleared, nothing is.
        program.click("button", "Replace login")
        program.find("textbox", "User name").send_keys("ops2")
        program.driver.find_element("css selector", ".cameras-tab__login input[type=password]").send_keys("n3w")
        program.click("button", "Keep this login")
        e2e.wait_until(lambda: self.kept_login() == {"login": "ops2:n3w", "address": "http://127.0.0.1:9"}, what="the new login kept")
        self.assertEqual(self.setting("cameras.restreamerUrl"), "http://127.0.0.1:9")
        program.click("button", "Clear login")
        e2e.wait_until(lambda: self.kept_login() is None, what="the login cleared")
        e2e.wait_until(lambda: not program.find_all("button", "Replace login"), what="the login's line gone")
        self.assertFalse(self.secret_set("restreamer_login"))
        field = program.find("textbox", "Or use a restreamer the venue already runs")
        e2e.erase(field)
        program.leave_field()
        e2e.wait_until(lambda: self.program.query("SELECT value FROM venue_config WHERE key = 'cameras.restreamerUrl'")
                       in ([], [("",)]), what="the address removed")

    def kept_login(self):
        secrets = self.program.data / "secrets.json"
        return json.loads(secrets.read_text()).get("restreamer_login") if secrets.exists() else None

if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
