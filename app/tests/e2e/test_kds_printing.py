#!/usr/bin/env python3
"""A kitchen screen that drives the grill's printer: a second real program, paired with the master
over its LAN server as a kitchen screen, prints the grill's tickets of orders taken on the master on
its own test printer, and the master prints none of them. With that printer off, the kitchen screen
reports the ticket missed, the master stores the report under the kitchen screen's id, and
"Print again" on the kitchen screen prints it once the printer is back. A card's own print button
prints its ticket again, and the order details print its item labels on the station's label
printer. The whole
file runs in a network namespace of its own (loopback only), so the LAN server reaches nothing else."""
import json
import pathlib

import program as e2e
from program_harness import namespaced, pair_over_lan
from test_printing import FakePrinter

NAMESPACED = "CORVANTO_KDS_PRINTING_E2E_NAMESPACE"
PIN = "1357"
BRAND = "main"
MENU = {"brands": [{"brand": BRAND, "sections": [{"id": "food", "title": {"en": "Food"}, "items": [
    {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 950},
    {"id": "fries", "name": {"en": "Fries"}, "priceMinor": 350},
    {"id": "shake", "name": {"en": "Shake"}, "priceMinor": 450},
]}]}]}


def in_namespace():
    """Runs this file again inside a fresh network namespace; false when none can be made here."""
    return namespaced(NAMESPACED, ("unshare", "-n"))


class KitchenScreen(e2e.PairedDevice):
    """The program as a paired kitchen screen; its own class, so that the profile it is given stays its own."""


