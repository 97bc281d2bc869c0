#!/usr/bin/env python3
"""Settings → Devices on a real master, at 1024 × 768 and 1920 × 1080, inside a network namespace of
its own (loopback and one private address, 10.77.0.1): the offer face turning multi-device on, the
pair dialog's code clock and QR code read back from a screenshot with zbarimg (the link a phone
scans, with the master's address, the code shown and the certificate's fingerprint), a device
pairing over the LAN with that code turning the dialog into "has joined", port 80 refused, the off
question asked with a device paired, a paired device's settings, Revoke taking two presses, and the
assistants tab's door and connection code. Every write is read back from corvanto.db."""
import hashlib
import json
import re
import shutil
import subprocess
import time
import unittest
from urllib.parse import parse_qs, urlsplit

from selenium.webdriver.common.keys import Keys

import program as e2e
from program_harness import namespaced, pair_over_lan
from test_first_run import FreshProgram

NAMESPACED = "CORVANTO_DEVICES_E2E_NAMESPACE"
ADDRESS = "10.77.0.1"
SIZES = [(1024, 768), (1920, 1080)]
LINK = re.compile(r"^corvanto://pair\?")
# What scrolls sideways, and where the open dialog lies.
LAYOUT = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
const dialog = document.querySelector('[role=dialog]')?.getBoundingClientRect();
return { width: innerWidth, height: innerHeight, pageWidth: document.scrollingElement.scrollWidth, sideways,
         dialog: dialog ? { top: dialog.top, bottom: dialog.bottom, left: dialog.left, right: dialog.right } : null };
"""


def in_namespace():
    """Runs this file again inside a fresh network namespace with one veth address; false when this
    machine cannot make one (the file then skips)."""
    return namespaced(NAMESPACED, ("unshare", "-n"),
                      f"ip link set lo up && ip link add v0 type veth peer name v1 && ip addr add {ADDRESS}/24 dev v0 "
                      "&& ip link set v0 up && ip link set v1 up")


def lan(method, port, path, body=None):
    """One call to the master's LAN server on loopback, as a device that holds no token makes it."""
    args = ["timeout", "30", "curl", "-sk", "--http1.1", "-m", "20", "-X", method]
    if body is not None:
        args += ["-H", "Content-Type: application/json", "--data-binary", json.dumps(body)]
    out = subprocess.run(args + [f"https://127.0.0.1:{port}{path}"], capture_output=True, check=True, text=True)
    return json.loads(out.stdout)


