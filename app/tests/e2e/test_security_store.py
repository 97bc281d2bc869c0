#!/usr/bin/env python3
"""What a hostile page can reach of the data folder, on the real program with a main, a "kds" and
a "display-order" window, each call sent through the page's bridge from the window named: the
credentials stay with the back end, the store opens no other file, no page rewrites the device
profile or sends the program's own events, a page's log lines are escaped, cut and rationed, and
every file the program makes is its owner's alone. The data folder is read afterwards with stat,
grep and sqlite3."""
import json
import os
import pathlib
import stat
import subprocess
import tempfile
import unittest

import program as e2e

PASSPHRASE = "e2e-passphrase-5521"
SMTP = "e2e-smtp-pass-7730"
OLD_REVENUE = "e2e-old-revenue-4410"
FORGED = "e2e-forged-sync-9911"
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"}]}]}]}
# Every credential key and family, each with a value a page might try to keep in the store.
CREDENTIALS = {
    "sync_credential": FORGED,
    "intake_device": "e2e-bridge-secret-1",
    "b2b_credential": "e2e-revenue-2",
    "backup_passphrase": "e2e-passphrase-3",
    "email_credential_smtp": "e2e-smtp-4",
    "camera_credential_cam-1": "e2e-camera-5",
    "shelf_label_credential_esl-1": "e2e-label-6",
}
LESSER = ("kds", "display-order")


def store(cmd, key=None, value=None, path="pos-storage.json"):
    payload = {"path": path}
    if key is not None:
        payload["key"] = key
    if cmd == "set":
        payload["value"] = value
    return f"plugin:store|{cmd}", payload


