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
    size (bench_bare_page --frame), and the tap's ratio to it;
  - same-DOM bare page (sameDomFrameMs): the till as one tap found it, drawn by a bare web view
    with no script of ours, which on each answer makes the same changes of markup the tap made
    (the line's quantity, the totals), node for node; sameDomRatio is the tap against bare plus
    that: what the screen spends over the web view's own work on the same document.
Each median is of SAMPLES runs; --trace also prints three taps' bridge calls, panel changes and
animation frames.
Usage: python3 bench_till.py PROGRAM ARTIFACT_DIR [--samples K] [--trace] [N D] ..."""
import hashlib
import html
import json
import pathlib
import re
import statistics
import sys
import time

import program as e2e

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
BRAND = "main"
SAMPLES = 100
LINES = 30
SECTION = 200

# Clicks the card of an item and answers the milliseconds until the side panel shows the line one
# more than before, measured at the next frame after the change.
TAP = e2e.PAINTED + r"""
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
  whenPainted((at) => done(at - start));
});
observer.observe(side, { subtree: true, childList: true, characterData: true, attributes: true });
card.click();
// The click's own handlers, up to their first wait (the tap's command leaves within them).
if (window.__tapTrace) window.__tapTrace.clickMs = performance.now() - start;
"""

# The page's side of a same-DOM bare page: the changes that turn the box's markup into AFTER, found
# once as a keyed reconciler would make them (texts and attributes changed in place; children
# that differ between a common head and tail put in or taken out), made on each answer and undone
# before the next round.
SAME_DOM_CHANGES = r"""
const ops = [];
const alike = (a, b) => a.nodeType === b.nodeType && a.nodeName === b.nodeName;
const children = (a, b) => {
  const was = [...a.childNodes], now = [...b.childNodes];
  let head = 0;
  while (head < was.length && head < now.length && alike(was[head], now[head])) head += 1;
  let tail = 0;
  while (tail < was.length - head && tail < now.length - head && alike(was[was.length - 1 - tail], now[now.length - 1 - tail])) tail += 1;
  for (let i = 0; i < head; i += 1) node(was[i], now[i]);
  for (let i = 0; i < tail; i += 1) node(was[was.length - 1 - i], now[now.length - 1 - i]);
  const out = was.slice(head, was.length - tail), put = now.slice(head, now.length - tail);
  if (out.length === 0 && put.length === 0) return;
  const before = was[was.length - tail] ?? null;
  const added = put.map((n) => n.cloneNode(true));
  ops.push([() => { out.forEach((n) => n.remove()); added.forEach((n) => a.insertBefore(n, before)); },
            () => { added.forEach((n) => n.remove()); out.forEach((n) => a.insertBefore(n, before)); }]);
};
const node = (a, b) => {
  if (a.nodeType !== Node.ELEMENT_NODE) {
    if (a.data !== b.data) { const was = a.data, now = b.data; ops.push([() => { a.data = now; }, () => { a.data = was; }]); }
    return;
  }
  for (const name of new Set([...a.getAttributeNames(), ...b.getAttributeNames()])) {
    const was = a.getAttribute(name), now = b.getAttribute(name);
    if (was === now) continue;
    const set = (v) => () => (v === null ? a.removeAttribute(name) : a.setAttribute(name, v));
    ops.push([set(now), set(was)]);
  }
  children(a, b);
};
const box = document.querySelector(SELECTOR);
const target = document.createElement(box.tagName);
target.innerHTML = AFTER;
children(box, target);
window.benchChange = () => ops.forEach(([make]) => make());
window.benchPrepare = () => ops.slice().reverse().forEach(([, undo]) => undo());
window.benchChanges = ops.length;
"""


def same_dom_page(before, after, selector="#root"):
    """A static page of the snapshot `before` (program.page_snapshot) whose each answer makes, node
    for node, the changes that turn the markup inside `selector` into `after`'s, and undoes them
    between rounds: the screen's own change of markup made by the web view alone."""
    def script_safe(value):
        return json.dumps(value).replace("</", "<\\/")
    root = " ".join(f'{name}="{html.escape(value)}"' for name, value in before["root"])
    body = re.sub(r"<script\b.*?</script>", "", before["body"], flags=re.S)
    script = SAME_DOM_CHANGES.replace("SELECTOR", script_safe(selector)).replace("AFTER", script_safe(after["inside"]))
    return (f"<!DOCTYPE html><html {root}><head><meta charset=\"utf-8\"><style>{before['styles']}</style></head>"
            f"<body>{body}<script>{script}</script></body></html>")


