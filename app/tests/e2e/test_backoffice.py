#!/usr/bin/env python3
"""The master paired with the venue's back office, on the real program, against the fake back
office on 127.0.0.1: from Settings → Backoffice (a plain-http address elsewhere refused, a used
code refused, the pairing's requests and headers, what the pull writes, where the credential
lives and where it does not, disconnecting with a manager's PIN and the venue's name typed back)
and from the first-run wizard's "Connect to a backoffice" (the master made and paired, the
welcome naming the venue, the identity, hours and manager questions not asked)."""
import json
import stat

import program as e2e
from fake_backoffice import FakeBackoffice

SIZES = [(1024, 768), (1920, 1080)]
VENUE = "Café Rosa"
OWN = {"venueName": "Chez Ana", "currency": "EUR", "vatRateBp": 1000, "country": "FR",
       "brands": [{"slug": "house", "name": "House"}]}


class BackofficeChecks:
    """What both ways of pairing leave behind, read from the files and the fake's log."""

    def secrets(self):
        path = self.program.data / "secrets.json"
        return (json.loads(path.read_text()) if path.exists() else {}), path

    def pairing(self):
        held, _ = self.secrets()
        return held.get("sync_credential")

    def assert_credential_only_in_the_secret_file(self, answers=()):
        program = self.program
        held, path = self.secrets()
        credential = held["sync_credential"]["credential"]
        self.assertEqual(credential, self.fake.credential)
        self.assertEqual(stat.S_IMODE(path.stat().st_mode), 0o600)
        self.assertNotIn(credential, (program.data / "pos-storage.json").read_text())
        self.assertNotIn(credential, program.stderr())
        for answer in answers:
            self.assertNotIn(credential, json.dumps(answer, ensure_ascii=False))
        status = program.command("backoffice_status")
        self.assertTrue(status["paired"])
        self.assertNotIn(credential, json.dumps(status))

    def assert_pairing_requests(self):
        """The protocol asked before the code was spent, and the later reads carrying the
        credential and the protocol's headers, all under the base address without its "/"."""
        seen = self.fake.seen()
        paths = [f"{r['method']} {r['path']}" for r in seen]
        self.assertEqual(paths[:2], ["GET /v2/info", "POST /v2/pair"])
        config = next(r for r in seen if r["path"] == "/v2/config")
        headers = {k.lower(): v for k, v in config["headers"].items()}
        self.assertEqual(headers["authorization"], f"Bearer {self.fake.credential}")
        self.assertEqual(headers["x-protocol-version"], "2.3.0")
        self.assertRegex(headers["x-terminal-version"], r"^corvanto/\d+\.\d+")
        self.assertNotIn("authorization", {k.lower() for k in seen[0]["headers"]})

    def assert_pulled(self):
        program = self.program
        e2e.wait_until(lambda: program.query("SELECT value FROM venue_config WHERE key = 'venue.name'") == [
            (VENUE,)], what="the venue's name from the back office")
        self.assertEqual(program.query(
            "SELECT DISTINCT actor_staff_id FROM order_events WHERE type = 'config.updated' AND payload LIKE '%venue.timezone%'"),
            [("system",)])
        e2e.wait_until(lambda: program.query("SELECT id FROM staff WHERE source = 'sync' ORDER BY id") ==
                       [("bo-ana",), ("bo-tom",)], what="the served roster")


