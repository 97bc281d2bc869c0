#!/usr/bin/env python3
"""Desktop notifications of the real program on a fake notification service: what is posted, and
a tap routed to the main window only, once, and only for a notification this program posted; then
the whole way from a kitchen call to the till: posted only while the window is not in front, and
a tap on it opening the called order in the till."""
import json
import re
import subprocess

import program as e2e



class Notices(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.fake = cls.program.fake_notifications()

    def taps(self, label):
        self.program.switch_to(label)
        return self.program.driver.execute_script("return window.__taps")

    def test_a_tap_reaches_the_main_window_only(self):
        program, fake = self.program, self.fake
        program.command("plugin:webview|create_webview_window", {"options": {
            "label": "kds", "url": "/?kds=1", "title": "Kitchen display", "width": 1024, "height": 768}})
        for label in ("kds", "main"):
            program.switch_to(label)
            program.driver.execute_script(e2e.RECORD_TAPS)
        self.assertNotIn("urgency hint bit is set", program.window_hints())
        shown = program.command("os_notify", {"key": "kitchen:f1", "orderId": "o-1", "title": "Grill needs you",
                                              "body": "#12 Table 4 · Come to the Grill", "attention": True})
        self.assertIs(shown, True)
        self.assertIs(program.command("os_notify", {"key": "intake:a", "title": "New order", "body": "",
                                                    "attention": False}), True)
        # Attention is asked for the desktop's way, on the main window.
        e2e.wait_until(lambda: "urgency hint bit is set" in program.window_hints(), what="the urgency hint")
        first, second = fake.notified()
        self.assertEqual(first["summary"], "Grill needs you")
        self.assertEqual(first["actions"], ["default", "Open"])
        self.assertEqual((first["hints"]["x-corvanto-key"], first["hints"]["x-corvanto-order"], first["hints"]["urgency"]),
                         ("kitchen:f1", "o-1", 2))
        self.assertNotIn("urgency", second["hints"])

        # A tap on a notification another program posted, or an action other than the default
        # one, is not routed; a tap on ours is, once.
        fake.invoke(first["id"] + 100)
        fake.invoke(first["id"], "dismiss-all")
        fake.invoke(first["id"])
        fake.invoke(first["id"])
        fake.invoke(second["id"])
        e2e.wait_until(lambda: len(self.taps("main")) >= 2, what="two taps in main")
        self.assertEqual(self.taps("main"), [{"key": "kitchen:f1", "orderId": "o-1"}, {"key": "intake:a", "orderId": None}])
        self.assertEqual(self.taps("kds"), [])


class KitchenCallNotices(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.fake = program.fake_notifications()
        cls.configure({"tax.rates": '[{"id":"std","bp":2000}]', "stations": '[{"id":"grill","name":"Grill"}]'})
        menu = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
            {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500, "taxRate": "std"}]}]}]}
        program.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(menu)})
        cls.device = program.command("get_display_source_id")
        # The till's services run for the person signed in on its roster, which the page reads when it starts.
        program.restart()
        program.tap_sign_in("Ana", cls.pin)
        program.wait_till()
        program.open_kitchen_window()
        # Another program's window on the same display, to take the focus from ours.
        cls.elsewhere = subprocess.Popen(["xmessage", "-title", "elsewhere", "elsewhere"], env=program.env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.elsewhere_window = cls.window("elsewhere")
        cls.main_window = cls.window("Corvanto POS")

    @classmethod
    def tearDownClass(cls):
        cls.elsewhere.terminate()
        cls.elsewhere.wait(timeout=30)
        super().tearDownClass()

    @classmethod
    def window(cls, title):
        return subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$"],
                              env=cls.program.env, capture_output=True, text=True, check=True,
                              timeout=30).stdout.split()[0]

    def focus(self, window):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.program.env, check=True, timeout=30)

    def main_in_front(self):
        self.program.switch_to("main")
        return self.program.driver.execute_script("return document.visibilityState === 'visible' && document.hasFocus()")

    def sent_ticket(self):
        """An order of one soup opened and sent from "main" as Ana; (order id, number, ticket id, line ids)."""
        program = self.program
        program.switch_to("main")
        order = program.submit("order.open", {"orderType": "dine_in", "channel": "dine_in", "brand": "main"},
                               self.ana, self.device)[0]["orderId"]
        line = program.submit("item.add", {"orderId": order, "catalogItemId": "soup", "brand": "main", "qty": 1,
                                           "unitPriceMinor": 500}, self.ana, self.device)[0]["payload"]["orderItemId"]
        program.submit("order.send", {"orderId": order}, self.ana, self.device)
        number = program.command("get_order", {"orderId": order})["orderNumber"]
        ticket = program.query("SELECT id FROM kds_tickets WHERE order_id = ?", order)[0][0]
        return order, number, ticket, [line]

    def call_from_the_kitchen(self, ticket, lines, focus):
        """The kitchen calls the front from the "kds" window about this ticket, with `focus` in front."""
        self.program.switch_to("kds")
        self.focus(focus)
        self.program.submit("ticket.flag", {"ticketId": ticket, "reason": "come_here", "orderItemIds": lines},
                            "kds", "kds")

    def test_a_call_is_posted_only_while_the_till_is_not_in_front_and_its_tap_opens_the_order(self):
        program, fake = self.program, self.fake
        self.assertEqual(fake.notified(), [])
        away, n_away, ticket, lines = self.sent_ticket()
        self.call_from_the_kitchen(ticket, lines, self.elsewhere_window)
        self.assertFalse(self.main_in_front())
        program.find("dialog", "⚠ Grill needs you")
        e2e.wait_until(lambda: fake.notified(), what="the call's notification")

        # With the till in front, the dialog alone tells of the call.
        _, n_front, ticket, lines = self.sent_ticket()
        self.call_from_the_kitchen(ticket, lines, self.main_window)
        e2e.wait_until(self.main_in_front, what="the till in front")
        program.find("dialog", "⚠ 2 calls from Grill")
        # A third call with the focus away again is posted: once it is, the second one's moment has passed.
        later, n_later, ticket, lines = self.sent_ticket()
        self.call_from_the_kitchen(ticket, lines, self.elsewhere_window)
        program.switch_to("main")
        program.find("dialog", "⚠ 3 calls from Grill")
        e2e.wait_until(lambda: len(fake.notified()) >= 2, what="the third call's notification")
        posted = fake.notified()
        flags = dict(program.query("SELECT ticket_id, id FROM ticket_flags"))
        first_key = "kitchen:" + flags[program.query("SELECT id FROM kds_tickets WHERE order_id = ?", away)[0][0]]
        self.assertEqual([(p["summary"], p["body"], p["hints"]["x-corvanto-order"]) for p in posted], [
            ("Grill needs you", f"#{n_away} Dine-in · Come to the Grill", away),
            ("Grill needs you", f"#{n_later} Dine-in · Come to the Grill", later)])
        self.assertEqual(posted[0]["hints"]["x-corvanto-key"], first_key)
        self.assertNotIn(f"#{n_front} ", " ".join(p["body"] for p in posted))

        # Every call answered, the till on another page; a tap on the first call's notification
        # brings the till back with that order.
        dialog = program.find("dialog", "⚠ 3 calls from Grill")
        for left in ("⚠ 2 calls from Grill", "⚠ Grill needs you"):
            program.find_all("button", "On my way", dialog)[-1].click()
            dialog = program.find("dialog", left)
        program.click("button", "On my way", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", None), what="every call answered")
        # The rail's link carries a count of open orders beside its name.
        e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if re.fullmatch(r"Orders\s*\d*", a.text)), None),
                       what="the Orders link").click()
        e2e.wait_until(lambda: program.driver.execute_script("return location.pathname") == "/orders", what="the orders page")
        program.driver.execute_script(e2e.RECORD_TAPS)
        fake.invoke(posted[0]["id"])
        e2e.wait_until(lambda: program.driver.execute_script("return window.__taps.length") == 1, what="the tap in main")
        self.assertEqual(program.driver.execute_script("return window.__taps"), [{"key": first_key, "orderId": away}])
        program.find("heading", f"Order {n_away}")
        self.assertEqual(program.driver.execute_script("return location.pathname"), "/")


if __name__ == "__main__":
    e2e.main()
