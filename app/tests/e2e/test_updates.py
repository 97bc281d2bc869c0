#!/usr/bin/env python3
"""The program's own updates on the real program, at 1024 × 768 and 1920 × 1080, against a fake
update feed over HTTPS on loopback (update_feed.py, its own CA given through SSL_CERT_FILE) offering
0.7.1, whose package is signed by the real signing tool under the committed test key. The master's
About: both switches and "Advanced", the server edited back hiding "Apply", a save writing the three
keys in one settings event, a waiter's switches disabled, the check finding 0.7.1 and the install
showing its progress before this build's refusal to replace itself. A terminal paired with the
master: its About with the status card and the master's sentence, the master's update request making
it ask the feed with automatic checks off, and the panel of a version the master no longer accepts
checking at once and offering the install without the in-service warning. The whole file runs in a
network namespace of its own (loopback only)."""
import base64
import hashlib
import json
import os
import pathlib
import ssl
import subprocess
import sys
import tempfile
import urllib.request

import program as e2e
from program_harness import namespaced, pair_over_lan

NAMESPACED = "CORVANTO_UPDATES_E2E_NAMESPACE"
PIN = "2468"
WAITER_PIN = "1357"
SIZES = [(1024, 768), (1920, 1080)]
TESTS = pathlib.Path(__file__).resolve().parent.parent
KEYS = TESTS.parent.parent / "testdata" / "update"
PACKAGE_BYTES = 24 * 1024 * 1024
AUTO_CHECK = "Check for updates automatically"
AUTO_INSTALL = "Install updates automatically"
UNKNOWN_KIND = ("The update could not be installed: update install failed: this copy does not run from an "
                "application image, so it cannot replace itself")
SET_ON_MASTER = "Whether this venue checks for updates and installs them by itself is set on the master."
IN_SERVICE = "A register session or an order is open on this device."
AVAILABLE = "Version 0.7.1 can be installed."
INSTALL = "Install version 0.7.1 and restart"

# Every text the update card's status line shows from now on, and whether a progress bar was drawn,
# kept by the page: a download on loopback passes faster than a driver can look.
WATCH_STATUS = r"""
window.__updateSeen = { texts: [], bar: false };
const look = () => {
  const line = document.querySelector('.update-card__status');
  const seen = window.__updateSeen;
  if (line && seen.texts[seen.texts.length - 1] !== line.textContent) seen.texts.push(line.textContent);
  if (document.querySelector('progress.update-card__progress')) seen.bar = true;
};
new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
look();
"""


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


class Feed:
    """update_feed.py on loopback, serving from a folder of its own."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory(prefix="corvanto-feed-")
        self.process = subprocess.Popen([sys.executable, str(TESTS / "update_feed.py"), self.folder.name],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        facts = json.loads(self.process.stdout.readline())
        self.port, self.ca = facts["port"], facts["ca"]
        self.context = ssl.create_default_context(cafile=self.ca)

    def url(self, path):
        return f"https://127.0.0.1:{self.port}/{path}"

    def publish(self, version, size):
        """A package of `size` bytes signed for `version`, and the manifest offering it; its address."""
        folder = pathlib.Path(self.folder.name)
        package = folder / "package.bin"
        package.write_bytes(os.urandom(1024) * (size // 1024))
        signature = folder / "package.bin.minisig"
        subprocess.run(["minisign", "-S", "-s", str(KEYS / "test.key"), "-m", str(package), "-x", str(signature),
                        "-t", f"version:{version}"], check=True, capture_output=True, timeout=120)
        manifest = {"version": version, "notes": "Faster tills.", "pub_date": "2026-03-01T10:00:00Z",
                    "url": self.url("files/package.bin"),
                    "signature": base64.b64encode(signature.read_bytes()).decode()}
        (folder / "latest.json").write_text(json.dumps(manifest))
        return self.url("files/latest.json")

    def checks(self):
        """How many times the manifest was asked for so far."""
        with urllib.request.urlopen(self.url("seen"), context=self.context, timeout=20) as answer:
            return sum(1 for seen in json.load(answer) if seen["path"].startswith("/files/latest.json"))

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        self.folder.cleanup()


def serve_feed(test_class, version, size):
    """A feed offering `version` for the cases of `test_class`, trusted by every program they start
    (its CA as OpenSSL reads it); the manifest's address."""
    test_class.feed = Feed()
    test_class.addClassCleanup(test_class.feed.close)
    os.environ["SSL_CERT_FILE"] = test_class.feed.ca
    return test_class.feed.publish(version, size)


