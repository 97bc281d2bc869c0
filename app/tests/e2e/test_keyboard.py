#!/usr/bin/env python3
"""The on-screen keyboard on the real program, on a machine that lists no keyboard (as the test
machines do): the watcher's first answer in the log; Debian's xvkbd, seen through /proc, started
by a focused text field, kept while the focus moves to a second one and ended once it left them
all; no keyboard of the web view's own for a decimal field; a dialog that starts on a text field
holding the focus itself; a field's context menu of one button; and a page reloaded while typing
ending the keyboard it had opened."""
import shutil
import subprocess
import sys
import unittest

from selenium.webdriver.common.action_chains import ActionChains

import program as e2e
from program_harness import find_windows

SETTINGS = {"tax.rates": '[{"id":"std","bp":2000}]', "service.manualOrderTypes": '["take_away"]'}


class Keyboard(e2e.OwnerTest):
    pin = "1470"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.program.command("check_physical_keyboard"):
            raise unittest.SkipTest("this machine lists a keyboard: the on-screen keyboard is never offered")
        cls.configure(SETTINGS)
        cls.sign_in_on_screen()

    def keyboards(self):
        return self.program.keyboard_pids()

    def keyboard_box(self):
        """The on-screen keyboard's largest window on this display: x, y, width and height."""
        boxes = []
        for window in find_windows(self.program.env, "--class", "xvkbd") or []:
            shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.program.env,
                                   capture_output=True, text=True, timeout=10).stdout
            facts = dict(line.split("=", 1) for line in shown.split() if "=" in line)
            if {"X", "Y", "WIDTH", "HEIGHT"} <= facts.keys():
                boxes.append(tuple(int(facts[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")))
        return max(boxes, key=lambda b: b[2] * b[3]) if boxes else None

    def wait_closed(self):
        e2e.wait_until(lambda: self.keyboards() == [], seconds=5, what="the on-screen keyboard ended")

    def test_1_the_watcher_logs_no_keyboard(self):
        self.assertIn("Initial keyboard state: has_physical=false", self.program.stderr())

    def test_2_a_dialog_starting_on_a_text_field_holds_the_focus(self):
        program = self.program
        program.wait_till()
        program.click_first("button", "New order")
        dialog = program.find("dialog", "New order")
        e2e.wait_until(lambda: program.driver.execute_script("return document.activeElement?.getAttribute('role')") == "dialog",
                       what="the dialog focused")
        self.assertEqual(self.keyboards(), [])
        # Tapped, the field opens the keyboard; the one-button menu closes it again.
        name = program.find("textbox", "Customer name (optional)", dialog)
        top = name.rect["y"]
        name.click()
        e2e.wait_until(self.keyboards, what="xvkbd started")
        # At the foot of the screen across its width, below the field; the page did not move.
        x, y, width, height = e2e.wait_until(self.keyboard_box, what="the keyboard's window")
        self.assertEqual((x, width, y + height), (0, 1440, 900), "the keyboard is not at the foot of the 1440 × 900 screen")
        self.assertGreater(y, name.rect["y"] + name.rect["height"], "the keyboard covers the field")
        self.assertEqual(name.rect["y"], top, "the page moved under the finger")
        ActionChains(program.driver).context_click(name).perform()
        menu = program.find("menu", None)
        self.assertEqual([item.text for item in program.find_all("menuitem", within=menu)], ["Toggle virtual keyboard"])
        program.click("menuitem", "Toggle virtual keyboard")
        self.wait_closed()
        self.assertEqual(program.find_all("menu"), [])
        program.click("button", "Cancel", dialog)

    def test_3_fields_keep_the_keyboard_and_leaving_them_ends_it(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Business details", program.find("navigation", "Settings pages"))
        program.find("heading", "Business details")
        program.click("tab", "VAT")
        # No keyboard of the web view's own: every field that asked for a decimal pad asks for none.
        modes = program.driver.execute_script(
            "return [...document.querySelectorAll('[data-kb-inputmode]')].map((e) => [e.dataset.kbInputmode, e.getAttribute('inputmode')])")
        self.assertIn(["decimal", "none"], modes)
        self.assertEqual({mode for _, mode in modes}, {"none"})
        self.assertEqual(program.driver.execute_script("return document.querySelectorAll('[inputmode=decimal]').length"), 0)
        program.click("tab", "Legal entity")
        first, second = program.find_all("textbox")[:2]
        first.click()
        started = e2e.wait_until(self.keyboards, what="xvkbd started")
        second.click()
        # Well past the 300 ms the keyboard waits before it closes.
        program.driver.execute_script("return new Promise((done) => setTimeout(done, 1000))")
        self.assertEqual(self.keyboards(), started)
        program.find("heading", "Business details").click()
        self.wait_closed()

    def test_4_a_page_replaced_while_typing_takes_its_keyboard_with_it(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Business details", program.find("navigation", "Settings pages"))
        program.click("tab", "Legal entity")
        program.find_all("textbox")[0].click()
        e2e.wait_until(self.keyboards, what="xvkbd started")
        # Gone before its own close could come: the new page believes no keyboard is open.
        program.driver.refresh()
        program.wait_booted()
        self.wait_closed()


if __name__ == "__main__":
    if not shutil.which("xvkbd"):
        print("xvkbd is not installed (scripts/setup installs it)", file=sys.stderr)
        sys.exit(e2e.SKIPPED)
    e2e.main()
