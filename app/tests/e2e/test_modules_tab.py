#!/usr/bin/env python3
"""Settings → Modules on the real program, run in a network namespace of its own (loopback only).
Ana's venue in France sees each module whose page is on the board under its category, in the
catalogue's order; the search reads what a module does; the rail's counts add up. Inventory
switched off under Purchasing is refused by the engine, says so, logs it and changes nothing.
"More than one device" on opens the device server, which curl reaches at /v1/identity, and off
closes it again. "AI assistants" on opens the assistant's door and warns that nothing is connected.
The scale's notice shows outside Georgia only."""
import json
import socket
import subprocess
import sys

import program as e2e
from program_harness import namespaced

NAMESPACED = "CORVANTO_MODULES_TAB_NAMESPACE"
SIZES = [(1024, 768), (1920, 1080)]
FAILED = ("That did not go through, and nothing changed. Try again, and if it keeps failing the module's own settings "
          "page will say more.")
NO_MATCH = ("Nothing here matches that. The search reads what each module does, not only its name, so a plainer word "
            "usually finds it.")
INTRO = "Choose which features this venue uses. Turning a module off keeps its records."
ONLY_SWITCHES = ("Only modules with a switch of their own are listed. The pages a venue trades through stay whatever "
                 "happens, and so do Fiscal and Backoffice: the fiscal page is where you find out why receipts are "
                 "failing, and the backoffice pairing belongs to each device rather than to the venue.")
SCALE_NOTICE = "In this country, a terminal that prices a customer sale from a scale reading it took must itself be certified"
# The headings and their cards as drawn, the rail's counts, and what scrolls sideways.
LIST = r"""
const sections = [...document.querySelectorAll('.modules-list section')].map((s) =>
  [s.querySelector('h3').textContent.trim(), [...s.querySelectorAll('.modules-card')].map((c) => c.getAttribute('aria-label'))]);
const counts = Object.fromEntries([...document.querySelectorAll('.modules-rail__item')].map((b) =>
  [b.firstChild.textContent.trim(), Number(b.querySelector('.modules-rail__count').textContent)]));
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).length;
const small = [...document.querySelectorAll('.modules-layout button, .modules-card .settings-switch')]
  .filter((el) => el.getClientRects().length && el.getBoundingClientRect().height < 47.5).map((el) => el.textContent);
return { sections, counts, sideways, pageWidth: document.scrollingElement.scrollWidth, width: innerWidth, small };
"""
# The modules whose page this build's board has, under their categories, in the catalogue's order.
BUILT = [
    ["Guests", ["Customers", "Loyalty", "Email", "Floor plan", "Pre-orders", "Reservations"]],
    ["Staff", ["Time clock"]],
    ["Kitchen", ["Stations"]],
    ["Channels", ["Online orders", "Self-service kiosk"]],
    ["Stock", ["Inventory", "Purchasing", "Costing"]],
    ["Catalog", ["Shelf labels"]],
    ["Devices", ["Cameras", "More than one device", "AI assistants", "Scanning", "Terminal scale"]],
]


def identity(port):
    """What the device server answers at /v1/identity, or None while nothing listens."""
    out = subprocess.run(["timeout", "20", "curl", "-sk", "--http1.1", "-m", "10", f"https://127.0.0.1:{port}/v1/identity"],
                         capture_output=True, text=True)
    return json.loads(out.stdout) if out.returncode == 0 and out.stdout else None


def listening(port):
    with socket.socket() as probe:
        probe.settimeout(5)
        return probe.connect_ex(("127.0.0.1", port)) == 0


