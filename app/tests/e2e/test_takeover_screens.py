#!/usr/bin/env python3
"""A take-over done through the screens, by three real programs on displays of their own inside a
network namespace the test makes (loopback only): a master M, a till R that joins it by the address
and code typed on its join screen, and a second till R2. On R, "This terminal" from the till's More
menu (in its rail) names M's address, and an order taken on R reaches M. R2 is switched off, and M's program ends.
R's red band opens the connection dialog: a wrong PIN promotes nothing, the manager's PIN promotes
R and its window reloads as the master; R moves the venue network to a port of its own. R2, started
again, finds nothing at M's address; its band's dialog takes R's address and shows R's
fingerprint, which Bo, a waiter, cannot trust but Ana's PIN pins, and R2 follows R. M, started
again on its own, takes an order R never hears of, then rejoins R through Settings → Devices → More
with a code shown by R's pair dialog: the lost-writes report is shown and saved where it says, and
M follows R as a terminal. Each program's database and profile are read afterwards; at both window
sizes the dialogs lie inside the window, nothing scrolls sideways and their buttons are 48 px."""
import hashlib
import json
import pathlib
import re
import sqlite3
import sys

import program as e2e
from program_harness import namespaced
from test_first_run import FreshProgram

NAMESPACED = "CORVANTO_TAKEOVER_SCREENS_NAMESPACE"
BO_PIN = "5678"
SIZES = [(1024, 768), (1920, 1080)]
LAYOUT = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
const last = [...document.querySelectorAll('[role=dialog]')].pop();
const dialog = last?.getBoundingClientRect();
const small = [...(last ?? document).querySelectorAll('button')].flatMap((b) => {
  const r = b.getBoundingClientRect();
  return r.width > 0 && r.height < 47.5 ? [`${b.textContent.trim()}: ${Math.round(r.height)}`] : [];
});
return { width: innerWidth, height: innerHeight, pageWidth: document.scrollingElement.scrollWidth, sideways, small,
         dialog: dialog ? { top: dialog.top, bottom: dialog.bottom, left: dialog.left, right: dialog.right } : null };