@unittest.skipUnless(shutil.which("zbarimg"), "zbarimg (zbar-tools) is not installed")
class DevicesTab(e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.port = e2e.free_port()
        # Not announced: nothing is broadcast, even inside the namespace.
        program.command("set_lan_settings", {"enabled": False, "advertise": False, "port": cls.port, "actorStaffId": cls.ana})
        cls.configure([["venue.currency", "EUR"], ["venue.name", "Chez Test"]])
        cls.sign_in_on_screen()

    def open_devices(self):
        program = self.program
        program.driver.set_window_size(1440, 900)
        program.open_settings_board()
        program.click("button", "Devices", program.find("navigation", "Settings pages"))

    def check_sizes(self, what):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(LAYOUT)), what="the layout")
            size = f"{what} at {layout['width']} × {layout['height']}"
            self.assertEqual(layout["sideways"], [], f"sideways scroll on {size}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window on {size}")
            shown = layout["dialog"]
            if shown is not None:
                self.assertTrue(shown["top"] >= 0 and shown["left"] >= 0 and shown["right"] <= layout["width"] and shown["bottom"] <= layout["height"],
                                f"the dialog at {shown} lies outside {size}")

    def scanned_links(self, name):
        """The pairing links zbarimg reads off a screenshot of the whole display."""
        shot = self.program.grab(name)
        out = subprocess.run(["zbarimg", "--quiet", "--raw", str(shot)], capture_output=True, text=True, timeout=60)
        return [line for line in out.stdout.splitlines() if LINK.match(line)]

    def test_a_pairing_by_qr_code(self):
        program = self.program
        self.open_devices()
        program.wait_text("Run this venue on more than one screen")
        self.check_sizes("the offer")
        program.click("button", "Turn on multi-device")
        moved = e2e.keep_lan(program, self.ana, self.port)
        if moved != self.port:
            # The page read the start that failed; opened again, it reads the server on its new port.
            type(self).port = moved
            self.open_devices()
        program.wait_text("Serving this venue’s network", seconds=30)
        self.assertEqual(self.setting("lan.enabled"), "true")
        self.check_sizes("the devices tab")

        # With nothing paired yet the tab offers the button twice: above the list and below it.
        program.click_first("button", "Add a device")
        dialog = program.find("dialog", "Pair a device")
        first = e2e.wait_until(lambda: re.search(r"Good for another (\d):(\d\d)\.", program.text()), what="the code clock")
        code = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.find_element("css selector", ".devices-pair__code").text), what="the code")
        self.assertRegex(code, r"^\d{6}$")
        self.check_sizes("the pair dialog")
        program.driver.set_window_size(1440, 900)
        # The clock counts down while the dialog is open.
        seconds = lambda m: int(m.group(1)) * 60 + int(m.group(2))
        e2e.wait_until(lambda: (m := re.search(r"Good for another (\d):(\d\d)\.", program.text())) and seconds(m) < seconds(first),
                       what="the clock to count down")

        links = e2e.wait_until(lambda: self.scanned_links("pair-dialog"), seconds=60, what="a pairing QR code on the screen")
        self.assertEqual(len(links), 1, links)
        query = parse_qs(urlsplit(links[0]).query)
        lan = program.command("lan_settings")
        self.assertEqual(query["v"], ["1"])
        self.assertEqual(query["a"], [f"{ADDRESS}:{self.port}"])
        self.assertEqual(query["c"], [code])
        self.assertEqual(query["f"], [lan["certSha256"]])
        self.assertRegex(lan["certSha256"], r"^[0-9a-f]{64}$")
        self.assertIn(" ".join([lan["certSha256"][:4].upper(), lan["certSha256"][4:8].upper()]), dialog.text)

        # The code the QR carries is the one the master takes.
        answer = pair_over_lan(self.port, code, "Till 2")
        self.assertIn("deviceToken", json.dumps(answer))
        program.wait_text("Till 2 has joined as a terminal.")
        # Listed already, it can be set up here: its settings, and Done while nothing changed.
        program.wait_text("It is in the list now. Set it up here, or later from Settings on its row.")
        program.find("tab", "What it is for", dialog)
        self.assertEqual(program.query("SELECT role, active FROM device_registry WHERE name = 'Till 2'"), [("terminal", 1)])
        program.click("button", "Done")
        e2e.wait_until(lambda: not program.find_all("dialog", "Pair a device"), what="the dialog to close")
        program.wait_text("Last in touch a moment ago")

    def test_b_network_dialog_and_revoke(self):
        program = self.program
        self.open_devices()
        program.wait_text("Till 2")
        program.click("button", "Network…")
        dialog = program.find("dialog", "The venue network")
        port = program.find("textbox", "Port", dialog)
        e2e.erase(port)
        port.send_keys("80")
        program.wait_text("The port has to be a number between 1024 and 65535.")
        # The server started again while the on-screen keyboard runs listens again: the keyboard
        # holds none of its sockets.
        if not program.command("check_physical_keyboard"):
            e2e.wait_until(program.keyboard_pids, what="the on-screen keyboard")
            program.command("set_lan_settings", {"enabled": True, "advertise": False, "port": self.port, "actorStaffId": self.ana})
            status = program.command("lan_settings")
            self.assertEqual((status["listeningOn"], status.get("error")), (self.port, None))
        self.assertFalse(program.find("button", "Change the port", dialog).is_enabled())
        self.check_sizes("the network dialog")
        program.driver.set_window_size(1440, 900)

        # Switching off with a device paired asks first; Cancel leaves it on.
        program.click("switch", "Run more than one device", dialog)
        off = program.find("dialog", "Turn multi-device off?")
        self.assertIn("One paired device stops working until this is turned back on.", off.text)
        program.click("button", "Cancel", off)
        self.assertEqual(self.setting("lan.enabled"), "true")
        self.assertEqual(self.setting("lan.port"), str(self.port))

        e2e.wait_until(lambda: not program.find_all("dialog", "Turn multi-device off?"), what="the question to close")

        # The device's settings: a job less, no payment taken on it, leaving with a manager's PIN.
        program.click("button", "Settings Till 2")
        dialog = program.find("dialog", "Till 2 settings")
        self.check_sizes("the device settings dialog")
        program.driver.set_window_size(1440, 900)
        ticked = [box for box in program.find_all("checkbox", None, dialog) if box.is_selected()]
        self.assertEqual(len(ticked), 5)
        for box in ticked:
            box.click()
        program.wait_text("Tick at least one.")
        self.assertFalse(program.find("button", "Save", dialog).is_enabled())
        for job in ["Take orders", "Check price", "Receive a delivery", "Shelf labels"]:
            program.click("checkbox", job, dialog)
        program.click("tab", "Payments", dialog)
        program.click("radio", "No payment — it is taken at the terminal", dialog)
        program.click("tab", "Leaving the venue", dialog)
        program.click("radio", "With a manager's PIN", dialog)
        for target in program.find_all("radio", None, dialog) + program.find_all("tab", None, dialog):
            self.assertGreaterEqual(target.find_element("xpath", "ancestor-or-self::*[self::label or @role='tab'][1]").size["height"], 48)
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Till 2 settings"), what="the settings dialog to close")
        policy, payments = program.query("SELECT policy, payments FROM device_registry WHERE name = 'Till 2'")[0]
        self.assertEqual(json.loads(policy), {"leave": "manager", "jobs": ["orders", "price", "receive", "labels"]})
        self.assertEqual(json.loads(payments), {"options": []})
        program.wait_text("Leaves the venue with a manager's PIN")

        # Revoke: the first press only arms the button.
        program.click("button", "Revoke")
        confirm = program.find("button", "Confirm Revoke")
        self.assertEqual(program.query("SELECT active FROM device_registry WHERE name = 'Till 2'"), [(1,)])
        time.sleep(0.5)
        confirm.click()
        e2e.wait_until(lambda: program.query("SELECT active FROM device_registry WHERE name = 'Till 2'") == [(0,)], what="the revocation")
        program.wait_text("Show removed (1)")

    def test_c_join_request_allowed_with_a_pin(self):
        """Two devices ask to join while nobody is signed in: the older one's prompt shows over the
        sign-in with the master's eight characters and the other one waiting; Allow asks the one
        manager's PIN, a wrong one is refused, the right one lets it in; the second, closed
        unanswered, comes back once someone signs in, and is refused."""
        program = self.program
        program.driver.set_window_size(1024, 768)
        program.click("button", "Sign out")
        e2e.wait_until(lambda: not program.find_all("button", "Sign out"), what="the sign-in")
        bar = lan("POST", self.port, "/v1/join-requests", {"deviceName": "Bar tablet", "role": "terminal", "formFactor": "tablet"})
        kitchen = lan("POST", self.port, "/v1/join-requests", {"deviceName": "Pass screen", "role": "kds"})
        dialog = program.find("dialog", "Bar tablet wants to join as a terminal", seconds=30)
        fingerprint = program.command("lan_settings")["certSha256"]
        self.assertIn(f"{fingerprint[:4].upper()} {fingerprint[4:8].upper()}", dialog.text)
        # The prompt draws for the first request; the second reaches the page with its own event.
        e2e.wait_until(lambda: "1 more device is waiting." in dialog.text, what="the second request counted")
        self.assertIn("Who uses it", dialog.text)
        self.check_sizes("the join prompt")

        program.click("button", "Allow", dialog)
        program.wait_text("Ana, enter your PIN to let it in.")
        for digit in "9999":
            program.click("button", digit)
        program.click("button", "Allow")
        program.wait_text("Wrong PIN")
        self.assertEqual(lan("GET", self.port, f"/v1/join-requests/{bar['requestId']}")["status"], "pending")
        for digit in self.pin:
            program.click("button", digit)
        program.click("button", "Allow")
        program.wait_text("Bar tablet is joining.")
        e2e.wait_until(lambda: lan("GET", self.port, f"/v1/join-requests/{bar['requestId']}")["status"] == "approved",
                       what="the request to be approved")

        # The kitchen screen's request takes its place: no "Who uses it" for a kitchen screen. It
        # is closed unanswered, and comes back over the till once Ana signs in, to be refused.
        dialog = program.find("dialog", "Pass screen wants to join as a kitchen screen")
        self.assertNotIn("Who uses it", dialog.text)
        program.driver.find_element("tag name", "body").send_keys(Keys.ESCAPE)
        e2e.wait_until(lambda: not program.find_all("dialog", "Pass screen wants to join as a kitchen screen"), what="the prompt to close")
        program.tap_sign_in("Ana", self.pin)
        dialog = program.find("dialog", "Pass screen wants to join as a kitchen screen", seconds=30)
        program.click("button", "Refuse", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Pass screen wants to join as a kitchen screen"), what="the prompt to go")
        self.assertEqual(lan("GET", self.port, f"/v1/join-requests/{kitchen['requestId']}")["status"], "refused")

    def test_d_a_second_program_joins_by_the_typed_address(self):
        """A second program with no profile, on a display of its own: the wizard's join choice
        opens the join screen, the master's address typed without its port is probed at it and
        shows the master's eight characters; a wrong code is refused in plain words (or, in a
        build without the joining commands, the screen says so and nothing joins)."""
        master = self.program
        joiner = FreshProgram(self.binary, self.artifacts / "joiner", (), "1920x1080x24")
        joiner.start_or_keep("joiner-start")
        self.addCleanup(joiner.close)
        try:
            self.join_from(joiner, master)
        except BaseException:
            joiner.keep_failure("joiner")
            raise

    def join_from(self, joiner, master):
        joiner.click("button", "Join an existing venue")
        joiner.find("heading", "Join your venue")
        # Nothing listens on the default port there: the address is probed at the master's own.
        master.command("set_lan_settings", {"enabled": True, "advertise": False, "port": 7355, "actorStaffId": self.ana})
        e2e.wait_until(lambda: master.command("lan_settings")["listeningOn"] == 7355, what="the master on 7355")
        address = joiner.find("textbox", "Main computer's address")
        address.send_keys(ADDRESS)
        joiner.find("textbox", "Pairing code").click()
        fingerprint = master.command("lan_settings")["certSha256"]
        joiner.wait_text(f"Found it — fingerprint {fingerprint[:4].upper()} {fingerprint[4:8].upper()}.", seconds=30)
        for width, height in SIZES:
            joiner.driver.set_window_size(width, height)
            e2e.wait_until(lambda: joiner.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = joiner.driver.execute_script(LAYOUT)
            self.assertEqual(layout["sideways"], [], f"sideways scroll on the join screen at {width} × {height}")
            self.assertLessEqual(layout["pageWidth"], layout["width"])
            join = joiner.find("button", "Join")
            self.assertTrue(joiner.driver.execute_script(
                "const r = arguments[0].getBoundingClientRect(); return r.bottom <= innerHeight && r.right <= innerWidth;", join)
                or joiner.driver.execute_script("arguments[0].scrollIntoView(); return true;", join))
        joiner.find("textbox", "Pairing code").send_keys("000000")
        joiner.find("textbox", "Device name").send_keys("Bar")
        registered = master.query("SELECT COUNT(*) FROM device_registry")
        # Whether this build has the joining commands: asked with a master that cannot answer.
        probe = joiner.call("setup_replica", {"masterUrl": "https://127.0.0.1:9", "code": "0", "deviceName": "x", "role": "terminal"})
        built = "not available in this build" not in str(probe["value"])
        joiner.click("button", "Join")
        if built:
            joiner.wait_text("That code did not work — it has expired, was used already, or was mistyped.", seconds=30)
        else:
            joiner.wait_text("command setup_replica is not available in this build", seconds=30)
        self.assertEqual(master.query("SELECT COUNT(*) FROM device_registry"), registered)
        self.assertIsNone(joiner.command("get_device_profile"))
        if built:
            self.scan_and_follow(joiner, master)

    def scan_and_follow(self, joiner, master):
        """The joining device's scanner hook handed the link the pair dialog shows: it joins, pinned
        to the master's fingerprint. As a terminal, its settings name the master it works from, and
        with the master's port closed the connection dialog says so in plain words."""
        minted = master.command("generate_pairing_code", {"actorStaffId": self.ana})
        fingerprint = master.command("lan_settings")["certSha256"]
        link = f"corvanto://pair?v=1&a={ADDRESS}:7355&c={minted['code']}&f={fingerprint}"
        joiner.driver.execute_script("window.dispatchEvent(new CustomEvent('corvanto:scanned', { detail: arguments[0] }))", link)
        joiner.wait_text("Joined Chez Test", seconds=60)
        joiner.wait_text("This device is now one of the venue's terminals.")
        self.assertEqual(master.query("SELECT role, active FROM device_registry WHERE name = 'Bar'"), [("terminal", 1)])
        profile = joiner.command("get_device_profile")
        self.assertEqual(profile["masterCertSha256"], fingerprint)
        joiner.click("button", "Continue")
        e2e.wait_until(lambda: joiner.find_all("button", "Ana"), seconds=60, what="the roster on the new terminal")
        joiner.tap_sign_in("Ana", self.pin)
        joiner.open_settings_board()
        joiner.click("button", "Preferences", joiner.find("navigation", "Settings pages"))
        # The card reads the device's link after it draws.
        joiner.wait_text(f"This device works from the main computer at {ADDRESS}:7355.")
        card = joiner.find("region", "Connection")
        master.command("set_lan_settings", {"enabled": False, "advertise": False, "port": 7355, "actorStaffId": self.ana})
        e2e.wait_until(lambda: master.command("lan_settings")["listeningOn"] is None, what="the master's port to close")
        joiner.click("button", "Change the main computer…", card)
        dialog = joiner.find("dialog", "Connection")
        joiner.click("button", "Retry now", dialog)
        joiner.wait_text("The master's computer is on, but refused the connection — the app is not running on it, "
                         "or it now uses another port. Start the app on the master.", seconds=60)
        for width, height in SIZES:
            joiner.driver.set_window_size(width, height)
            e2e.wait_until(lambda: joiner.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = joiner.driver.execute_script(LAYOUT)
            self.assertEqual(layout["sideways"], [], f"sideways scroll on the connection dialog at {width} × {height}")
            shown = layout["dialog"]
            self.assertTrue(shown["left"] >= 0 and shown["right"] <= layout["width"], f"the dialog at {shown} at {width} × {height}")

    def test_e_assistants_tab(self):
        """Settings → AI assistants: the door off shows only its introduction and switch; on, it
        listens on this computer and mints a one-time code with its clock; off again drops it."""
        program = self.program
        program.driver.set_window_size(1440, 900)
        program.open_settings_board()
        program.click("button", "AI assistants", program.find("navigation", "Settings pages"))
        door = program.find("switch", "Let assistants connect")
        self.assertFalse(door.is_selected())
        self.assertNotIn("Connected assistants", program.text())
        self.check_sizes("the assistants tab switched off")
        program.driver.set_window_size(1440, 900)
        door.click()
        program.wait_text("Nothing is connected yet.", seconds=30)
        self.assertEqual(self.setting("agent.enabled"), "true")
        listening = e2e.wait_until(lambda: program.command("agent_status")["listeningOn"], seconds=30, what="the door to listen")
        field = program.find("textbox", "Point the assistant at")
        self.assertEqual(field.get_attribute("value"), f"http://127.0.0.1:{listening}{program.command('agent_status')['endpointPath']}")
        program.click("button", "Get a connection code")
        program.wait_text("Good for another ")
        self.assertRegex(program.text(), r"Good for another [45]:\d\d")
        self.check_sizes("the assistants tab with a code")
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            for control in program.find_all("button", "Get another code") + [program.find("switch", None)]:
                box = control.find_element("xpath", "ancestor-or-self::*[self::label or self::button][1]")
                self.assertGreaterEqual(box.size["height"], 48, f"{box.text} at {width} × {height}")
        program.driver.set_window_size(1440, 900)
        program.find("switch", None).click()
        e2e.wait_until(lambda: self.setting("agent.enabled") == "false", what="the door to close")
        program.wait_text("Connect an AI assistant to query venue reports and records.")
        self.assertNotIn("Get another code", program.text())

        # Mo may see devices but not change them: the tab shows what is there and changes nothing.
        program.command("set_roles", {"actorStaffId": self.ana, "defaultBundle": "standard", "entries": [
            {"role": "owner", "bundle": "full", "grants": [], "label": None},
            {"role": "manager", "bundle": None, "label": None, "grants": ["devices.read", "order.write"]}]})
        mo_pin = "2468"
        program.add_staff("Mo", "manager", hashlib.sha256(mo_pin.encode()).hexdigest())
        program.command("set_agent_enabled", {"enabled": True, "actorStaffId": self.ana})
        program.click("button", "Sign out")
        program.tap_sign_in("Mo", mo_pin)
        program.open_settings_board()
        program.click("button", "AI assistants", program.find("navigation", "Settings pages"))
        program.wait_text("You can see what is connected here. Connecting or disconnecting an assistant needs someone who may change venue settings.")
        self.assertFalse(program.find("switch", "Let assistants connect").is_enabled())
        self.assertFalse(program.find("button", "Get a connection code").is_enabled())
        self.assertEqual(self.setting("agent.enabled"), "true")
        program.click("button", "Sign out")
        program.tap_sign_in("Ana", self.pin)


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