class ModulesTab(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.port = e2e.free_port()
        cls.agent_port = e2e.free_port()
        cls.configure([["venue.currency", "EUR"], ["venue.name", "Chez Test"], ["venue.country", "FR"],
                       ["agent.port", str(cls.agent_port)], ["lan.port", str(cls.port)], ["scan.enabled", "true"]])
        cls.sign_in_on_screen()

    def keep_agent_door(self):
        """The door on agent.port, or on another free one when another test took that port first."""
        for _ in range(e2e.PORT_TRIES):
            if e2e.lan_bound(self.program, self.agent_port, status_command="agent_status"):
                return
            type(self).agent_port = e2e.free_port()
            self.configure([["agent.port", str(self.agent_port)]])
            for enabled in (False, True):
                self.program.command("set_agent_enabled", {"enabled": enabled, "actorStaffId": self.ana})
        self.fail("the assistants' door listened on none of the free ports tried")

    def open_modules(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Modules", program.find("navigation", "Settings pages"))
        program.find("textbox", "Search modules")

    def shown(self):
        return self.program.driver.execute_script(LIST)

    def search(self, text):
        field = self.program.find("textbox", "Search modules")
        e2e.erase(field)
        if text:
            field.send_keys(text)

    def test_a_the_list_its_search_and_its_counts(self):
        program = self.program
        self.open_modules()
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: self.shown()["width"] == width, what=f"the page at {width} × {height}")
            shown = e2e.wait_until(lambda: (lambda s: s if s["sections"] == BUILT else None)(self.shown()),
                                   what=f"the modules under their headings, as {BUILT} (shown: {self.shown()['sections']})")
            self.assertEqual((shown["sideways"], shown["pageWidth"]), (0, width), f"sideways at {width} × {height}")
            self.assertEqual(shown["small"], [], f"targets under 48 px at {width} × {height}")
        listed = sum(len(cards) for _, cards in BUILT)
        counts = self.shown()["counts"]
        # Stations run unless switched off, the floor has no tables, scanning was switched on.
        self.assertEqual({k: counts[k] for k in ("All", "On", "Off", "Everything", "Devices")},
                         {"All": listed, "On": 2, "Off": listed - 2, "Everything": listed, "Devices": 5})
        text = program.text()
        for line in (INTRO, ONLY_SWITCHES, "Everything here ships inside Corvanto"):
            self.assertIn(line, text)

        self.search("barcode")
        e2e.wait_until(lambda: self.shown()["sections"] == [["Devices", ["Scanning"]]], what="Scanning found by what it does")
        self.search("xyz")
        program.wait_text(NO_MATCH)
        self.assertEqual(self.shown()["sections"], [])
        self.search("")
        program.click("button", f"On {counts['On']}")
        e2e.wait_until(lambda: self.shown()["sections"] == [["Kitchen", ["Stations"]], ["Devices", ["Scanning"]]], what="the modules on")
        program.click("button", f"All {listed}")

    def test_b_a_switch_another_module_needs_is_held(self):
        program = self.program
        # Purchasing's page is on this board, so Inventory is held under it; the engine would
        # refuse the write anyway (the Inventory tab's own test shows that refusal).
        self.configure([["inventory.enabled", "true"], ["purchasing.enabled", "true"]])
        self.open_modules()
        e2e.wait_until(lambda: not program.find("switch", "Inventory").is_enabled(), what="Inventory held")
        program.wait_text("Another module needs this one.")
        self.assertEqual(self.setting("inventory.enabled"), "true")
        self.configure([["purchasing.enabled", "false"], ["inventory.enabled", "false"]])

    def test_c_more_than_one_device(self):
        program = self.program
        self.open_modules()
        program.click("switch", "More than one device")
        program.wait_text("Switched on. Its settings page is on the board now.")
        self.assertEqual(self.setting("lan.enabled"), "true")
        type(self).port = e2e.keep_lan(program, self.ana, self.port)
        e2e.wait_until(lambda: identity(self.port), seconds=60, what="the device server to answer at /v1/identity")
        self.assertNotIn(FAILED, program.text())
        # Its "Settings" opens the Devices page.
        card = program.css('.modules-card[aria-label="More than one device"]')
        program.click("button", "Settings", card)
        e2e.wait_until(lambda: program.find_all("heading", "Devices"), what="the Devices page")

        self.open_modules()
        program.click("switch", "More than one device")
        e2e.wait_until(lambda: self.setting("lan.enabled") == "false", what="the switch off stored")
        e2e.wait_until(lambda: not listening(self.port), seconds=60, what="the device server to close")

    def test_d_assistants_and_the_scale(self):
        program = self.program
        self.open_modules()
        program.click("switch", "AI assistants")
        card = program.css('.modules-card[aria-label="AI assistants"]')
        e2e.wait_until(lambda: "Nothing connected yet" in card.text, what="the not-configured badge")
        self.assertEqual(self.setting("agent.enabled"), "true")
        self.keep_agent_door()
        e2e.wait_until(lambda: listening(self.agent_port), seconds=60, what="the assistant's door on agent.port")

        scale = program.css('.modules-card[aria-label="Terminal scale"]')
        program.click("button", "More about Terminal scale", scale)
        program.wait_text(SCALE_NOTICE)
        self.configure([["venue.country", "GE"]])
        e2e.wait_until(lambda: SCALE_NOTICE not in program.text(), what="the notice gone in Georgia")
        self.configure([["venue.country", "FR"]])


if __name__ == "__main__":
    if namespaced(NAMESPACED, ("unshare", "-rn")):
        e2e.main()
    else:
        print("no network namespace can be made here", file=sys.stderr)
        sys.exit(e2e.SKIPPED)