"""
# Marks the page, so that a reload is seen by the mark being gone.
MARK = "window.__beforeReload = true;"
MARKED = "return window.__beforeReload === true"


def one(path, sql, *args):
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=30) as db:
        found = db.execute(sql, args).fetchall()
    return found[0][0] if found else None


class TakeoverScreens(e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        m = cls.program
        cls.port = e2e.open_lan(m, cls.ana)
        cls.configure([["venue.currency", "EUR"], ["venue.name", "Chez Test"], ["service.manualOrderTypes", '["take_away"]'],
                       ["service.askCustomerName", "false"]])
        m.add_staff("Bo", "server", hashlib.sha256(BO_PIN.encode()).hexdigest())
        m.driver.refresh()
        m.wait_booted()

    def check_sizes(self, program, what):
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(LAYOUT)), what="the layout")
            size = f"{what} at {layout['width']} × {layout['height']}"
            self.assertEqual(layout["sideways"], [], f"sideways scroll on {size}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window on {size}")
            self.assertEqual(layout["small"], [], f"buttons under 48 px on {size}")
            shown = layout["dialog"]
            self.assertIsNotNone(shown, f"no dialog on {size}")
            self.assertTrue(shown["top"] >= 0 and shown["left"] >= 0 and shown["right"] <= layout["width"]
                            and shown["bottom"] <= layout["height"], f"the dialog at {shown} lies outside {size}")
        program.driver.set_window_size(1440, 900)

    def type_pin(self, program, digits, within):
        for digit in digits:
            program.click("button", digit, within)

    def signed_in(self, program):
        """Ana signed in on the window: a reloaded window shows the lock over the sign-in the back
        end kept, a new program the roster."""
        def shown():
            for control in ("Sign out", "Unlock", "Ana"):
                if program.find_all("button", control):
                    return control
            return None
        control = e2e.wait_until(shown, seconds=60, what="the rail, the lock or the roster")
        if control == "Unlock":
            for digit in self.pin:
                program.click("button", digit)
            program.click("button", "Unlock")
        elif control == "Ana":
            program.tap_sign_in("Ana", self.pin)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")

    def start_till(self, name):
        till = FreshProgram(self.binary, self.artifacts / name, (), "1920x1080x24")
        till.start_or_keep(f"{name}-start")
        self.addCleanup(till.close)
        return till

    def test_promotion_and_rejoin(self):
        m = self.program
        r = self.start_till("till")
        r2 = self.start_till("till2")
        try:
            self.join(m, r)
            self.join_second(m, r2)
            self.promote(m, r)
            self.move_port(r)
            self.repoint(r, r2)
            self.rejoin(m, r)
        except BaseException:
            r.keep_failure("till")
            r2.keep_failure("till2")
            raise

    def join_second(self, m, r2):
        """R2 joins M through its page's bridge, and Bo, a waiter, signs in on it."""
        code = m.command("generate_pairing_code", {"actorStaffId": self.ana})["code"]
        r2.command("setup_replica", {"masterUrl": f"https://127.0.0.1:{self.port}", "code": code, "deviceName": "Till 2",
                                     "role": "terminal"})
        r2.driver.refresh()
        r2.wait_booted()
        e2e.wait_until(lambda: r2.find_all("button", "Bo"), seconds=60, what="the roster on R2")
        r2.tap_sign_in("Bo", BO_PIN)
        e2e.wait_until(lambda: r2.command("lan_status") == "live", seconds=60, what="R2 live behind M")
        self.r2_pinned = json.loads((r2.data / "device.json").read_text())
        # Switched off over the take-over: were it on, the promoted R answering at M's address
        # with another certificate would show it the identity screen rather than the lost band.
        r2.stop_program()

    def join(self, m, r):
        """R joins M by the address and the code typed on its join screen."""
        r.click("button", "Join an existing venue")
        r.find("heading", "Join your venue")
        r.find("textbox", "Main computer's address").send_keys(f"127.0.0.1:{self.port}")
        code = m.command("generate_pairing_code", {"actorStaffId": self.ana})["code"]
        r.find("textbox", "Pairing code").send_keys(code)
        r.find("textbox", "Device name").send_keys("Till 1")
        fingerprint = m.command("lan_settings")["certSha256"]
        r.wait_text(f"Found it — fingerprint {fingerprint[:4].upper()} {fingerprint[4:8].upper()}", seconds=30)
        r.click("button", "Join")
        r.wait_text("Joined Chez Test", seconds=60)
        profile = r.command("get_device_profile")
        self.assertEqual((profile["role"], profile["masterUrl"], profile["masterCertSha256"]),
                         ("terminal", f"https://127.0.0.1:{self.port}", fingerprint))
        self.till_id = profile["deviceId"]
        self.assertEqual(m.query("SELECT name, role, active FROM device_registry WHERE id = ?", self.till_id),
                         [("Till 1", "terminal", 1)])
        r.click("button", "Continue")
        e2e.wait_until(lambda: r.find_all("button", "Ana"), seconds=60, what="the roster on the till")
        r.tap_sign_in("Ana", self.pin)
        e2e.wait_until(lambda: r.command("lan_status") == "live", seconds=60, what="R live behind M")
        # The venue trades through R before M is lost: R's order reaches M.
        r.wait_till()
        r.click_first("button", "New order")
        e2e.wait_until(lambda: m.query("SELECT COUNT(*) FROM orders") == [(1,)], seconds=60, what="R's order on M")

        # This terminal, from the till's menu, names the master it works from.
        r.click("button", "More")
        r.click("menuitem", "This terminal")
        r.find("region", "Connection")
        r.wait_text(f"This device works from the main computer at 127.0.0.1:{self.port}.")

    def promote(self, m, r):
        """M's program ends; R's band opens the connection dialog, where a wrong PIN promotes
        nothing and the manager's promotes R, whose window reloads as the master."""
        r_db = r.data / "replica.db"
        epoch = int(one(r_db, "SELECT value FROM sync_state WHERE key = 'venue_epoch'") or 0)
        self.master_id = one(r_db, "SELECT id FROM device_registry WHERE role = 'master' AND active = 1")
        m.stop_program()
        band = e2e.wait_until(lambda: [b for b in r.find_all("button") if b.text.startswith("Master lost")], seconds=90,
                              what="the lost band")[0]
        band.click()
        dialog = r.find("dialog", "Connection")
        r.wait_text("Promote this device to master")
        r.click("button", "Ana", dialog)
        self.type_pin(r, "9999", dialog)
        r.click("button", "Promote to master", dialog)
        # Refused: the PIN is emptied and the till is still a till.
        e2e.wait_until(lambda: e2e.fresh(lambda: r.driver.find_element("css selector", "[role=dialog] .connection-dots").text) == "—",
                       what="the refused PIN emptied")
        self.assertFalse(r.find("button", "Promote to master", dialog).is_enabled())
        self.assertEqual(r.command("get_device_profile")["role"], "terminal")
        self.type_pin(r, self.pin, dialog)
        self.check_sizes(r, "the connection dialog with the PIN")
        r.driver.execute_script(MARK)
        r.click("button", "Promote to master", r.find("dialog", "Connection"))
        r.wait_reloaded(MARKED)

        profile = json.loads((r.data / "device.json").read_text())
        self.assertEqual((profile["role"], profile["deviceId"], profile.get("masterUrl")), ("master", self.till_id, None))
        self.assertEqual(one(r_db, "SELECT value FROM sync_state WHERE key = 'venue_epoch'"), str(epoch + 1))
        self.assertEqual(one(r_db, "SELECT group_concat(id) FROM device_registry WHERE role = 'master' AND active = 1"), self.till_id)
        self.assertEqual(one(r_db, "SELECT role || active FROM device_registry WHERE id = ?", self.master_id), "terminal0")
        self.epoch = epoch
        # As the master, it serves the venue's network where M did.
        e2e.wait_until(lambda: r.command("lan_settings")["listeningOn"] == self.port, seconds=60, what="R's device server")

    def move_port(self, r):
        """The promoted R moves the venue network to a port of its own in Settings → Devices."""
        self.signed_in(r)
        r.open_settings_board()
        r.click("button", "Devices", r.find("navigation", "Settings pages"))
        r.click("button", "Network…")
        dialog = r.find("dialog", "The venue network")
        port = r.find("textbox", "Port", dialog)
        # A port found free can be taken by another test before R binds it: another is typed.
        for _ in range(e2e.PORT_TRIES):
            e2e.erase(port)
            self.new_port = e2e.free_port()
            port.send_keys(str(self.new_port))
            r.click("button", "Change the port", dialog)
            if e2e.lan_bound(r, self.new_port, seconds=60):
                break
        else:
            self.fail("R listened on none of the free ports typed")
        r.click("button", "Close", dialog)

    def repoint(self, r, r2):
        """R2, started again, finds nothing at the old address. Its band's dialog takes R's new
        address and shows the fingerprint of a machine it never pinned: Bo's tap asks for a
        manager and changes nothing, Ana's PIN pins it and R2 follows R."""
        r2.attach()
        self.signed_in_as(r2, "Bo", BO_PIN)
        band = e2e.wait_until(lambda: [b for b in r2.find_all("button") if b.text.startswith("Master lost")], seconds=90,
                              what="R2's lost band")[0]
        band.click()
        dialog = r2.find("dialog", "Connection")
        r2.click("button", "Change the master's address", dialog)
        field = r2.find("textbox", "Master address (after a promotion elsewhere, point this device at the new master)", dialog)
        field.send_keys(f"127.0.0.1:{self.new_port}")
        r2.click("button", "Save", dialog)
        unpinned = e2e.wait_until(lambda: r2.driver.find_elements("css selector", "[role=dialog] .connection-unpinned"),
                                  seconds=60, what="the unpinned master's fingerprint")[0]
        self.assertIn("A main computer this device does not know yet", unpinned.text)
        cert = r.command("lan_settings")["certSha256"]
        self.assertIn(f"{cert[:4].upper()} {cert[4:8].upper()}", unpinned.text)
        r2.click("button", "Use this main computer", unpinned)
        r2.wait_text("Only someone who may manage devices can trust a new main computer.")
        self.assertEqual(json.loads((r2.data / "device.json").read_text()), self.r2_pinned)
        # The confirmation grows the dialog's body, which scrolls: each control is brought into view.
        self.tap(r2, "Ana", unpinned)
        for digit in self.pin:
            self.tap(r2, digit, unpinned)
        self.check_sizes(r2, "the new master's confirmation")
        self.tap(r2, "Use this main computer", unpinned)
        e2e.wait_until(lambda: not r2.find_all("dialog", "Connection"), what="the dialog to close")
        profile = json.loads((r2.data / "device.json").read_text())
        self.assertEqual((profile["masterUrl"], profile["masterCertSha256"], profile["deviceId"]),
                         (f"https://127.0.0.1:{self.new_port}", cert, self.r2_pinned["deviceId"]))
        e2e.wait_until(lambda: r2.command("lan_status") == "live", seconds=90, what="R2 live behind R")
        e2e.wait_until(lambda: not [b for b in r2.find_all("button") if b.text.startswith("Master lost")], what="the band gone")

    def tap(self, program, name, within):
        button = program.find("button", name, within)
        program.driver.execute_script("arguments[0].scrollIntoView({ block: 'center' })", button)
        program.click("button", name, within)

    def signed_in_as(self, program, name, pin):
        control = e2e.wait_until(lambda: next((c for c in ("Unlock", name) if program.find_all("button", c)), None),
                                 seconds=60, what="the lock or the roster")
        if control == "Unlock":
            for digit in pin:
                program.click("button", digit)
            program.click("button", "Unlock")
        else:
            program.tap_sign_in(name, pin)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")

    def rejoin(self, m, r):
        """M, back on a port of its own, takes an order, then rejoins R as its terminal."""
        m_db = m.data / "corvanto.db"
        back = e2e.free_port()
        with sqlite3.connect(m_db, timeout=30) as db:
            moved = db.execute("UPDATE venue_config SET value = ? WHERE key = 'lan.port'", (str(back),)).rowcount
        self.assertEqual(moved, 1)
        m.attach()
        self.signed_in(m)
        m.wait_till()
        m.click_first("button", "New order")
        e2e.wait_until(lambda: m.query("SELECT COUNT(*) FROM orders") == [(2,)], what="M's own order")

        # R shows a code in its pair dialog, as a manager standing at it does.
        self.signed_in(r)
        r.open_settings_board()
        r.click("button", "Devices", r.find("navigation", "Settings pages"))
        r.click_first("button", "Add a device")
        r.find("dialog", "Pair a device")
        code = e2e.wait_until(lambda: e2e.fresh(lambda: r.driver.find_element("css selector", ".devices-pair__code").text),
                              what="R's code")
        self.assertRegex(code, r"^\d{6}$")

        m.open_settings_board()
        m.click("button", "Devices", m.find("navigation", "Settings pages"))
        m.click("button", "More", m.css(".devices-list"))
        m.click("menuitem", "Rejoin as a terminal…")
        warning = m.find("dialog", "If this master is replaced")
        m.click("button", "Rejoin as a terminal…", warning)
        dialog = m.find("dialog", "Rejoin the new master")
        m.find("textbox", "New master address", dialog).send_keys(f"127.0.0.1:{self.new_port}")
        m.find("textbox", "Pairing code (from the new master)", dialog).send_keys(code)
        m.find("textbox", "This device's new name", dialog).send_keys("Front")
        m.click("button", "Ana", dialog)
        self.type_pin(m, self.pin, dialog)
        self.check_sizes(m, "the rejoin dialog")
        m.click("button", "Rejoin (writes since the partition are lost)", dialog)

        done = m.find("dialog", "Rejoined — lost writes report", seconds=60)
        line = done.find_element("xpath", ".//p[starts-with(normalize-space(), 'Saved to ')]").text
        saved = re.fullmatch(r"Saved to (\S+)", line.strip())
        self.assertIsNotNone(saved, line)
        report = pathlib.Path(saved.group(1))
        self.assertEqual(report.parent, m.data)
        self.assertRegex(report.name, rf"^unsynced-orders-epoch{self.epoch}-\d+\.txt$")
        shown = done.find_element("css selector", "pre").text
        self.assertEqual(shown.strip(), report.read_text(encoding="utf-8").strip())
        self.assertRegex(done.text, r"\d+ events? accepted here never reached the new master")
        self.check_sizes(m, "the rejoin report")

        profile = json.loads((m.data / "device.json").read_text())
        r_cert = r.command("lan_settings")["certSha256"]
        self.assertEqual((profile["role"], profile["masterUrl"], profile["masterCertSha256"]),
                         ("terminal", f"https://127.0.0.1:{self.new_port}", r_cert))
        self.assertEqual(one(r.data / "replica.db", "SELECT name || ' ' || role || active FROM device_registry WHERE id = ?",
                             profile["deviceId"]), "Front terminal1")
        # M's own database is kept; it now follows R from a file of its own.
        self.assertNotEqual(profile["dbFile"], "corvanto.db")
        self.assertEqual(m.query("SELECT COUNT(*) FROM orders"), [(2,)])
        m.driver.execute_script(MARK)
        m.click("button", "Continue as terminal", done)
        m.wait_reloaded(MARKED)
        e2e.wait_until(lambda: m.command("lan_status") == "live", seconds=90, what="M live behind R")


if __name__ == "__main__":
    if namespaced(NAMESPACED, ("unshare", "-n")):
        e2e.main()
    else:
        print("no network namespace can be made here", file=sys.stderr)
        sys.exit(e2e.SKIPPED)
