#!/usr/bin/env python3
"""Nobody acts as someone else, on the real program: a stranger at the signed-out main window
sends, through the page's own bridge, the writes a hostile page would (the tax rates, the service
charge and the venue's name, the menu, pictures, the close queue, the roster, a first PIN for a
person without one) and the database shows nothing new afterwards. Signed in, a setting over
64 KiB and names holding controls are refused naming what they fail. And the first-run set-up
still works: the first person and their PIN on the screens, then a manager lets a colleague
choose a first PIN on the roster's pad, and the colleague is signed in with it."""
import hashlib
import json

import program as e2e

PIN = "1234"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
MENU = {"brands": [{"brand": "main", "sections": [{"id": "s", "name": "Soups", "items": [
    {"id": "soup", "name": "Soup", "priceMinor": 650}]}]}]}
CHEAP = {"brands": [{"brand": "main", "sections": [{"id": "s", "name": "Soups", "items": [
    {"id": "soup", "name": "Soup", "priceMinor": 1}]}]}]}
SIGN_IN_FIRST = {"kind": "rejected", "rejection": {"code": "UNAUTHENTICATED", "message": "sign in on this screen first",
                                                   "permission": None, "reason": None}}


def proof(pin):
    return hashlib.sha256(pin.encode()).hexdigest()


def snapshot(program):
    """Everything a write could leave in the database."""
    return {
        "events": program.query("SELECT seq, type, actor_staff_id FROM order_events ORDER BY seq"),
        "settings": program.query("SELECT key, value FROM venue_config ORDER BY key"),
        "staff": program.query("SELECT id, name, role, active, source, pin_hash IS NULL FROM staff ORDER BY id"),
        "pictures": program.query("SELECT url FROM image_cache ORDER BY url"),
        "menus": program.query("SELECT brand, etag FROM catalog_cache ORDER BY brand"),
        "closes": program.query("SELECT business_date, revision FROM close_queue ORDER BY business_date"),
    }


