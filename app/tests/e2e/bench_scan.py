#!/usr/bin/env python3
"""A scanned code against a tapped card, on the real program (not a test: it prints figures).

A serial scanner is a pseudo-terminal of the bench's. On one order:
  - scanMs: the median time from the last byte of a code (its CR) written into the scanner's end
    to the item's line painted in the side panel one more than before;
  - tapMs: the median time from a click on the same item's card to its line painted;
  - ratio: scanMs / tapMs.
Each median is of SAMPLES runs. Usage: python3 bench_scan.py PROGRAM ARTIFACT_DIR [SAMPLES]"""
import hashlib
import json
import os
import statistics
import time

import program as e2e
from bench_till import TAP

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SAMPLES = 30
ITEMS = 8

# Arms a watch on the side panel: the wall-clock time (ms) of the first frame after the item's
# quantity grew by one lands in window.__painted.
ARM = r"""
const [name] = arguments;
const side = document.querySelector('aside[aria-label="Order"]');
const qtyOf = () => [...side.querySelectorAll('li')].filter((li) => li.getAttribute('aria-label') === name).reduce((sum, line) => {
  const label = [...line.querySelectorAll('button')].map((b) => b.getAttribute('aria-label') ?? '').find((l) => l.startsWith('Quantity '));
  return sum + (label ? Number(label.split(' ')[1]) : 1);
}, 0);
const before = qtyOf();
window.__painted = null;
const observer = new MutationObserver(() => {
  if (qtyOf() !== before + 1) return;
  observer.disconnect();
  requestAnimationFrame(() => { window.__painted = performance.timeOrigin + performance.now(); });
});
observer.observe(side, { subtree: true, childList: true, characterData: true, attributes: true });
"""

MENU = {"brands": [{"brand": "main", "sections": [{"id": "s", "title": {"en": "Shop"}, "items": [
    {"id": f"i{i}", "name": {"en": f"Item {i}"}, "priceMinor": 100 + i, "barcodes": [f"200000000{i:03d}"]}
    for i in range(ITEMS)]}]}]}


def run(program, samples):
    scanner, port_end = os.openpty()
    port = os.ttyname(port_end)
    os.close(port_end)
    try:
        ana = program.seed_venue("Ana", PROOF, [
            ["brands", json.dumps([{"slug": "main", "name": "Main"}])],
            ["service.manualOrderTypes", '["take_away"]'], ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"], ["scan.enabled", "true"], ["scan.transport", "serial"],
            ["scan.serialPort", port], ["scan.serialBaud", "9600"]], MENU)
        device = program.command("get_display_source_id")
        program.submit("register.open", {"openingFloatMinor": 10000}, ana, device)
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()
        program.click_first("button", "New order")
        program.find("button", "Item 0")
        time.sleep(1)  # the serial reader opens its port once the catalog is up
        scans, taps = [], []
        for n in range(samples):
            name, code = f"Item {n % ITEMS}", f"200000000{n % ITEMS:03d}"
            program.driver.execute_script(ARM, name)
            os.write(scanner, code.encode() + b"\r")
            sent = time.time() * 1000
            painted = e2e.wait_until(lambda: program.driver.execute_script("return window.__painted"), what=f"scan {n} painted")
            scans.append(painted - sent)
            taps.append(program.driver.execute_async_script(TAP, name))
        if min(taps) < 0:
            raise AssertionError(f"a tap failed: {taps}")
        return {"samples": samples, "scanMs": round(statistics.median(scans), 1), "tapMs": round(statistics.median(taps), 1)}
    finally:
        os.close(scanner)


def main():
    e2e.bench_main(run, "scanMs", "tapMs", SAMPLES, yardstick=False)


if __name__ == "__main__":
    main()
