#!/usr/bin/env python3
"""Shelf labels end to end, in a network namespace of its own: the master's label service pushes
label pictures to a fake cloud label service (label_cloud_peer.py on 10.99.0.1, its certificate from
a test CA the programs trust through SSL_CERT_FILE), and a terminal paired with the master whose only
job is "labels" binds a label and makes it flash. The routes are checked with curl and the
terminal's device token; what reached the cloud is read from the fake peer."""
import json
import os
import pathlib
import subprocess
import sys
import tempfile

import program as e2e
from program_harness import namespaced, pair_over_lan

NAMESPACED = "CORVANTO_SHELF_LABELS_E2E_NAMESPACE"
PIN = "2468"
ACCOUNT = "shop@example.test"
PASSWORD = "label-pass-91"
PEER = pathlib.Path(__file__).resolve().parent.parent / "label_cloud_peer.py"
MENU = {"brands": [{"brand": "corvanto", "sections": [{"id": "shelf", "title": {"en": "Shelf"}, "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},
    {"id": "jam", "name": {"en": "Jam"}, "priceMinor": 600, "taxRate": "std",
     "barcodes": [{"kind": "gtin", "code": "4006381333931"}]},
    {"id": "cheese", "name": {"en": "Cheese"}, "priceMinor": 1800, "taxRate": "std", "soldBy": "kg", "itemCode": "12345"}]}]}]}
# A weight label of the venue's layout (below) naming the cheese by its item code: 0.350 kg.
WEIGHT_LABEL = "212345003503"
INKS = {"#000000", "#ffffff", "#ff0000"}


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"), setup="ip link set lo up && ip route add local 10.99.0.1/32 dev lo")


class Terminal(e2e.PairedDevice):
    """The program as a paired terminal; its own class, so that the profile it is given stays its own."""