class KitchenScreenPrinting(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        scratch = pathlib.Path(master.scratch)
        port = e2e.open_lan(master, cls.ana)
        paired = pair_over_lan(port, master.command("generate_pairing_code", {"actorStaffId": cls.ana})["code"], "Pass", "kds")
        cls.kds_id = paired["deviceId"]
        cls.grill = FakePrinter(scratch / "grill-printer")
        cls.cups = FakePrinter(scratch / "cups-printer")
        cls.addClassCleanup(cls.cups.stop)
        cls.configure([
            ["brands", json.dumps([{"slug": BRAND, "name": "Main"}])],
            # Labels by hand only: nothing prints on the label printer as the tickets are sent.
            ["stations", json.dumps([{"id": "grill", "name": "Grill", "printerId": "grill", "itemLabels": {"printerId": "cups"}}])],
            ["printers", json.dumps([{"id": "grill", "name": "Grill printer", "transport": "network", "address": "127.0.0.1",
                                      "port": cls.grill.port, "roles": ["kitchen"], "paperWidth": "80mm", "encoding": "ascii",
                                      "ownerDeviceId": cls.kds_id},
                                     {"id": "cups", "name": "Cup labels", "transport": "network", "address": "127.0.0.1",
                                      "port": cls.cups.port, "roles": [], "ownerDeviceId": cls.kds_id,
                                      "label": {"language": "tspl", "widthMm": 50, "heightMm": 30, "gapMm": 2, "dpi": 203}}])],
        ])
        master.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(MENU)})
        cls.source = master.command("get_display_source_id")
        master.submit("register.open", {"openingFloatMinor": 10000}, cls.ana, cls.source)

        KitchenScreen.profile = {"role": "kds", "masterUrl": f"https://127.0.0.1:{port}", "deviceId": cls.kds_id,
                                 "deviceName": "Pass", "deviceToken": paired["deviceToken"],
                                 "masterCertSha256": paired["certSha256"]}
        cls.kds = KitchenScreen(cls.binary, cls.artifacts / "kitchen-screen", (), "1024x768x24")
        cls.kds.start_or_keep("kitchen-screen-start")
        cls.addClassCleanup(cls.kds.close)
        cls.addClassCleanup(cls.grill.stop)
        # The kitchen screen follows the master: it has the printers and stations written above.
        e2e.wait_until(lambda: cls.kds.command("lan_status") == "live", seconds=60, what="the kitchen screen live")
        e2e.wait_until(lambda: cls.kds_id in (cls.kds.command("get_venue_config", {"key": "printers"}) or ""), seconds=60,
                       what="the printers on the kitchen screen")

    def fire_burger(self, name, dishes=("burger",)):
        """An order taken on the master with its dishes (one burger) sent to the grill; its id."""
        master = self.program

        def submit(kind, payload):
            return master.submit(kind, payload, self.ana, self.source)

        submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": BRAND, "tableId": None,
                              "tabName": name, "guestCount": None, "note": None, "reservationId": None})
        ((order,),) = master.query("SELECT id FROM orders WHERE tab_name = ?", name)
        prices = {"burger": 950, "fries": 350, "shake": 450}
        for dish in dishes:
            submit("item.add", {"orderId": order, "catalogItemId": dish, "brand": BRAND, "qty": 1, "unitPriceMinor": prices[dish]})
        submit("order.send", {"orderId": order})
        self.assertEqual(master.query("SELECT COUNT(*) FROM order_items WHERE order_id = ? AND status = 'fired'", order), [(len(dishes),)])
        return order

    def card(self, order):
        """The order's card in "New" on the kitchen screen."""
        ((number,),) = self.program.query("SELECT order_number FROM orders WHERE id = ?", order)
        return self.kds.find("group", f"New: #{number}")

    def recovered(self, order):
        return self.program.query("SELECT device_id FROM order_events WHERE type = 'ticket.print_recovered' AND order_id = ?", order)

    def test_1_the_kitchen_screen_prints_the_grills_ticket(self):
        self.fire_burger("Nino")
        e2e.wait_until(lambda: len(self.grill.jobs()) == 1, seconds=60, what="the ticket on the kitchen screen's printer")
        self.assertIn('text "1 x Burger" bold 1x2', self.grill.transcripts()[0])
        self.assertEqual(self.program.query("SELECT COUNT(*) FROM order_events WHERE type = 'ticket.print_failed'"), [(0,)])

    def test_2_a_miss_on_the_kitchen_screen_is_stored_on_the_master_under_its_id(self):
        self.grill.stop()
        printed = len(self.grill.jobs())
        order = self.fire_burger("Levan")
        (device,) = e2e.wait_until(lambda: self.program.query(
            "SELECT device_id FROM order_events WHERE type = 'ticket.print_failed' AND order_id = ?", order), seconds=60,
            what="the miss report on the master")[0]
        self.assertEqual(device, self.kds_id)
        self.assertEqual(len(self.grill.jobs()), printed)
        # The kitchen screen shows the miss, and prints it again once its printer is back.
        kds = self.kds
        e2e.wait_until(lambda: any("did not print on Grill printer" in a.text for a in kds.find_all("alert")),
                       what="the miss notice on the kitchen screen")
        self.grill = KitchenScreenPrinting.grill = FakePrinter(self.grill.folder / "again", self.grill.port)
        self.addCleanup(self.grill.stop)
        kds.click("button", "Print again")
        e2e.wait_until(lambda: len(self.grill.jobs()) == 1, what="the ticket printed again")
        e2e.wait_until(lambda: self.program.query(
            "SELECT device_id FROM order_events WHERE type = 'ticket.print_recovered' AND order_id = ?", order) == [(self.kds_id,)],
            what="the printed report on the master")


    def test_3_a_cards_print_button_prints_its_ticket_again(self):
        kds = self.kds
        # The printer of the case before ended with it.
        self.grill = KitchenScreenPrinting.grill = FakePrinter(self.grill.folder / "reprint", self.grill.port)
        self.addCleanup(self.grill.stop)
        order = self.fire_burger("Tamar")
        e2e.wait_until(lambda: len(self.grill.jobs()) == 1, seconds=60, what="the ticket printed as it was sent")
        printed = 1
        kds.click("button", "Print ticket", self.card(order))
        kds.wait_text("Ticket printed")
        e2e.wait_until(lambda: len(self.grill.jobs()) == printed + 1, what="the ticket printed again")
        self.assertIn('text "1 x Burger" bold 1x2', self.grill.transcripts()[-1])
        # No miss was recorded, so none is reported recovered.
        self.assertEqual(self.recovered(order), [])
        # A printer that does not answer.
        self.grill.stop()
        kds.click("button", "Print ticket", self.card(order))
        kds.wait_text("Ticket print failed")

    def test_4_a_reprint_after_a_recorded_miss_reports_it_once_and_the_notice_goes(self):
        kds = self.kds
        self.grill.stop()
        order = self.fire_burger("Giorgi")
        e2e.wait_until(lambda: self.program.query(
            "SELECT COUNT(*) FROM order_events WHERE type = 'ticket.print_failed' AND order_id = ?", order) == [(1,)],
            seconds=60, what="the miss on the master")
        missed = lambda: [a for a in kds.find_all("alert") if "did not print on Grill printer" in a.text and "Giorgi" in a.text]
        e2e.wait_until(missed, what="the miss notice on the kitchen screen")
        self.grill = KitchenScreenPrinting.grill = FakePrinter(self.grill.folder / "after-miss", self.grill.port)
        self.addCleanup(self.grill.stop)
        kds.click("button", "Print ticket", self.card(order))
        kds.wait_text("Ticket printed")
        e2e.wait_until(lambda: self.recovered(order) == [(self.kds_id,)], what="the printed report on the master")
        e2e.wait_until(lambda: not missed(), what="the miss notice gone")
        # The test printer files a job only once it has drawn its pictures, which a loaded machine
        # can finish after the screen says printed.
        e2e.wait_until(lambda: len(self.grill.jobs()) == 1, what="the reprint on the grill printer")
        self.assertEqual(self.recovered(order), [(self.kds_id,)])

    def test_5_item_labels_from_the_order_details(self):
        kds = self.kds
        for name, dishes, words in (("Nana", ("burger", "fries", "shake"), "3 labels printed"), ("Eka", ("fries",), "1 label printed")):
            before = len(self.cups.jobs())
            order = self.fire_burger(name, dishes)
            kds.click("button", "Order details", self.card(order))
            dialog = kds.find("dialog", f"Order details · {name}")
            kds.click("button", "Print item labels", dialog)
            kds.wait_text(words)
            # One job per label.
            e2e.wait_until(lambda: len(self.cups.jobs()) == before + len(dishes), what=f"{len(dishes)} labels on the label printer")
            self.assertFalse(any("not readable" in t for t in self.cups.transcripts()))
            kds.click("button", "Close", dialog)


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
