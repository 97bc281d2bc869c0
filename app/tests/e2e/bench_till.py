#!/usr/bin/env python3
"""Till item entry against the bare round trips, on the real program (not a test: it prints figures).

For a menu of N items and an order of 30 lines, with D orders already rung up on the day:
  - tap: the median time from a click on a catalog card to its line painted in the side panel
    (the item is on the order already: its line steps up);
  - new-line tap: the same for the first item on a new order (a line of its own);
  - bare: the median time of "item.add" through submit_command plus get_order, sent from the same
    page through its bridge, on another order of 30 lines;
  - first paint: the time from "New order" to the first catalog card in the page;
  - bare + frame: bare plus the time from an answer to the next frame in a bare page of the same
    size (bench_bare_page --frame), and the tap's ratio to it.
Each median is of SAMPLES runs; --trace also prints three taps' bridge calls and panel changes.
Usage: python3 bench_till.py PROGRAM ARTIFACT_DIR [--samples K] [--trace] [N D] ..."""
import hashlib
import json
import pathlib
import statistics
import sys

import program as e2e

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
BRAND = "main"
SAMPLES = 100
LINES = 30
SECTION = 200

# Clicks the card of an item and answers the milliseconds until the side panel shows the line one
# more than before, measured at the next frame after the change.
TAP = r"""
const [name, done] = arguments;
// The till's side panel, not the navigation rail, which is an aside too.
const side = document.querySelector('aside[aria-label="Order"]');
const card = side && [...document.querySelectorAll('button')].find((b) => !side.contains(b) && b.getAttribute('aria-label') === name);
if (!card) { done(-1); return; }
// The item's quantity over all its lines, whether a tap adds a line or steps one up.
const qtyOf = () => [...side.querySelectorAll('li')].filter((li) => li.getAttribute('aria-label') === name).reduce((sum, line) => {
  const label = [...line.querySelectorAll('button')].map((b) => b.getAttribute('aria-label') ?? '').find((l) => l.startsWith('Quantity '));
  return sum + (label ? Number(label.split(' ')[1]) : 1);
}, 0);
const before = qtyOf();
const start = performance.now();
if (window.__tapTrace) window.__tapTrace.start = start;
const observer = new MutationObserver(() => {
  if (qtyOf() !== before + 1) return;
  observer.disconnect();
  requestAnimationFrame(() => done(performance.now() - start));
});
observer.observe(side, { subtree: true, childList: true, characterData: true, attributes: true });
card.click();
// The click's own handlers, up to their first wait (the tap's command leaves within them).
if (window.__tapTrace) window.__tapTrace.clickMs = performance.now() - start;
"""

# Arms a trace of the next tap: every bridge call's start and answer, and every change of the side
# panel and every event delivered, in ms from the click (window.__tapTrace, read after the tap).
TRACE = r"""
const handler = window.webkit.messageHandlers.corvanto;
const post = handler.postMessage.bind(handler);
// The tap sets `start` to its own clock's zero when it clicks.
const trace = { start: performance.now(), calls: [], changes: [] };
window.__tapTrace = trace;
const at = () => performance.now() - trace.start;
handler.postMessage = (message) => {
  const call = { cmd: message.cmd === 'submit_command' ? message.payload.command.type : message.cmd, sentMs: at() };
  trace.calls.push(call);
  return post(message).then((reply) => { call.answerMs = at(); return reply; });
};
// Every event the shell delivers: its type, arrival and how long the page's listeners took.
const deliver = window.__corvantoEvent;
trace.events = [];
window.__corvantoEvent = (name, payload) => {
  const heard = { type: payload?.type ?? name, atMs: at() };
  trace.events.push(heard);
  deliver(name, payload);
  heard.tookMs = at() - heard.atMs;
};
const side = document.querySelector('aside[aria-label="Order"]');
const observer = new MutationObserver(() => trace.changes.push(at()));
observer.observe(side, { subtree: true, childList: true, characterData: true, attributes: true });
trace.stop = () => { observer.disconnect(); delete handler.postMessage; window.__corvantoEvent = deliver; };
"""

# One bare "item.add" and the read of its order, as the page's bridge carries them.
BARE = r"""
const [command, done] = arguments;
const bridge = window.webkit.messageHandlers.corvanto;
const start = performance.now();
bridge.postMessage({ cmd: 'submit_command', payload: { command } })
  .then(() => bridge.postMessage({ cmd: 'get_order', payload: { orderId: command.payload.orderId } }))
  .then(() => done(performance.now() - start), () => done(-1));
"""

FIRST_PAINT = r"""
const [done] = arguments;
const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'New order');
const start = performance.now();
const main = document.querySelector('section');
const found = () => [...main.querySelectorAll('button')].some((b) => b.getAttribute('aria-label') === 'Item 0');
const observer = new MutationObserver(() => {
  if (!found()) return;
  observer.disconnect();
  requestAnimationFrame(() => done(performance.now() - start));
});
observer.observe(document.body, { subtree: true, childList: true });
button.click();
"""