class Terminal(e2e.PairedDevice):
    """The program as a paired terminal."""


class Updates(e2e.OwnerTest):
    pin = PIN
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        cls.endpoint = serve_feed(cls, "0.7.1", PACKAGE_BYTES)
        super().setUpClass()
        master = cls.program
        cls.waiter = master.add_staff("Wes", "waiter", hashlib.sha256(WAITER_PIN.encode()).hexdigest())
        cls.sign_in_on_screen()

    term = None

    @classmethod
    def start_terminal(cls):
        """The terminal, paired and started once the master's update settings are stored: its
        page reads them as it starts."""
        if cls.term is not None:
            return cls.term
        master = cls.program
        # The terminal's cases take checking by itself switched off: only a request makes it ask.
        master.command("set_venue_config_as", {"actorStaffId": cls.ana, "entries": [["updates.autoCheck", "false"]]})
        port = e2e.open_lan(master, cls.ana)
        paired = pair_over_lan(port, master.command("generate_pairing_code", {"actorStaffId": cls.ana})["code"], "Front", "terminal")
        cls.device = paired["deviceId"]
        Terminal.profile = {"role": "terminal", "masterUrl": f"https://127.0.0.1:{port}", "deviceId": cls.device,
                            "deviceName": "Front", "deviceToken": paired["deviceToken"],
                            "masterCertSha256": paired["certSha256"]}
        cls.term = Terminal(cls.binary, cls.artifacts / "terminal", (), "1920x1080x24")
        cls.term.start_or_keep("terminal-start")
        cls.addClassCleanup(cls.term.close)
        e2e.wait_until(lambda: cls.term.command("lan_status") == "live", seconds=60, what="the terminal live")
        e2e.wait_until(lambda: cls.term.command("read_settings", {"keys": ["updates.endpoint", "updates.autoCheck"]})
                       == {"updates.endpoint": cls.endpoint, "updates.autoCheck": False},
                       seconds=60, what="the update settings on the terminal")
        # An order open in the business day, as the terminal reads it: service is on.
        master.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main"}, cls.ana,
                      master.command("get_display_source_id"))
        e2e.wait_until(lambda: cls.open_orders_on_terminal(), seconds=60, what="the open order on the terminal")
        return cls.term

    def run(self, result=None):
        """A failed case keeps the terminal's screen and log too."""
        result = result if result is not None else self.defaultTestResult()
        before = len(result.failures) + len(result.errors)
        outcome = super().run(result)
        if len(result.failures) + len(result.errors) > before and self.term is not None:
            self.term.keep_failure(self._testMethodName, (result.failures + result.errors)[-1][1])
        return outcome

    # ---- helpers -----------------------------------------------------------------------------

    def open_about(self, program):
        program.driver.set_window_size(1440, 900)
        program.open_settings_board()
        program.click("button", "About")
        program.find("heading", "About")

    @staticmethod
    def sign_out(program):
        """Signs the window out; the open order stays with its owner."""
        program.click("button", "Sign out")

        def roster():
            for leave in program.find_all("button", "Sign out without handing over"):
                leave.click()
            return "Who is working?" in program.text()
        e2e.wait_until(roster, what="the sign-in roster")

    def check_sizes(self, program, what):
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT)),
                                    what="the layout")
            size = f"{what} at {layout['width']} × {layout['height']}"
            self.assertEqual(layout["sideways"], [], f"sideways scroll on {size}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window on {size}")
            self.assertFalse(layout["bodyWide"], f"the page body is wider than its box on {size}")
            program.grab(f"{what.replace(' ', '-')}-{width}x{height}")
        program.driver.set_window_size(1440, 900)

    def config_events(self):
        """The settings events that touched an update key so far, as (actor, payload), oldest first."""
        events = [(actor, json.loads(payload)) for actor, payload in self.program.query(
            "SELECT actor_staff_id, payload FROM order_events WHERE type = 'config.updated' ORDER BY epoch, seq")]
        return [(actor, payload) for actor, payload in events
                if any(key.startswith("updates.") for key in payload.get("keys", []))]

    @classmethod
    def open_orders_on_terminal(cls):
        """The orders open in the business day as the terminal reads them, as its update card does."""
        rows = cls.term.command("list_orders", {"businessDate": None, "openOnly": True})
        return [row for row in rows if row["status"] == "open"]

    # ---- the master --------------------------------------------------------------------------

    def test_a_master_about_holds_the_settings_and_saves_them_together(self):
        program = self.program
        earlier = len(self.config_events())
        self.open_about(program)
        # Nothing stored: checking by itself is on, installing by itself off.
        self.assertTrue(program.find("switch", AUTO_CHECK).is_selected())
        self.assertFalse(program.find("switch", AUTO_INSTALL).is_selected())
        # No server stored: "Advanced" starts folded.
        advanced = program.find("button", "Advanced")
        self.assertEqual(advanced.get_attribute("aria-expanded"), "false")
        program.click("button", "Advanced")
        self.assertEqual(program.css("label[for=update-server]").text, "Update server")
        server = program.css("#update-server")
        self.assertEqual(server.get_attribute("value"), "")
        self.assertEqual(program.find_all("button", "Apply"), [])
        self.check_sizes(program, "master about")

        # Edited, "Apply" is offered; edited back to the stored (empty) server, it goes again.
        server.send_keys(self.endpoint)
        program.find("button", "Apply")
        e2e.erase(server)
        e2e.wait_until(lambda: not program.find_all("button", "Apply"), what="Apply to go once the stored server is back")
        self.assertEqual(len(self.config_events()), earlier)

        # Applied: the three keys in one settings event, by Ana.
        server.send_keys(self.endpoint)
        program.leave_field()
        program.click("button", "Apply")
        self.wait_setting("updates.endpoint", json.dumps(self.endpoint))
        events = self.config_events()
        self.assertEqual(len(events), earlier + 1, events)
        actor, payload = events[-1]
        self.assertEqual(actor, self.ana)
        self.assertEqual(sorted(payload["keys"]), ["updates.autoCheck", "updates.autoInstall", "updates.endpoint"])
        self.assertEqual(self.setting("updates.autoInstall"), "false")

        # Checking by itself switched off and on again: one event each, the other keys as they were.
        # The new server was asked at once; its answer grows the card above the switches (the
        # found version, its notes and the install button), so the switch is tapped once it has.
        self.assertEqual(self.setting("updates.autoCheck"), "true")
        program.find("button", INSTALL)
        program.click("switch", AUTO_CHECK)
        self.wait_setting("updates.autoCheck", "false")
        e2e.wait_until(lambda: program.find("switch", AUTO_CHECK).is_enabled(), what="the switch free again")
        program.click("switch", AUTO_CHECK)
        self.wait_setting("updates.autoCheck", "true")
        self.assertEqual(len(self.config_events()), earlier + 3)
        self.assertEqual(self.setting("updates.endpoint"), json.dumps(self.endpoint))
        self.assertEqual(self.setting("updates.autoInstall"), "false")

    def test_b_master_checks_and_installs_with_progress(self):
        program = self.program
        self.open_about(program)
        asked = self.feed.checks()
        program.click("button", "Check for updates")
        program.wait_text(AVAILABLE, seconds=60)
        self.assertGreater(self.feed.checks(), asked)
        program.wait_text("Faster tills.")
        self.check_sizes(program, "master update found")

        program.driver.execute_script(WATCH_STATUS)
        program.click("button", INSTALL)
        program.wait_text(UNKNOWN_KIND, seconds=120)
        seen = program.driver.execute_script("return window.__updateSeen")
        downloading = [t for t in seen["texts"] if t.startswith("Downloading the update…")]
        self.assertTrue(downloading, f"no progress shown: {seen['texts']}")
        self.assertRegex(downloading[-1], r"^Downloading the update… \d+% of 24\.0 MB$")
        self.assertTrue(seen["bar"], "no progress bar drawn")
        self.assertEqual(seen["texts"][-1], UNKNOWN_KIND)
        # Refused by this build's kind, the release stays offered.
        program.find("button", INSTALL)
        self.check_sizes(program, "master install refused")

    def test_c_a_waiter_sees_the_switches_disabled(self):
        program = self.program
        program.driver.set_window_size(1024, 768)
        self.sign_out(program)
        program.tap_sign_in("Wes", WAITER_PIN)
        try:
            self.open_about(program)
            for name in (AUTO_CHECK, AUTO_INSTALL):
                self.assertFalse(program.find("switch", name).is_enabled(), f"{name} takes a waiter's tap")
            self.check_sizes(program, "waiter about")
        finally:
            self.sign_out(program)
            program.tap_sign_in("Ana", PIN)
            # The cases after write as Ana at once: her sign-in must have taken first.
            e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="Ana signed in again")

    # ---- the terminal ------------------------------------------------------------------------

    def test_d_terminal_about_shows_the_card_and_the_masters_sentence(self):
        term = self.start_terminal()
        term.tap_sign_in("Ana", PIN)
        self.open_about(term)
        term.wait_text(SET_ON_MASTER)
        term.wait_text("Not checked for updates since the program started.")
        self.assertEqual(term.find_all("switch", AUTO_CHECK), [])
        self.assertEqual(term.find_all("button", "Advanced"), [])
        term.click("button", "Check for updates")
        term.wait_text(AVAILABLE, seconds=60)
        # The order open in the business day: the card warns before an install.
        term.wait_text(IN_SERVICE)
        self.check_sizes(term, "terminal about")

    def test_e_the_masters_request_makes_the_terminal_ask_the_feed(self):
        term, master = self.start_terminal(), self.program
        self.assertEqual(term.command("read_settings", {"keys": ["updates.autoCheck"]}), {"updates.autoCheck": False})
        asked = self.feed.checks()
        master.command("request_device_update", {"deviceId": self.device, "actorStaffId": self.ana})
        e2e.wait_until(lambda: self.feed.checks() > asked, seconds=60, what="the terminal to ask the feed")

    def test_f_the_forced_panel_checks_at_once_and_offers_the_install(self):
        term = self.start_terminal()
        self.configure({"lan.minClientVersion": json.dumps("0.8.0")})
        asked = self.feed.checks()
        term.restart()
        # The screen that stops the till comes once someone is signed in, as staff find it.
        # Started again, the till opens on its roster, or locked with Ana's sign-in kept.
        shown = e2e.wait_until(lambda: ("stopped" if term.find_all("alertdialog", "Update required") else None)
                               or ("locked" if term.find_all("button", "Someone else") else None)
                               or ("roster" if term.find_all("button", "Ana") else None), seconds=90, what="the till")
        if shown == "roster":
            term.click("button", "Ana")
        if shown != "stopped":
            for digit in PIN:
                term.click("button", digit)
            term.click("button", "Enter")
        term.find("alertdialog", "Update required", seconds=90)
        e2e.wait_until(lambda: self.feed.checks() > asked, seconds=60, what="the forced panel to ask the feed")
        term.wait_text(AVAILABLE, seconds=60)
        term.find("button", INSTALL)
        # The order is still open, and the panel does not ask to wait for the end of service.
        self.assertTrue(self.open_orders_on_terminal())
        self.assertNotIn(IN_SERVICE, term.text())
        self.check_sizes(term, "forced panel")


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
