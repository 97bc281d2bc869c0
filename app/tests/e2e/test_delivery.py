#!/usr/bin/env python3
"""A delivery the venue makes itself, on the real program at 1024 × 768 and 1920 × 1080: the order
taken with the guest's name, phone and address in the new-order dialog, the delivery panel's lines,
sending it out with one of the venue's drivers and marking it delivered; a delivery opened without
an address asks for one in the panel, whose dialog saves only with a street and cuts a door code to
32 characters; a carrier's tracking number is trimmed, and one too long is refused with the
engine's words; the bag slip and the parcel labels on fake printers, an office printer's sheets
through a recording lp, and a saved PDF, whose codes open the order when scanned on the orders
page. What the till did is read from corvanto.db."""
import hashlib
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import tempfile

from selenium.webdriver.support.ui import Select

import program as e2e
import test_payment
from test_printing import FakePrinter

PIN = "1234"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "khachapuri", "name": {"en": "Khachapuri"}, "priceMinor": 1800, "taxRate": "std"}]}]}]}
SIZES = [(1024, 768), (1920, 1080)]
PANEL_BUTTONS = ["Edit address", "Out for delivery", "Delivery slip", "Parcel label"]

# The page's layout: how far it scrolls either way, and every element scrolling sideways.
LAYOUT = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
const page = document.scrollingElement;
return { width: innerWidth, height: innerHeight, pageWidth: page.scrollWidth, sideways };
"""
# The preview picture's own size, in dots.
PREVIEW = r"""
const img = document.querySelector('.parcel-label__preview img');
return img && img.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.naturalHeight, img.alt] : null;
"""
# An lp that keeps each job: its arguments one a line in N.args, the PDF it was given as N.pdf.
RECORDING_LP = """#!/bin/sh
n=$(ls "$JOBS" | grep -c '\\.args$')
printf '%s\\n' "$@" > "$JOBS/$n.args"
for last; do :; done
cp "$last" "$JOBS/$n.pdf"
"""


def recording_lp():
    """A folder whose lp, put first on the program's PATH, records each job: its arguments in
    jobs/N.args and its file in jobs/N.pdf. The folder."""
    lp = pathlib.Path(tempfile.mkdtemp(prefix="corvanto-lp-"))
    (lp / "bin").mkdir()
    (lp / "jobs").mkdir()
    (lp / "bin" / "lp").write_text(RECORDING_LP)
    (lp / "bin" / "lp").chmod(0o755)
    os.environ["JOBS"] = str(lp / "jobs")
    os.environ["PATH"] = f"{lp / 'bin'}:{os.environ['PATH']}"
    return lp


def parcel_code(order):
    return "O" + str(int(order.replace("-", ""), 16)).zfill(39)


def decoded(pdf, folder):
    """The codes zbarimg reads off each page of the PDF rasterised at 300 dpi, page by page."""
    subprocess.run(["pdftoppm", "-r", "300", "-gray", str(pdf), str(folder / "page")], check=True, timeout=60)
    return [subprocess.run(["zbarimg", "-q", "--raw", str(page)], capture_output=True, text=True, timeout=30).stdout.strip()
            for page in sorted(folder.glob("page-*.pgm"))]


def dark_box(pgm):
    """The first and last dark column and row of a binary grey picture, and the top row's dark runs."""
    data = pgm.read_bytes()
    magic, width, height, depth, rest = re.match(rb"(P5)\s+(\d+)\s+(\d+)\s+(\d+)\s(.*)", data, re.S).groups()
    width, height = int(width), int(height)
    rows = [rest[y * width:(y + 1) * width] for y in range(height)]
    dark = [(y, [x for x, v in enumerate(row) if v < 200]) for y, row in enumerate(rows)]
    ys = [y for y, xs in dark if xs]
    xs = [x for _, row in dark for x in row]
    top = set(dark[ys[0]][1])
    runs = sum(1 for x in range(min(top), max(top) + 1) if x in top and x - 1 not in top)
    return min(xs), ys[0], max(xs), ys[-1], runs


# The rectangle of an element once scrolled into its panel's view, and whether nothing covers it.
SHOWN = r"""
const el = arguments[0];
el.scrollIntoView({ block: 'nearest' });
const r = el.getBoundingClientRect();
const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
         onTop: hit !== null && (hit === el || el.contains(hit)) };
"""