def menu(items):
    sections = [{"id": f"s{s}", "title": {"en": f"Section {s}"}, "items": [
        {"id": f"i{i}", "name": {"en": f"Item {i}"}, "priceMinor": 100 + i % 900}
        for i in range(s * SECTION, min(items, (s + 1) * SECTION))]} for s in range((items + SECTION - 1) // SECTION)]
    return {"brands": [{"brand": BRAND, "sections": sections}]}


class Bench:
    def __init__(self, program, items, trace=False):
        self.program, self.items, self.serial, self.trace = program, items, 0, trace
        self.ana = program.add_staff("Ana", "owner", PROOF)
        program.sign_window_in(self.ana, PROOF)
        program.command("set_venue_config_as", {"actorStaffId": self.ana, "entries": [
            ["brands", json.dumps([{"slug": BRAND, "name": "Main"}])],
            ["service.manualOrderTypes", '["take_away"]'], ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"]]})
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(menu(items))})
        self.device = program.command("get_display_source_id")

    def command(self, kind, payload):
        self.serial += 1
        return {"commandId": f"bench-{self.serial}", "type": kind, "deviceId": self.device, "staffId": self.ana,
                "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}

    def submit(self, kind, payload):
        return self.program.command("submit_command", {"command": self.command(kind, payload)})["events"]

    def add(self, order, i):
        return self.command("item.add", {"orderId": order, "catalogItemId": f"i{i}", "brand": BRAND, "qty": 1,
                                         "unitPriceMinor": 100 + i % 900})

    def open_order(self, lines):
        order = self.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": BRAND})[0]["orderId"]
        for i in range(lines):
            self.program.command("submit_command", {"command": self.add(order, i % self.items)})
        return order

    def sign_in(self):
        program = self.program
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()

    def run(self, day_orders, samples):
        program = self.program
        for _ in range(day_orders):
            self.open_order(1)
        self.sign_in()
        before = {row[0] for row in program.query("SELECT id FROM orders")}
        first_paint = program.driver.execute_async_script(FIRST_PAINT)
        # The menu can paint before the order "New order" opened is stored: until then the newest
        # order is one of the day's, which the till does not show.
        shown = e2e.wait_until(lambda: next((row[0] for row in program.query("SELECT id FROM orders ORDER BY rowid DESC")
                                             if row[0] not in before), None), what="the order New order opened")
        for i in range(LINES):
            program.command("submit_command", {"command": self.add(shown, i)})
        e2e.wait_until(lambda: program.text().count("Quantity 1") >= LINES or f"Total ({LINES} items)" in program.text(),
                       what="the 30 lines shown")
        # The first cards of the grid are the ones on screen; taps go round them.
        taps = [program.driver.execute_async_script(TAP, f"Item {n % 8}") for n in range(samples)]
        if self.trace:
            for n in range(3):
                program.driver.execute_script(TRACE)
                took = program.driver.execute_async_script(TAP, f"Item {n % 8}")
                trace = program.driver.execute_script("window.__tapTrace.stop(); const t = window.__tapTrace;"
                                                      " return {clickMs: t.clickMs, calls: t.calls, events: t.events, changes: t.changes};")
                print(json.dumps({"traceTapMs": took, **trace}), flush=True)
        # A tap that adds a line of its own: the first on a new order, "New order" clicked before each.
        new_lines = []
        for _ in range(samples):
            known = {row[0] for row in program.query("SELECT id FROM orders")}
            program.click_first("button", "New order")
            opened = e2e.wait_until(lambda: next(iter({row[0] for row in program.query("SELECT id FROM orders")} - known), None),
                                    what="the next new order")
            program.wait_order_shown(opened)
            new_lines.append(program.driver.execute_async_script(TAP, "Item 0"))
        other = self.open_order(LINES)
        bare = [program.driver.execute_async_script(BARE, self.add(other, n % self.items)) for n in range(samples)]
        if min(taps) < 0 or min(bare) < 0 or min(new_lines) < 0:
            raise AssertionError(f"a sample failed: taps {taps} new lines {new_lines} bare {bare}")
        tap, new_line, bare_ms = statistics.median(taps), statistics.median(new_lines), statistics.median(bare)
        frame = e2e.bare_frame_ms(program, samples)
        return {"items": self.items, "dayOrders": day_orders, "tapMs": tap, "newLineTapMs": new_line, "bareMs": bare_ms,
                "firstPaintMs": first_paint, **e2e.framed(tap, bare_ms, frame),
                "newLineFramedRatio": e2e.framed(new_line, bare_ms, frame)["framedRatio"]}


def main():
    args = sys.argv[1:]
    samples = SAMPLES
    if "--samples" in args:
        at = args.index("--samples")
        samples = int(args[at + 1])
        del args[at:at + 2]
    trace = "--trace" in args
    if trace:
        args.remove("--trace")
    binary, artifacts = args[0], pathlib.Path(args[1])
    cases = [(int(a), int(b)) for a, b in zip(args[2::2], args[3::2])] or [(200, 0), (20000, 500)]
    results = []
    for items, day_orders in cases:
        program = e2e.Program(binary, artifacts / f"{items}-{day_orders}")
        program.start()
        try:
            results.append(Bench(program, items, trace).run(day_orders, samples))
        finally:
            program.close()
        r = results[-1]
        print(json.dumps({**r, "ratio": round(r["tapMs"] / r["bareMs"], 2)}), flush=True)
    if len(results) == 2:
        print(json.dumps({"growth": round(results[1]["tapMs"] / results[0]["tapMs"], 2),
                          "framedGrowth": round(results[1]["framedRatio"] / results[0]["framedRatio"], 2)}))


if __name__ == "__main__":
    main()