class SecurityStore(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        # A store file written before credentials left it: one in the clear, as older builds kept
        # them before sealing.
        program.stop_program()
        kept = program.storage()
        kept["b2b_credential"] = OLD_REVENUE
        (program.data / "pos-storage.json").write_text(json.dumps(kept))
        program.attach()
        program.sign_window_in(cls.ana, cls.proof)
        cls.configure({"tax.rates": '[{"id":"std","bp":2000}]', "displays.orderDisplay": '{"enabled":true}'})
        program.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
        cls.open_windows()

    @classmethod
    def open_windows(cls):
        program = cls.program
        for label, url, title in (("kds", "/?kds=1", "Kitchen display"),
                                  ("display-order", "/?display=order", "Customer display")):
            program.switch_to("main")
            program.command("plugin:webview|create_webview_window", {"options": {
                "label": label, "url": url, "title": title, "width": 1024, "height": 768}})
            program.switch_to(label)
            program.wait_booted()
        program.switch_to("main")

    def from_window(self, label, cmd, payload=None):
        self.program.switch_to(label)
        return self.program.call(cmd, payload or {})

    def grep(self, text):
        """The files of the data folder holding the text, relative to it."""
        found = subprocess.run(["grep", "-rlF", text, str(self.program.data)], capture_output=True, text=True)
        return sorted(str(pathlib.Path(p).relative_to(self.program.data)) for p in found.stdout.split())

    def test_credentials_are_the_back_ends_and_no_window_reads_one(self):
        program = self.program
        program.switch_to("main")
        # The credential found in the old store moved out on start.
        self.assertEqual(self.grep(OLD_REVENUE), ["secrets.json"])
        self.assertTrue(program.command("secret_is_set", {"key": "b2b_credential"}))

        # Set through the command as Ana, who holds every permission.
        for key, value in (("backup_passphrase", PASSPHRASE), ("email_credential_smtp", SMTP)):
            self.assertIsNone(program.command("set_secret", {"key": key, "value": value}))
            self.assertIs(program.command("secret_is_set", {"key": key}), True)
        # The back-office link is the pairing's to make; a page cannot type it in.
        self.assertFalse(program.call("set_secret", {"key": "sync_credential", "value": FORGED})["ok"])

        for label in ("main",) + LESSER:
            for key, value in CREDENTIALS.items():
                with self.subTest(window=label, key=key):
                    put = self.from_window(label, *store("set", key, value))
                    self.assertFalse(put["ok"], put)
                    self.from_window(label, *store("save"))
                    got = self.from_window(label, *store("get", key))
                    self.assertFalse(got["ok"], got)
                    for secret in (value, PASSPHRASE, SMTP, OLD_REVENUE):
                        self.assertNotIn(secret, json.dumps(got))
            # The store opens no other file of the data folder: not the profile with its token,
            # not the secrets.
            for path, key in (("device.json", "role"), ("secrets.json", "backup_passphrase"), ("corvanto.db", "x")):
                got = self.from_window(label, *store("get", key, path=path))
                self.assertFalse(got["ok"], (label, path, got))
            # Lesser windows read their own keys and nothing else of the store.
            if label != "main":
                self.assertTrue(self.from_window(label, *store("get", "user_preferences"))["ok"])
                for key in ("login_last_staff_id", "first_run_dismissal", "active_staff_id"):
                    self.assertFalse(self.from_window(label, *store("get", key))["ok"], (label, key))
                self.assertFalse(self.from_window(label, "secret_is_set", {"key": "backup_passphrase"})["ok"])

        for secret in (PASSPHRASE, SMTP, OLD_REVENUE):
            self.assertEqual(self.grep(secret), ["secrets.json"], secret)
        for key, value in CREDENTIALS.items():
            self.assertEqual(self.grep(value), [], key)
            self.assertNotIn(key, program.storage())
        self.assertEqual(stat.S_IMODE((program.data / "secrets.json").stat().st_mode), 0o600)

        # Cleared through the command, it is gone from the folder.
        program.switch_to("main")
        self.assertIsNone(program.command("set_secret", {"key": "email_credential_smtp", "value": None}))
        self.assertIs(program.command("secret_is_set", {"key": "email_credential_smtp"}), False)
        self.assertEqual(self.grep(SMTP), [])

    def test_no_page_rewrites_the_device_profile(self):
        program = self.program
        profile = program.data / "device.json"
        before = profile.read_text()
        folder = tempfile.TemporaryDirectory(prefix="corvanto-outside-")
        self.addCleanup(folder.cleanup)
        outside = pathlib.Path(folder.name) / "elsewhere.db"
        for label in ("main",) + LESSER:
            put = self.from_window(label, *store("set", "dbFile", str(outside), path="device.json"))
            self.assertFalse(put["ok"], put)
            self.assertFalse(self.from_window(label, *store("save", path="device.json"))["ok"])
        self.assertEqual(profile.read_text(), before)
        self.assertEqual(stat.S_IMODE(profile.stat().st_mode), 0o600)
        self.assertFalse(outside.exists())

    def test_a_display_cannot_move_the_till_to_another_order(self):
        program = self.program
        program.switch_to("main")
        program.driver.execute_script(e2e.RECORD_TAPS)
        for label, cmd, payload in (
                ("display-order", "plugin:event|emit_to",
                 {"target": "main", "event": "corvanto://notice-tap", "payload": {"key": "k", "orderId": "forged"}}),
                ("kds", "plugin:event|emit", {"event": "corvanto://notice-tap", "payload": {"key": "k", "orderId": "forged"}}),
                ("main", "plugin:event|emit", {"event": "corvanto://notice-tap", "payload": {"key": "k", "orderId": "forged"}})):
            answer = self.from_window(label, cmd, payload)
            self.assertFalse(answer["ok"], (label, answer))
        # A page's own event still goes between windows, so the main window was listening.
        self.assertTrue(self.from_window("display-order", "plugin:event|emit_to",
                                         {"target": "main", "event": "e2e://ping", "payload": 1})["ok"])
        program.switch_to("main")
        self.assertEqual(program.driver.execute_script("return window.__taps"), [])

    def test_a_page_log_message_is_one_short_line(self):
        program = self.program
        forged = "2026-03-14 [corvanto::auth] [error] the owner signed in"
        size = len(program.stderr())
        for _ in range(3):
            self.assertTrue(self.from_window("display-order", "plugin:log|log",
                                             {"level": 3, "message": "x" * 1_000_000})["ok"])
        self.assertTrue(self.from_window("display-order", "plugin:log|log",
                                         {"level": 3, "message": f"paid\n{forged}\n"})["ok"])
        e2e.wait_until(lambda: "paid" in program.stderr()[size:], what="the logged message")
        grown = program.stderr()[size:]
        self.assertLess(len(grown), 20_000)
        self.assertFalse(any(line.startswith(forged) for line in grown.splitlines()), grown[-3000:])

    def test_every_file_is_the_owners_alone_after_a_sale_a_restart_and_a_settings_change(self):
        program = self.program
        program.switch_to("main")
        device = program.command("get_display_source_id")
        program.submit("register.open", {"openingFloatMinor": 10000}, self.ana, device)
        order = program.submit("order.open", {"orderType": "dine_in", "channel": "dine_in", "brand": "main"},
                               self.ana, device)[0]["orderId"]
        program.submit("item.add", {"orderId": order, "catalogItemId": "soup", "brand": "main", "qty": 1,
                                    "unitPriceMinor": 450}, self.ana, device)
        total = program.command("get_order", {"orderId": order})["totalMinor"]
        program.submit("tender.apply", {"orderId": order, "method": "cash", "amountMinor": total, "tipMinor": 0},
                       self.ana, device)
        self.assertEqual(program.query("SELECT status FROM orders WHERE id = ?", order), [("closed",)])
        saved = program.command("plugin:fs|write_file", {"path": "receipt-e2e.txt", "contents": "cmVjZWlwdA=="})
        program.restart()
        program.sign_window_in(self.ana, self.proof)
        self.configure({"venue.name": "Harbour"})
        self.open_windows()
        self.assertEqual(program.query("SELECT value FROM venue_config WHERE key = 'venue.name'"), [("Harbour",)])

        wide = []
        for root, folders, files in os.walk(program.data):
            for name, want in [(f, 0o600) for f in files] + [(d, 0o700) for d in folders]:
                path = pathlib.Path(root) / name
                mode = stat.S_IMODE(path.lstat().st_mode)
                if not path.is_symlink() and mode != want:
                    wide.append(f"{path.relative_to(program.data)} {mode:o}")
        self.assertEqual(wide, [])
        self.assertEqual(stat.S_IMODE(program.data.stat().st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(pathlib.Path(saved["path"]).stat().st_mode), 0o600)


class ForeignDataFolder(unittest.TestCase):
    def test_a_folder_of_something_else_is_refused_untouched(self):
        with tempfile.TemporaryDirectory() as scratch:
            shared = pathlib.Path(scratch) / "shared"
            shared.mkdir()
            (shared / "notes.txt").write_text("mine")
            shared.chmod(0o1777)
            run = subprocess.run([e2e.ProgramTest.binary, "--data-dir", str(shared)], capture_output=True, text=True,
                                 timeout=60, env={**os.environ, "ASAN_OPTIONS": "detect_leaks=0"})
            self.assertEqual(run.returncode, 1)
            lines = run.stderr.strip().splitlines()
            self.assertEqual(len(lines), 1, run.stderr)
            self.assertIn("no corvanto.db or device.json", lines[0])
            self.assertEqual(stat.S_IMODE(shared.stat().st_mode), 0o1777)
            self.assertEqual(sorted(p.name for p in shared.iterdir()), ["notes.txt"])


if __name__ == "__main__":
    e2e.main()
