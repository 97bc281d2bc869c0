#!/usr/bin/env python3
"""The shelf of 2,000 stock units with a 1,000-item catalog, and one unit's page with 500
movements and a year of sale days, against their bare reads, on the real program (not a test: it
prints figures).

  - shelfMs: from pushing "/inventory" to its first screenful of rows painted (the first row in
    the page); shelfAllRowsMs: to the last of the 2,000 rows in the page;
  - shelfBareMs: the shelf's reads alone, `inventory_stock` and the catalog, from the same page;
  - unitMs: from pushing one unit's page to its ledger's rows painted;
  - unitBareMs: that page's four reads alone (stock, movements, sales, reservations).
Each figure is the median of SAMPLES samples. Usage: python3 bench_shelf.py PROGRAM ARTIFACT_DIR [SAMPLES]"""
import hashlib
import json
import statistics

import program as e2e

PIN = "2468"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SAMPLES = 10
ITEMS = 1000
UNITS = 2000
MOVES = 500
BRAND = "main"

# Sends the commands in the page, one after another; answers how many were refused.
SEND_ALL = r"""
const [commands, done] = arguments;
const call = (cmd, payload) => window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((t) => JSON.parse(t));
(async () => {
  let refused = 0;
  for (const command of commands) {
    const answer = await call('submit_command', { command });
    if (!answer.ok) refused += 1;
  }
  done(refused);
})();
"""

# One sample: the route pushed and the page waited for until `selector` holds `text`; then, when
# `last` is given, until it holds that too. Answers the milliseconds to each.
OPEN = r"""
const [path, selector, text, last, done] = arguments;
const start = performance.now();
history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate'));
setTimeout(() => {
  const begin = performance.now();
  history.pushState(null, '', path); dispatchEvent(new PopStateEvent('popstate'));
  const shows = (words) => [...document.querySelectorAll(selector)].some((el) => el.textContent.includes(words));
  let first = null;
  const check = () => {
    if (performance.now() - start > 60000) return done([-1, -1]);
    if (first === null && shows(text)) first = performance.now() - begin;
    if (first !== null && (last === null || shows(last))) return done([first, performance.now() - begin]);
    requestAnimationFrame(check);
  };
  check();
}, 50);
"""

BARE = r"""
const [reads, done] = arguments;
const call = (cmd, payload) => window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((t) => JSON.parse(t));
(async () => {
  const start = performance.now();
  const answers = await Promise.all(reads.map(([cmd, payload]) => call(cmd, payload)));
  for (const a of answers) JSON.parse(JSON.stringify(a));
  done(answers.every((a) => a.ok) ? performance.now() - start : -1);
})();
"""


def command(n, kind, payload, staff):
    return {"commandId": f"bench-shelf-{n}", "type": kind, "deviceId": "master", "staffId": staff,
            "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}


def run(program, samples):
    program.wait_booted()
    ana = program.seed_venue("Ana", PROOF, [["inventory.enabled", "true"], ["brands", json.dumps([{"slug": BRAND, "name": "Main"}])],
                                             ["tax.rates", '[{"id":"std","bp":2000}]']], {"brands": []})
    items = [{"id": f"item-{i:04}", "name": f"Item {i:04}", "priceMinor": 100 + i} for i in range(ITEMS)]
    menu = {"brands": [{"brand": BRAND, "sections": [{"id": "all", "title": "All", "items": items}]}]}
    program.command("set_catalog_cache", {"brand": BRAND, "etag": "bench", "payload": json.dumps(menu)})
    n = 0
    tracks = []
    for i in range(ITEMS):
        n += 1
        tracks.append(command(n, "inventory.track", {"brand": BRAND, "catalogItemId": f"item-{i:04}", "unit": "pc"}, ana))
    for i in range(UNITS - ITEMS):
        n += 1
        tracks.append(command(n, "inventory.track", {"name": f"Custom {i:04}", "unit": "kg"}, ana))
    unit = f"item:{BRAND}:item-0000"
    moves = [command(n + 1 + k, "inventory.receive" if k % 2 == 0 else "inventory.adjust",
                     {"lines": [{"brand": BRAND, "catalogItemId": "item-0000", "qtyMilli": 5000}]} if k % 2 == 0
                     else {"stockUnitId": unit, "deltaMilli": -1000, "reason": "waste"}, ana) for k in range(MOVES)]
    program.driver.set_script_timeout(600)
    refused = program.driver.execute_async_script(SEND_ALL, tracks + moves)
    if refused:
        raise AssertionError(f"{refused} seeding commands were refused")
    program.sign_window_in(ana, PROOF)
    program.driver.refresh()
    program.wait_booted()
    program.tap_sign_in("Ana", PIN)
    last = "Custom 0999"
    shelf, shelf_all, shelf_bare, page, page_bare = [], [], [], [], []
    reads = [["inventory_stock", {}], ["get_catalog", {"brand": BRAND}]]
    unit_reads = [["inventory_stock", {}], ["inventory_movements", {"stockUnitId": unit, "limit": 500}],
                  ["inventory_sales", {"stockUnitId": unit}], ["inventory_reservations", {"stockUnitId": unit}]]
    for _ in range(samples):
        first, every = program.driver.execute_async_script(OPEN, "/inventory", ".stock-row__name", "Item 0000", last)
        shelf.append(first)
        shelf_all.append(every)
        shelf_bare.append(program.driver.execute_async_script(BARE, reads))
        page.append(program.driver.execute_async_script(OPEN, f"/inventory/{unit}", ".stock-table tbody tr", "Received", None)[0])
        page_bare.append(program.driver.execute_async_script(BARE, unit_reads))
    if min(shelf + shelf_all + shelf_bare + page + page_bare) < 0:
        raise AssertionError(f"a sample failed: {shelf} {shelf_bare} {page} {page_bare}")
    figures = {"shelfMs": statistics.median(shelf), "shelfAllRowsMs": statistics.median(shelf_all), "shelfBareMs": statistics.median(shelf_bare),
               "unitMs": statistics.median(page), "unitBareMs": statistics.median(page_bare)}
    figures["unitRatio"] = round(figures["unitMs"] / figures["unitBareMs"], 2) if figures["unitBareMs"] > 0 else None
    return figures


def main():
    e2e.bench_main(run, "shelfMs", "shelfBareMs", SAMPLES)


if __name__ == "__main__":
    main()
