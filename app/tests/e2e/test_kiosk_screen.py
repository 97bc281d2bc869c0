#!/usr/bin/env python3
"""The real program as a kiosk, paired with a master started without a window, the whole file in a
network namespace of its own: the kiosk's welcome screen, a guest's take-away order with options,
packaging and a slip on the kiosk's own receipt printer (the project's test printer on loopback),
the unpaid cap refusing the next order, a pause from the till emptying a basket, the kiosk's own
hours closing the welcome, an abandoned basket's countdown kept once and then clearing, the staff
pad behind five corner taps, the 44-pixel minimum at 67 %, and a master cut off sending the guest to
the counter with nothing kept offline. The master's database is read afterwards."""
import datetime
import hashlib
import json
import os
import pathlib
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile

from selenium.common.exceptions import StaleElementReferenceException  # noqa: E402
from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from program_harness import Headless, namespaced, pair_over_lan, port_cut, private_env  # noqa: E402
import program as e2e  # noqa: E402

NAMESPACED = "CORVANTO_KIOSK_SCREEN_E2E_NAMESPACE"
PROOF = hashlib.sha256(b"4321").hexdigest()
MENU = {"brands": [{"brand": "main", "sections": [
    {"id": "food", "title": {"en": "Food"}, "items": [
        {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 800, "taxRate": "std",
         "packagingItems": [{"itemId": "box", "qty": 1}],
         "modifications": [{"slug": "size", "label": {"en": "Size"}, "type": "choose-one", "required": True,
                            "options": [{"slug": "regular", "label": {"en": "Regular"}},
                                        {"slug": "large", "label": {"en": "Large"}, "priceDeltaMinor": 400}]}]},
        {"id": "box", "name": {"en": "Box"}, "priceMinor": 50, "taxRate": "std", "packagingClass": "container"}]},
    {"id": "drinks", "title": {"en": "Drinks"}, "items": [
        {"id": "water", "name": {"en": "Water"}, "priceMinor": 300, "taxRate": "std"}]}]}]}

# The visible controls smaller than 44 device pixels either way, to the nearest pixel (the scale
# leaves 43.99 for a 44-pixel minimum).
SMALL = r"""
return [...document.querySelectorAll('button, a, input, select, [role="button"]')].filter((el) => el.getClientRects().length > 0)
  .map((el) => [el.textContent.trim() || el.outerHTML.slice(0, 60), el.getBoundingClientRect()])
  .filter(([, r]) => Math.round(r.width * devicePixelRatio) < 44 || Math.round(r.height * devicePixelRatio) < 44)
  .map(([name, r]) => `${name} ${Math.round(r.width * devicePixelRatio)}×${Math.round(r.height * devicePixelRatio)}`);
"""
# The scale box once it lays the screen out larger and draws it smaller: null before.
SCALED = r"""
const box = document.querySelector('.kiosk-viewport');
return box && box.hasAttribute('data-kiosk-scale-down') && getComputedStyle(box).transform !== 'none' ? true : null;
"""

# Notes in the page each time the idle banner ("Still ordering?") comes or goes, and its words when
# it first came: a banner shown and gone between two reads of a loaded machine (each read can take
# seconds there) is still seen.
WATCH_IDLE_BANNER = r"""
const seen = window.__idleBanner = { shown: [], words: null };
const banner = () => [...document.querySelectorAll('[role="alert"]')].find((a) => a.innerText.includes('Still ordering?'));
const note = () => {
  const b = banner();
  if (b && seen.words === null) seen.words = b.innerText;
  if (!!b !== (seen.shown.length > 0 && seen.shown[seen.shown.length - 1])) seen.shown.push(!!b);
};
new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true });
note();
"""


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