class Delivery(e2e.ProgramTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        # The office printer's jobs go to a recording lp found first on the program's PATH, and
        # the scanner's end of a serial line stays with the test.
        cls.lp = recording_lp()
        cls.addClassCleanup(shutil.rmtree, cls.lp, True)
        cls.scanner, port_end = os.openpty()
        cls.addClassCleanup(os.close, cls.scanner)
        port = os.ttyname(port_end)
        os.close(port_end)
        super().setUpClass()
        program = cls.program
        cls.ana = program.seed_venue("Ana", PROOF, [
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["brands", json.dumps([{"slug": "main", "name": "Main"}])],
            ["service.manualOrderTypes", '["take_away","delivery"]'],
            ["orders.askGuestCount", "false"],
            ["scan.enabled", "true"], ["scan.transport", "serial"], ["scan.serialPort", port], ["scan.serialBaud", "9600"]], MENU)
        scratch = pathlib.Path(program.scratch)
        cls.till = FakePrinter(scratch / "till-printer")
        cls.labels = FakePrinter(scratch / "label-printer")
        cls.addClassCleanup(cls.till.stop)
        cls.addClassCleanup(cls.labels.stop)
        net = {"transport": "network", "address": "127.0.0.1", "ownerDeviceId": "master"}
        program.command("set_venue_config_as", {"actorStaffId": cls.ana, "entries": [["printers", json.dumps([
            {"id": "till", "name": "Till printer", "port": cls.till.port, "roles": ["receipt"], "paperWidth": "80mm", "encoding": "utf8", **net},
            {"id": "parcels", "name": "Parcels", "port": cls.labels.port, "roles": [], **net,
             "label": {"language": "tspl", "widthMm": 100, "heightMm": 100, "gapMm": 3, "dpi": 203}},
            {"id": "stickers", "name": "Stickers", "port": cls.labels.port, "roles": [], **net,
             "label": {"language": "tspl", "widthMm": 58, "heightMm": 40, "gapMm": 3, "dpi": 203}},
            {"id": "office", "name": "Office", "transport": "document", "address": "office-queue", "sheet": "a4",
             "roles": ["document"], "ownerDeviceId": "master"}])]]})
        cls.giorgi = program.add_staff("Giorgi", "server", hashlib.sha256(b"5678").hexdigest())
        cls.device = program.command("get_display_source_id")
        program.submit("register.open", {"openingFloatMinor": 10000}, cls.ana, cls.device)
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()

    def orders(self):
        return [row[0] for row in self.program.query("SELECT id FROM orders ORDER BY rowid")]

    def delivery(self, order):
        rows = self.program.query("SELECT address_json, contact_name, contact_phone, dispatched_at, driver_staff_id, "
                                  "carrier_name, tracking_number, delivered_at FROM order_deliveries WHERE order_id = ?", order)
        if not rows:
            return None
        keys = ["address", "contactName", "contactPhone", "dispatchedAt", "driver", "carrier", "tracking", "deliveredAt"]
        row = dict(zip(keys, rows[0]))
        row["address"] = json.loads(row["address"]) if row["address"] else None
        return row

    def open_delivery(self, fields):
        """Opens a delivery through "New order" with these dialog fields filled in; its id."""
        program = self.program
        before = self.orders()
        program.click_first("button", "New order")
        dialog = program.find("dialog", "New order")
        # The address form coming in moves neither the type buttons nor the dialog's width.
        boxes = lambda: [b.rect for b in program.find_all("button", None, program.find("group", "Order type", dialog))]
        before_tap = boxes()
        program.click("button", "Delivery", dialog)
        program.find("textbox", "Phone", dialog)
        self.assertEqual(boxes(), before_tap, "the order types moved when the address form came in")
        for label, value in fields.items():
            program.find("textbox", label, dialog).send_keys(value)
        program.click("button", "Open order", dialog)
        order = e2e.wait_until(lambda: [o for o in self.orders() if o not in before], what="the new order")[-1]
        e2e.wait_until(lambda: not program.find_all("dialog", "New order"), what="the dialog closed")
        return order

    def panel_text(self):
        return e2e.fresh(lambda: self.program.driver.execute_script(
            "return document.querySelector('.delivery-panel')?.innerText ?? null"), what="the delivery panel")

    def assert_fits(self, width, height):
        program = self.program
        program.driver.set_window_size(width, height)
        layout = e2e.wait_until(lambda: (lambda l: l if (l["width"], l["height"]) == (width, height) else None)(
            program.driver.execute_script(LAYOUT)), what=f"the page at {width} × {height}")
        self.assertEqual(layout["pageWidth"], width, f"the page scrolls sideways at {width} × {height}")
        self.assertEqual(layout["sideways"], [], f"sideways scrolling at {width} × {height}")
        for name in PANEL_BUTTONS:
            r = program.driver.execute_script(SHOWN, program.find("button", name))
            self.assertTrue(r["left"] >= 0 and r["top"] >= 0 and r["right"] <= width and r["bottom"] <= height and r["onTop"],
                            f"{name!r} out of view at {width} × {height}: {r}")
            self.assertGreaterEqual(min(r["width"], r["height"]), 47.5, f"{name!r} under 48 px at {width} × {height}")

    def test_a_delivery_taken_with_its_address_sent_out_and_delivered(self):
        program = self.program
        program.driver.set_window_size(*SIZES[0])
        order = self.open_delivery({"Customer name (optional)": "Nino", "Phone": "  +995 599 12 34 56 ",
                                    "Street and number": "Rustaveli 12", "Apartment": "4", "Floor": "2",
                                    "Door code": "1234", "Note for the driver": "ring twice"})
        record = e2e.wait_until(lambda: self.delivery(order), what="the delivery record")
        self.assertEqual(record["contactName"], "Nino")
        self.assertEqual(record["contactPhone"], "+995 599 12 34 56")
        self.assertEqual(record["address"]["street"], "Rustaveli 12")
        self.assertEqual(record["address"]["accessCode"], "1234")
        self.assertIsNone(record["address"].get("city"))
        e2e.wait_until(lambda: "Rustaveli 12" in (self.panel_text() or ""), what="the address in the panel")
        lines = [line for line in self.panel_text().splitlines() if line.strip()]
        self.assertEqual(lines[:3], ["Rustaveli 12", 'Apt 4 · Floor 2 · Door code: 1234 · "ring twice"', "Nino · +995 599 12 34 56"])
        bold = program.driver.execute_script("return document.querySelector('.delivery-panel__address strong').innerText")
        self.assertEqual(bold, "Rustaveli 12")
        for size in SIZES:
            self.assert_fits(*size)
        program.driver.set_window_size(*SIZES[0])

        program.click("button", "Out for delivery")
        dialog = program.find("dialog", "Send out for delivery")
        Select(program.find("combobox", "Driver", dialog)).select_by_visible_text("Giorgi")
        program.click("button", "Send out", dialog)
        e2e.wait_until(lambda: self.delivery(order)["dispatchedAt"], what="the order sent out")
        self.assertEqual(self.delivery(order)["driver"], self.giorgi)
        e2e.wait_until(lambda: "with Giorgi" in self.panel_text(), what="the driver in the state line")
        self.assertRegex(self.panel_text(), r"Out for delivery since \S+.* with Giorgi")
        self.assertFalse(program.find_all("button", "Out for delivery"))
        self.assertFalse(program.find_all("button", "Tracking number"), "a driver's delivery has no tracking number")

        program.click("button", "Delivered")
        e2e.wait_until(lambda: self.delivery(order)["deliveredAt"], what="the order delivered")
        e2e.wait_until(lambda: "Delivered at " in self.panel_text(), what="the delivered line")
        self.assertFalse(program.find_all("button", "Delivered"))

    def test_b_no_address_yet_then_the_address_dialog_and_a_carrier(self):
        program = self.program
        program.driver.set_window_size(*SIZES[0])
        order = self.open_delivery({"Customer name (optional)": "Levan", "Phone": "+995 555 00 00 00", "City": "Tbilisi"})
        e2e.wait_until(lambda: "No delivery address yet." in (self.panel_text() or ""), what="the empty address")
        self.assertIsNone(self.delivery(order), "no address was sent without a street")

        program.click("button", "Add address")
        dialog = program.find("dialog", "Delivery address")
        save = program.find("button", "Save", dialog)
        self.assertFalse(save.is_enabled(), "Save without a street")
        program.find("textbox", "Door code", dialog).send_keys("7" * 40)
        self.assertEqual(program.find("textbox", "Door code", dialog).get_attribute("value"), "7" * 32)
        program.find("textbox", "Street and number", dialog).send_keys(" Chavchavadze 5 ")
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: self.delivery(order), what="the address saved")
        record = self.delivery(order)
        self.assertEqual(record["address"]["street"], "Chavchavadze 5")
        self.assertEqual(record["address"]["accessCode"], "7" * 32)
        self.assertIsNone(record["address"].get("floor"))
        e2e.wait_until(lambda: "Chavchavadze 5" in self.panel_text(), what="the address in the panel")

        program.click("button", "Out for delivery")
        dialog = program.find("dialog", "Send out for delivery")
        program.click("button", "A carrier", dialog)
        program.find("textbox", "Tracking number", dialog).send_keys("X" * 65)
        program.click("button", "Send out", dialog)
        program.wait_text("a carrier or tracking number is at most 64 characters")
        self.assertIsNone(self.delivery(order)["dispatchedAt"])
        field = program.find("textbox", "Tracking number", dialog)
        field.clear()
        field.send_keys(" TRK-1 ")
        program.find("textbox", "Carrier", dialog).send_keys(" Parcels ")
        program.click("button", "Send out", dialog)
        e2e.wait_until(lambda: self.delivery(order)["dispatchedAt"], what="the order sent out")
        record = self.delivery(order)
        self.assertEqual((record["carrier"], record["tracking"], record["driver"]), ("Parcels", "TRK-1", None))
        e2e.wait_until(lambda: "with Parcels" in self.panel_text(), what="the carrier in the state line")
        self.assertIn("Tracking number TRK-1", self.panel_text())
        program.find("button", "Tracking number")

    def test_c_bag_slip_and_parcel_labels(self):
        program = self.program
        program.driver.set_window_size(*SIZES[0])
        order = self.open_delivery({"Customer name (optional)": "Nino", "Phone": "+995 599 12 34 56",
                                    "Street and number": "Rustaveli 12", "Door code": "1234"})
        e2e.wait_until(lambda: "Rustaveli 12" in (self.panel_text() or ""), what="the address in the panel")

        program.click("button", "Delivery slip")
        dialog = program.find("dialog", "Bag slip")
        program.wait_text("Prints on Till printer")
        preview = e2e.wait_until(lambda: program.driver.execute_script(
            "return document.querySelector('.bag-slip__preview')?.textContent ?? null"), what="the slip preview")
        self.assertIn("DELIVER TO", preview)
        self.assertIn("Rustaveli 12", preview)
        before = len(self.till.jobs())
        program.click("button", "Print", dialog)
        program.wait_text("Bag slip sent to the printer")
        slip = e2e.wait_until(lambda: self.till.jobs()[before:], what="the slip printed")
        self.assertEqual(len(slip), 1)
        self.assertIn(b"DELIVER TO", slip[0])
        self.assertIn(b"Rustaveli 12", slip[0])
        self.assertIn(b"Door code: 1234", slip[0])

        program.click("button", "Parcel label")
        dialog = program.find("dialog", "Parcel label")
        program.wait_text("Stickers holds a 58 × 40 mm roll. A parcel label needs at least 100 × 100 mm: "
                          "add a printer row for that roll at the same address.")
        self.assertEqual(Select(program.find("combobox", "Where", dialog)).first_selected_option.text, "Parcels (label printer)")
        # Label 1 previewed at 100 dpi on the chosen printer's 100 × 100 mm roll.
        self.assertEqual(e2e.wait_until(lambda: program.driver.execute_script(PREVIEW), what="the preview"),
                         [393, 393, "Parcel label preview"])
        program.click("button", "One box more", dialog)
        program.click("button", "One box more", dialog)
        program.click("button", "Print", dialog)
        program.wait_text("3 parcel labels sent to Parcels")
        pictures = e2e.wait_until(lambda: (lambda found: found if len(found) == 3 else None)(
            sorted(self.labels.folder.glob("conn-*-label-0.png"))), what="three labels decoded")
        code = parcel_code(order)
        for picture in pictures:
            width = struct.unpack(">I", picture.read_bytes()[16:20])[0]
            self.assertEqual(width, 799, f"{picture.name} is {width} dots wide")
            read = subprocess.run(["zbarimg", "-q", "--raw", str(picture)], capture_output=True, text=True, timeout=30)
            self.assertEqual(read.stdout.strip(), code, f"{picture.name} decodes to {read.stdout!r}")

    def test_d_labels_on_office_sheets_and_as_a_pdf_whose_code_opens_the_order(self):
        program = self.program
        program.driver.set_window_size(*SIZES[0])
        order = self.open_delivery({"Customer name (optional)": "Eka", "Phone": "+995 577 11 22 33",
                                    "Street and number": "Pekini 8"})
        e2e.wait_until(lambda: "Pekini 8" in (self.panel_text() or ""), what="the address in the panel")
        code = parcel_code(order)
        scratch = pathlib.Path(program.scratch)

        program.click("button", "Parcel label")
        dialog = program.find("dialog", "Parcel label")
        where = Select(program.find("combobox", "Where", dialog))
        self.assertEqual([o.text for o in where.options],
                         ["Parcels (label printer)", "Office (office printer, A4)", "Save as PDF"])
        where.select_by_visible_text("Office (office printer, A4)")
        # A sheet takes the 4 × 6 in label: the preview at 100 dpi is 400 × 600.
        e2e.wait_until(lambda: program.driver.execute_script(PREVIEW) == [400, 600, "Parcel label preview"],
                       what="the 4 × 6 in preview")
        program.click("button", "Print", dialog)
        program.wait_text("Parcel label sent to Office")
        jobs = self.lp / "jobs"
        sheet = e2e.wait_until(lambda: (jobs / "0.pdf").exists() and jobs / "0.pdf", what="the sheet given to lp")
        args = (jobs / "0.args").read_text().splitlines()
        self.assertEqual(args[:2], ["-d", "office-queue"])
        self.assertIn("media=A4", args)
        info = subprocess.run(["pdfinfo", str(sheet)], capture_output=True, text=True, check=True).stdout
        self.assertRegex(info, r"Pages:\s+1\n")
        self.assertRegex(info, r"Page size:\s+595\.\d+ x 841\.\d+ pts \(A4\)")
        # At 100 dpi 10 mm is 39 dots: the cut line runs round the label at its true 4 × 6 in size, in dashes.
        subprocess.run(["pdftoppm", "-r", "100", "-gray", "-singlefile", str(sheet), str(scratch / "sheet")], check=True, timeout=60)
        left, top, right, bottom, runs = dark_box(scratch / "sheet.pgm")
        for got, want in ((left, 39.4), (top, 39.4), (right, 439.4), (bottom, 639.4)):
            self.assertLess(abs(got - want), 2.5, f"the cut line at {(left, top, right, bottom)}")
        self.assertGreater(runs, 10, "the top cut line is not dashed")
        pages = scratch / "sheet-pages"
        pages.mkdir()
        self.assertEqual(decoded(sheet, pages), [code])

        # Without a printer: a PDF of two 4 × 6 in pages in Downloads, opened from the toast.
        program.click("button", "Parcel label")
        dialog = program.find("dialog", "Parcel label")
        Select(program.find("combobox", "Where", dialog)).select_by_visible_text("Save as PDF")
        program.click("button", "One box more", dialog)
        opened = test_payment.Payment.pdf_viewer(self)
        program.click("button", "Save as PDF", dialog)
        toast = e2e.wait_until(lambda: next((t for t in program.find_all("status", None)
                                             if "parcel labels saved as" in t.text), None), what="the saved toast")
        name = re.search(r"2 parcel labels saved as (\S+\.pdf)", toast.text).group(1)
        pdf = scratch / "home" / "Downloads" / name
        # Opened from the toast before the file is read: on a loaded machine the reading outlasts it.
        program.click("button", "Open", toast)
        e2e.wait_until(lambda: opened.exists() and opened.read_bytes() == pdf.read_bytes(), what="the PDF opened")
        info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
        self.assertRegex(info, r"Pages:\s+2\n")
        self.assertRegex(info, r"Page size:\s+288(\.0\d*)? x 432(\.0\d*)? pts")
        pages = scratch / "pdf-pages"
        pages.mkdir()
        self.assertEqual(decoded(pdf, pages), [code, code])

        # The code read off the label, scanned on the orders page, opens the order.
        number = program.query("SELECT order_number FROM orders WHERE id = ?", order)[0][0]
        link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if a.text.startswith("Orders")), None),
                              what="the Orders link")
        link.click()
        program.find("heading", "Orders")
        os.write(self.scanner, code.encode() + b"\r")
        detail = program.find("region", "Order detail")
        e2e.wait_until(lambda: f"#{number}" in detail.text, what="the scanned order's detail")


if __name__ == "__main__":
    e2e.main()