# Arms a trace of the next tap: every bridge call's start and answer, every change of the page (of
# the side panel, or marked "page"), the animation frame after each and every event delivered, in
# ms from the click (window.__tapTrace, read after the tap).
TRACE = r"""
const handler = window.webkit.messageHandlers.corvanto;
const post = handler.postMessage.bind(handler);
// The tap sets `start` to its own clock's zero when it clicks.
const trace = { start: performance.now(), calls: [], changes: [] };
window.__tapTrace = trace;
const at = () => performance.now() - trace.start;
handler.postMessage = (message) => {
  const call = { cmd: message.cmd === 'submit_command' ? message.payload.command.type : message.cmd, sentMs: at() };
  // Which settings a read asks for says whose read it is.
  if (message.cmd === 'read_settings') call.keys = message.payload?.keys;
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
// Every change of the page (the side panel's marked), and the animation frame that follows each.
const side = document.querySelector('aside[aria-label="Order"]');
trace.frames = [];
let asked = false;
const observer = new MutationObserver((records) => {
  const inSide = records.some((r) => side.contains(r.target));
  trace.changes.push(inSide ? at() : `page ${at().toFixed(1)}`);
  if (asked) return;
  asked = true;
  requestAnimationFrame(() => { asked = false; trace.frames.push(at()); });
});
observer.observe(document.getElementById('root'), { subtree: true, childList: true, characterData: true, attributes: true });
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

FIRST_PAINT = e2e.PAINTED + r"""
const [done] = arguments;
const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'New order');
const start = performance.now();
const main = document.querySelector('section');
const found = () => [...main.querySelectorAll('button')].some((b) => b.getAttribute('aria-label') === 'Item 0');
const observer = new MutationObserver(() => {
  if (!found()) return;
  observer.disconnect();
  whenPainted((at) => done(at - start));
});
observer.observe(document.body, { subtree: true, childList: true });
button.click();
"""


def menu(items):
    sections = [{"id": f"s{s}", "title": {"en": f"Section {s}"}, "items": [
        {"id": f"i{i}", "name": {"en": f"Item {i}"}, "priceMinor": 100 + i % 900}
        for i in range(s * SECTION, min(items, (s + 1) * SECTION))]} for s in range((items + SECTION - 1) // SECTION)]
    return {"brands": [{"brand": BRAND, "sections": sections}]}


def settled(program, selector="#root", quiet_s=0.5, timeout_s=10):
    """The page's snapshot once nothing in `selector` has changed for `quiet_s`: what a screen's
    change leaves, its later reads' answers drawn too."""
    program.driver.execute_script(
        "const box = document.querySelector(arguments[0]); window.__quiet = performance.now();"
        " window.__quietWatch?.disconnect();"
        " window.__quietWatch = new MutationObserver(() => { window.__quiet = performance.now(); });"
        " window.__quietWatch.observe(box, { subtree: true, childList: true, characterData: true, attributes: true });", selector)
    e2e.wait_until(lambda: program.driver.execute_script("return performance.now() - window.__quiet") >= quiet_s * 1000,
                   seconds=timeout_s, what="the page settled")
    program.driver.execute_script("window.__quietWatch.disconnect(); delete window.__quietWatch;")
    return e2e.page_snapshot(program, selector)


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
        # The till as one tap finds it and leaves it, for the same-DOM bare page.
        before = e2e.page_snapshot(program, "#root")
        program.driver.execute_async_script(TAP, "Item 7")
        after = settled(program)
        # The first cards of the grid are the ones on screen; taps go round them.
        taps = [program.driver.execute_async_script(TAP, f"Item {n % 8}") for n in range(samples)]
        if self.trace:
            for n in range(3):
                program.driver.execute_script(TRACE)
                took = program.driver.execute_async_script(TAP, f"Item {n % 8}")
                # The reads and changes that follow the painted line are in the trace too.
                time.sleep(0.3)
                trace = program.driver.execute_script("window.__tapTrace.stop(); const t = window.__tapTrace;"
                                                      " return {clickMs: t.clickMs, calls: t.calls, events: t.events, changes: t.changes, frames: t.frames};")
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
        same = e2e.bare_frame_ms(program, samples, same_dom_page(before, after))
        return {"items": self.items, "dayOrders": day_orders, "tapMs": tap, "newLineTapMs": new_line, "bareMs": bare_ms,
                "firstPaintMs": first_paint, **e2e.framed(tap, bare_ms, frame),
                "newLineFramedRatio": e2e.framed(new_line, bare_ms, frame)["framedRatio"],
                "sameDomFrameMs": same, "sameDomRatio": e2e.framed(tap, bare_ms, same)["framedRatio"]}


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
