#!/usr/bin/env python3
"""The intake's catch-up of a snapshot whose orders are all received already, on the real program
against the fake order bridge (not a test: it prints figures).

The page first submits the receipts of ORDERS platform orders itself, one after another under the
intake's own command ids, as the intake would (the baseline). Then intake is switched on: the
master's stream reads the bridge's snapshot of those same orders, each a duplicate now, and the
service logs how long the catch-up took; the bench drops the stream SAMPLES times for more
snapshots.
  - receiveMs: the page's ORDERS receipts;
  - catchUpMs: the median catch-up of a snapshot of the same ORDERS;
  - ratio: catchUpMs / receiveMs.
Usage: python3 bench_intake_catchup.py PROGRAM ARTIFACT_DIR [SAMPLES] [ORDERS]"""
import hashlib
import json
import re
import statistics
import sys
import uuid

import program as e2e
from fake_order_bridge import FakeOrderBridge

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
VENUE = "v-bench"
MENU = {"brand": "main", "categories": [{"id": "mains", "items": [{"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500}]}]}
CAUGHT_UP = re.compile(r"intake: caught up (\d+) orders of venue \S+ in (\d+) ms")

# The receipts one after another, in the page's clock; the answer is the time they took.
RECEIVE_ALL = r"""
const [commands, done] = arguments;
const bridge = window.webkit.messageHandlers.corvanto;
(async () => {
  const start = performance.now();
  for (const command of commands) {
    const answer = JSON.parse(await bridge.postMessage({ cmd: 'submit_command', payload: { command } }));
    if (!answer.ok) throw new Error(JSON.stringify(answer.value));
  }
  return performance.now() - start;
})().then(done, (e) => done(String(e)));
"""


def bridge_order(order_id, n):
    return {
        "id": order_id, "platform": "wolt", "externalId": f"w-{n}", "displayCode": f"B{n}", "venueId": VENUE,
        "state": "pending", "placedAt": "2026-03-14T11:58:00Z", "isPreOrder": False, "paymentType": "prepaid",
        "customer": {"name": "Ann"},
        "items": [{"externalId": "l1", "sku": "soup", "name": "Soup", "quantity": 1, "unitPrice": 500, "modifiers": [],
                   "mappedVariantId": None}],
        "totals": {"itemsTotal": 500, "grandTotal": 500, "currency": "EUR"}, "raw": {},
    }


def receive_command(order):
    """The command the intake makes of the order, under its fixed receipt id."""
    payload = {
        "externalOrderId": order["id"], "platform": "wolt", "bridgeVenueId": VENUE, "orderType": "delivery",
        "channel": "delivery", "isPreOrder": False, "paymentType": "prepaid", "currency": "EUR", "totalMinor": 500,
        "itemsTotalMinor": 500, "displayCode": order["displayCode"], "brand": "main", "customerName": "Ann",
        "items": [{"externalId": "l1", "brand": "main", "catalogItemId": "soup", "name": "Soup", "qty": 1,
                   "unitPriceMinor": 500, "modifiers": []}],
    }
    return {"commandId": f"extord-recv-{order['id']}", "type": "external_order.receive", "deviceId": "master",
            "staffId": "intake-bridge", "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}


def catch_ups(program):
    log = program.scratch / "home/.local/state/com.corvanto.pos/logs/corvanto.log"
    text = program.stderr() + (log.read_text(errors="replace") if log.exists() else "")
    return [int(ms) for count, ms in CAUGHT_UP.findall(text)]


def run(program, samples, orders=500):
    bridge = FakeOrderBridge().start()
    try:
        ana = program.add_staff("Ana", "owner", PROOF)
        program.sign_window_in(ana, PROOF)
        with bridge.lock:
            bridge.enrollment_keys["ek-bench"] = [VENUE]
        program.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
        program.command("intake_enroll", {"baseUrl": bridge.base_url, "enrollmentKey": "ek-bench", "deviceName": "Bench till"})
        entries = [["venue.currency", "EUR"], ["intake.bridge", json.dumps({"baseUrl": bridge.base_url})],
                   ["intake.venueMap", json.dumps([{"bridgeVenueId": VENUE, "brands": ["main"], "fallbackBrand": "main"}])]]
        program.command("set_venue_config_as", {"actorStaffId": ana, "entries": entries})
        made = [bridge_order(str(uuid.uuid4()), n) for n in range(orders)]
        for order in made:
            bridge.add_order(order)
        program.driver.set_script_timeout(600)
        receive_ms = program.driver.execute_async_script(RECEIVE_ALL, [receive_command(o) for o in made])
        if not isinstance(receive_ms, (int, float)):
            raise AssertionError(f"the receipts failed: {receive_ms}")
        program.command("set_venue_config_as", {"actorStaffId": ana, "entries": [["intake.enabled", "true"]]})
        for sample in range(samples):
            e2e.wait_until(lambda: len(catch_ups(program)) > sample, 300, f"catch-up {sample + 1}")
            e2e.wait_until(lambda: bridge.live_sockets(VENUE) == 1, 120, "the stream live")
            if sample + 1 < samples:
                bridge.drop_sockets(VENUE)
                e2e.wait_until(lambda: bridge.live_sockets(VENUE) == 0, 30, "the stream dropped")
        received = program.query("SELECT count(*) FROM external_orders")[0][0]
        if received != orders:
            raise AssertionError(f"{received} orders received, not {orders}")
        return {"orders": orders, "receiveMs": round(receive_ms, 1), "catchUpMs": statistics.median(catch_ups(program)[:samples])}
    finally:
        bridge.stop()


if __name__ == "__main__":
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 500
    e2e.bench_main(lambda program, samples: run(program, samples, count), "catchUpMs", "receiveMs", 5, yardstick=False)