class FromTheTab(BackofficeChecks, e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        cls.fake = FakeBackoffice()
        cls.addClassCleanup(cls.fake.stop)
        cls.fake.codes("ROSA-1")
        # The served role map names the owner's role, so Ana keeps her rights once it applies.
        cls.fake.staff["roles"].append({"role": "owner", "label": "Owner", "bundle": "full"})
        cls.fake.config["legalEntity"]["vatPayer"] = True
        super().setUpClass()
        # The venue's own details before pairing, kept to be offered back at disconnect.
        cls.configure({"venue.local": json.dumps(OWN), "venue.name": "Chez Ana",
                       "tax.rates": json.dumps([{"id": "reduced", "name": "Reduced", "bp": 1000}])})
        cls.sign_in_on_screen()

    def open_tab(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Backoffice", program.find("navigation", "Settings pages"))

    def test_1_pairs_with_a_safe_address_and_keeps_the_credential_in_the_back_end(self):
        program = self.program
        self.open_tab()
        program.find("heading", "One catalog, one set of numbers, across every venue")
        program.click("button", "Connect a backoffice…")
        address = program.find("textbox", "Backoffice address (https://…)")
        program.find("textbox", "Pairing code").send_keys("ROSA-1")
        address.send_keys("http://example.test")
        program.wait_text("The address has to start with https://.")
        self.assertFalse(program.find("button", "Pair").is_enabled())
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.fresh(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT))
            self.assertEqual(layout["sideways"], [], f"sideways scroll at {width} × {height}")
            self.assertLessEqual(layout["pageWidth"], layout["width"])
            self.assertTrue(program.find("button", "Pair").is_displayed())
        e2e.erase(address)
        address.send_keys(self.fake.base + "/")
        program.wait_text("The address your backoffice gave you along with the pairing code.")
        program.leave_field()
        program.click("button", "Pair")
        program.wait_text(f"Paired with {VENUE}")
        program.find("heading", f"Configured — 127.0.0.1:{self.fake.port}")
        self.assert_pulled()
        self.assert_pairing_requests()
        self.assert_credential_only_in_the_secret_file([program.raw_call("backoffice_status")])
        self.assertEqual(self.pairing()["baseUrl"], self.fake.base)
        # The page store keeps no pairing: the adapter mark only.
        self.assertNotIn("sync_credential", program.storage())
        kept = json.loads(program.query("SELECT value FROM venue_config WHERE key = 'venue.local.preserved'")[0][0])
        self.assertEqual(kept["identity"], OWN)

    def test_2_business_details_follow_the_backoffice(self):
        program = self.program
        program.click("button", "All settings")
        # The board marks the pages the back office owns, and only those.
        marked = e2e.wait_until(lambda: program.driver.execute_script(
            "return [...document.querySelectorAll('.settings-card')].filter((c) => c.querySelector('[data-managed]'))"
            ".map((c) => c.querySelector('.settings-card__label').textContent)"), what="the managed marks")
        self.assertEqual(sorted(marked), ["Business details", "Catalog", "Hours", "Staff"])
        program.click("button", "Business details", program.find("navigation", "Settings pages"))
        program.wait_text(VENUE)
        # Read-only: the name is shown, not offered for editing.
        self.assertEqual(program.find_all("textbox", "Venue name"), [])
        program.click("button", "Managed by backoffice")
        notice = program.find("dialog", "Managed by backoffice")
        self.assertIn("Name, currency, VAT rate and the brand list all follow the backoffice on every pull.", notice.text)
        program.click("button", "Close", notice)
        # The rates stay the venue's own, and say when none matches the served headline rate.
        program.click("tab", "VAT")
        program.wait_text("None of the rates below is 20%, the backoffice’s headline rate.")
        # Hours: the week is the back office's, the closures stay editable.
        program.click("button", "All settings")
        program.click("button", "Hours", program.find("navigation", "Settings pages"))
        program.find("button", "Managed by backoffice")
        self.assertFalse(program.find("button", "Add hours on Monday").is_enabled())
        program.click("tab", "Closures & holidays")
        self.assertTrue(program.find("textbox", "Name", program.find("group", "Add a date")).is_enabled())
        # The served catalog is there to browse, not to edit.
        program.click("button", "All settings")
        program.click("button", "Catalog", program.find("navigation", "Settings pages"))
        program.find("button", "Managed by backoffice")
        tree = program.find("navigation", "Menu of Rosa")
        self.assertEqual(program.find_all("button", "Add section", tree), [])
        program.click("button", "Mains", tree)
        program.click("button", "Soup", tree)
        self.assertFalse(program.find("textbox", "Name", program.find("region", "Edit item")).is_enabled())
        program.click("button", "All settings")
        program.click("button", "Backoffice", program.find("navigation", "Settings pages"))

    def test_3_a_used_code_is_refused_and_the_pairing_kept(self):
        program = self.program
        before = self.pairing()
        program.click("button", "Re-pair with a new code…")
        program.find("textbox", "Backoffice address (https://…)").send_keys(self.fake.base)
        program.find("textbox", "Pairing code").send_keys("ROSA-1")
        program.leave_field()
        program.click("button", "Re-pair")
        program.wait_text("PAIRING_INVALID: code is used, expired, or unknown — ask for a fresh one")
        self.assertEqual(self.pairing(), before)

    def test_4_a_register_close_goes_up_with_its_day(self):
        program = self.program
        self.fake.set("/v2/close", status=200, body={"businessDate": "x", "replaced": True,
                                                     "warnings": [{"code": "VAT_MISMATCH", "message": "off by 2"}]}, times=1)
        device = program.command("get_display_source_id")
        program.submit("register.open", {"openingFloatMinor": 5000}, self.ana, device)
        closed = program.submit("register.close", {"countedMinor": 5000}, self.ana, device)
        day = closed[0]["businessDate"]
        e2e.wait_until(lambda: program.query("SELECT status, attempts FROM close_queue WHERE business_date = ?", day) ==
                       [("pushed", 1)], what=f"the close of {day} pushed")
        sent = [json.loads(r["body"]) for r in self.fake.seen() if r["path"] == "/v2/close"]
        self.assertEqual(len(sent), 1)
        self.assertEqual({k: sent[0][k] for k in ("businessDate", "revision", "currency", "currencyDigits")},
                         {"businessDate": day, "revision": 1, "currency": "EUR", "currencyDigits": 2})
        self.assertTrue(sent[0]["terminalVersion"].startswith("corvanto/"))
        program.wait_text(f"Close {day} synced with warnings")
        program.wait_text("REPLACED: the backoffice already held a close for x; this push replaced it")
        self.assertEqual(json.loads(program.query("SELECT warnings FROM close_queue WHERE business_date = ?", day)[0][0]),
                         ["REPLACED: the backoffice already held a close for x; this push replaced it",
                          "VAT_MISMATCH: off by 2"])
        # The register's history marks the day as sent, with its detail.
        e2e.wait_until(lambda: [link for link in program.find_all("link") if link.text.startswith("Register")],
                       what="the register's link")[0].click()
        program.click("tab", "History")
        mark = e2e.wait_until(lambda: [b for b in program.find_all("button") if b.text.startswith("Sent to the backoffice")],
                              what="the close's mark")[0]
        mark.click()
        detail = program.find("dialog", f"Daily close — {day}")
        self.assertIn("The backoffice accepted this close but flagged:", detail.text)
        self.assertIn("VAT_MISMATCH — the VAT we reported differs", detail.text)
        self.assertEqual(program.find_all("button", "Try again", detail), [])
        program.click("button", "Close", detail)

    def test_4b_a_refused_close_says_why_and_a_waiting_one_is_sent_again(self):
        """The register history after the back office refused a day, and after it could not take
        one yet: the marks, VALIDATION's sentence without "Try again", and "Try again" queueing the
        date again and sending it."""
        program = self.program
        device = program.command("get_display_source_id")

        def close_register():
            program.submit("register.open", {"openingFloatMinor": 5000}, self.ana, device)
            return program.submit("register.close", {"countedMinor": 5000}, self.ana, device)[0]["businessDate"]

        def queued(day):
            return program.query("SELECT status, attempts, revision FROM close_queue WHERE business_date = ?", day)[0]

        def history_mark(prefix):
            # The page reads the close states as it opens.
            program.open_settings_board()
            e2e.wait_until(lambda: [link for link in program.find_all("link") if link.text.startswith("Register")],
                           what="the register's link")[0].click()
            program.click("tab", "History")
            return e2e.wait_until(lambda: [b for b in program.find_all("button") if b.text.startswith(prefix)],
                                  what=f"a close marked {prefix!r}")[0]

        self.fake.set("/v2/close", status=422, body={"error": {"code": "VALIDATION", "message": "tipsMinor is negative"}},
                      times=1)
        day = close_register()
        e2e.wait_until(lambda: queued(day)[0] == "rejected", what=f"the close of {day} refused")
        mark = history_mark("The backoffice refused this close")
        self.assertEqual(mark.text, "The backoffice refused this close: VALIDATION")
        mark.click()
        detail = program.find("dialog", f"Daily close — {day}")
        self.assertIn("VALIDATION", detail.text)
        self.assertIn("Sending it again unchanged will be refused again; this needs someone to look at the data.",
                      detail.text)
        self.assertEqual(program.find_all("button", "Try again", detail), [])
        program.click("button", "Close", detail)

        # Not taken yet: it waits with its attempts counted, and "Try again" sends the day again.
        self.fake.set("/v2/close", status=503, body={"error": {"code": "UNAVAILABLE", "message": "later"}})
        close_register()
        e2e.wait_until(lambda: queued(day)[0] == "pending" and queued(day)[1] >= 1, what=f"the close of {day} waiting")
        mark = history_mark("Waiting to send to the backoffice")
        # The two-minute run may have tried once more meanwhile: the mark counts what the queue holds.
        _, attempts, revision = queued(day)
        self.assertEqual(mark.text, "Waiting to send to the backoffice — 1 attempt so far. Closes queue and send themselves; "
                         "nothing is lost." if attempts == 1 else
                         f"Waiting to send to the backoffice — {attempts} attempts so far. Closes queue and send "
                         "themselves; nothing is lost.")
        mark.click()
        detail = program.find("dialog", f"Daily close — {day}")
        self.fake.set("/v2/close", status=200, body={"businessDate": day, "warnings": []})
        program.click("button", "Try again", detail)
        e2e.wait_until(lambda: queued(day)[0] == "pushed", what=f"the close of {day} sent again")
        self.assertGreater(queued(day)[2], revision)
        sent = [json.loads(r["body"]) for r in self.fake.seen() if r["path"] == "/v2/close"]
        self.assertEqual((sent[-1]["businessDate"], sent[-1]["revision"]), (day, queued(day)[2]))

    def test_4c_the_rails_glyph_tells_the_health_and_opens_the_tab(self):
        """The master's back-office glyph: all well with the last contact, then the refused
        credential after a pull the back office turned down, each read as the rail starts; its
        panel beside the rail at both sizes and its way to the tab."""
        program = self.program
        size = program.driver.get_window_size()
        self.addCleanup(program.driver.set_window_size, size["width"], size["height"])

        def panel(tone):
            self.sign_in_on_screen()
            program.click("button", f"Backoffice: {tone}")
            return program.find("dialog", "Backoffice")

        shown = panel("connected")
        self.assertIn("Connected, and everything has gone up.", shown.text)
        # The last close the back office took is the last contact.
        self.assertRegex(shown.text, r"Last contact: .*\d")
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            # Opened again at this size, beside the rail with its foot level with the glyph's.
            program.click("button", "Backoffice: connected")
            e2e.wait_until(lambda: not program.find_all("dialog", "Backoffice"), what="the panel closed")
            program.click("button", "Backoffice: connected")
            shown = program.find("dialog", "Backoffice")
            inside = program.driver.execute_script(
                "const r = arguments[0].getBoundingClientRect(); const b = [...arguments[0].querySelectorAll('button')].pop();"
                "const k = b.getBoundingClientRect();"
                "return r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight"
                " && document.elementFromPoint(k.x + k.width / 2, k.y + k.height / 2) === b;", shown)
            self.assertTrue(inside, f"the panel and its button in view at {width} × {height}")
        program.click("button", "Open Backoffice settings", shown)
        program.find("heading", f"Configured — 127.0.0.1:{self.fake.port}")

        # Refused until the case puts it back: the pull the page runs as it boots again is refused too.
        self.fake.set("/v2/config", status=401, body={"error": {"code": "UNAUTHENTICATED", "message": "revoked"}})

        def served_again():
            with self.fake.lock:
                self.fake.answers.pop("/v2/config", None)
        self.addCleanup(served_again)
        program.click("button", "Sync all")
        e2e.wait_until(lambda: "sync_auth_refused_at" in program.storage(), what="the refused credential marked")
        shown = panel("not syncing")
        self.assertIn("The backoffice is refusing this terminal's pairing.", shown.text)
        self.assertNotIn("Connected, and everything has gone up.", shown.text)
        # A pull the back office takes again clears the mark for the cases after this one.
        served_again()
        program.click("button", "Open Backoffice settings", shown)
        program.click("button", "Sync all")
        e2e.wait_until(lambda: "sync_auth_refused_at" not in program.storage(), what="the mark cleared")
        panel("connected")

    def test_5_disconnecting_needs_the_name_a_manager_and_their_pin(self):
        program = self.program
        # A close the back office cannot take yet stays queued.
        self.fake.set("/v2/close", status=503, body={"error": {"code": "UNAVAILABLE"}})
        program.command("close_queue_put", {"businessDate": "2026-03-13", "payload": json.dumps(
            {"businessDate": "2026-03-13", "currency": "EUR", "currencyDigits": 2})})
        self.open_tab()
        program.click("button", "Disconnect backoffice")
        dialog = program.find("dialog", "Disconnect backoffice")
        program.wait_text("⚠ 1 day is queued and has not reached the backoffice.")
        field = program.find("textbox", "Type this to confirm: café-rosa", dialog)
        # Letters and digits in any case, whatever lies between; the accent counts.
        field.send_keys("CAFE rosa")
        program.click("button", "Ana", dialog)
        for digit in self.pin:
            program.click("button", digit, dialog)
        program.wait_text("Still needed: type café-rosa")
        done = program.find_all("button", "Disconnect backoffice", dialog)
        self.assertFalse(done[0].is_enabled())
        e2e.erase(field)
        field.send_keys("CAFÉ  -  ROSA")
        program.leave_field()
        program.click("switch", "Put back the venue details from before pairing (Chez Ana)", dialog)
        program.click("button", "Disconnect backoffice", dialog)
        program.wait_text("Disconnected — what this terminal had before pairing is back in Settings")
        stored = dict(program.query(
            "SELECT key, value FROM venue_config WHERE key IN ('venue.name', 'venue.local.preserved', 'venue.local')"))
        self.assertEqual(stored["venue.local.preserved"], "")
        self.assertIn(stored["venue.name"], ('"Chez Ana"', "Chez Ana"))
        self.assertEqual(json.loads(stored["venue.local"])["venueName"], "Chez Ana")
        self.assertIsNone(self.pairing())
        self.assertFalse(program.command("backoffice_status")["paired"])
        # What only the pull may write is refused again.
        refused = program.call("set_staff", {"members": []})
        self.assertFalse(refused["ok"])
        self.assertIn("is not connected to one", json.dumps(refused["value"], ensure_ascii=False))
        program.find("heading", "One catalog, one set of numbers, across every venue")


class FreshProgram(e2e.Program):
    """The program on an empty data folder, as a new owner starts it: no `--master`."""

    first_run_answered = False

    def options(self, automation=True):
        options = super().options(automation)
        options.arguments.remove("--master")
        return options


class FromTheWizard(BackofficeChecks, e2e.ProgramTest):
    program_class = FreshProgram

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.fake = FakeBackoffice()
        cls.addClassCleanup(cls.fake.stop)
        cls.fake.codes("ROSA-2")
        # The back office lists its waiter before its manager, and serves nobody a PIN.
        cls.fake.staff["staff"].reverse()

    def test_1_connect_to_a_backoffice_makes_the_master_and_pairs(self):
        program = self.program
        program.find("heading", "Let's set this venue up")
        program.click("button", "Connect to a backoffice")
        program.find("textbox", "Backoffice address (https://…)").send_keys(self.fake.base + "/")
        # Typed in capitals, as codes are minted.
        program.find("textbox", "Pairing code").send_keys("rosa-2")
        program.leave_field()
        program.click("button", "Pair")
        program.wait_text(f"Connected to {VENUE}")
        profile = json.loads((program.data / "device.json").read_text())
        self.assertEqual(profile["role"], "master")
        self.assert_pulled()
        self.assert_pairing_requests()
        self.assert_credential_only_in_the_secret_file()
        self.assertNotIn("Connect to a backoffice", [b.text for b in program.find_all("button")])
        # Without identity, hours and manager: preset, order types, tables, kitchen, coursing, printer.
        program.wait_text("6 short questions")
        program.click("button", "Start a new venue")
        program.wait_text("Question 1 of 6")
        program.click("button", "Restaurant")
        program.find("heading", "How do customers order?")
        program.click("button", "Continue")
        program.click("button", "Yes, at tables")
        program.click("button", "Yes, a kitchen")
        program.click("button", "Continue")
        program.click("button", "No courses")
        program.wait_text("No printer was found on this device.")
        program.click("button", "Continue")
        program.find("heading", "Ready to trade")
        program.click("button", "Start trading")
        # The served roster holds nobody with a PIN yet, so the answers went as the set-up's own,
        # unsigned, beside the venue the back office named.
        program.find("button", "Tom")
        config = dict(program.query("SELECT key, value FROM venue_config"))
        self.assertEqual(json.loads(config["service.manualOrderTypes"]), ["dine_in", "take_away"])
        for key in ("floor.enabled", "floor.tableService", "stations.enabled"):
            self.assertEqual(config[key], "true", key)
        self.assertEqual(config["coursing.enabled"], "false")
        self.assertEqual(json.loads(config["payments.tips"])["enabled"], True)
        self.assertEqual(config["venue.name"], VENUE)
        self.assertEqual({actor for (actor,) in program.query(
            "SELECT actor_staff_id FROM order_events WHERE type = 'config.updated' AND payload LIKE '%floor.enabled%'")},
            {"system"})
        self.assertEqual(program.query("SELECT count(*) FROM staff WHERE pin_hash IS NOT NULL"), [(0,)])

    def test_2_the_served_manager_chooses_the_first_pin_and_the_waiter_gets_one_from_her(self):
        """Nobody on a served roster has a PIN: the manager chooses hers with nobody to ask, even
        listed after the waiter; the waiter cannot take the first PIN, and gets one through her."""
        program = self.program
        def pin(digits):
            for digit in digits:
                program.click("button", digit)
            program.click("button", "Enter")

        program.click("button", "Tom")
        program.find("heading", "Choose a PIN — at least 4 digits")
        pin("1357")
        program.find("heading", "Repeat the new PIN")
        pin("1357")
        program.wait_text("Cannot sign in just now — setting a first PIN needs someone who")
        self.assertEqual(program.query("SELECT count(*) FROM staff WHERE pin_hash IS NOT NULL"), [(0,)])
        program.click("button", "Back")
        program.click("button", "Ana")
        pin("2468")
        program.find("heading", "Repeat the new PIN")
        pin("2468")
        program.click("button", "Sign out")
        # Now a manager lets the waiter choose his.
        program.click("button", "Tom")
        program.find("heading", "A manager lets Tom choose a first PIN. Who is letting them?")
        program.click("button", "Ana", program.find("list", "Managers"))
        pin("2468")
        program.find("heading", "Choose a PIN — at least 4 digits")
        pin("1357")
        pin("1357")
        program.find("button", "Sign out")
        self.assertEqual(program.query(
            "SELECT json_extract(payload, '$.staffId'), json_extract(payload, '$.byStaffId') FROM order_events "
            "WHERE type = 'staff.updated' AND json_extract(payload, '$.change') = 'pin_set' ORDER BY epoch, seq"),
            [("bo-ana", "bo-ana"), ("bo-tom", "bo-ana")])

if __name__ == "__main__":
    e2e.main()
