#!/usr/bin/env python3
"""The buyer's page on the real program: a supplier saved with a company identifier, a draft made
from what needs reordering, issued, one pack booked against it (a quantity above what is
outstanding and an impossible expiry held back), the delivery reversed and the balance closed
with a reason; the purchase-order PDF read back with pdftotext and e-mailed to a real SMTP server
(aiosmtpd) on 127.0.0.1; purchasing managed by a back office; the settings tab's switch and the
refusal of Inventory off beneath it; a role without purchasing. What the screens wrote is read
from corvanto.db."""
import contextlib
import email
import email.policy
import hashlib
import json
import pathlib
import shutil
import subprocess
import time
import unittest

import program as e2e

try:
    from aiosmtpd.controller import Controller
except ImportError:  # CI installs python3-aiosmtpd from scripts/setup
    Controller = None

SIZES = [(1024, 768), (1920, 1080)]
LAYOUT = "return { width: innerWidth, pageWidth: document.scrollingElement.scrollWidth };"
ISSUE_HINT = "Issuing records the commitment. It does not notify the supplier. Preview the document, then save or print it."
# A two-tap button takes a second tap within 400 ms for the bounce of the first.
BOUNCE = 0.5


class Mailbox:
    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        self.messages.append({"to": list(envelope.rcpt_tos), "message": email.message_from_bytes(envelope.content, policy=email.policy.default)})
        return f"250 queued as e2e-{len(self.messages)}"


