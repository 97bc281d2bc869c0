#!/usr/bin/env python3
"""Printing on the real program, against the project's test printer on 127.0.0.1: a cash sale
prints its receipt on the master's receipt printer with the stored number and opens the drawer
that hangs on it, a card sale opens nothing, the grill's ticket prints on the grill's printer when
the line is sent, and a grill printer that is off raises the miss notice until "Print again" works
(at 1024 × 768 and 1920 × 1080); a stored printer list with one entry that does not read still
prints on the others. What the till recorded is read from corvanto.db."""
import base64
import contextlib
import hashlib
import json
import pathlib
import re
import signal
import sqlite3
import subprocess
import sys

import program as e2e
from test_catalog_settings import png

PIN = "1357"
BRAND = "main"
MENU = {"brands": [{"brand": BRAND, "sections": [{"id": "food", "title": {"en": "Food"}, "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450},
    {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 950},
]}]}]}
PULSE = bytes([0x1B, 0x70, 0x00, 0x19, 0xFF])
SIDEWAYS = ("return {width: window.innerWidth, height: window.innerHeight,"
            " pageWidth: document.documentElement.scrollWidth};")


class FakePrinter:
    """The project's test printer as its own process: each finished connection in DIR/conn-N.bin
    and its transcript in DIR/conn-N.txt; `answers` are its QUESTION_HEX=REPLY_HEX pairs."""

    def __init__(self, folder, port=0, answers=()):
        self.folder = pathlib.Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        tool = pathlib.Path(e2e.ProgramTest.binary).resolve().parents[1] / "tools" / "corvanto_fake_printer"
        (self.folder / "port").unlink(missing_ok=True)
        self.process = subprocess.Popen([str(tool), str(port), str(self.folder), *answers])
        self.port = int(e2e.wait_until(lambda: (self.folder / "port").exists() and (self.folder / "port").read_text().strip(),
                                       what="the test printer listening"))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)

    def jobs(self):
        """The bytes of every finished connection, in the order they were accepted."""
        found = sorted(self.folder.glob("conn-*.bin"), key=lambda p: int(p.stem.split("-")[1]))
        return [p.read_bytes() for p in found]

    def transcripts(self):
        found = sorted(self.folder.glob("conn-*.txt"), key=lambda p: int(p.stem.split("-")[1]))
        return [p.read_text() for p in found]


def money(minor):
    return f"${minor // 100}.{minor % 100:02d}"


