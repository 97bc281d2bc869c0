"""The venue the till's sale tests share: Ana, an owner with PIN 1234, signed in on a till that
offers one order type and asks nothing when an order opens; commands through the page's bridge as
Ana; and amounts read without the venue's currency mark."""
import itertools
import json

import program as e2e

PIN = "1234"
BRAND = "corvanto"
SETTINGS = [
    ["tax.rates", '[{"id":"std","bp":2000}]'],
    ["service.manualOrderTypes", '["take_away"]'],
    ["service.askCustomerName", "false"],
    ["orders.askGuestCount", "false"],
]
_serial = itertools.count(1)


def plain(text):
    """The text without the venue's currency mark."""
    return text.replace("$", "")


def menu(*items):
    return json.dumps({"brands": [{"brand": BRAND, "sections": [{"id": "mains", "items": list(items)}]}]})


class TillSale(e2e.OwnerTest):
    pin = PIN
    # Set by each file: the dishes on the menu and the settings beside the shared ones.
    items = ()
    settings = ()

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.seed()
        cls.configure(SETTINGS + list(cls.settings))
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": menu(*cls.items)})
        cls.device = program.command("get_display_source_id")
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()

    @classmethod
    def seed(cls):
        """What a file adds before the till starts (roles, more staff)."""

    def submit(self, kind, payload):
        """A command through the page's bridge as Ana; its events."""
        command = {"commandId": f"sale-e2e-{next(_serial)}", "type": kind, "deviceId": self.device,
                   "staffId": self.ana, "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        return self.program.command("submit_command", {"command": command})["events"]

    def sized(self, size):
        """The window at `size`, once the page has taken it."""
        self.program.driver.set_window_size(*size)
        e2e.wait_until(lambda: self.program.driver.execute_script("return [innerWidth, innerHeight]") == list(size),
                       what=f"the window at {size}")

    @classmethod
    def new_guest(cls, name):
        """A customer of that name, made through the bridge; their id."""
        events = cls().submit("customer.create", {"fields": {"kind": "individual", "displayName": name}})
        return next(e["payload"]["customerId"] for e in events if e["type"] == "customer.created")

    def orders(self):
        return [row[0] for row in self.program.query("SELECT id FROM orders ORDER BY rowid")]

    def new_order(self, *items):
        """Opens an order with the till's "New order" and puts the menu's items on it at their
        prices; its id."""
        before = self.orders()
        self.program.click_first("button", "New order")
        order = e2e.wait_until(lambda: [o for o in self.orders() if o not in before], what="a new order")[-1]
        # Until the till shows it, what is on screen (and a tap there) is the order shown before.
        self.program.wait_order_shown(order)
        for item in items:
            price = next(i["priceMinor"] for i in self.items if i["id"] == item)
            self.submit("item.add", {"orderId": order, "catalogItemId": item, "brand": BRAND, "qty": 1,
                                     "unitPriceMinor": price})
        if items:
            self.program.wait_text(f"Total ({len(items)} item")
        return order

    def reading(self, role, words, within=None):
        """The first element of the role whose text reads the words once the currency mark is left out."""
        return e2e.wait_until(lambda: ([e for e in self.program.find_all(role, None, within) if plain(e.text) == words] or [None])[0],
                              what=f"{role} {words!r}")