class Cloud:
    """The fake cloud label service, running until closed."""

    def __init__(self):
        self.process = subprocess.Popen([sys.executable, str(PEER), "--account", ACCOUNT, "--password", PASSWORD],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        facts = json.loads(self.process.stdout.readline())
        self.url = f"https://10.99.0.1:{facts['port']}"
        # The programs trust the system's authorities and the test's.
        self.bundle = tempfile.NamedTemporaryFile("w", suffix=".pem", delete=False)
        self.bundle.write(pathlib.Path("/etc/ssl/certs/ca-certificates.crt").read_text())
        self.bundle.write(pathlib.Path(facts["ca"]).read_text())
        self.bundle.close()

    def _curl(self, method, path, body=None):
        args = ["timeout", "20", "curl", "-s", "--cacert", self.bundle.name, "-m", "15", "-X", method]
        if body is not None:
            args += ["-H", "Content-Type: application/json", "--data-binary", json.dumps(body)]
        return json.loads(subprocess.run([*args, self.url + path], capture_output=True, check=True, text=True).stdout)

    def seen(self):
        return self._curl("GET", "/_seen")

    def control(self, **body):
        self._curl("POST", "/_control", body)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        pathlib.Path(self.bundle.name).unlink(missing_ok=True)


class ShelfLabels(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        cls.cloud = Cloud()
        cls.addClassCleanup(cls.cloud.close)
        os.environ["SSL_CERT_FILE"] = cls.cloud.bundle.name
        super().setUpClass()
        master = cls.program
        cls.configure([["inventory.enabled", "false"], ["tax.rates", '[{"id":"std","bp":2000}]'], ["shelfLabels.enabled", "true"],
                       ["scan.labelLayout", "2IIIIIWWWWWC"], ["scan.labelWeightDecimals", "3"],
                       ["shelfLabels.connections", json.dumps([{"id": "esl", "type": "zkong-cloud", "name": "Shop floor",
                                                                "settings": {"server": cls.cloud.url, "account": ACCOUNT, "storeId": "5"}}])]])
        master.command("set_secret", {"key": "shelf_label_credential_esl", "value": PASSWORD, "actorStaffId": cls.ana})
        master.command("set_catalog_cache", {"brand": "corvanto", "etag": "e1", "payload": json.dumps(MENU)})
        cls.port = e2e.open_lan(master, cls.ana)
        paired = pair_over_lan(cls.port, master.command("generate_pairing_code", {"actorStaffId": cls.ana})["code"], "Phone", "terminal")
        cls.device, cls.token = paired["deviceId"], paired["deviceToken"]
        master.command("set_device_policy", {"deviceId": cls.device, "policy": {"jobs": ["labels"]}, "actorStaffId": cls.ana})
        Terminal.profile = {"role": "terminal", "masterUrl": f"https://127.0.0.1:{cls.port}", "deviceId": cls.device,
                            "deviceName": "Phone", "deviceToken": cls.token, "masterCertSha256": paired["certSha256"]}
        cls.term = Terminal(cls.binary, cls.artifacts / "terminal", (), "1024x900x24")
        cls.term.start_or_keep("terminal-start")
        cls.addClassCleanup(cls.term.close)
        e2e.wait_until(lambda: cls.term.command("lan_status") == "live", seconds=60, what="the terminal live")
        cls.term.driver.set_window_size(390, 844)
        cls.term.tap_sign_in("Ana", PIN)
        cls.sign_in_on_screen()

    def route(self, method, path, body=None):
        """A device's call to the master's LAN server: its status and body."""
        args = ["timeout", "20", "curl", "-sk", "--http1.1", "-m", "15", "-o", "-", "-w", "\n%{http_code}", "-X", method,
                "-H", f"Authorization: Bearer {self.token}"]
        if body is not None:
            args += ["-H", "Content-Type: application/json", "--data-binary", json.dumps(body)]
        out = subprocess.run([*args, f"https://127.0.0.1:{self.port}{path}"], capture_output=True, check=True, text=True).stdout
        text, status = out.rsplit("\n", 1)
        return int(status), text

    def use_code(self, typed):
        term = self.term
        field = term.find("textbox", "Label code", seconds=60)
        e2e.erase(field)
        field.send_keys(typed)
        term.click("button", "Use")

    def test_a_a_label_code_is_read_in_capitals_and_a_product_barcode_refused(self):
        term = self.term
        term.wait_text("Scan the code on the front of the shelf label, or type it.", seconds=60)
        self.use_code("ab 12")
        term.wait_text("That is not a label code: letters and digits only.")
        # A weight label is a product's code too, though no barcode of the catalog is its digits.
        self.use_code(WEIGHT_LABEL)
        term.wait_text("That is a product's barcode. Scan the code on the shelf label first.")
        self.use_code("ab 12")
        term.wait_text("That is not a label code: letters and digits only.")
        self.use_code("4006381333931")
        term.wait_text("That is a product's barcode. Scan the code on the shelf label first.")
        self.use_code("ab-12")
        term.wait_text("Not bound to a product")
        self.assertIn("AB-12", term.text())

    def test_b_binding_sends_the_label_its_picture(self):
        term, master = self.term, self.program
        search = term.find("textbox", "Search by name")
        search.send_keys("Soup")
        term.click("button", "Soup")
        term.wait_text("Show Soup on this label?")
        term.click("button", "Bind label")
        term.wait_text("Label AB-12 bound. The main terminal sends it the price.")
        row = e2e.wait_until(lambda: master.query("SELECT brand, item_id FROM shelf_label_bindings WHERE connection_id = 'esl' AND code = 'AB-12'"),
                             seconds=30, what="the binding")
        self.assertEqual(row, [("corvanto", "soup")])
        upload = e2e.wait_until(lambda: [u for u in self.cloud.seen()["uploads"] if u["barCode"] == "LAB-12"], seconds=90,
                                what="the label's picture at the cloud")[0]
        self.assertEqual((upload["width"], upload["height"]), (296, 128))
        self.assertTrue(set(upload["colours"]) <= INKS, upload["colours"])
        self.assertIn("#000000", upload["colours"])
        self.assertTrue(upload["pushId"].startswith("bp-") and len(upload["pushId"]) == 19, upload["pushId"])
        binds = e2e.wait_until(lambda: self.cloud.seen()["binds"], seconds=30, what="the bind at the cloud")
        self.assertEqual([(b["priceTagCode"], b["itemBarCode"]) for b in binds], [("AB-12", "LAB-12")])
        # The push log says delivered: the standing the master publishes turns current.
        standing = e2e.wait_until(lambda: [r for r in json.loads(self.route("GET", "/v1/shelf-labels/standing")[1] or "{}").get("labels", [])
                                           if r["code"] == "AB-12" and r["state"] == "current"], seconds=90, what="the label current")
        self.assertEqual(standing[0]["connectionId"], "esl")
        self.assertNotIn("since", standing[0])

    def test_c_find_on_shelf_makes_the_label_flash(self):
        term = self.term
        if not term.find_all("button", "Find on shelf"):
            self.use_code("ab-12")
        term.wait_text("Showing the current price.", seconds=60)
        term.click("button", "Find on shelf")
        term.wait_text("Label AB-12 is flashing.", seconds=30)
        leds = self.cloud.seen()["leds"]
        self.assertEqual(leds[-1]["barCodes"], ["AB-12"])
        self.assertEqual(leds[-1]["lightTime"], "30")

    def test_d_the_routes_trim_the_code_and_hold_a_repeat(self):
        status, body = self.route("POST", "/v1/shelf-labels/locate", {"connectionId": "esl", "code": " ab12 "})
        self.assertEqual(status, 200, body)
        leds = self.cloud.seen()["leds"]
        self.assertEqual(leds[-1]["barCodes"], ["AB12"])
        status, body = self.route("POST", "/v1/shelf-labels/locate", {"connectionId": "esl", "code": "AB12"})
        self.assertEqual(status, 429, body)
        self.assertIn("that label was just asked to flash", body)
        status, body = self.route("POST", "/v1/shelf-labels/locate", {"connectionId": "esl", "code": "A" * 65})
        self.assertEqual(status, 400, body)
        self.assertIn("that is not a label code", body)

    def test_e_the_tab_tests_the_connection_and_finds_the_stores_without_showing_the_password(self):
        master = self.program
        master.open_settings_board()
        master.click("button", "Shelf labels", master.find("navigation", "Settings pages"))
        master.find("heading", "Label system connection", seconds=60)
        master.wait_text("A password is kept on this terminal. Type a new one to change it.")
        self.assertEqual(master.find("textbox", "Server").get_attribute("value"), self.cloud.url)
        master.click("button", "Test the connection")
        master.wait_text("The label system accepted the login.", seconds=60)
        master.click("button", "Find my stores")
        master.find("button", "Main shop", seconds=60)
        master.click("button", "Find unbound labels")
        e2e.wait_until(lambda: master.find_all("list", "Find unbound labels"), seconds=60, what="the unbound labels")
        self.assertNotIn(PASSWORD, master.driver.page_source)
        self.assertNotIn(PASSWORD, json.dumps(master.query("SELECT key, value FROM venue_config")))
        for width, height in ((1024, 768), (1920, 1080)):
            master.driver.set_window_size(width, height)
            layout = master.driver.execute_script(e2e.SETTINGS_LAYOUT)
            self.assertEqual(layout["sideways"], [], f"sideways scroll at {width}x{height}")
            self.assertFalse(layout["bodyWide"], f"the page wider than its box at {width}x{height}")


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
