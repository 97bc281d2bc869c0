#!/usr/bin/env python3
"""Hebrew on a terminal paired with a real master over its LAN server, in a network namespace of
its own (loopback only): chosen by a tap in the terminal's Preferences, the page turns right to left
(the rail at the right, the order panel at the left) and the Connection card carries the master's
address as an isolated left-to-right fragment; on the master, Hebrew chosen with the kitchen's own
window open turns that window too, and the Devices list's address and the pairing dialog's code are
isolated."""
import json
import re

from selenium.webdriver.support.ui import Select

import program as e2e
from program_harness import namespaced, pair_over_lan
from test_languages import text

NAMESPACED = "CORVANTO_HEBREW_TERMINAL_E2E_NAMESPACE"
PIN = "2468"
MENU = {"brands": [{"brand": "corvanto", "sections": [{"id": "mains", "title": {"en": "Mains"}, "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"}]}]}]}
PAGE = "return [document.documentElement.lang, document.documentElement.dir];"
MIDDLE = "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return (r.left + r.width / 2) / innerWidth;"
# The text of every element a selector matches, with the isolating marks the page wrote.
TEXTS = "return [...document.querySelectorAll(arguments[0])].map((el) => el.textContent);"
# A terminal's address on the loopback, inside isolating marks.
ADDRESS = re.compile("\u2066[^\u2069]*127\\.0\\.0\\.1[^\u2069]*\u2069")


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


class Terminal(e2e.PairedDevice):
    """The program as a paired terminal; its own class, so that the profile it is given stays its own."""


def he(key):
    return text("he", key)


def choose_hebrew(program):
    """Settings → Preferences, and a tap on Hebrew in the language picker."""
    program.open_settings_board()
    program.click("button", "Preferences")
    e2e.wait_until(lambda: Select(program.find("combobox", "Language")).select_by_visible_text("עברית") or True,
                   what="the language picker to take Hebrew")
    e2e.wait_until(lambda: program.driver.execute_script(PAGE) == ["he", "rtl"], what="the page in Hebrew, right to left")


class HebrewTerminal(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        cls.configure([["service.manualOrderTypes", '["take_away"]'], ["service.askCustomerName", "false"],
                       ["orders.askGuestCount", "false"], ["tax.rates", '[{"id":"std","bp":2000}]']])
        master.command("set_catalog_cache", {"brand": "corvanto", "etag": "e1", "payload": json.dumps(MENU)})
        cls.port = e2e.open_lan(master, cls.ana)
        paired = pair_over_lan(cls.port, master.command("generate_pairing_code", {"actorStaffId": cls.ana})["code"], "Till 2", "terminal")
        Terminal.profile = {"role": "terminal", "masterUrl": f"https://127.0.0.1:{cls.port}", "deviceId": paired["deviceId"],
                            "deviceName": "Till 2", "deviceToken": paired["deviceToken"],
                            "masterCertSha256": paired["certSha256"]}
        cls.term = Terminal(cls.binary, cls.artifacts / "terminal", (), "1440x900x24")
        cls.term.start_or_keep("terminal-start")
        cls.addClassCleanup(cls.term.close)
        e2e.wait_until(lambda: cls.term.command("lan_status") == "live", seconds=60, what="the terminal live")
        cls.term.tap_sign_in("Ana", PIN)
        e2e.wait_until(lambda: cls.term.find_all("button", "Sign out"), what="the terminal's rail")
        cls.sign_in_on_screen()

    def test_a_the_terminal_turns_and_isolates_the_masters_address(self):
        term = self.term
        choose_hebrew(term)
        lead = e2e.wait_until(lambda: term.driver.execute_script(TEXTS, ".connection-card__lead") or None,
                              what="the Connection card")[0]
        self.assertRegex(lead, f"\u2066[^\u2069]*127\\.0\\.0\\.1:{self.port}[^\u2069]*\u2069", "the master's address isolated")
        term.click("link", he("corvanto.shell.order_entry"))
        term.css(".till__side")
        e2e.wait_until(lambda: term.driver.execute_script(MIDDLE, "#app-rail") > 0.5, what="the rail at the right")
        self.assertLess(term.driver.execute_script(MIDDLE, ".till__side"), term.driver.execute_script(MIDDLE, ".till__main"),
                        "the order panel at the left of the menu")

    def test_b_the_master_turns_its_kitchen_window_and_isolates_devices_and_the_code(self):
        master = self.program
        master.open_kitchen_window()
        self.assertEqual(master.driver.execute_script(PAGE), ["en", "ltr"])
        master.switch_to("main")
        choose_hebrew(master)
        master.switch_to("kds")
        e2e.wait_until(lambda: master.driver.execute_script(PAGE) == ["he", "rtl"], what="the kitchen window in Hebrew")
        master.switch_to("main")

        # Preferences is open: back to the board, then Devices.
        master.click("button", he("corvanto.settings_page.all_settings"))
        master.click("button", he("corvanto.settings_nav.devices"), master.find("navigation", he("corvanto.settings_page.board")))
        e2e.wait_until(lambda: any(ADDRESS.search(t) for t in master.driver.execute_script(TEXTS, "li, tr")),
                       what="the paired terminal's address, isolated, in the list")
        master.click_first("button", he("corvanto.devices.add_device"))
        code = e2e.wait_until(lambda: master.driver.execute_script(TEXTS, ".devices-pair__code") or None, what="the pairing code")[0]
        self.assertRegex(code, "^\u2066[^\u2069]+\u2069$", "the code isolated")


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
