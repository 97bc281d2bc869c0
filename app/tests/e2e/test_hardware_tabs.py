#!/usr/bin/env python3
"""The Scale and Fiscal settings tabs on the real program, at 1024 × 768 and 1920 × 1080: each tab's
switch or path choice saves at once, the device fields save with the page's Save, turning off a
fiscal path that was on asks first, "Ask the device" on a silent port (a pseudo-terminal of the
test's) says there was no answer, and a member without the hardware permission cannot write the
scale's keys. What the tabs saved is read from corvanto.db."""
import hashlib
import json
import os
import select

from selenium.webdriver.support.ui import Select

import program as e2e

SIZES = [(1024, 768), (1920, 1080)]
# Visible controls under 48 px either way; a checkbox counts by its label.
SMALL_TARGETS = r"""
const [root] = arguments;
return [...root.querySelectorAll('button, select, input')].filter((el) => el.getClientRects().length > 0)
  .map((el) => [el, el.type === 'checkbox' ? el.closest('label') : el])
  .map(([el, box]) => [el.textContent.trim() || el.id, box.getBoundingClientRect()])
  .filter(([, r]) => r.width < 48 || r.height < 48).map(([name, r]) => `${name} ${r.width}×${r.height}`);
"""


class HardwareTabs(e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sign_in_on_screen()

    def open_page(self, name):
        program = self.program
        program.driver.set_window_size(1024, 768)
        program.open_settings_board()
        program.click("button", name, program.find("navigation", "Settings pages"))
        e2e.wait_until(lambda: program.find_all("heading", name), what=f"the {name} page")

    def check_sizes(self, what):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT)), what="the layout")
            size = f"{what} at {layout['width']} × {layout['height']}"
            self.assertEqual(layout["sideways"], [], f"sideways scroll on {size}")
            self.assertFalse(layout["bodyWide"], f"the page body is wider than its area on {size}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window on {size}")
            tab = program.css(".settings-tab")
            self.assertEqual(program.driver.execute_script(SMALL_TARGETS, tab), [], f"touch targets under 48 px on {size}")
        program.driver.set_window_size(1024, 768)

    def test_1_the_scale_tab(self):
        program = self.program
        self.configure([["scale.device", "/dev/hidraw-gone"], ["scale.deviceSerial", "SN1"]])
        self.open_page("Scale")
        program.wait_text("Before you sell by this reading")
        # No scale on this machine: the saved one stays choosable, and the live reading says why it cannot read it.
        device = Select(program.find("combobox", "Scale"))
        self.assertEqual(device.first_selected_option.text, "/dev/hidraw-gone")
        program.wait_text("No HID scale found. Plug it in, then open this page again.")
        program.wait_text("could not open /dev/hidraw-gone")
        self.check_sizes("the Scale tab")

        program.find("switch", "Read the scale").click()
        program.wait_text("The scale is on — the amount prompt reads it")
        self.wait_setting("scale.enabled", "true")
        self.assertEqual(self.setting("scale.device"), "/dev/hidraw-gone", "the switch wrote only itself")

        device.select_by_visible_text("No scale chosen")
        program.click("button", "Save")
        # The "Saved" notice lies over neither the bar nor the tab's last fields.
        self.assertEqual(program.notices_cover(title="Saved"), [], "the notice covers controls")
        self.wait_setting("scale.device", "")
        self.assertEqual(self.setting("scale.deviceSerial"), "")
        self.assertEqual(self.setting("scale.enabled"), "true")

    def test_2_the_fiscal_tab(self):
        program = self.program
        register, port_end = os.openpty()
        self.addCleanup(os.close, register)
        port = os.ttyname(port_end)
        os.close(port_end)
        self.configure([["venue.country", '"GE"'], ["fiscal.path", '"daisy"'],
                        ["fiscal.device", json.dumps({"driverId": "daisy", "settings": {"port": port}})]])
        self.addCleanup(self.configure, [["fiscal.path", '"none"']])
        self.open_page("Fiscal")
        program.wait_text("Georgia — Revenue Service")
        program.find("img", "Revenue Service of Georgia")
        program.wait_text("ნაღდი ანგარიშსწორებით გაყიდვები")
        program.wait_text("Tax invoices and waybills go to the Revenue Service through its own module.")
        program.find("button", "Open the Revenue Service page")
        self.assertEqual(Select(program.find("combobox", "Port")).first_selected_option.text, f"{port} — not present now")
        ask = program.find("button", "Ask the device")
        self.assertFalse(ask.is_enabled())
        program.wait_text("Fill in Operator password first.")

        program.css("input[type=password]").send_keys("pw4711")
        Select(program.find("combobox", "Speed")).select_by_visible_text("19200")
        self.check_sizes("the Fiscal tab")
        program.click("button", "Save")
        e2e.wait_until(lambda: json.loads(self.setting("fiscal.device") or "{}").get("settings", {}).get("baud") == "19200",
                       what="the device settings saved")
        # The password went to the back end's secret file, and nowhere the venue's copies or the page reach.
        self.assertEqual(json.loads(self.setting("fiscal.device")),
                         {"driverId": "daisy", "ownerDeviceId": "master", "settings": {"port": port, "baud": "19200"}})
        self.assertEqual(json.loads((program.data / "secrets.json").read_text()).get("fiscal_operator_password"), "pw4711")
        program.wait_text("This device keeps the password and never shows it.")
        self.assertEqual(program.css("input[type=password]").get_attribute("value"), "")
        for name in ("corvanto.db", "corvanto.db-wal", "pos-storage.json"):
            if (program.data / name).exists():
                self.assertNotIn(b"pw4711", (program.data / name).read_bytes(), f"{name} holds the password")
        read = program.call("get_venue_config", {"key": "fiscal.device"})
        self.assertNotIn("pw4711", json.dumps(read))
        # The register still gets it, in the one frame the back end builds for it.
        self.assertTrue(program.call("fiscal_port_open", {"path": port, "baud": 19200})["ok"])
        sent = program.call("fiscal_port_open_receipt", {"path": port, "sequence": 1, "operatorNumber": 1})
        self.assertTrue(sent["ok"], sent)
        self.assertNotIn("pw4711", json.dumps(sent))
        frame = b"\x01\x2c\x21\x30" + b"1,pw4711" + b"\x05"
        line = bytearray()

        def whole_frame():
            while select.select([register], [], [], 0)[0]:
                line.extend(os.read(register, 256))
            return len(line) >= len(frame) + 5

        e2e.wait_until(whole_frame, what="the frame on the register's line")
        self.assertEqual(bytes(line[:len(frame)]), frame)
        self.assertEqual(line[-1], 0x03)
        self.assertTrue(program.call("fiscal_port_close", {"path": port})["ok"])

        # The register on the pseudo-terminal never answers.
        program.click("button", "Ask the device")
        program.wait_text("No answer", seconds=30)
        self.assertTrue(os.read(register, 64).startswith(b"\x01"), "the check wrote a request frame to the port")

        path = Select(program.find("combobox", "How sales are registered"))
        path.select_by_visible_text("Not tracked in Corvanto")
        dialog = program.find("dialog", "Stop recording fiscal receipt numbers?")
        program.click("button", "Keep it on", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", None), what="the question closed")
        self.assertEqual(self.setting("fiscal.path"), '"daisy"')
        path = Select(program.find("combobox", "How sales are registered"))
        self.assertEqual(path.first_selected_option.text, "A fiscal register the terminal drives")
        path.select_by_visible_text("Not tracked in Corvanto")
        program.click("button", "Turn off", program.find("dialog", "Stop recording fiscal receipt numbers?"))
        self.wait_setting("fiscal.path", '"none"')
        program.wait_text("Fiscalization is off — payments already taken keep their records")

    def test_3_the_tabs_keys_need_their_permissions(self):
        program = self.program
        proof = hashlib.sha256(b"2468").hexdigest()
        wes = program.add_staff("Wes", "cashier", proof)
        program.sign_window_in(wes, proof)
        for key, value in [("scale.device", "/dev/hidraw0"), ("scan.labelLayout", "2IIIIIWWWWWC"), ("fiscal.path", '"manual"')]:
            answer = program.call("set_venue_config_as", {"actorStaffId": wes, "entries": [[key, value]]})
            self.assertFalse(answer["ok"], f"a waiter wrote {key}")
            self.assertIn("changing the venue's settings needs someone who may", json.dumps(answer["value"]))


if __name__ == "__main__":
    e2e.main()
