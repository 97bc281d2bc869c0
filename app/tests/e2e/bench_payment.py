#!/usr/bin/env python3
"""Paying on the till against the bare round trips, on the real program (not a test: it prints figures).

  - paint: the median time from a click on "Apply payment" (cash, the whole amount) to "Paid"
    painted in the order's header;
  - bare: the median time of "tender.apply" through submit_command plus get_order, sent from the
    same page through its bridge, each on an order of one line of its own.
  - bare + frame: bare plus a bare page's answer-to-frame (bench_bare_page --frame).
  - same-DOM bare page (sameDomFrameMs): the till with the pay view open as the last payment
    found it, drawn by a bare web view with no script of ours, which on each answer makes the
    same changes of markup the payment made ("Paid", the pay view gone), node for node;
    sameDomRatio is the paint against bare plus that.
Each median is of SAMPLES runs; --trace also prints one more payment's bridge calls, page changes
and animation frames (as bench_till's). Usage: python3 bench_payment.py PROGRAM ARTIFACT_DIR [--trace] [SAMPLES]"""
import hashlib
import json
import statistics
import sys
import time

import program as e2e
# One command and the read of its order through the page's bridge; the same-DOM page; the trace.
from bench_till import BARE, TRACE, same_dom_page, settled

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
BRAND = "main"
SAMPLES = 50
MENU = {"brands": [{"brand": BRAND, "sections": [{"id": "s", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450}]}]}]}

# Clicks "Apply payment" and answers the milliseconds until the header next to the order's title
# reads "Paid", measured at the next frame after the change.
APPLY = e2e.PAINTED + r"""
const [done] = arguments;
const apply = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Apply payment');
const title = [...document.querySelectorAll('h1')].find((h) => h.textContent.startsWith('Order '));
if (!apply || !title) { done(-1); return; }
const header = title.parentElement;
const paid = () => [...header.querySelectorAll('span')].some((s) => s.textContent.trim() === 'Paid');
const start = performance.now();
if (window.__tapTrace) window.__tapTrace.start = start;
const observer = new MutationObserver(() => {
  if (!paid()) return;
  observer.disconnect();
  whenPainted((at) => done(at - start));
});
observer.observe(document.body, { subtree: true, childList: true, characterData: true });
apply.click();
"""



class Bench:
    def __init__(self, program, trace=False):
        self.program, self.serial, self.trace = program, 0, trace
        self.ana = program.add_staff("Ana", "owner", PROOF)
        program.sign_window_in(self.ana, PROOF)
        program.command("set_venue_config_as", {"actorStaffId": self.ana, "entries": [
            ["brands", json.dumps([{"slug": BRAND, "name": "Main"}])],
            ["service.manualOrderTypes", '["take_away"]'], ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"]]})
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(MENU)})
        self.device = program.command("get_display_source_id")

    def command(self, kind, payload):
        self.serial += 1
        return {"commandId": f"bench-{self.serial}", "type": kind, "deviceId": self.device, "staffId": self.ana,
                "issuedAt": "2026-12-18T12:00:00Z", "payload": payload}

    def submit(self, kind, payload):
        return self.program.command("submit_command", {"command": self.command(kind, payload)})["events"]

    def add_soup(self, order):
        self.submit("item.add", {"orderId": order, "catalogItemId": "soup", "brand": BRAND, "qty": 1, "unitPriceMinor": 450})

    def run(self, samples):
        program = self.program
        self.submit("register.open", {"openingFloatMinor": 10000})
        program.restart()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()
        paints = []
        for _ in range(samples):
            self.open_pay_view()
            paints.append(program.driver.execute_async_script(APPLY))
        # The till as one more payment finds it and leaves it, for the same-DOM bare page.
        self.open_pay_view()
        before = e2e.page_snapshot(program, "#root")
        if program.driver.execute_async_script(APPLY) < 0:
            raise AssertionError("the payment for the same-DOM page failed")
        after = settled(program)
        if self.trace:
            self.open_pay_view()
            program.driver.execute_script(TRACE)
            took = program.driver.execute_async_script(APPLY)
            time.sleep(0.3)
            trace = program.driver.execute_script("window.__tapTrace.stop(); const t = window.__tapTrace;"
                                                  " return {calls: t.calls, events: t.events, changes: t.changes, frames: t.frames};")
            print(json.dumps({"tracePaintMs": took, **trace}), flush=True)
        bare = []
        for _ in range(samples):
            order = self.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": BRAND})[0]["orderId"]
            self.add_soup(order)
            pay = self.command("tender.apply", {"orderId": order, "method": "cash", "methodId": "cash", "amountMinor": 450})
            bare.append(program.driver.execute_async_script(BARE, pay))
        if min(paints) < 0 or min(bare) < 0:
            raise AssertionError(f"a sample failed: paints {paints} bare {bare}")
        paint, bare_ms = statistics.median(paints), statistics.median(bare)
        same = e2e.bare_frame_ms(program, samples, same_dom_page(before, after))
        return {"paintMs": paint, "bareMs": bare_ms, "sameDomFrameMs": same,
                "sameDomRatio": e2e.framed(paint, bare_ms, same)["framedRatio"]}

    def open_pay_view(self):
        """A new order of one soup, sent, with the pay view open on it."""
        program = self.program
        before = {row[0] for row in program.query("SELECT id FROM orders")}
        program.click_first("button", "New order")
        (order,) = e2e.wait_until(lambda: {row[0] for row in program.query("SELECT id FROM orders")} - before)
        self.add_soup(order)
        # Sent, so that "Pay" asks nothing about lines the kitchen has not seen.
        self.submit("order.send", {"orderId": order})
        program.wait_text("Fired just now")
        program.click("button", "Pay $4.50")
        program.find("region", "Pay")


def main():
    trace = "--trace" in sys.argv
    if trace:
        sys.argv.remove("--trace")
    e2e.bench_main(lambda program, samples: Bench(program, trace).run(samples), "paintMs", "bareMs", SAMPLES)


if __name__ == "__main__":
    main()