class FakePrinter:
    """The project's test printer: each finished connection's transcript in DIR/conn-N.txt."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        tool = pathlib.Path(e2e.ProgramTest.binary).resolve().parents[1] / "tools" / "corvanto_fake_printer"
        self.process = subprocess.Popen([str(tool), "0", str(self.folder)])
        self.port = int(e2e.wait_until(lambda: (self.folder / "port").exists() and (self.folder / "port").read_text().strip(),
                                       what="the test printer listening"))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)

    def transcripts(self):
        return [p.read_text() for p in sorted(self.folder.glob("conn-*.txt"), key=lambda p: int(p.stem.split("-")[1]))]


class KioskProgram(e2e.PairedDevice):
    """The program with a kiosk's device profile."""


class KioskVisit(e2e.ProgramTest):
    """A headless master in this namespace with one paired kiosk program and its test printer; the
    cases of a file share them."""
    program_class = KioskProgram
    display = "1024x768x24"

    @classmethod
    def setUpClass(cls):
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="corvanto-kiosk-screen-"))
        cls.addClassCleanup(shutil.rmtree, cls.scratch, True)
        cls.printer = FakePrinter(cls.scratch / "printer")
        cls.addClassCleanup(cls.printer.stop)
        data = str(cls.scratch / "master")
        env = private_env(os.environ, cls.scratch / "master-home")
        env.pop("DISPLAY", None)
        first = Headless(cls.binary, data, env, master=True, wait_seconds=120)
        first.until(lambda l: "ready" in l)
        first.command("staff_create", {"name": "Ana", "role": "owner"})
        cls.ana = next(m["id"] for m in first.command("get_staff") if m["name"] == "Ana")
        first.command("set_staff_pin", {"staffId": cls.ana, "pinHash": PROOF})
        first.stop()
        # The LAN door is set before the start that serves it, as a master's own window would leave it.
        cls.port = port = e2e.free_port()
        with sqlite3.connect(os.path.join(data, "corvanto.db")) as db:
            for key, value in (("lan.enabled", "true"), ("lan.port", str(port)), ("lan.advertise", "false")):
                db.execute("INSERT INTO venue_config (key, value) VALUES (?, ?) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value", (key, value))
        cls.master = master = Headless(cls.binary, data, env, master=True, wait_seconds=120)
        cls.addClassCleanup(master.kill)
        master.until(lambda l: "ready" in l)
        cls.port = port = e2e.keep_lan(master, cls.ana, port)
        assert master.command("verify_staff_pin", {"staffId": cls.ana, "pinProof": PROOF}) == "accepted"
        master.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
        code = master.command("generate_pairing_code", {"actorStaffId": cls.ana})["code"]
        paired = pair_over_lan(port, code, name="Front kiosk", role="kiosk")
        cls.kiosk_id = paired["deviceId"]
        printers = [{"id": "slip", "name": "Kiosk slip", "transport": "network", "address": "127.0.0.1",
                     "port": cls.printer.port, "roles": ["receipt"], "ownerDeviceId": cls.kiosk_id}]
        cls.configure({"tax.rates": '[{"id":"std","bp":2000}]', "brands": '[{"slug":"main","name":"Main"}]', "kiosk.enabled": "true",
                       "kiosk.orderTypes": '["dine_in","take_away"]', "kiosk.sendAtConfirm": "true",
                       "packaging.enabled": "true", "printers": json.dumps(printers),
                       "kiosk.screensaver": '{"mode":"off","overlay":"skin","imageSeconds":null}',
                       # The business day starts at midnight before the kiosk starts: it reads its
                       # business day on its own 30 s tick, so a change later (the hours' case
                       # needs midnight) reached its welcome only at that tick, run at night.
                       "businessDate.rolloverHour": "0"})
        KioskProgram.profile = {"role": "kiosk", "masterUrl": f"https://127.0.0.1:{port}", "deviceId": cls.kiosk_id,
                                "deviceName": "Front kiosk", "deviceToken": paired["deviceToken"],
                                "masterCertSha256": paired["certSha256"]}
        super().setUpClass()
        e2e.wait_until(lambda: cls.program.command("lan_status") == "live", seconds=120, what="the kiosk live")

    @classmethod
    def configure(cls, entries):
        cls.master.command("set_venue_config_as", {"actorStaffId": cls.ana, "entries": [list(e) for e in entries.items()]})

    def master_rows(self, sql, *args):
        with sqlite3.connect(os.path.join(self.scratch, "master", "corvanto.db"), timeout=10) as db:
            return db.execute(sql, args).fetchall()

    def welcome(self):
        self.program.find("button", "Start your order", seconds=120)

    def choose_a_burger(self):
        """Start your order → Take away → Food → Burger, Large, one more: the sheet's add button."""
        program = self.program
        program.click("button", "Start your order")
        program.click("button", "Take away")
        program.click_first("button", "Food")
        program.click("button", "Burger")
        program.click("button", "Large +$4.00")
        program.click("button", "One more")
        add = program.css('[data-kiosk="sheet-add"]')
        e2e.wait_until(lambda: "24.00" in add.text, what="the line's price for two large burgers")
        add.click()

    def kiosk_holds(self, key):
        """Waits until the kiosk's own copy of the venue's settings holds the master's value of a key."""
        held = self.master.command("get_venue_config", {"key": key})
        e2e.wait_until(lambda: self.program.command("get_venue_config", {"key": key}) == held, seconds=60,
                       what=f"the kiosk to hold {key}")