class SignedOutWrites(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.ana = program.seed_venue("Ana", PROOF, [["venue.name", '"Rosa"'], ["tax.rates", '[{"id":"std","bp":1800}]'],
                                                   ["service.chargePercent", "10"]], MENU)
        program.command("images_put", {"url": "https://pic/soup", "contentType": "image/png", "base64": "AAAA"})
        # Zed is new and has no PIN yet; Ana then leaves the window to whoever comes along.
        program.command("staff_create", {"name": "Zed", "role": "owner"})
        cls.zed = next(m["id"] for m in program.command("get_staff") if m["name"] == "Zed")
        program.command("report_presence", {"staffId": None})
        program.driver.refresh()
        program.wait_booted()

    def test_a_signed_out_page_writes_nothing(self):
        program = self.program
        program.find("heading", "Who is working?")
        before = snapshot(program)
        # A page that writes the key the back office's writes were once let in by.
        program.call("plugin:store|set", {"path": "pos-storage.json", "key": "sync_credential", "value": "forged"})
        program.call("plugin:store|save", {"path": "pos-storage.json"})
        writes = [
            ("set_venue_config", {"entries": [["tax.rates", '[{"id":"std","bp":0}]'], ["service.chargePercent", "50"],
                                              ["venue.name", '"Mine"']]}),
            ("set_venue_config", {"entries": [["venue.note", "x" * (10 * 1024 * 1024)]]}),
            ("set_venue_config_as", {"actorStaffId": self.ana, "entries": [["venue.name", '"Mine"']]}),
            ("set_catalog_cache", {"brand": "main", "etag": "e2", "payload": json.dumps(CHEAP)}),
            ("images_put", {"url": "https://pic/other", "contentType": "image/png", "base64": "AAAA"}),
            ("images_delete", {"url": "https://pic/soup"}),
            ("images_prune", {"keep": []}),
            ("close_queue_put", {"businessDate": "2026-03-01", "payload": "{}"}),
            ("adopt_synced_staff", {}),
            ("set_served_roles", {"roles": None}),
            ("restore_preserved_roles", {}),
            ("set_served_label_style", {}),
            ("set_staff", {"members": [{"id": self.ana, "name": "Ana", "role": "waiter", "avatarUrl": None},
                                       {"id": "intruder", "name": "Me", "role": "owner", "avatarUrl": None}]}),
            ("set_staff_pin", {"staffId": self.zed, "pinHash": proof("9999")}),
            ("set_staff_pin", {"staffId": self.zed, "pinHash": proof("9999"), "managerStaffId": self.ana,
                               "managerPinProof": proof("0000")}),
        ]
        for command, payload in writes:
            with self.subTest(command=command):
                answer = program.call(command, payload)
                self.assertFalse(answer["ok"], answer)
                if command not in ("set_staff_pin",):
                    self.assertEqual(answer["value"], SIGN_IN_FIRST)
        after = snapshot(program)
        self.assertEqual(after, before)
        # Zed has no PIN, so nobody signs in as Zed.
        self.assertEqual(program.command("verify_staff_pin", {"staffId": self.zed, "pinProof": proof("9999")}),
                         "wrong_pin")

        # The roster's pad asks for a manager before Zed may choose a PIN.
        program.click("button", "Zed")
        program.wait_text("A manager lets Zed choose a first PIN. Who is letting them?")
        self.assertEqual([b.text for b in program.find_all("button", "Ana", program.find("list", "Managers"))], ["Ana"])
        program.click("button", "Back")

    def test_signed_in_a_large_setting_and_plain_names(self):
        program = self.program
        program.sign_window_in(self.ana, PROOF)
        try:
            before = snapshot(program)
            refused = program.call("set_venue_config_as", {"actorStaffId": self.ana,
                                                           "entries": [["venue.note", "x" * (10 * 1024 * 1024)]]})
            self.assertFalse(refused["ok"])
            self.assertEqual(refused["value"]["rejection"]["message"], "the setting venue.note is larger than 64 KiB")
            names = [("n" * 1_000_000, "name is longer than 80 characters"),
                     ("A\u0000B", "name holds a control or bidirectional-override character"),
                     ("A\u001b[2JB", "name holds a control or bidirectional-override character"),
                     ("Bob\u202enimda", "name holds a control or bidirectional-override character")]
            for name, message in names:
                with self.subTest(name=name[:12]):
                    answer = program.call("staff_create", {"name": name, "role": "waiter"})
                    self.assertFalse(answer["ok"])
                    self.assertEqual(answer["value"]["rejection"]["message"], message)
            table = json.dumps([{"id": "t1", "name": "Table\u202e1"}])
            answer = program.call("set_venue_config_as", {"actorStaffId": self.ana, "entries": [["tables", table]]})
            self.assertEqual(answer["value"]["rejection"]["message"],
                             "table name holds a control or bidirectional-override character")
            self.assertEqual(snapshot(program), before)
        finally:
            program.command("report_presence", {"staffId": None})


class FirstRunThenAManager(e2e.ProgramTest):
    def tap(self, pin):
        for digit in pin:
            self.program.click("button", digit)
        self.program.click("button", "Enter")

    def test_first_person_then_a_colleague_given_a_first_pin(self):
        program = self.program
        # The first-run set-up: nobody works here, so the first person and their PIN need nobody.
        program.find("textbox", "Name").send_keys("Ana")
        program.click("button", "Add")
        program.wait_text("Choose a PIN")
        self.tap(PIN)
        program.wait_text("Repeat the new PIN")
        self.tap(PIN)
        program.find("heading", "No open order")
        ana = next(m["id"] for m in program.command("get_staff") if m["name"] == "Ana")

        # Signed in, Ana adds Ben; then the window is left, and Ben is chosen on the roster.
        program.command("staff_create", {"name": "Ben", "role": "waiter"})
        ben = next(m["id"] for m in program.command("get_staff") if m["name"] == "Ben")
        program.command("report_presence", {"staffId": None})
        program.driver.refresh()
        program.wait_booted()
        program.click("button", "Someone else", program.find("dialog", "Locked"))
        program.find("heading", "Who is working?")
        program.click("button", "Ben")
        program.wait_text("A manager lets Ben choose a first PIN")
        program.click("button", "Ana")
        program.wait_text("Ana, enter your PIN")
        self.tap(PIN)
        program.wait_text("Choose a PIN")
        self.tap("5678")
        program.wait_text("Repeat the new PIN")
        self.tap("5678")
        program.find("heading", "No open order")
        e2e.wait_until(lambda: program.storage().get("active_staff_id") == ben, what="Ben to be signed in")

        events = program.query("SELECT actor_staff_id, payload FROM order_events WHERE type = 'staff.updated' ORDER BY seq")
        changes = [(actor, json.loads(payload).get("change"), json.loads(payload).get("staffId")) for actor, payload in events]
        self.assertEqual(changes, [("system", "created", ana), (ana, "pin_set", ana), (ana, "created", ben),
                                   (ana, "pin_set", ben)])
        self.assertEqual(program.query("SELECT pin_attempts FROM staff ORDER BY name"), [(0,), (0,)])


if __name__ == "__main__":
    e2e.main()