class Purchasing(e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        if Controller is None:
            raise unittest.SkipTest("python3-aiosmtpd is not installed")
        if shutil.which("pdftotext") is None or shutil.which("pdftoppm") is None:
            raise unittest.SkipTest("poppler-utils is not installed")
        cls.mailbox = Mailbox()
        cls.server, cls.port = e2e.smtp_server(cls.mailbox)
        cls.addClassCleanup(cls.stop_server)
        super().setUpClass()
        cls.configure([
            ["venue.name", "Chez Nous"],
            ["venue.currency", "GEL"],
            ["venue.currencyDigits", "2"],
            ["venue.addresses", json.dumps({"trading": {"line1": "Main St 1"}, "deliveries": {"line1": "Yard 2", "city": "Tbilisi"}})],
            ["inventory.enabled", "true"],
            ["purchasing.enabled", "true"],
            ["inventory.fields", '["expiry"]'],
            ["email.enabled", "true"],
            ["email.transport", json.dumps({"kind": "smtp", "host": "127.0.0.1", "port": cls.port, "security": "none", "username": ""})],
            ["email.sender", json.dumps({"fromName": "Chez Nous", "fromAddress": "buyer@example.test"})],
        ])
        program = cls.program
        cls.device = program.command("get_display_source_id")
        program.submit("inventory.track", {"name": "Flour", "unit": "kg"}, cls.ana, cls.device)
        (cls.flour,) = program.query("SELECT id FROM stock_units WHERE name = 'Flour'")[0]
        program.submit("inventory.update_unit", {"stockUnitId": cls.flour, "packMilli": 6000, "reorderMilli": 4000, "parMilli": 10000}, cls.ana, cls.device)
        program.submit("inventory.count", {"lines": [{"stockUnitId": cls.flour, "qtyMilli": 3000}]}, cls.ana, cls.device)
        cls.sign_in_on_screen()

    @classmethod
    def stop_server(cls):
        with contextlib.suppress(Exception):
            cls.server.stop()

    def on_hand(self):
        return self.program.query("SELECT on_hand_milli FROM stock_units WHERE id = ?", self.flour)[0][0]

    def order(self):
        rows = self.program.query("SELECT document FROM purchase_orders")
        return json.loads(rows[0][0]) if len(rows) == 1 else None

    def detail(self):
        return self.program.find("region", "Mill & Co", self.program.css(".purchasing-columns"))

    def confirm(self, label, confirm, within):
        self.program.click("button", label, within)
        time.sleep(BOUNCE)
        self.program.click("button", confirm, within)

    def test_1_the_road_through_the_window(self):
        program = self.program
        program.click("link", "Purchasing")
        program.wait_text("No suppliers yet.")
        self.assertFalse(program.find("button", "New purchase order").is_enabled())

        program.click("button", "New supplier")
        dialog = program.find("dialog", "New supplier")
        program.find("textbox", "Name", dialog).send_keys("Mill & Co")
        program.find("textbox", "E-mail", dialog).send_keys("orders@mill.example")
        program.click("button", "Add identifier", dialog)
        save = program.find("button", "Save supplier", dialog)
        self.assertFalse(save.is_enabled(), "an empty identifier cannot be saved")
        program.find("textbox", "Country", dialog).send_keys("GE")
        program.find("textbox", "Kind", dialog).send_keys("VAT")
        program.find("textbox", "Value", dialog).send_keys("123")
        program.leave_field()
        program.click("button", "Save supplier", dialog)
        e2e.wait_until(lambda: program.query("SELECT count(*) FROM purchasing_suppliers")[0][0] == 1, what="the supplier stored")
        (stored,) = program.query("SELECT document FROM purchasing_suppliers")[0]
        self.assertEqual(json.loads(stored)["identifiers"], [{"country": "GE", "kind": "VAT", "value": "123"}])

        e2e.wait_until(lambda: program.find("button", "New purchase order").is_enabled(), what="orders possible")
        program.click("button", "New purchase order")
        draft = program.find("dialog", "New purchase order")
        program.click("button", "Add items needing reorder", draft)
        line = program.find("listitem", "Flour", draft)
        e2e.wait_until(lambda: "12 kg" in line.text, what="one line of two packs")
        program.click("button", "Save draft", draft)
        e2e.wait_until(lambda: self.order() is not None, what="the draft stored")
        lines = self.order()["lines"]
        self.assertEqual([(l["stockUnitId"], l["qtyMilli"], l["packMilli"], l["measure"]) for l in lines], [(self.flour, 12000, 6000, "kg")])

        program.click("button", "Mill & Co · Draft · Mill & Co")
        detail = self.detail()
        program.click("button", "Issue order", detail)
        e2e.wait_until(lambda: self.order()["status"] == "issued", what="the order issued")
        program.wait_text(ISSUE_HINT)

        # A pack booked; more than is outstanding, or an expiry that is no date, is held back.
        program.click("button", "Receive", self.detail())
        receive = program.find("dialog", "Receive against Mill & Co")
        program.find("textbox", "Delivery reference", receive).send_keys("DN-1")
        program.click("button", "Flour", receive)
        line_dialog = program.find("dialog", "Line: Flour")
        packs = program.find("textbox", "Packs", line_dialog)
        self.assertEqual(packs.get_attribute("value"), "2")
        e2e.erase(packs)
        packs.send_keys("3")
        program.click("button", "Done", line_dialog)
        program.wait_text("More than is outstanding.")
        book = program.find("button", "Book delivery", receive)
        self.assertFalse(book.is_enabled())
        program.click("button", "18 kg", receive)
        line_dialog = program.find("dialog", "Line: Flour")
        packs = program.find("textbox", "Packs", line_dialog)
        e2e.erase(packs)
        packs.send_keys("1")
        program.click("button", "Done", line_dialog)
        expiry = program.find("textbox", "Expiry (DD.MM.YYYY)", receive)
        expiry.send_keys("30.02.2027")
        program.wait_text("Not a date written DD.MM.YYYY.")
        self.assertFalse(program.find("button", "Book delivery", receive).is_enabled())
        e2e.erase(expiry)
        program.leave_field()
        e2e.wait_until(lambda: program.find("button", "Book delivery", receive).is_enabled(), what="an empty expiry allowed")
        program.click("button", "Book delivery", receive)
        e2e.wait_until(lambda: self.on_hand() == 9000, what="one pack on the shelf")
        ((document,),) = program.query("SELECT document FROM purchase_receipts")
        sent = json.loads(document)["lines"]
        self.assertEqual(len(sent), 1)
        self.assertEqual(sent[0]["delivery"]["qtyMilli"], 6000)
        self.assertEqual(sent[0]["delivery"].get("expiresAt"), None)
        detail = self.detail()
        e2e.wait_until(lambda: "Flour: 6 kg" in detail.text, what="the delivery listed")
        (day,) = program.query("SELECT business_date FROM purchase_receipts")[0]
        self.assertIn(f"{day} · DN-1", detail.text)
        self.assertEqual(detail.find_element("css selector", "tbody td").text, "6 kg")

        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = program.driver.execute_script(LAYOUT)
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than {width} × {height}")

        self.confirm("Reverse delivery", "Tap again to reverse", self.detail())
        e2e.wait_until(lambda: program.query("SELECT reversed FROM purchase_receipts") == [(1,)], what="the delivery reversed")
        e2e.wait_until(lambda: "Reversed" in self.detail().text, what="shown reversed")
        e2e.wait_until(lambda: self.detail().find_element("css selector", "tbody td").text == "12 kg", what="all outstanding again")
        self.assertEqual(self.on_hand(), 3000)

    def test_2_the_document_as_pdf_and_by_mail(self):
        program = self.program
        order = self.order()
        program.click("button", "Preview document", self.detail())
        preview = program.find("dialog", "Purchase order")
        program.click("button", "Save PDF", preview)
        saved = e2e.wait_until(lambda: next((s.text for s in program.find_all("status", None, preview) if s.text.startswith("Saved to Downloads")), None),
                               what="the saved order")
        name = saved.split(": ", 1)[1]
        self.assertTrue(name.startswith(f"purchase-{order['id']}"), name)
        pdf = pathlib.Path(program.scratch) / "home" / "Downloads" / name
        text = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True, check=True, timeout=60).stdout
        program.artifacts.mkdir(parents=True, exist_ok=True)
        subprocess.run(["pdftoppm", "-r", "100", "-png", "-singlefile", "-f", "1", str(pdf), str(program.artifacts / "purchase-order")], check=True, timeout=60)
        for words in ["Chez Nous", "Purchase order", order["id"], "Issued", "Yard 2", "Tbilisi", "Mill & Co", "GE VAT: 123", "orders@mill.example",
                      "Not quoted", "Quoted total: Not quoted", "Issuing records the commitment."]:
            self.assertIn(words, text)
        self.assertRegex(text, r"Flour\s+12 kg")
        self.assertNotIn("Main St 1", text)
        program.click("button", "Close", preview)

        program.click("button", "Email purchase order", self.detail())
        mail = program.find("dialog", "Email purchase order")
        self.assertEqual(program.find("textbox", "Supplier's e-mail address", mail).get_attribute("value"), "orders@mill.example")
        program.click("button", "Send", mail)
        e2e.wait_until(lambda: program.query("SELECT count(*) FROM email_outbox")[0][0] == 1, what="one outbox row")
        ((kind, subject, language, key, recipient),) = program.query("SELECT kind, subject_id, language, idempotency_key, recipient FROM email_outbox")
        self.assertEqual((kind, subject, language, recipient), ("purchase_order", f"{order['id']}:{order['revision']}", "en", "orders@mill.example"))
        self.assertIn("page", key)
        e2e.wait_until(lambda: self.mailbox.messages, what="the mail at the server", seconds=120)
        message = self.mailbox.messages[0]["message"]
        self.assertEqual(self.mailbox.messages[0]["to"], ["orders@mill.example"])
        self.assertEqual([p.get_filename() for p in message.iter_attachments()], [f"purchase-{order['id']}.pdf"])
        program.click("button", "Close", mail)

        # With e-mail off the action is not offered; the dialog, opened before, would say mail is not set up.
        self.configure([["email.enabled", "false"]])
        e2e.wait_until(lambda: not program.find_all("button", "Email purchase order"), what="no e-mail action")
        self.configure([["email.enabled", "true"]])
        program.find("button", "Email purchase order", self.detail())
        self.configure([["email.transport", "null"]])
        program.click("button", "Email purchase order", self.detail())
        mail = program.find("dialog", "Email purchase order")
        e2e.wait_until(lambda: "Mail is not set up" in mail.text, what="mail not set up")
        self.assertEqual(program.find_all("button", "Send", mail), [])
        program.click("button", "Close", mail)
        self.assertEqual(program.query("SELECT count(*) FROM email_outbox")[0][0], 1)

    def test_3_closing_the_balance_needs_a_reason(self):
        program = self.program
        program.click("button", "Close outstanding balance", self.detail())
        dialog = program.find("dialog", "Close outstanding balance")
        self.assertFalse(program.find("button", "Close balance", dialog).is_enabled())
        reason = program.find("textbox", "Reason", dialog)
        reason.send_keys("   ")
        self.assertFalse(program.find("button", "Close balance", dialog).is_enabled())
        reason.send_keys("Mill is out of rye")
        program.leave_field()
        program.click("button", "Close balance", dialog)
        e2e.wait_until(lambda: self.order()["status"] == "closed", what="the order closed")
        self.assertEqual(self.order()["closureNote"], "Mill is out of rye")
        detail = self.detail()
        e2e.wait_until(lambda: "Closing reason: Mill is out of rye" in detail.text, what="the reason shown")
        self.assertIn("Undelivered", detail.text)
        self.assertEqual(program.find_all("button", "Receive", detail), [])

    def test_4_purchasing_managed_by_a_back_office(self):
        program = self.program
        (supplier_id, document) = program.query("SELECT id, document FROM purchasing_suppliers")[0]
        self.configure([["purchasing.authority", "backoffice"], ["purchasing.scope", "venue-1"]])
        e2e.wait_until(lambda: not program.find_all("button", "New supplier"), what="no new supplier")
        program.click("button", "New purchase request")
        draft = program.find("dialog", "New purchase request")
        program.click("button", "Add items needing reorder", draft)
        program.find("listitem", "Flour", draft)
        program.click("button", "Save draft", draft)
        e2e.wait_until(lambda: program.query("SELECT count(*) FROM purchase_orders")[0][0] == 2, what="the request's draft stored")
        program.click("button", "Mill & Co · Draft · Mill & Co")
        detail = self.detail()
        program.wait_text("The backoffice approves purchases. Sending queues the request for the backoffice")
        self.assertEqual(program.find_all("button", "Issue order", detail), [])
        program.click("button", "Send for approval", detail)
        program.wait_text("Not sent yet — it goes at the next sync with the backoffice.")
        self.assertEqual(program.query("SELECT count(*) FROM purchase_orders WHERE json_extract(document, '$.status') = 'submitted'")[0][0], 1)

        # A supplier the back office owns is shown so, and offers no edit.
        owned = json.loads(document)
        owned["ownerScope"] = "venue-1"
        subprocess.run(["sqlite3", str(program.data / "corvanto.db"), f"UPDATE purchasing_suppliers SET document = '{json.dumps(owned)}' WHERE id = '{supplier_id}'"],
                       check=True, timeout=30)
        # Any change the page hears of reads the book again.
        self.configure([["email.attachment", "page"]])
        suppliers = program.find("region", "Suppliers")
        e2e.wait_until(lambda: "Managed by the backoffice" in suppliers.text, what="the owned supplier")
        self.assertEqual(program.find_all("button", "Edit", suppliers), [])
        self.configure([["purchasing.authority", "venue"]])

    def test_5_the_settings_tab_and_inventory_beneath_it(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Purchasing", program.find("navigation", "Settings pages"))
        switch = program.find("switch", "Purchasing")
        self.assertTrue(switch.is_selected())
        switch.click()
        program.wait_text("Purchasing is off — nothing was deleted")
        self.wait_setting("purchasing.enabled", "false")
        e2e.wait_until(lambda: not program.find_all("link", "Purchasing"), what="the rail to drop Purchasing")
        program.driver.execute_script("history.pushState(null, '', '/purchasing'); dispatchEvent(new PopStateEvent('popstate'))")
        program.wait_text("Turning Purchasing off hides its screens and stops new orders. Suppliers, orders and receipts are kept. Inventory is required.")

        program.open_settings_board()
        program.click("button", "Purchasing", program.find("navigation", "Settings pages"))
        program.click("switch", "Purchasing")
        program.wait_text("Purchasing is on — the screen is in the menu")
        self.wait_setting("purchasing.enabled", "true")
        program.find("link", "Purchasing")

        program.open_settings_board()
        program.click("button", "Inventory", program.find("navigation", "Settings pages"))
        program.click("switch", "Use inventory at this venue")
        program.wait_text("Purchasing requires Inventory — turn Purchasing off first")
        self.assertEqual(self.setting("inventory.enabled"), "true")
        e2e.wait_until(lambda: program.find("switch", "Use inventory at this venue").is_selected(), what="the switch back on")

    def test_6_a_role_without_purchasing(self):
        program = self.program
        proof = hashlib.sha256(b"5678").hexdigest()
        program.add_staff("Cy", "cashier", proof)
        program.click("button", "Sign out")
        program.tap_sign_in("Cy", "5678")
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="Cy signed in")
        self.assertEqual(program.find_all("link", "Purchasing"), [])
        program.driver.execute_script("history.pushState(null, '', '/purchasing'); dispatchEvent(new PopStateEvent('popstate'))")
        program.wait_text("Purchasing is not part of your role. Ask a manager for access.")
        self.assertNotIn("Mill & Co", program.text())


if __name__ == "__main__":
    e2e.main()
