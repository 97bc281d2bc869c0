#!/usr/bin/env python3
"""A device paired as a display, on the real program: a master with its LAN server, a terminal
paired with it (its focus sent to the master over the LAN with its own token, as its till does)
and the display device itself. The display asks what to show, mirrors the terminal it is given,
takes its theme and size at once, keeps its choice over a restart, says when the order display is
switched off, and leaves the venue through the reset dialog. The whole file runs in a network
namespace of its own (loopback only)."""
import json
import os
import pathlib
import signal
import subprocess
import sys

import program as e2e
from program_harness import namespaced, pair_over_lan

NAMESPACED = "CORVANTO_DISPLAY_DEVICE_E2E_NAMESPACE"
PIN = "2468"
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Pumpkin soup"}, "priceMinor": 650, "taxRate": "std"}]}]}]}
SETTINGS = {"tax.rates": '[{"id":"std","bp":2000}]', "displays.orderDisplay": '{"enabled":true}'}
OFF = "This display is switched off. A manager can enable it on the master under Settings → Displays."


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


class Screen(e2e.PairedDevice):
    """The program as a paired display device."""


class DisplayDevice(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        cls.configure(SETTINGS)
        master.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
        cls.port = port = e2e.open_lan(master, cls.ana)
        code = lambda: master.command("generate_pairing_code", {"actorStaffId": cls.ana})["code"]
        cls.front = pair_over_lan(port, code(), "Front", "terminal")
        shown = pair_over_lan(port, code(), "Guest screen", "display")
        Screen.profile = {"role": "display", "masterUrl": f"https://127.0.0.1:{port}", "deviceId": shown["deviceId"],
                          "deviceName": "Guest screen", "deviceToken": shown["deviceToken"],
                          "masterCertSha256": shown["certSha256"]}
        cls.screen = Screen(cls.binary, cls.artifacts / "screen", (), "1024x768x24")
        cls.screen.start_or_keep("screen-start")
        cls.addClassCleanup(cls.screen.close)
        e2e.wait_until(lambda: cls.screen.command("lan_status") == "live", seconds=60, what="the display live")

    def front_focus(self, order):
        """The terminal's till showing this order, published to the master as the terminal."""
        body = json.dumps({"orderId": order})
        subprocess.run(["timeout", "30", "curl", "-skf", "--http1.1", "-m", "20", "-X", "POST",
                        "-H", f"Authorization: Bearer {self.front['deviceToken']}", "-H", "Content-Type: application/json",
                        "--data-binary", body, f"https://127.0.0.1:{self.port}/v1/display-focus"],
                       capture_output=True, check=True, text=True)

    def root_px(self):
        return self.screen.driver.execute_script("return getComputedStyle(document.documentElement).fontSize")

    def test_1_chooses_the_terminal_and_follows_its_order(self):
        screen, master = self.screen, self.program
        screen.find("heading", "What should this screen show?", seconds=60)
        screen.click("button", "Customer order display")
        screen.find("heading", "Mirror which terminal?")
        region = screen.css("section.display-chooser__step")
        # The tills of the venue's registry, master and terminal, and no other device.
        tills = sorted(d["name"] for d in master.command("list_paired_devices") if d["role"] in ("master", "terminal"))
        e2e.wait_until(lambda: sorted(b.text for b in screen.find_all("button", None, region)) == tills,
                       what=f"the tills {tills} offered")
        self.assertIn("Front", tills)
        self.assertNotIn("Guest screen", tills)
        print("tills offered:", tills, file=sys.stderr)
        screen.click("button", "Front", region)
        # The page hands the choice to the back end, which writes the store after the click returns.
        chosen = {"kind": "order", "terminalId": self.front["deviceId"]}
        e2e.wait_until(lambda: screen.storage().get("display_config") == chosen,
                       what=f"the choice {chosen} kept (it is {screen.storage().get('display_config')})")
        device = master.command("get_display_source_id")
        order = master.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main"}, self.ana, device)[0]["orderId"]
        master.submit("item.add", {"orderId": order, "catalogItemId": "soup", "brand": "main", "qty": 1, "unitPriceMinor": 650}, self.ana, device)
        self.front_focus(order)
        screen.wait_text("Pumpkin soup", seconds=60)

    def test_2_theme_and_size_take_at_once(self):
        screen = self.screen
        gear = screen.find("button", "Change what this screen shows")
        self.assertEqual(screen.driver.execute_script("return getComputedStyle(arguments[0]).opacity", gear), "0.2")
        gear.click()
        screen.find("heading", "What should this screen show?")
        screen.click("button", "Dark")
        e2e.wait_until(lambda: screen.driver.execute_script("return document.documentElement.classList.contains('dark')"),
                       what="the dark theme")
        e2e.wait_until(lambda: screen.storage()["display_config"].get("theme") == "dark", what="the theme kept in the choice")
        screen.click("button", "125%")
        self.assertEqual(self.root_px(), "18px")  # the chooser itself stays at the base size
        e2e.wait_until(lambda: screen.storage().get("user_preferences", {}).get("display", {}).get("fontScale") == 22.5,
                       what="the size stored")
        screen.click("button", "Customer order display")
        screen.click("button", "Front")
        e2e.wait_until(lambda: self.root_px() == "22.5px", what="the 125 % root")
        chosen = {"kind": "order", "terminalId": self.front["deviceId"], "theme": "dark"}
        e2e.wait_until(lambda: screen.storage().get("display_config") == chosen,
                       what=f"the choice {chosen} kept (it is {screen.storage().get('display_config')})")

    def test_3_switched_off_and_kept_over_a_restart(self):
        screen = self.screen
        self.configure({"displays.orderDisplay": '{"enabled":false}'})
        screen.wait_text(OFF, seconds=60)
        screen.restart()
        e2e.wait_until(lambda: screen.command("lan_status") == "live", seconds=60, what="the display live again")
        screen.wait_text(OFF, seconds=60)
        self.assertEqual(screen.find_all("heading", "What should this screen show?"), [])
        self.assertEqual(self.root_px(), "22.5px")
        self.assertTrue(screen.driver.execute_script("return document.documentElement.classList.contains('dark')"))

    def test_3b_the_camera_wall_keeps_the_cameras_chosen_for_this_screen(self):
        """"Camera wall" → "Choose cameras": the venue's cameras offered, the picked ones kept as
        this screen's selection (every one picked keeps "all"), and the wall then showing them."""
        screen, master = self.screen, self.program
        registry = [{"id": "cam_front", "providerId": "cp", "externalId": "front", "name": "Front door", "quality": "low"},
                    {"id": "cam_yard", "providerId": "cp", "externalId": "yard", "name": "Back yard", "quality": "low"}]
        provider = {"id": "cp", "type": "unifi", "name": "", "host": "127.0.0.1:9", "settings": {}, "insecureTls": False}
        self.configure({"cameras.enabled": "true", "cameras.wall": "true", "cameras.providers": json.dumps([provider]),
                        "cameras.registry": json.dumps(registry),
                        "displays.cameraWall": '{"enabled":true}'})
        e2e.wait_until(lambda: screen.command("get_venue_config", {"key": "cameras.registry"})
                       == master.command("get_venue_config", {"key": "cameras.registry"}), seconds=60,
                       what="the display to hold the venue's cameras")
        selection = lambda: json.loads(screen.driver.execute_script("return localStorage.getItem('corvanto.cameras.wall') || 'null'"))

        def choose(shown):
            """The picker opened on this screen's selection, "Back yard" ticked over, confirmed."""
            screen.click("button", "Change what this screen shows")
            screen.click("button", "Camera wall")
            screen.find("heading", "Which cameras should this wall show?")
            step = screen.css("section.display-chooser__step")
            screen.click("button", "Choose cameras", step)
            picker = screen.find("dialog", "Choose cameras")
            screen.click("checkbox", "Back yard", picker)
            screen.click("button", f"Show {shown}", picker)
            e2e.wait_until(lambda: not screen.find_all("dialog", "Choose cameras"), what="the picker closed")
            screen.click("button", "Show the wall")

        choose(shown=1)
        self.assertEqual(selection(), {"kind": "custom", "ids": ["cam_front"]})
        e2e.wait_until(lambda: screen.storage()["display_config"]["kind"] == "cameras", what="the wall kept as the choice")
        e2e.wait_until(lambda: "Front door" in screen.text(), what="the chosen camera on the wall")
        self.assertNotIn("Back yard", screen.text())
        choose(shown=2)
        self.assertEqual(selection(), {"kind": "all"})
        e2e.wait_until(lambda: "Back yard" in screen.text(), what="both cameras on the wall")

    def test_4_reset_leaves_the_venue(self):
        screen, master = self.screen, self.program
        screen.click("button", "Change what this screen shows")
        screen.click("button", "Reset this device")
        dialog = screen.find("dialog", "Reset this device?")
        screen.find("button", "Yes, reset this device", within=dialog)
        pids = screen.program_pids()
        starts = screen.stderr().count("Initial keyboard state")
        # Pressed from a timer the script leaves behind: the reset takes the page away, and a
        # WebDriver command still waiting on the gone page hangs for minutes, then fails although
        # the press went through.
        yes = screen.find("button", "Yes, reset this device", within=dialog)
        e2e.wait_until(yes.is_enabled, what="the reset to take a press")
        screen.driver.execute_script("const yes = arguments[0]; setTimeout(() => yes.click(), 100);", yes)
        # Out of the venue on both sides: the master no longer lists it, and its pairing is gone.
        e2e.wait_until(lambda: not (screen.data / "device.json").exists(), seconds=60, what="the pairing wiped")
        e2e.wait_until(lambda: all(d["id"] != Screen.profile["deviceId"] for d in master.command("list_paired_devices")),
                       seconds=60, what="the master to drop the display")
        # It starts again, in the same process, as a device of no venue: its start is logged once more.
        e2e.wait_until(lambda: screen.stderr().count("Initial keyboard state") == starts + 1, seconds=60,
                       what="the program started again")
        self.assertEqual(screen.program_pids(), pids)
        self.assertFalse((screen.data / "device.json").exists())
        # The program started afresh has no automation session, so ending the session no longer
        # ends it: it is stopped here, as an operator would.
        for pid in pids:
            os.kill(pid, signal.SIGTERM)
        e2e.wait_until(lambda: not any(pathlib.Path(f"/proc/{pid}").exists() for pid in pids), seconds=60,
                       what="the program to stop")


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
