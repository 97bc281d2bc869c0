#!/usr/bin/env python3
"""More of a real kiosk's visits, on the fixture of test_kiosk_screen.py (a headless master in this
file's own network namespace, a paired kiosk under Xvfb and its test printer): a guest already
ordering still confirms after the kiosk's hours close, a basket priced with another list than the
master's is voided and shown again at the master's prices, and in Arabic the staff door is in the
top right corner. The master's database is read afterwards."""
import datetime
import json
import pathlib
import sys
import time

from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import program as e2e  # noqa: E402
from test_kiosk_screen import KioskVisit, in_namespace  # noqa: E402


class KioskVisits(KioskVisit):
    def test_1_a_guest_already_ordering_confirms_after_the_hours_close(self):
        program = self.program
        self.configure({"kiosk.idleSeconds": "300"})
        self.welcome()
        self.choose_a_burger()
        program.click("button", "Review order")
        program.find("button", "Confirm order")
        # Today's window closed a minute ago: the master still grants a visit begun within the idle
        # time (300 s) before now, while a new guest meets the closed welcome.
        now = datetime.datetime.now().replace(second=0, microsecond=0)
        opened, closed = now - datetime.timedelta(minutes=60), now - datetime.timedelta(minutes=1)
        if opened.date() != now.date():
            self.skipTest("the window would start the day before")
        business = datetime.date.fromisoformat(self.master.command("get_business_date"))
        hours = json.dumps([{"day": business.weekday(), "open": opened.strftime("%H:%M"), "close": closed.strftime("%H:%M")}])
        self.configure({"kiosk.hours": hours})
        self.kiosk_holds("kiosk.hours")
        before = self.master_rows("SELECT COUNT(*) FROM orders")[0][0]
        program.click("button", "Confirm order")
        program.wait_text("Your order number", seconds=90)
        self.assertEqual(self.master_rows("SELECT COUNT(*) FROM orders"), [(before + 1,)])
        # Once the number's hold is over, the next guest meets the closed welcome.
        program.wait_text("Ordering here is closed — please order at the counter", seconds=90)
        self.configure({"kiosk.hours": "[]", "kiosk.idleSeconds": "20"})
        self.welcome()

    def test_2_a_basket_priced_with_another_list_than_the_masters_is_voided_and_shown_again(self):
        program = self.program
        # The kiosk reads its daypart on its own clock, the master on the venue's time zone: a zone
        # hours away from the kiosk's puts the kiosk in a daypart the master is not in, so the kiosk
        # prices with a list the master does not stamp.
        offset = datetime.datetime.now().astimezone().utcoffset().total_seconds() / 3600
        zone = "Asia/Tokyo" if abs(offset - 9) >= 4 else "America/Los_Angeles"
        now = datetime.datetime.now()
        start, end = now - datetime.timedelta(minutes=90), now + datetime.timedelta(minutes=90)
        if start.date() != now.date() or end.date() != now.date():
            self.skipTest("the kiosk's daypart would cross midnight")
        self.configure({"venue.timezone": zone, "kiosk.idleSeconds": "300",
                        "dayparts": json.dumps([{"id": "now", "start": start.strftime("%H:%M"), "end": end.strftime("%H:%M")}]),
                        "catalog.priceLists": json.dumps({"lists": [{"id": "happy", "name": "Happy hour", "prices": {"water": 200}}]}),
                        "pricing.bindings": json.dumps({"rules": [{"id": "r1", "priceListId": "happy", "when": {"daypart": "now"}}]})})
        self.kiosk_holds("venue.timezone")
        self.welcome()
        program.click("button", "Start your order")
        program.click("button", "Take away")
        program.click_first("button", "Drinks")
        program.click("button", "Water")
        add = program.css('[data-kiosk="sheet-add"]')
        e2e.wait_until(lambda: "2.00" in add.text, what="water at the kiosk's list price")
        add.click()
        program.click("button", "Review order")
        voided = lambda: [p for (p,) in self.master_rows("SELECT payload FROM order_events WHERE type = 'order.voided'")]  # noqa: E731
        before = len(voided())
        program.click("button", "Confirm order")
        program.wait_text("The prices have changed since you started. Please check your order and confirm it again.", seconds=90)
        now_voided = voided()
        self.assertEqual(len(now_voided), before + 1, now_voided)
        self.assertIn("kiosk_abandoned", now_voided[-1])
        program.click("button", "Back to my order")
        # The basket is kept, at the master's prices now.
        program.wait_text("1 item")
        e2e.wait_until(lambda: "3.00" in program.text() and "2.00" not in program.text(), what="the basket at the master's prices")
        self.configure({"pricing.bindings": '{"rules":[]}', "venue.timezone": "UTC"})
        # The guest clears the basket rather than waiting out the idle time (still 300 s here, so
        # that a clear that did not take fails rather than passing on the idle timer). A second
        # tap sooner than 400 ms after the first is taken for its bounce.
        program.click("button", "Start over")
        time.sleep(0.5)
        program.click("button", "Clear my order")
        self.welcome()
        self.configure({"kiosk.idleSeconds": "20"})

    def test_3_in_arabic_the_door_is_in_the_top_right_corner(self):
        program = self.program
        self.configure({"catalog.languages": '["en","ar"]', "kiosk.firstLanguage": "ar"})
        e2e.wait_until(lambda: program.driver.execute_script("return document.querySelector('.kiosk-root')?.dir ?? null") == "rtl",
                       seconds=60, what="the welcome in Arabic")
        width = program.driver.execute_script("return innerWidth")

        def five_taps(x):
            actions = ActionBuilder(program.driver)
            for _ in range(5):
                actions.pointer_action.move_to_location(x, 20).click()
            actions.perform()

        five_taps(20)
        with self.assertRaises(Exception):
            program.wait_text("Staff only", seconds=3)
        five_taps(width - 20)
        program.wait_text("Staff only")
        # Closed by its Cancel: that the pad closes by itself is the welcome's own case (test_kiosk_screen).
        program.click("button", "Cancel")
        e2e.wait_until(lambda: "Staff only" not in program.text(), seconds=90, what="the pad to close")
        self.configure({"catalog.languages": '["en"]', "kiosk.firstLanguage": ""})
        self.welcome()


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
