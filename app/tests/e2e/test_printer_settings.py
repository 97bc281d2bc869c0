#!/usr/bin/env python3
"""The Printers and Documents tabs on the real program, against the project's test printer on 127.0.0.1: a
printer saved without an address sends nothing from Test print, Buzzer or Identify; typed ports 0, 70000
and 91a leave the port; finished with the printer's address it prints the test page, and Identify reads
its model "ABC-80" and, as it answers only the paper sensor, "Offline"; a label printer takes its sizes
as typed and prints a test label the printer decodes; Test kick without a drawer printer says so, with
one saved it pulses that printer and the opening is recorded; a printer is removed. Documents: switching
sub-tabs leaves the page clean, a typed footer reaches the preview and a discard takes it out of the box
and the preview again, a logo picked from the held pictures shows in its row and the preview and is
stored, Georgian on an ascii receipt printer is said to print as nothing, an unnamed profile blocks
saving, rules by delivery listing say they are not available in this build, and the six values are
written in one command; the register X and Z of a made-up session are previewed (only the Z with its
shortfall), and a page template as its page, a bill titled "INVOICE" when asked. A cashier is not
offered the tabs and cannot write "printers". Both tabs at 1024 × 768 and 1920 × 1080: no sideways
scroll, touch targets of 48 px. What was stored is read from corvanto.db."""
import base64
import hashlib
import json
import pathlib

from selenium.webdriver.support.ui import Select

import program as e2e
from test_catalog_settings import png
from test_printing import PULSE, FakePrinter

SIZES = [(1024, 768), (1920, 1080)]
MENU = {"brands": [{"brand": "main", "sections": [{"id": "drinks", "title": {"en": "Drinks"}, "items": [
    {"id": "coffee", "name": {"en": "Coffee"}, "priceMinor": 300}]}]}]}
SMALL_TARGETS = r"""
const [root] = arguments;
return [...root.querySelectorAll('button, select, input[type=text], textarea')].filter((el) => el.getClientRects().length > 0)
  .map((el) => [el.textContent.trim() || el.getAttribute('aria-label') || el.id, el.getBoundingClientRect().height])
  .filter(([, h]) => h < 48);
"""
IN_VIEW = ("const r = arguments[0].getBoundingClientRect();"
           "return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;")


def retype(field, text):
    e2e.erase(field)
    field.send_keys(text)