class KioskScreen(KioskVisit):
    # ---- cases -----------------------------------------------------------------------------

    def test_1_a_kiosk_shows_its_welcome(self):
        self.welcome()
        self.assertNotIn("not available in this build", self.program.text())
        self.assertEqual(self.program.css('[data-kiosk="screen"]').get_attribute("data-phase"), "idle")

    def test_2_a_guest_orders_and_gets_a_number_and_a_slip(self):
        program = self.program
        self.welcome()
        self.choose_a_burger()
        program.click_first("button", "Drinks")
        program.click("button", "Water")
        program.css('[data-kiosk="sheet-add"]').click()
        program.wait_text("3 items")
        program.click("button", "Review order")
        program.wait_text("Packaging")
        program.wait_text("2 × Box")
        program.click("button", "Confirm order")
        program.wait_text("Your order number", seconds=90)
        program.wait_text("Please pay at the counter and say this number")

        orders = self.master_rows("SELECT id, order_type, channel, order_number FROM orders")
        self.assertEqual(len(orders), 1, orders)
        order, order_type, channel, number = orders[0]
        total = self.master.command("get_order", {"orderId": order})["totalMinor"]
        self.assertEqual((order_type, channel), ("take_away", "takeaway"))
        opened = self.master_rows("SELECT actor_staff_id, device_id FROM order_events WHERE type = 'order.opened' AND order_id = ?", order)
        self.assertEqual(opened, [("kiosk", self.kiosk_id)])
        lines = self.master_rows("SELECT catalog_item_id, qty, unit_price_minor FROM order_items WHERE order_id = ? ORDER BY catalog_item_id", order)
        self.assertEqual(lines, [("box", 2, 50), ("burger", 2, 800), ("water", 1, 300)])
        modifiers = self.master_rows("SELECT m.name, m.price_delta_minor FROM order_item_modifiers m JOIN order_items i ON i.id = m.order_item_id WHERE i.order_id = ?", order)
        self.assertEqual(modifiers, [("Large", 400)])
        e2e.wait_until(lambda: self.master_rows("SELECT COUNT(*) FROM order_events WHERE type = 'ticket.fired' AND order_id = ?", order)[0][0] > 0,
                       what="the kitchen ticket fired at Confirm")

        self.assertEqual(program.css('[data-kiosk="number-value"]').text, str(number))
        program.wait_text("To pay")
        e2e.wait_until(lambda: f"{total // 100}.{total % 100:02d}" in program.text(), what="the order's total to pay")
        program.wait_text("Take your slip from the printer", seconds=60)
        self.assertTrue(any(str(number) in t and "Your order number" in t for t in self.printer.transcripts()), self.printer.transcripts())
        # The guest's Done brings the welcome back without the number's 20 s hold; that the hold
        # ends by itself is test_kiosk_visits' case (its guest meets the closed welcome after it).
        program.click("button", "Done")
        self.welcome()

    def test_3_at_the_cap_the_basket_is_kept_and_nothing_is_stored(self):
        program = self.program
        self.configure({"kiosk.maxOpenUnpaid": "1"})
        self.welcome()
        self.choose_a_burger()
        program.click("button", "Review order")
        program.click("button", "Confirm order")
        program.wait_text("Please pay for your earlier orders at the counter first", seconds=90)
        program.click("button", "Back to my order")
        program.wait_text("2 items")
        self.assertEqual(self.master_rows("SELECT COUNT(*) FROM orders"), [(1,)])

    def test_4_a_pause_from_the_till_empties_the_basket(self):
        program = self.program
        program.wait_text("2 items")
        command = {"commandId": "0f0e0d0c-0b0a-4908-8706-050403020100", "type": "kiosk.pause", "deviceId": "master",
                   "staffId": self.ana, "payload": {},
                   "issuedAt": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")}
        self.master.command("submit_command", {"command": command})
        program.wait_text("Please order at the counter", seconds=90)
        self.assertEqual(program.css('[data-kiosk="screen"]').get_attribute("data-phase"), "counter")

    def test_5_hours_ahead_today_tomorrow_and_later_close_the_welcome(self):
        program = self.program
        command = {"commandId": "0f0e0d0c-0b0a-4908-8706-050403020101", "type": "kiosk.resume", "deviceId": "master",
                   "staffId": self.ana, "payload": {},
                   "issuedAt": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")}
        self.master.command("submit_command", {"command": command})
        # A window is read on the business day's weekday and the wall clock's minute, and one whose
        # close comes before its open runs past midnight. With the business day starting at
        # midnight, "later today" is a window that opens and closes before midnight, whatever the
        # hour of the run (at 21:50 a window two hours ahead would close past midnight, and one
        # past 04:00 would fall on the next business day).
        kept = self.master_rows("SELECT value FROM venue_config WHERE key = 'businessDate.rolloverHour'")
        rollover = kept[0][0] if kept else None
        self.configure({"businessDate.rolloverHour": "0"})
        try:
            now = datetime.datetime.now()
            midnight = datetime.datetime.combine(now.date() + datetime.timedelta(days=1), datetime.time())
            opens = min(now + datetime.timedelta(hours=2), now + (midnight - now) / 2)
            until = min(opens + datetime.timedelta(minutes=30), midnight - datetime.timedelta(minutes=1))
            if opens - now < datetime.timedelta(minutes=3) or until - opens < datetime.timedelta(minutes=1):
                self.skipTest("too close to midnight for a window later today")
            business = datetime.date.fromisoformat(self.master.command("get_business_date"))
            self.assertEqual(business, now.date())
            at = opens.strftime("%H:%M")
            # Monday is day 0; a window today, then tomorrow, then two days ahead.
            for offset, line in ((0, f"Ordering here opens at {at}"), (1, f"Ordering here opens tomorrow at {at}"),
                                 (2, "Ordering here is closed — please order at the counter")):
                day = (business.weekday() + offset) % 7
                self.configure({"kiosk.hours": json.dumps([{"day": day, "open": at, "close": until.strftime("%H:%M")}])})
                program.wait_text(line, seconds=90)
        finally:
            # The cases after this one find the kiosk open, whatever happened here.
            self.configure({"kiosk.hours": "[]", "businessDate.rolloverHour": rollover if rollover is not None else "6"})
        self.welcome()

    def test_6_an_abandoned_basket_warns_then_clears(self):
        program = self.program
        # The shortest idle time the kiosk takes, its warning the last 15 s of it: the banner shows
        # long enough for a tap on a loaded machine.
        self.configure({"kiosk.idleSeconds": "20", "kiosk.idleWarning": '{"enabled":true,"seconds":15}', "kiosk.maxOpenUnpaid": "5"})
        self.welcome()
        program.driver.execute_script(WATCH_IDLE_BANNER)
        shown = lambda: program.driver.execute_script("return window.__idleBanner.shown")  # noqa: E731
        program.click("button", "Start your order")
        program.click("button", "Take away")
        e2e.wait_until(lambda: shown()[:1] == [True], seconds=90, what="the warning")
        self.assertIn("Your basket clears in", program.driver.execute_script("return window.__idleBanner.words"))
        program.click("button", "Keep ordering")
        e2e.wait_until(lambda: shown()[:2] == [True, False], what="the warning to go")
        # Left alone again, the warning comes back and the basket clears to the welcome.
        e2e.wait_until(lambda: shown()[:3] == [True, False, True], seconds=90, what="the warning again")
        self.welcome()
        self.assertEqual(program.css('[data-kiosk="screen"]').get_attribute("data-phase"), "idle")

    def test_7_five_taps_in_the_top_left_corner_open_the_staff_pad(self):
        program = self.program
        self.welcome()
        actions = ActionBuilder(program.driver)
        for _ in range(5):
            actions.pointer_action.move_to_location(20, 20).click()
        actions.perform()
        program.wait_text("Staff only")
        # Nothing typed, the pad closes by itself.
        e2e.wait_until(lambda: "Staff only" not in program.text(), seconds=90, what="the pad to close")
        self.welcome()

    def test_8_at_67_percent_every_control_keeps_44_device_pixels(self):
        program = self.program
        # A long idle time: the visit is left by its own Start over, not by the idle timer.
        self.configure({"kiosk.displayScale": '{"percent":67,"devices":{}}', "kiosk.idleSeconds": "300"})
        e2e.wait_until(lambda: program.css('[data-kiosk="screen"]').get_attribute("data-phase") == "idle", what="the welcome")
        e2e.wait_until(lambda: program.driver.execute_script(SCALED) is not None, what="the scale to apply")
        self.assertEqual(program.driver.execute_script(SMALL), [], "controls under 44 device pixels on the welcome")
        program.click("button", "Start your order")
        program.click("button", "Take away")
        program.wait_text("Food")
        self.assertEqual(program.driver.execute_script(SMALL), [], "controls under 44 device pixels while ordering")
        # An empty visit's Start over asks nothing; that one left alone clears is the abandoned
        # basket's case.
        program.click("button", "Start over")
        self.welcome()

    def test_9_with_the_master_cut_off_the_guest_is_sent_to_the_counter(self):
        program = self.program
        self.configure({"kiosk.displayScale": '{"percent":100,"devices":{}}', "kiosk.idleSeconds": "300"})
        self.welcome()
        # The kiosk redraws at full size when the setting reaches it: a tap before moves under it.
        e2e.wait_until(lambda: program.driver.execute_script(SCALED) is None, what="the scale back to 100 %")
        self.choose_a_burger()
        program.click("button", "Review order")
        program.find("button", "Confirm order")
        before = self.master_rows("SELECT COUNT(*) FROM orders")
        with port_cut(self.port):
            e2e.wait_until(lambda: program.command("lan_status") != "live", seconds=60, what="the kiosk losing the master")
            phase = lambda: program.css('[data-kiosk="screen"]').get_attribute("data-phase")  # noqa: E731
            # Either the lost link already sent the guest to the counter, or Confirm does.
            try:
                confirms = program.find_all("button", "Confirm order")
            except StaleElementReferenceException:  # the lost link moved the screen on while it was read
                confirms = []
            for confirm in confirms:
                try:
                    confirm.click()
                except Exception:  # the screen may have moved on under the click
                    pass
            e2e.wait_until(lambda: phase() == "counter", seconds=90, what="the counter frame")
            program.wait_text("Please order at the counter")
            self.assertEqual(program.command("list_offline_orders"), [])
        e2e.wait_until(lambda: program.command("lan_status") == "live", seconds=120, what="the kiosk live again")
        self.assertEqual(self.master_rows("SELECT COUNT(*) FROM orders"), before)
        # Whatever the visit was left at, it clears by itself.
        self.configure({"kiosk.idleSeconds": "20"})
        self.welcome()


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
