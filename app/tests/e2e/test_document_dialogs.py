#!/usr/bin/env python3
"""The till's bill and receipt dialogs on the real program at 1024 × 768: the venue's templates
offered beside the default one and the preview drawn with the one picked, the roll or the A4 page
with the printer each goes to (a recording lp behind the office printer, the project's test printer
for the roll), the page printed with the picked template, the line that stands for a missing office
printer, and the amber note once an original receipt was printed, read from the order's events."""
import json
import pathlib
import shutil
import subprocess

from selenium.webdriver.support.ui import Select

import program as e2e
from test_delivery import recording_lp
from test_order_detail_acts import order_detail
from test_printing import FakePrinter
from test_small_screen import SHOWN
from till_sale import TillSale

ROLL = {"id": "till", "name": "Till printer", "transport": "network", "address": "127.0.0.1", "roles": ["receipt"],
        "paperWidth": "80mm", "encoding": "utf8", "ownerDeviceId": "master"}
OFFICE = {"id": "office", "name": "Office", "transport": "document", "address": "office-queue", "sheet": "a4",
          "roles": ["document"], "ownerDeviceId": "master"}
PROFILE = {"id": "p-terrace", "name": "Terrace", "headerLines": ["TERRACE BAR"]}


class DocumentDialogs(TillSale):
    display = "1024x768x24"
    items = ({"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},)
    settings = (["receipt", json.dumps({"headerLines": ["HOUSE KITCHEN"], "printOnClose": False})],
                ["documents.profiles", json.dumps([PROFILE])], ["stations.enabled", "false"])

    @classmethod
    def setUpClass(cls):
        # The office printer's jobs go to a recording lp found first on the program's PATH.
        cls.lp = recording_lp()
        super().setUpClass()
        cls.addClassCleanup(shutil.rmtree, cls.lp, True)
        cls.till = FakePrinter(pathlib.Path(cls.program.scratch) / "till-printer")
        cls.addClassCleanup(cls.till.stop)
        cls.set_printers([{**ROLL, "port": cls.till.port}, OFFICE])
        cls().submit("register.open", {"openingFloatMinor": 100_00})

    @classmethod
    def set_printers(cls, printers):
        cls.configure([["printers", json.dumps(printers)]])

    def tearDown(self):
        for dialog in self.program.find_all("dialog", None):
            self.program.click("button", "Cancel", dialog)

    def roll_text(self, dialog):
        return dialog.find_element("css selector", "pre.roll-preview").text

    def pressed(self, dialog):
        return [b.text for b in self.program.find_all("button", None, self.program.find("group", "Paper", dialog))
                if b.get_attribute("aria-pressed") == "true"]

    def fits(self, dialog, print_label):
        program = self.program
        for width, height in ((1024, 768), (1920, 1080)):
            program.driver.set_window_size(width, height)
            layout = e2e.wait_until(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT), what="the layout")
            self.assertEqual(layout["sideways"], [], f"the dialog at {width}×{height}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the dialog at {width}×{height}")
            button = program.find("button", print_label, dialog)
            e2e.wait_until(lambda: program.driver.execute_script(SHOWN, button), what=f"{print_label} in view at {width}×{height}")
        program.driver.set_window_size(1024, 768)

    def test_a_the_bill_on_a_template_picked_and_printed_as_the_page(self):
        program = self.program
        self.new_order("soup")
        program.click("button", "Bill")
        dialog = program.find("dialog", "Bill")
        template = Select(program.find("combobox", "Template", dialog))
        self.assertEqual([o.text for o in template.options], ["Default template", "Terrace"])
        self.assertEqual(template.first_selected_option.text, "Default template")
        self.assertEqual(self.pressed(dialog), ["Terminal roll"])
        program.wait_text("Prints on Till printer")
        e2e.wait_until(lambda: "HOUSE KITCHEN" in self.roll_text(dialog), what="the default template's header on the roll")
        template.select_by_visible_text("Terrace")
        e2e.wait_until(lambda: "TERRACE BAR" in self.roll_text(dialog), what="the picked template's header on the roll")
        program.click("button", "Page (A4)", dialog)
        self.assertEqual(self.pressed(dialog), ["Page (A4)"])
        program.wait_text("Prints on Office — A4")
        page = program.find("img", "Preview", dialog)
        e2e.wait_until(lambda: "TERRACE BAR" in page.text, what="the page drawn with the picked template")
        self.fits(dialog, "Print bill")
        program.click("button", "Print bill", dialog)
        jobs = self.lp / "jobs"
        sheet = e2e.wait_until(lambda: (jobs / "0.pdf").exists() and jobs / "0.pdf", what="the page given to lp")
        args = (jobs / "0.args").read_text().splitlines()
        self.assertEqual(args[:2], ["-d", "office-queue"])
        self.assertIn("media=A4", args)
        text = subprocess.run(["pdftotext", str(sheet), "-"], capture_output=True, text=True, check=True, timeout=60).stdout
        self.assertIn("TERRACE BAR", text)
        self.assertNotIn("HOUSE KITCHEN", text)

    def test_b_without_an_office_printer_the_page_is_only_read(self):
        program = self.program
        self.set_printers([{**ROLL, "port": self.till.port}])
        self.addCleanup(self.set_printers, [{**ROLL, "port": self.till.port}, OFFICE])
        self.new_order("soup")
        program.click("button", "Bill")
        dialog = program.find("dialog", "Bill")
        page = program.find("button", "Page (A4)", dialog)
        e2e.wait_until(lambda: "document-choice--dimmed" in page.get_attribute("class"), what="the page dimmed")
        self.assertNotIn("document-choice--dimmed", program.find("button", "Terminal roll", dialog).get_attribute("class"))
        page.click()
        program.wait_text("No office printer is set up on this device — the A4 page can still be read here or saved as a PDF.")
        program.find("img", "Preview", dialog)
        self.assertFalse(program.find("button", "Print bill", dialog).is_enabled())
        self.assertTrue(program.find("button", "Save PDF", dialog).is_enabled())

    def test_c_once_an_original_receipt_was_printed_the_receipt_says_so(self):
        program = self.program
        order = self.new_order("soup")
        self.submit("tender.apply", {"orderId": order, "method": "cash", "amountMinor": 450, "tipMinor": 0})
        program.click("button", "Receipt")
        dialog = program.find("dialog", "Receipt")
        program.wait_text("Prints on Till printer")
        # Never printed, nothing warns, and what prints is a copy until the original is asked for.
        self.assertNotIn("An original has already been printed.", dialog.text)
        self.assertFalse(program.find("checkbox", "Print as the original", dialog).is_selected())
        program.find("button", "Print copy", dialog)
        program.click("checkbox", "Print as the original", dialog)
        self.fits(dialog, "Print original")
        before = len(self.till.jobs())
        program.click("button", "Print original", dialog)
        e2e.wait_until(lambda: len(self.till.jobs()) == before + 1, what="the original on the roll")
        kinds = e2e.wait_until(lambda: [json.loads(p)["kind"] for (p,) in program.query(
            "SELECT payload FROM order_events WHERE type = 'receipt.printed' AND order_id = ?", order)] or None, what="the print recorded")
        self.assertEqual(kinds, ["original"])
        # Printed, the dialog closes with its notice.
        program.wait_text("Receipt reprinted")
        e2e.wait_until(lambda: not program.find_all("dialog", "Receipt"), what="the receipt dialog closed")
        program.click("button", "Receipt")
        dialog = program.find("dialog", "Receipt")
        program.wait_text("An original has already been printed.")
        self.assertFalse(program.find("checkbox", "Print as the original", dialog).is_selected())
        self.assertEqual(program.find("button", "Print copy", dialog).text, "Print copy")
        # A gift receipt goes to the roll only, and the note about the original goes with the choice.
        program.click("checkbox", "Gift receipt", dialog)
        e2e.wait_until(lambda: not program.find_all("group", "Paper", dialog), what="the paper choice gone")
        self.assertNotIn("An original has already been printed.", dialog.text)

    def test_d_a_split_check_prints_on_the_roll_even_under_a_page_template(self):
        program = self.program
        self.configure([["documents.profiles", json.dumps([{**PROFILE, "page": "page"}])],
                        ["documents.assign", json.dumps([{"match": {"brand": "corvanto"}, "profileId": PROFILE["id"]}])]])
        self.addCleanup(self.configure, [["documents.profiles", json.dumps([PROFILE])], ["documents.assign", "[]"]])
        order = self.new_order("soup")
        self.submit("item.set_qty", {"orderItemId": program.query("SELECT id FROM order_items WHERE order_id = ?", order)[0][0], "qty": 2})
        self.submit("order.split", {"orderId": order, "checks": [{"amountMinor": 500}, {"amountMinor": 400}]})
        for check, amount in program.query("SELECT id, amount_minor FROM checks WHERE order_id = ? ORDER BY seq", order):
            self.submit("tender.apply", {"orderId": order, "checkId": check, "method": "cash", "amountMinor": amount, "tipMinor": 0})
        e2e.wait_until(lambda: program.query("SELECT status FROM orders WHERE id = ?", order) == [("closed",)], what="the order closed")
        detail = order_detail(program, order)
        # The order's own receipt goes on the template's page ...
        program.click("button", "Receipt", detail)
        dialog = program.find("dialog", "Receipt")
        e2e.wait_until(lambda: self.pressed(dialog) == ["Page (A4)"], what="the order's receipt on the page")
        program.click("button", "Cancel", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", None), what="the order's receipt closed")
        # ... and a check's goes on the roll, with no page to choose or print.
        region = program.find("region", "Split into 2 checks", detail)
        program.click("button", "Receipt Part 2", region)
        dialog = program.find("dialog", "Receipt")
        e2e.wait_until(lambda: "4.00" in self.roll_text(dialog), what="the second check's receipt on the roll")
        program.wait_text("Prints on Till printer")
        self.assertEqual(program.find_all("group", "Paper", dialog), [])
        self.assertEqual([b.text for b in program.find_all("button", None, dialog) if "page" in b.text.lower()], [])
        # The Orders page turns wide and back under it, and the dialog stays open and whole.
        self.fits(dialog, "Print receipt")
        before, pages = len(self.till.jobs()), len(list((self.lp / "jobs").glob("*.pdf")))
        program.click("button", "Print receipt", dialog)
        e2e.wait_until(lambda: len(self.till.jobs()) == before + 1, what="the check's receipt on the roll")
        self.assertEqual(len(list((self.lp / "jobs").glob("*.pdf"))), pages)
        program.click("button", "Cancel", dialog)
        program.click("link", "Order entry")
        program.wait_till()


if __name__ == "__main__":
    e2e.main()