class PrinterSettings(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        scratch = pathlib.Path(program.scratch)
        # It answers the model question with "_ABC-80\0", and of the status questions only the paper sensor's.
        cls.printer = FakePrinter(scratch / "kitchen-printer", answers=["1d4943=5f4142432d383000", "100404=12"])
        # The label printer answers the TSPL question with its model, "TDP-245".
        cls.labels = FakePrinter(scratch / "label-printer", answers=["7e21540d0a=5444502d3234350d0a"])
        cls.configure([["venue.name", "Chez Test"], ["venue.currency", "EUR"], ["venue.currencyDigits", "2"], ["stations.enabled", "true"],
                       ["stations", json.dumps([{"id": "grill", "name": "Grill", "output": "screen"}])],
                       ["brands", json.dumps([{"slug": "main", "name": "Main"}])], ["service.manualOrderTypes", '["take_away"]'],
                       ["service.askCustomerName", "false"], ["orders.askGuestCount", "false"]])
        program.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
        cls.sam = program.add_staff("Sam", "cashier", hashlib.sha256(b"1357").hexdigest())
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", cls.pin)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")

    @classmethod
    def tearDownClass(cls):
        for printer in (cls.printer, cls.labels):
            printer.stop()
        super().tearDownClass()

    # ---- helpers -----------------------------------------------------------------------------

    def setting(self, key):
        rows = self.program.query("SELECT value FROM venue_config WHERE key = ?", key)
        return json.loads(rows[0][0]) if rows and rows[0][0] else None

    def printers(self):
        return self.setting("printers") or []

    def printer_named(self, name):
        return next((p for p in self.printers() if p["name"] == name), None)

    def bar_line(self):
        return e2e.fresh(lambda: self.program.driver.find_element("css selector", ".save-bar__line").text)

    def open_page(self, name):
        program = self.program
        program.driver.set_window_size(1024, 768)
        program.open_settings_board()
        program.click("button", name, program.find("navigation", "Settings pages"))
        e2e.wait_until(lambda: program.find_all("heading", name), what=f"the {name} page")

    def field(self, name, within=None):
        return self.program.find("textbox", name, within)

    def choose(self, name, text, within=None):
        # Chosen once the list takes input: one just drawn may not yet.
        e2e.wait_until(lambda: Select(self.program.find("combobox", name, within)).select_by_visible_text(text) or True,
                       what=f"{name!r} to take {text!r}")

    def toast(self, words):
        e2e.wait_until(lambda: any(words in t.text for t in self.program.find_all("alert") + self.program.find_all("status")),
                       what=f"the notice {words!r}")

    def check_sizes(self, what, root_css=".settings-page"):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT)), what="the layout")
            size = f"{what} at {layout['width']} × {layout['height']}"
            self.assertEqual(layout["sideways"], [], f"sideways scroll on {size}")
            self.assertFalse(layout["bodyWide"], f"the page body is wider than its area on {size}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window on {size}")
            root = program.css(root_css)
            self.assertEqual(program.driver.execute_script(SMALL_TARGETS, root), [], f"touch targets under 48 px on {size}")
        program.driver.set_window_size(1024, 768)

    def editor(self, title):
        return self.program.find("dialog", title)

    # ---- the walk ----------------------------------------------------------------------------

    def test_1_printers(self):
        program = self.program
        self.open_page("Printers")
        self.check_sizes("the empty Printers tab")

        program.click("button", "Add a printer")
        dialog = self.editor("Add a printer")
        save = program.find("button", "Save", dialog)
        self.assertFalse(save.is_enabled(), "Save with a blank name")
        self.field("Name", dialog).send_keys("Kitchen")
        for typed in ("0", "70000", "91a"):
            retype(self.field("Port", dialog), typed)
        self.check_sizes("the printer editor", ".till-dialog")
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: self.printer_named("Kitchen"), what="the printer stored")
        stored = self.printer_named("Kitchen")
        self.assertEqual((stored["transport"], stored["port"], stored["roles"], stored.get("address")), ("network", 9100, ["receipt"], None))
        self.assertRegex(stored["id"], r"^[0-9a-f]{8}$")

        row = program.find("group", "Kitchen")
        for action in ("Test print", "Buzzer"):
            program.click("button", action, row)
            self.toast("Kitchen has no address yet — open Edit and finish the connection")
        program.click("button", "Identify", row)
        self.toast("Kitchen: this printer answers no queries")
        self.assertEqual(self.printer.jobs(), [], "a printer without an address was sent something")

        program.click("button", "Edit", row)
        dialog = self.editor("Edit printer")
        self.field("Host", dialog).send_keys("127.0.0.1")
        retype(self.field("Port", dialog), str(self.printer.port))
        program.click("checkbox", "Kitchen tickets", dialog)
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: self.printer_named("Kitchen").get("address") == "127.0.0.1", what="the address stored")
        self.assertEqual((self.printer_named("Kitchen")["port"], self.printer_named("Kitchen")["roles"]), (self.printer.port, ["receipt", "kitchen"]))

        row = program.find("group", "Kitchen")
        program.click("button", "Test print", row)
        self.toast("Kitchen: test sent")
        page = e2e.wait_until(lambda: next((t for t in self.printer.transcripts() if "CORVANTO TEST" in t), None), what="the test page")
        self.assertIn("Kitchen", page)
        self.assertTrue(page.strip().endswith("cut"), page)

        program.click("button", "Identify", row)
        e2e.wait_until(lambda: e2e.fresh(lambda: [s.text for s in program.find_all("status", None, program.find("group", "Kitchen"))]) == ["Offline"],
                       seconds=60, what="the Offline badge")
        self.assertIn("ABC-80", program.find("group", "Kitchen").text)

        # A label printer: its sizes as typed, a width of 0 ignored, a gap of 0 kept.
        program.click("button", "Add a printer")
        dialog = self.editor("Add a printer")
        self.field("Name", dialog).send_keys("Labels")
        self.field("Host", dialog).send_keys("127.0.0.1")
        retype(self.field("Port", dialog), str(self.labels.port))
        self.choose("Kind", "Label printer", dialog)
        retype(self.field("Label width (mm)", dialog), "50,8")
        retype(self.field("Label width (mm)", dialog), "0")
        retype(self.field("Label height (mm)", dialog), "30")
        retype(self.field("Gap between labels (mm)", dialog), "0")
        # A printer on this computer is asked nothing until it is saved.
        program.click("button", "Ask the printer", dialog)
        e2e.wait_until(lambda: any(x.text == "127.0.0.1 is this computer or a link-local address: save the printer first"
                                   for x in program.find_all("status", None, dialog)), what="the refusal")
        self.assertEqual(self.labels.jobs(), [], "the unsaved printer was asked")
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: self.printer_named("Labels"), what="the label printer stored")
        program.click("button", "Edit", program.find("group", "Labels"))
        dialog = self.editor("Edit printer")
        program.click("button", "Ask the printer", dialog)
        e2e.wait_until(lambda: any(x.text == "It answers in TSPL: TDP-245" for x in program.find_all("status", None, dialog)), what="the language answer")
        program.click("button", "Save", dialog)
        labels = self.printer_named("Labels")
        self.assertEqual(labels["roles"], [])
        self.assertEqual({k: labels["label"][k] for k in ("language", "widthMm", "heightMm", "gapMm", "dpi")},
                         {"language": "tspl", "widthMm": 50.8, "heightMm": 30, "gapMm": 0, "dpi": 203})
        program.click("button", "Test print", program.find("group", "Labels"))
        self.toast("Test label sent to Labels.")
        (decoded,) = e2e.wait_until(lambda: list(self.labels.folder.glob("conn-*-label-0.png")), what="the test label decoded")
        # The test printer writes a connection's bytes after its pictures.
        job = decoded.with_name(decoded.name.split("-label-")[0] + ".bin")
        e2e.wait_until(job.exists, what="the test label's bytes")
        self.assertTrue(job.read_bytes().startswith(b"SIZE 50.8 mm,30 mm\r\nGAP 0 mm,0 mm\r\n"), job.read_bytes()[:60])

        # The drawer: nothing to kick through, then the kitchen printer, saved through the bar.
        before = len(self.printer.jobs())
        program.click("button", "Test kick")
        self.toast("Pick the drawer printer first")
        self.choose("Kick through printer", "Kitchen")
        e2e.wait_until(lambda: self.bar_line() != "Everything saved.", what="the drawer unsaved")
        program.click("button", "Test kick")
        e2e.wait_until(lambda: PULSE in self.printer.jobs()[before:], what="the drawer's pulse")
        e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM order_events WHERE type = 'drawer.opened' AND json_extract(payload, '$.trigger') = 'test'") == [(1,)],
                       what="the test kick recorded")
        program.click("button", "Save", program.find("region", "Save"))
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the drawer saved")
        self.assertEqual(self.setting("drawer"), {"printerId": self.printer_named("Kitchen")["id"], "kickOn": ["cash_tender"]})

        self.check_sizes("the Printers tab with two printers")
        self.stations_offer_the_printers()
        self.seven_coffees_print_seven_stickers()
        self.open_page("Printers")
        program.click("button", "Remove", program.find("group", "Labels"))
        program.click("button", "Remove it")
        e2e.wait_until(lambda: self.printer_named("Labels") is None, what="the label printer removed")
        self.assertEqual([p["name"] for p in self.printers()], ["Kitchen"])

    def stations_offer_the_printers(self):
        """The stations tab offers the saved kitchen printer and, with a label printer saved, item labels."""
        program = self.program
        self.open_page("Stations")
        station = program.find("group", "Grill")
        self.assertEqual([o.text for o in Select(program.find("combobox", "Printer", station)).options], ["No printer", "Kitchen"])
        warning = "No printer chosen — this station's tickets print nowhere. Choose the printer for it."
        self.assertNotIn(warning, station.text)
        self.choose("Output", "Printer", station)
        program.wait_text(warning)
        self.choose("Printer", "Kitchen", station)
        e2e.wait_until(lambda: warning not in program.text(), what="the warning gone")
        self.choose("Item labels", "Labels", station)
        program.click("switch", "Print as the ticket is sent", station)
        program.click("button", "Save", program.find("region", "Save"))
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the stations saved")
        kitchen, labels = self.printer_named("Kitchen")["id"], self.printer_named("Labels")["id"]
        self.assertEqual(self.setting("stations"), [{"id": "grill", "name": "Grill", "output": "printer", "printerId": kitchen,
                                                     "itemLabels": {"printerId": labels, "auto": True}}])

    def seven_coffees_print_seven_stickers(self):
        """Seven coffees on one line, sent to the grill, print its ticket on the kitchen printer and a sticker for
        each cup, 1/7 to 7/7, each its own label job, on the label printer."""
        program = self.program
        before = len(self.labels.jobs())
        program.click("link", "Order entry")
        program.wait_till()
        program.click_first("button", "New order")
        for n in range(1, 8):
            program.click("button", "Coffee")
            e2e.wait_until(lambda: program.query("SELECT COALESCE(SUM(qty), 0) FROM order_items") == [(n,)], what=f"coffee {n}")
        program.click("button", "Send 1 to kitchen")
        e2e.wait_until(lambda: len(self.labels.jobs()) == before + 7, what="seven stickers")
        stickers = [p.read_bytes() for p in sorted(self.labels.folder.glob("conn-*-label-0.png"),
                                                   key=lambda p: int(p.name.split("-")[1]))][-7:]
        self.assertEqual(len({hashlib.sha256(p).hexdigest() for p in stickers}), 7, "the seven stickers are not all different")
        self.assertTrue(all(job.startswith(b"SIZE 50.8 mm,30 mm") for job in self.labels.jobs()[before:]))
        e2e.wait_until(lambda: any("Coffee" in t for t in self.printer.transcripts()), what="the grill's ticket")

    def test_2_documents(self):
        program = self.program
        self.open_page("Documents")
        preview = program.find("img", "Preview")
        self.assertIn("SALES RECEIPT", preview.text)
        self.assertIn("Chez Test", preview.text)
        for tab in ("Kitchen ticket", "Bag slip", "Register X/Z", "Receipt & bill"):
            program.click("tab", tab)
        self.assertEqual(self.bar_line(), "Everything saved.")

        # A typed footer discarded leaves the box and the preview both, as they were.
        footer = self.field("Footer lines")
        was = footer.get_attribute("value")
        footer.send_keys("Typed then discarded")
        e2e.wait_until(lambda: "Typed then discarded" in program.find("img", "Preview").text, what="the typed footer in the preview")
        program.click("button", "Discard changes", program.find("region", "Save"))

        def discarded():
            for button in program.find_all("button", "Confirm", program.find("region", "Save")):
                button.click()
            return self.bar_line() == "Everything saved."
        e2e.wait_until(discarded, what="the discard")
        e2e.wait_until(lambda: "Typed then discarded" not in program.find("img", "Preview").text
                       and self.field("Footer lines").get_attribute("value") == was, what="the footer as it was, in the box and the preview")

        footer = self.field("Footer lines")
        footer.send_keys("See you soon")
        e2e.wait_until(lambda: "See you soon" in program.find("img", "Preview").text, what="the footer in the preview")
        # The logo is one of the held pictures, shown in its row and above the preview.
        picture = png(40, 20)
        logo_url = "local:" + hashlib.sha256(picture).hexdigest()
        program.command("images_put", {"url": logo_url, "contentType": "image/png", "base64": base64.b64encode(picture).decode()})
        program.click("button", "Choose from gallery…", program.find("group", "Logo"))
        program.click("button", "Picture 1", program.find("dialog", "Choose the logo"))
        e2e.wait_until(lambda: len(program.find_all("img", "The logo")) == 2, what="the logo in its row and the preview")
        self.choose("Document language", "ქართული (Georgian)")
        program.wait_text("ქართული (Georgian) prints as nothing at all on Kitchen (ascii).")

        program.click("button", "+ Add profile")
        e2e.wait_until(lambda: "every document profile needs a name" in self.bar_line(), what="the naming problem")
        self.assertFalse(program.find("button", "Save", program.find("region", "Save")).is_enabled(), "Save with an unnamed profile")
        self.field("Profile name").send_keys("Wolt")
        program.click_for("button", "Add rule", lambda: program.find_all("group", "Rule 1"), what="the first rule")
        # No order bridge venue is connected here: a rule can name any listing, and nothing else yet.
        listing = Select(program.find("combobox", "Listing", program.find("group", "Rule 1")))
        self.assertEqual([o.text for o in listing.options], ["Any listing"])
        self.assertNotIn("not available in this build", program.text())
        self.choose("Platform", "Wolt", program.find("group", "Rule 1"))
        self.check_sizes("the Documents tab")

        program.click("tab", "Kitchen ticket")
        self.assertIn("1 x Tomato soup", program.find("img", "Preview").text)
        self.assertIn("Printing uses “Kitchen”: 80mm / ascii", program.text())
        self.choose("Copies", "2")
        self.assertNotIn("04.08.2026", program.find("img", "Preview").text)
        self.choose("Date format", "04.08.2026")
        e2e.wait_until(lambda: "04.08.2026 19:42" in program.find("img", "Preview").text, what="the fired date on the ticket")
        self.check_sizes("the Kitchen ticket sub-tab")
        program.click("switch", "Sound the buzzer")
        program.click("button", "Save", program.find("region", "Save"))
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the documents saved")
        receipt, profiles = self.setting("receipt"), self.setting("documents.profiles")
        self.assertEqual((receipt["footerLines"], receipt["locale"], receipt["logo"]), (["See you soon"], "ka", logo_url))
        self.assertEqual([p["name"] for p in profiles], ["Wolt"])
        self.assertEqual(self.setting("documents.assign"), [{"match": {"platform": "wolt"}, "profileId": profiles[0]["id"]}])
        self.assertEqual(self.setting("documents.kitchen"), {"copies": 2, "buzzer": True, "dateFormat": "DD.MM.YYYY"})
        (keys,) = program.query("SELECT json_extract(payload, '$.keys') FROM order_events WHERE type = 'config.updated' ORDER BY seq DESC LIMIT 1")[0]
        self.assertEqual(sorted(json.loads(keys)), sorted(["receipt", "documents.profiles", "documents.assign", "documents.kitchen",
                                                           "documents.bagSlip", "documents.reports"]))
        self.reports_preview()
        self.page_preview()

    def reports_preview(self):
        # The register's own builder lays out a made-up session: an X never shows the count, a Z shows the shortfall.
        program = self.program
        program.click("tab", "Bag slip")
        program.click("switch", "Print the venue’s name")
        e2e.wait_until(lambda: "Chez Test" in program.find("img", "Preview").text, what="the venue's name on the bag slip")
        self.check_sizes("the Bag slip sub-tab")
        program.click("tab", "Register X/Z")
        x = program.find("img", "Preview").text
        self.assertIn("X REPORT (non-fiscal)", x)
        self.assertNotIn("Short", x)
        self.field("Signature lines (one label per line)").send_keys("Manager")
        e2e.wait_until(lambda: "Manager: ____" in program.find("img", "Preview").text, what="the signature label in the X preview")
        program.click("tab", "Z report")
        z = program.find("img", "Preview").text
        self.assertIn("Z COPY (non-fiscal)", z)
        self.assertRegex(z, r"Short +-2\.50")
        self.assertIn("Printing uses “Kitchen”: 80mm / ascii", program.text())
        self.check_sizes("the Register X/Z sub-tab")
        program.click("button", "Save", program.find("region", "Save"))
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the reports saved")
        self.assertEqual(self.setting("documents.reports"), {"signatureLabels": ["Manager"]})
        self.assertTrue(self.setting("documents.bagSlip")["venueNameLine"])

    def page_preview(self):
        # A page template (the Wolt profile's) is previewed as its page: the bill titled as an invoice when asked.
        program = self.program
        program.click("tab", "Receipt & bill")
        # Out from under the save bar and its "Saved" notice.
        program.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", program.find("combobox", "Paper"))
        self.choose("Paper", "Office page (A4 or Letter)")
        page = program.find("img", "Page preview")
        self.assertIn("Chez Test", page.text)
        self.assertIn("See you soon", page.text)
        # The page's own words are in the profile's language, Georgian here.
        self.assertIn("გვერდი 1 / 1", page.text)
        # The profile took the default's logo when it was added; the page draws it in its header.
        e2e.wait_until(lambda: [i for i in program.find("img", "Page preview").find_elements("css selector", "header img")
                                if i.get_attribute("alt") == "The logo" and i.get_attribute("src").startswith("data:image/")],
                       what="the logo on the page preview")
        program.wait_text("A sample page on A4. No office printer is set up yet.")
        self.assertEqual(program.find_all("img", "Preview"), [])
        program.click("tab", "Bill")
        self.assertNotIn("INVOICE", program.find("img", "Page preview").text)
        program.click("switch", "Title bills “INVOICE”")
        e2e.wait_until(lambda: "INVOICE" in program.find("img", "Page preview").text, what="the invoice title on the page")
        self.check_sizes("the page preview")
        program.click("button", "Save", program.find("region", "Save"))
        e2e.wait_until(lambda: self.bar_line() == "Everything saved.", what="the page template saved")
        # The Wolt profile is the template being edited; the default stays on the roll.
        (wolt,) = self.setting("documents.profiles")
        self.assertEqual((wolt["page"], wolt["pageLayout"], wolt["logo"]), ("page", {"invoiceTitle": True}, self.setting("receipt")["logo"]))
        self.assertNotIn("page", self.setting("receipt"))

    def test_2b_a_bill_under_a_page_profile_offers_its_page_print(self):
        """A rule sending the brand's orders to the page profile: the coffees' bill opens on the page, whose print
        lays it out and sends it to the office printer's queue (here one with no print system behind it)."""
        program = self.program
        kitchen = self.printers()
        (wolt,) = self.setting("documents.profiles")
        office = {"id": "office", "name": "Office", "transport": "document", "address": "no-such-queue", "roles": ["document"]}
        self.configure([["printers", json.dumps(kitchen + [office])], ["documents.assign", json.dumps([{"match": {"brand": "main"}, "profileId": wolt["id"]}])]])
        try:
            program.click("link", "Order entry")
            program.wait_till()
            program.click("button", "Bill")
            dialog = program.find("dialog", "Bill")
            self.assertEqual(program.find("button", "Page (A4)", dialog).get_attribute("aria-pressed"), "true")
            program.click("button", "Print bill", dialog)
            e2e.wait_until(lambda: "Office: the bill did not print." in dialog.text, what="the page print's failure from the queue")
            program.click("button", "Cancel", dialog)
        finally:
            self.configure([["printers", json.dumps(kitchen)]])

    def test_3_a_cashier_is_offered_neither_tab_and_cannot_write_printers(self):
        program = self.program
        answer = program.call("set_venue_config_as", {"actorStaffId": self.sam, "entries": [["printers", "[]"]]})
        self.assertFalse(answer.get("ok"), answer)
        self.assertEqual([p["name"] for p in self.printers()], ["Kitchen"])
        program.click("button", "Sign out")
        # The coffees are still open: Ana leaves them as they are.
        program.click("button", "Sign out without handing over")
        program.tap_sign_in("Sam", "1357")
        program.open_settings_board()
        board = program.find("navigation", "Settings pages")
        self.assertEqual(program.find_all("button", "Printers", board) + program.find_all("button", "Documents", board), [])


if __name__ == "__main__":
    e2e.main()
