#!/usr/bin/env python3
"""Tax invoices on a real master in Georgia, inside a network namespace of its own whose hosts file
(bind-mounted there) maps the revenue service's host names to a fake of the service on 10.99.0.1,
reached over https with a certificate of the test's own authority, so the real `b2b_http`, its host
check, TLS and limits carry every request. Settings → Revenue Service connects the service user
(a user of another taxpayer is not kept; the password is found only in the back end's secret
file); a paid order's receipt queues a tax invoice, which the master's drain takes to "activated"
with the fake's number; an HTTP 503 leaves the next one queued for another try, an HTTP 400 ends
one in "error"; the customer's activity lists her invoice; the orders page's waybill sheet queues
a waybill the master sends, the sheet at 1024 × 768 and 1920 × 1080 without sideways scrolling.
Every outcome is read back from corvanto.db and from what the fake was sent."""
import csv
import hashlib
import io
import itertools
import json
import pathlib
import re
import shutil
import subprocess
import tempfile

from selenium.webdriver.common.keys import Keys

import program as e2e
from program_harness import namespaced
from fake_revenue_service import serve_here

NAMESPACED = "CORVANTO_REVENUE_SERVICE_E2E_NAMESPACE"
ADDRESS = "10.99.0.1"
PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
COMPANY = "405000111"
BUYER = "204567890"
PASSWORD = "pa<ss&word"
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "khachapuri", "name": {"en": "Khachapuri"}, "priceMinor": 1500, "taxRate": "std"},
    {"id": "wine", "name": {"en": "Wine"}, "priceMinor": 2000, "taxRate": "std"},
]}]}]}
PRICES = {"khachapuri": 1500, "wine": 2000}
COMMAND_IDS = (f"rs-e2e-{n}" for n in itertools.count(1))


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-mn"), f"ip link set lo up && ip route add local {ADDRESS}/32 dev lo")


