"""The feed side of the fake back office: what paired venues push, and the changes feeds.

Takes the pushes of each paired venue: customers' events (PUT /v2/customers/events/{id}) and
orders (/v2/customers/orders/{id}), loyalty members (/v2/loyalty/members/{id}) and entries
(/v2/loyalty/entries/{id}), hours worked (/v2/labour/days/{date}), purchasing requests, receipts
and reversals (/v2/purchasing/{requests,receipts,reversals}/{id}). It keeps every push by venue and
item id (a repeat replaces the item), and turns customers' events, members and entries into
changes that GET /v2/{customers,loyalty,purchasing}/changes?cursor=N serves to the other venues,
a page at a time with the last `seq` as `cursor` and `more` while changes remain. A venue never
gets its own changes back. The test answers a single item differently through the fake's own
`set(path, …)` (503, 401, 409 with "CUSTOMER_ERASED", …): the path names the item; `down`
answers every feed request 503 until cleared.
"""
import json
import threading

FEEDS = ("customers", "loyalty", "purchasing")
PAGE = 50


class Feeds:
    def __init__(self):
        self.lock = threading.Lock()
        # venue → kind → item id → body
        self.pushed = {}
        self.changes = {feed: [] for feed in FEEDS}
        self.seq = 0
        self.members = {}
        self.balances = {}
        self.down = False

    # --- what tests read and add ---------------------------------------------------------------
    def pushes(self, venue=None, kind=None):
        with self.lock:
            held = {v: {k: dict(items) for k, items in kinds.items()} for v, kinds in self.pushed.items()}
        if venue is not None:
            held = held.get(venue, {})
            return held.get(kind, {}) if kind is not None else held
        return held

    def balance(self, customer_id, program_id):
        """The units the back office holds for a member: the sum of every entry it took."""
        with self.lock:
            return self.balances.get((customer_id, program_id), 0)

    def add_change(self, feed, change, venue=None):
        """A change the back office itself made, served to every venue but `venue`."""
        with self.lock:
            self._append(feed, change, venue)

    # --- serving -------------------------------------------------------------------------------
    def answer(self, method, path, query, body, venue):
        """(status, answer) for a feed path, or None when the path is not a feed's."""
        parts = path.strip("/").split("/")
        feed_path = len(parts) >= 3 and parts[0] == "v2" and parts[1] in FEEDS + ("labour",)
        if feed_path and self.down:
            return 503, {"error": {"code": "UNAVAILABLE", "message": "the feeds are down"}}
        if len(parts) == 3 and parts[0] == "v2" and parts[1] in FEEDS and parts[2] == "changes" and method == "GET":
            return self._page(parts[1], query, venue)
        if len(parts) != 4 or parts[0] != "v2" or method != "PUT":
            return None
        area, kind, item = parts[1], parts[2], parts[3]
        known = {"customers": ("events", "orders"), "loyalty": ("members", "entries"), "labour": ("days",),
                 "purchasing": ("requests", "receipts", "reversals")}
        if kind not in known.get(area, ()):
            return None
        try:
            document = json.loads(body or "null")
        except ValueError:
            return 400, {"error": {"code": "BAD_REQUEST", "message": "the body is not JSON"}}
        if not isinstance(document, dict):
            return 400, {"error": {"code": "BAD_REQUEST", "message": "the body is not an object"}}
        with self.lock:
            self.pushed.setdefault(venue, {}).setdefault(f"{area}/{kind}", {})
            repeat = item in self.pushed[venue][f"{area}/{kind}"]
            self.pushed[venue][f"{area}/{kind}"][item] = document
            if not repeat:
                self._taken(area, kind, item, document, venue)
        if kind == "receipts":
            return 200, {"needsReconciliation": False, "reasons": []}
        return 200, {"ok": True}

    def _taken(self, area, kind, item, document, venue):
        if area == "customers" and kind == "events":
            customer = document.get("customerId")
            if document.get("type") == "customer.erased":
                self._append("customers", {"kind": "erased", "customerId": customer}, venue)
            else:
                self._append("customers", {"kind": "record", "record": {
                    "customerId": customer, "fields": document.get("fields") or {},
                    "archived": document.get("archived") is True}}, venue)
        elif area == "loyalty" and kind == "members":
            key = (document.get("customerId"), document.get("programId"))
            member = self.members.setdefault(key, {"customerId": key[0], "programId": key[1], "code": None,
                                                   "enrolledAt": document.get("stamp"), "leftAt": None,
                                                   "originVenue": venue})
            kind_of = document.get("type")
            if kind_of in ("enrolled", "code_set"):
                member["code"] = document.get("code")
            if kind_of == "enrolled":
                member["leftAt"] = None
            if kind_of == "left":
                member["leftAt"] = document.get("stamp")
            self._append("loyalty", {"kind": "member", "member": dict(member)}, venue)
        elif area == "loyalty" and kind == "entries":
            units = document.get("units")
            if not isinstance(units, int):
                return
            key = (document.get("customerId"), document.get("programId"))
            self.balances[key] = self.balances.get(key, 0) + units
            self._append("loyalty", {"kind": "entry", "entry": {
                "id": item, "customerId": key[0], "programId": key[1], "kind": document.get("kind"),
                "units": units, "businessDate": document.get("businessDate"), "originVenue": venue}}, venue)

    def _append(self, feed, change, venue):
        self.seq += 1
        self.changes[feed].append((self.seq, venue, dict(change, seq=self.seq)))

    def _page(self, feed, query, venue):
        try:
            cursor = int(dict(p.split("=", 1) for p in query.split("&") if "=" in p).get("cursor", "0"))
        except ValueError:
            return 400, {"error": {"code": "BAD_REQUEST", "message": "the cursor is not a number"}}
        with self.lock:
            after = [(seq, origin, change) for seq, origin, change in self.changes[feed] if seq > cursor]
            page, last = [], cursor
            for seq, origin, change in after:
                if len(page) == PAGE:
                    break
                last = seq
                if origin != venue:
                    page.append(change)
            more = any(seq > last for seq, _, _ in after)
        return 200, {"changes": page, "cursor": last, "more": more}