class Printing(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        scratch = pathlib.Path(program.scratch)
        cls.till = FakePrinter(scratch / "till-printer")
        cls.grill = FakePrinter(scratch / "grill-printer")
        printers = [
            {"id": "till", "name": "Till printer", "transport": "network", "address": "127.0.0.1", "port": cls.till.port,
             "roles": ["receipt"], "paperWidth": "80mm", "encoding": "ascii", "ownerDeviceId": "master"},
            {"id": "grill", "name": "Grill printer", "transport": "network", "address": "127.0.0.1", "port": cls.grill.port,
             "roles": ["kitchen"], "paperWidth": "80mm", "encoding": "ascii"},
        ]
        cls.configure([
            ["brands", json.dumps([{"slug": BRAND, "name": "Main"}])],
            ["service.manualOrderTypes", '["take_away"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"],
            ["receipt", '{"numbering":{"mode":"local","prefix":"R","start":41}}'],
            ["stations", json.dumps([{"id": "grill", "name": "Grill", "printerId": "grill"}])],
            ["printers", json.dumps(printers)],
            ["drawer", json.dumps({"printerId": "till", "kickOn": ["cash_tender"]})],
        ])
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(MENU)})
        program.restart()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()
        program.command("submit_command", {"command": {
            "commandId": "printing-e2e-register", "type": "register.open", "deviceId": "master", "staffId": cls.ana,
            "issuedAt": "2026-12-19T12:00:00Z", "payload": {"openingFloatMinor": 10000}}})
        e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM register_sessions WHERE closed_at IS NULL") == [(1,)],
                       what="the register open")

    @classmethod
    def tearDownClass(cls):
        for printer in (cls.till, cls.grill):
            printer.stop()
        super().tearDownClass()

    def new_order_with(self, *items):
        program = self.program
        program.wait_till()
        before = {row[0] for row in program.query("SELECT id FROM orders")}
        program.click_first("button", "New order")
        (order,) = e2e.wait_until(lambda: {row[0] for row in program.query("SELECT id FROM orders")} - before,
                                  what="the new order")
        program.wait_order_shown(order)
        for n, item in enumerate(items, 1):
            program.click("button", item)
            e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM order_items WHERE order_id = ?", order) == [(n,)],
                           what=f"the {item} line")
        return order

    def send(self, order, count):
        self.program.click("button", f"Send {count} to kitchen")
        e2e.wait_until(lambda: self.program.query(
            "SELECT COUNT(*) FROM order_items WHERE order_id = ? AND status = 'fired'", order) == [(count,)], what="the lines fired")

    def pay(self, method, total, keys=None):
        program = self.program
        program.click("button", f"Pay {money(total)}")
        view = program.find("region", "Pay")
        program.click("button", method, view)
        if keys:
            program.click("button", keys, view)
        program.click("button", "Apply payment", view)

    def events(self, order, kind):
        return [json.loads(p) for (p,) in self.program.query(
            "SELECT payload FROM order_events WHERE type = ? AND (order_id = ? OR ? IS NULL) ORDER BY epoch, seq", kind, order, order)]

    def test_1_cash_sale_prints_the_receipt_and_opens_the_drawer(self):
        program = self.program
        order = self.new_order_with("Soup", "Burger")
        self.send(order, 2)
        e2e.wait_until(lambda: len(self.grill.jobs()) == 1, what="the grill's ticket")
        ticket = self.grill.transcripts()[0]
        self.assertIn('text "1 x Soup" bold 1x2', ticket)
        self.assertIn('text "1 x Burger" bold 1x2', ticket)
        self.assertTrue(ticket.strip().endswith("cut"), ticket)

        self.pay("Cash", 1400, money(2000))
        jobs = e2e.wait_until(lambda: (lambda j: j if len(j) == 2 else None)(self.till.jobs()), what="the receipt and the drawer")
        (number,) = program.query("SELECT receipt_series || receipt_number FROM orders WHERE id = ?", order)[0]
        receipt = next(t for t, b in zip(self.till.transcripts(), jobs) if b != PULSE)
        self.assertRegex(receipt, rf'text "Receipt no\.: +{re.escape(number)}"')
        self.assertRegex(receipt, r'text "Total: +14\.00"')
        self.assertTrue(receipt.strip().endswith("cut"), receipt)
        self.assertEqual([b for b in jobs if b == PULSE], [PULSE], "one connection carries the pulse and nothing else")
        e2e.wait_until(lambda: self.events(order, "receipt.printed"), what="the receipt recorded")
        self.assertEqual([e["kind"] for e in self.events(order, "receipt.printed")], ["original"])
        e2e.wait_until(lambda: self.events(None, "drawer.opened"), what="the drawer recorded")
        self.assertEqual([e["trigger"] for e in self.events(None, "drawer.opened")], ["cash_tender"])

    def test_1b_a_copy_prints_from_the_receipt_dialog_and_is_recorded(self):
        program = self.program
        (order,) = program.query("SELECT id FROM orders WHERE status = 'closed' ORDER BY closed_at DESC LIMIT 1")[0]
        before = len(self.till.jobs())
        program.click("button", "Receipt")
        dialog = program.find("dialog", "Receipt")
        self.assertNotIn("No receipt printer on this device", dialog.text)
        program.click("button", "Print copy", dialog)
        # Printed, the dialog closes with its notice.
        program.wait_text("Receipt reprinted")
        e2e.wait_until(lambda: not program.find_all("dialog", "Receipt"), what="the receipt dialog closed")
        copy = e2e.wait_until(lambda: len(self.till.jobs()) == before + 1 and self.till.transcripts()[-1], what="the copy's bytes")
        self.assertIn("COPY", copy)
        e2e.wait_until(lambda: [e["kind"] for e in self.events(order, "receipt.printed")] == ["original", "copy"], what="the copy recorded")

    def test_2_card_sale_prints_the_receipt_under_its_logo_and_kicks_nothing(self):
        program = self.program
        picture = png(40, 20)
        url = "local:" + hashlib.sha256(picture).hexdigest()
        program.command("images_put", {"url": url, "contentType": "image/png", "base64": base64.b64encode(picture).decode()})
        receipt_setting = '{"numbering":{"mode":"local","prefix":"R","start":41}}'
        self.configure([["receipt", json.dumps({**json.loads(receipt_setting), "logo": url})]])
        try:
            before = len(self.till.jobs())
            order = self.new_order_with("Soup")
            self.send(order, 1)
            e2e.wait_until(lambda: len(self.grill.jobs()) == 2, what="the soup's ticket")
            self.pay("Card", 450)
            e2e.wait_until(lambda: len(self.till.jobs()) == before + 1, what="the card receipt")
            e2e.wait_until(lambda: self.events(order, "receipt.printed"), what="the receipt recorded")
            self.assertNotIn(PULSE, self.till.jobs()[before:])
            self.assertEqual(len(self.events(None, "drawer.opened")), 1)
            # The logo is the first thing printed, centred, above the receipt's title.
            lines = self.till.transcripts()[before].splitlines()
            first_raster = next((i for i, l in enumerate(lines) if l.startswith("raster ")), None)
            title = next(i for i, l in enumerate(lines) if "SALES RECEIPT" in l)
            self.assertIsNotNone(first_raster, lines[:5])
            self.assertLess(first_raster, title)
            self.assertRegex(lines[first_raster], r"^raster 40x20$")
        finally:
            self.configure([["receipt", receipt_setting]])

    def test_3_a_grill_printer_that_is_off_raises_the_notice_until_print_again_works(self):
        program = self.program
        port = self.grill.port
        self.grill.stop()
        order = self.new_order_with("Burger")
        self.send(order, 1)
        (label,) = program.query("SELECT order_number FROM orders WHERE id = ?", order)[0]
        notice = e2e.wait_until(
            lambda: next((a for a in program.find_all("alert") if "did not print on Grill printer" in a.text), None),
            what="the kitchen miss notice")
        self.assertIn(f"The kitchen ticket for order {label}", notice.text)
        self.assertIn("The kitchen has not seen it.", notice.text)
        e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM order_events WHERE type = 'ticket.print_failed' AND order_id = ?", order) == [(1,)],
                       what="one miss report")
        for width, height in [(1024, 768), (1920, 1080)]:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script(SIDEWAYS)["width"] == width, what=f"the window at {width}")
            layout = program.driver.execute_script(SIDEWAYS)
            self.assertEqual(layout["pageWidth"], layout["width"], f"sideways scrolling at {width} × {height}")
            for name in ("Print again", "The kitchen has it"):
                button = program.find("button", name)
                inside = program.driver.execute_script(
                    "const r = arguments[0].getBoundingClientRect();"
                    "return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;", button)
                self.assertTrue(inside, f"{name} in view at {width} × {height}")

        self.grill = Printing.grill = FakePrinter(self.grill.folder / "again", port)
        program.click("button", "Print again")
        e2e.wait_until(lambda: len(self.grill.jobs()) == 1, what="the ticket printed again")
        self.assertIn('text "1 x Burger" bold 1x2', self.grill.transcripts()[0])
        program.wait_text(f"The kitchen ticket for order {label} printed.")
        e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM order_events WHERE type = 'ticket.print_recovered' AND order_id = ?", order) == [(1,)],
                       what="the printed report")
        self.assertEqual(program.query("SELECT COUNT(*) FROM order_events WHERE type = 'ticket.print_failed' AND order_id = ?", order), [(1,)])
        e2e.wait_until(lambda: not [a for a in program.find_all("alert") if "did not print" in a.text], what="the notice gone")

    def test_4_a_no_sale_opens_the_drawer_and_the_x_report_prints(self):
        program = self.program
        before = len(self.till.jobs())
        next(link for link in program.find_all("link") if link.text.startswith("Register")).click()
        program.find("heading", "Register")
        program.click("button", "Open drawer")
        form = program.find("group", "Open drawer")
        program.click("button", "Change", form)
        [b for b in program.find_all("button", "Open drawer", form)][-1].click()
        # The till's own "The drawer is open." from the cash sale may still be on screen: the
        # printer's connection is what tells this opening.
        e2e.wait_until(lambda: self.till.jobs()[before:] == [PULSE], what="the drawer's pulse")
        e2e.wait_until(lambda: [e["trigger"] for e in self.events(None, "drawer.opened")] == ["cash_tender", "no_sale"],
                       what="the no-sale opening recorded")

        program.click("button", "X report — preview & print")
        dialog = program.find("dialog", "X report — preview")
        e2e.wait_until(lambda: "X REPORT (non-fiscal)" in dialog.text, what="the X report")
        self.assertNotIn("No report printer on this device", dialog.text)
        program.click("button", "Print", dialog)
        e2e.wait_until(lambda: "Printed on Till printer." in dialog.text, what="the report printed")
        report = e2e.wait_until(lambda: len(self.till.jobs()) == before + 2 and self.till.transcripts()[-1], what="the report's bytes")
        self.assertIn('text "', report)
        self.assertIn("X REPORT (non-fiscal)", report)
        self.assertRegex(report, r"Expected cash +\d+\.\d{2}")
        self.assertTrue(report.strip().endswith("cut"), report)
        program.click("button", "Cancel", dialog)
        program.click("link", "Order entry")

    def test_5_one_printer_that_does_not_read_leaves_the_others_printing(self):
        program = self.program
        # A list an earlier build let be written (the write check refuses it now): the grill and
        # the till, and an old printer whose port is a text. The engine, which reads the list at
        # each print, leaves that one out alone.
        with contextlib.closing(sqlite3.connect(program.data / "corvanto.db", timeout=10)) as db:
            (stored,) = db.execute("SELECT value FROM venue_config WHERE key = 'printers'").fetchone()
            printers = json.loads(stored) + [{"id": "old", "name": "Old", "transport": "network", "address": "127.0.0.1", "port": "9100"}]
            db.execute("UPDATE venue_config SET value = ? WHERE key = 'printers'", (json.dumps(printers),))
            db.commit()
        before = len(self.grill.jobs())
        order = self.new_order_with("Soup")
        self.send(order, 1)
        e2e.wait_until(lambda: len(self.grill.jobs()) == before + 1, what="the grill's ticket")
        self.assertIn('text "1 x Soup" bold 1x2', self.grill.transcripts()[-1])
        self.assertEqual(program.query("SELECT COUNT(*) FROM order_events WHERE type = 'ticket.print_failed' AND order_id = ?", order), [(0,)])


if __name__ == "__main__":
    e2e.main()