class RevenueService(e2e.ProgramTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="revenue-service-e2e-"))
        cls.service = serve_here(cls.folder, ADDRESS, PASSWORD, f"venue:{COMPANY}", taxpayer="405999999")
        cls.service.orgs[BUYER] = {"unId": "731", "name": "Acme LLC"}
        super().setUpClass()
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.addClassCleanup(cls.service.close)
        program = cls.program
        cls.ana = program.seed_venue("Ana", PROOF, [
            ["tax.rates", '[{"id":"std","bp":1800}]'],
            ["venue.vatRateBp", "1800"],
            ["venue.country", "GE"],
            ["venue.currency", "GEL"],
            ["venue.currencyDigits", "2"],
            ["venue.legalEntity", json.dumps({"companyId": COMPANY, "legalName": "Supra LLC"})],
            ["b2b.enabled", "true"],
            ["customers.enabled", "true"],
            ["b2b.waybillDefaults", json.dumps({"waybillType": 3, "transId": 3, "startAddress": "Rustaveli 1, Tbilisi"})],
            ["service.manualOrderTypes", '["take_away"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"]], MENU)
        cls.device = program.command("get_display_source_id")
        cls.submit(cls, "register.open", {"openingFloatMinor": 10000})
        cls.acme = cls.submit(cls, "customer.create", {"fields": {"kind": "company", "displayName": "Acme LLC", "vatNumber": BUYER}})[0]["payload"]["customerId"]
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()

    def submit(self, kind, payload):
        command = {"commandId": next(COMMAND_IDS), "type": kind, "deviceId": self.device,
                   "staffId": self.ana, "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        return self.program.command("submit_command", {"command": command})["events"]

    def paid_sale(self, customer=None):
        order = self.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main"})[0]["orderId"]
        if customer:
            self.submit("order.assign_customer", {"orderId": order, "customerId": customer})
        for item in ("khachapuri", "wine"):
            self.submit("item.add", {"orderId": order, "catalogItemId": item, "brand": "main", "qty": 1, "unitPriceMinor": PRICES[item]})
        total = self.program.command("get_order", {"orderId": order})["totalMinor"]
        self.submit("tender.apply", {"orderId": order, "method": "cash", "amountMinor": total, "tipMinor": 0})
        number = self.program.query("SELECT order_number FROM orders WHERE id = ?", order)[0][0]
        return order, number

    def document(self, order):
        rows = self.program.query("SELECT status, rsge_id, rsge_number, last_error, attempts, rsge_details FROM b2b_documents "
                                  "WHERE order_id = ?", order)
        return rows[0] if rows else None

    def open_tab(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Revenue Service", program.find("navigation", "Settings pages"))
        program.find("textbox", "Service user")

    def save_account(self, user, password):
        program = self.program
        field = program.find("textbox", "Service user")
        e2e.erase(field)
        field.send_keys(user)
        program.css("input[type=password]").send_keys(password)
        program.click("button", "Save and check")

    def queue_invoice(self, number):
        program = self.program
        if program.find_all("dialog", None):
            self.close_dialog()
        link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if re.fullmatch(r"Orders\s*\d*", a.text)), None),
                              what="the Orders link")
        link.click()
        program.click("button", f"#{number}")
        detail = program.find("region", "Order detail")
        program.click("button", "Receipt", detail)
        receipt = program.find("dialog", "Receipt")
        program.click("button", "Tax invoice", receipt)
        tin = program.find("textbox", "Buyer's taxpayer number", receipt)
        tin.send_keys(BUYER)
        program.find("textbox", "Buyer", receipt).send_keys("Acme")
        program.leave_field()
        program.click("button", "Queue the tax invoice", receipt)
        return receipt

    def close_dialog(self):
        self.program.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        e2e.wait_until(lambda: not self.program.find_all("dialog", None), what="the dialog closed")

    def test_1_a_service_user_of_another_taxpayer_is_not_kept(self):
        program = self.program
        self.open_tab()
        self.save_account("venue", PASSWORD)
        program.wait_text("Not saved: this service user belongs to taxpayer 405999999, not to the company number under Business details "
                          f"({COMPANY}).")
        self.assertIsNone(program.storage().get("b2b_account"))
        self.assertFalse(program.command("secret_is_set", {"key": "b2b_credential"}))
        self.assertIn("chek_service_user", self.service.operations())

    def test_2_the_company_account_is_accepted_and_its_password_kept_only_by_the_back_end(self):
        program = self.program
        self.service.taxpayer = COMPANY
        self.open_tab()
        self.save_account("venue", PASSWORD)
        program.wait_text(f"Accepted · TIN {COMPANY} · invoices OK ·")
        account = e2e.wait_until(lambda: program.storage().get("b2b_account"), what="the account kept")
        self.assertEqual(account, {"su": f"venue:{COMPANY}", "unId": "555", "tin": COMPANY})
        holders = subprocess.run(["grep", "-rlF", PASSWORD, str(program.data)], capture_output=True, text=True, timeout=60).stdout.split()
        self.assertEqual([pathlib.Path(p).name for p in holders], ["secrets.json"])

    def test_3_a_paid_order_s_invoice_goes_to_activated_with_the_service_s_number(self):
        program = self.program
        order, number = self.paid_sale(self.acme)
        receipt = self.queue_invoice(number)
        # Activated, then read back: the service's details are stored last.
        done = e2e.wait_until(lambda: (self.document(order) or [None])[0] == "activated" and self.document(order)[5] and self.document(order),
                              seconds=90, what=f"the invoice activated and read back (it is {self.document(order)})")
        status, ref, service_number, error, _, details = done
        invoice = self.service.invoices[int(ref)]
        self.assertEqual(service_number, str(invoice["number"]))
        self.assertEqual(invoice["status"], 1)
        self.assertEqual(invoice["buyerUnId"], "731")
        self.assertEqual([(line["goods"], line["amount"], line["vat"]) for line in invoice["lines"]],
                         [("Khachapuri", "15.00", "2.29"), ("Wine", "20.00", "3.05")])
        self.assertEqual(json.loads(details), {"series": "ეა", "activatedAt": "2026-05-01T14:00:00"})
        self.assertIsNone(error)
        buyer = program.query("SELECT buyer_tin, buyer_name, buyer_verified FROM b2b_documents WHERE order_id = ?", order)[0]
        self.assertEqual(buyer, (BUYER, "Acme LLC", 1))
        program.wait_text(f"Sent to the buyer · № {service_number}")
        self.assertEqual(receipt.text.count("Tax invoice ·"), 1)
        self.close_dialog()
        self.__class__.activated = service_number

    def test_5_the_customer_s_activity_lists_her_tax_invoice(self):
        program = self.program
        number = getattr(self, "activated", None)
        if number is None:
            self.skipTest("needs the invoice activated above")
        program.click("link", "Customers")
        program.find("heading", "Customers")
        row = e2e.wait_until(lambda: [b for b in program.find_all("button", None) if "Acme LLC" in b.text], what="Acme's row")[0]
        row.click()
        dialog = program.find("dialog", "Acme LLC")
        program.click("tab", "Activity", dialog)
        today = program.query("SELECT business_date FROM b2b_documents WHERE rsge_number = ?", number)[0][0]
        item = e2e.wait_until(lambda: [li for li in program.find_all("listitem", None, dialog) if "Tax invoice" in li.text],
                              what="the invoice in Acme's activity")
        self.assertEqual([li.text for li in item], [f"Tax invoice · Sent to the buyer · № {number} · {today} · 35.00"])
        self.close_dialog()

    def test_5b_the_month_s_invoices_saved_as_csv_read_back(self):
        program = self.program
        number = getattr(self, "activated", None)
        if number is None:
            self.skipTest("needs the invoice activated above")
        # The venue keeps the page out of its rail: open it by its address.
        program.driver.execute_script("history.pushState(null, '', '/revenue-service'); dispatchEvent(new PopStateEvent('popstate'));")
        program.find("heading", "Revenue Service")
        downloads = program.scratch / "home" / "Downloads"
        before = set(downloads.glob("tax-invoices*.csv")) if downloads.exists() else set()
        e2e.wait_until(lambda: [b for b in program.find_all("button", "Save as CSV") if b.is_enabled()], what="the list read")
        program.click("button", "Save as CSV")
        saved = e2e.wait_until(lambda: sorted(set(downloads.glob("tax-invoices*.csv")) - before) if downloads.exists() else None,
                               what="the CSV in Downloads")
        rows = list(csv.reader(io.StringIO(saved[-1].read_bytes().decode("utf-8-sig"), newline="")))
        header = rows[0]
        # The number goes out with its series, as the service issued it.
        found = [r for r in rows[1:] if r[header.index("№")] == f"ეა {number}"]
        self.assertEqual(len(found), 1, rows)
        row = found[0]
        self.assertEqual([row[header.index(c)] for c in ("Status", "Buyer", "Buyer's taxpayer number", "Sum", "VAT")],
                         ["Sent to the buyer", "Acme LLC", BUYER, "35.00", "5.34"])

    def test_4_a_503_waits_for_another_try_and_a_400_ends_the_document(self):
        for status, expected in ((503, ("queued", "HTTP 503")), (400, ("error", "HTTP 400"))):
            with self.subTest(status=status):
                order, number = self.paid_sale()
                # The buyer's number is looked up first, after the login.
                self.service.next_status = ("/Users/Authenticate", status)
                self.queue_invoice(number)
                e2e.wait_until(lambda: self.document(order) and self.document(order)[3] == expected[1], seconds=90,
                               what=f"the failure recorded (the document is {self.document(order)}; the service was last asked {self.service.operations()[-8:]})")
                self.assertEqual(self.document(order)[0], expected[0])
                history = self.program.query("SELECT h.detail FROM b2b_document_history h JOIN b2b_documents d ON d.id = h.document_id "
                                             "WHERE d.order_id = ? AND h.act = 'failed'", order)
                self.assertEqual([json.loads(d)["final"] for (d,) in history], [status == 400])
                self.close_dialog()

    def test_6_the_orders_page_queues_a_waybill_that_the_master_sends(self):
        program = self.program
        order, number = self.paid_sale()
        if program.find_all("dialog", None):
            self.close_dialog()
        program.click("link", e2e.wait_until(lambda: next((a.text for a in program.find_all("link", None) if re.fullmatch(r"Orders\s*\d*", a.text)), None),
                                             what="the Orders link"))
        program.click("button", f"#{number}")
        detail = program.find("region", "Order detail")
        program.click("tab", "Tax invoices and waybills", detail)
        program.wait_text("No tax invoice or waybill for this order yet.")
        program.click("button", "Waybill", detail)
        sheet = program.find("group", "Waybill", detail)
        # The venue's defaults: supply without transport, so no driver is asked.
        self.assertEqual(program.find_all("textbox", "Car number", sheet), [])
        program.find("textbox", "Goods go to", sheet).send_keys("Chavchavadze 5, Tbilisi")
        program.find("textbox", "Buyer's taxpayer number", sheet).send_keys(BUYER)
        program.leave_field()
        program.click("button", "Queue the waybill", sheet)
        e2e.wait_until(lambda: (self.document(order) or [None])[0] == "sent", seconds=90,
                       what=f"the waybill sent (it is {self.document(order)})")
        _, ref, service_number, error, _, _ = self.document(order)
        waybill = self.service.waybills[int(ref)]
        self.assertEqual((waybill["buyerTin"], waybill["endAddress"], waybill["transId"], waybill["amount"], waybill["goods"]),
                         (BUYER, "Chavchavadze 5, Tbilisi", "3", 35.0, ["Khachapuri", "Wine"]))
        self.assertEqual(service_number, str(waybill["number"]))
        self.assertIsNone(error)
        program.wait_text(f"Waybill · Sent · № {service_number}")
        # The tab and its sheet at both sizes, with nothing scrolling sideways.
        for width, height in ((1024, 768), (1920, 1080)):
            program.driver.set_window_size(width, height)
            # The narrow layout draws the detail afresh, on its first tab.
            program.click("tab", "Tax invoices and waybills")
            if not program.find_all("group", "Waybill"):
                program.click("button", "Waybill")
            program.find("button", "Queue the waybill")
            layout = e2e.wait_until(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT), what="the layout")
            self.assertEqual(layout["sideways"], [], f"the waybill sheet at {width}×{height}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the waybill sheet at {width}×{height}")
            program.grab(f"waybill-sheet-{width}")
        program.driver.set_window_size(1440, 900)


    def test_7_the_waybill_defaults_are_saved_by_the_save_bar_at_the_foot_of_the_page(self):
        program = self.program
        if program.find_all("dialog", None):
            self.close_dialog()
        program.driver.set_window_size(1024, 768)
        self.open_tab()
        stored = lambda: json.loads(program.query("SELECT value FROM venue_config WHERE key = 'b2b.waybillDefaults'")[0][0])
        field = program.find("textbox", "Goods leave from")
        e2e.erase(field)
        field.send_keys("  Aghmashenebeli 5, Tbilisi ")
        program.leave_field()
        bar = program.find("region", "Save")
        program.wait_text("Unsaved changes.")
        self.assertEqual(stored()["startAddress"], "Rustaveli 1, Tbilisi")
        # The bar stands below the page's scrolling body, in view, never over a field of it.
        layout = e2e.wait_until(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT), what="the layout")
        self.assertLessEqual(layout["bar"]["bottom"], layout["height"] + 1)
        body = program.driver.execute_script("return document.querySelector('.settings-page__body').getBoundingClientRect().bottom")
        self.assertLessEqual(body, layout["bar"]["top"] + 1)
        program.click("button", "Save", bar)
        e2e.wait_until(lambda: stored() == {"waybillType": 3, "transId": 3, "startAddress": "Aghmashenebeli 5, Tbilisi"},
                       what=f"the defaults saved (they are {stored()})")
        program.wait_text("Everything saved.")
        program.driver.set_window_size(1440, 900)

if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
