#!/usr/bin/env python3
"""The kitchen board's repaint after a bump with the all-day panel open, by ingredient against by
dish, on the real program (not a test: it prints figures).

The board holds TICKETS tickets of two dishes each, one of them with a stock component and an
extra that takes more; the panel is open on the kitchen window. Each sample taps "Start all" on the
first card of "New" and times, inside the page, from the tap to the first frame painted without
that card in "New"; the samples alternate between the panel's "Dishes" and "Ingredients".
  - ingredientsMs, dishesMs: the medians of SAMPLES samples each;
  - ratio: ingredientsMs / dishesMs (bound 1.2).
Usage: python3 bench_kitchen_allday.py PROGRAM ARTIFACT_DIR [SAMPLES]"""
import hashlib
import json
import statistics

import program as e2e

PIN = "2580"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SAMPLES = 20
TICKETS = 60
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500, "stockComponents": [{"unit": "stock-a", "perMilli": 333}],
     "modifications": [{"slug": "extra", "name": {"en": "Extra"}, "options": [
         {"slug": "cream", "name": {"en": "Cream"}, "priceDeltaMinor": 50, "stockComponents": [{"unit": "stock-a", "perMilli": 50}]}]}]},
    {"id": "bread", "name": {"en": "Bread"}, "priceMinor": 300, "stockComponents": [{"unit": "stock-b", "per": 1}]},
]}]}]}

# Taps "Start all" on the first card of "New"; answers the ms from the tap to the first frame
# painted without that card there.
BUMP = r"""
const done = arguments[arguments.length - 1];
const lane = document.querySelector('[role="region"][aria-label="New"]');
const card = lane && lane.querySelector('[role="group"]');
if (!card) { done(-1); return; }
const label = card.getAttribute('aria-label');
const button = [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Start all');
const still = () => [...lane.querySelectorAll('[role="group"]')].some((g) => g.getAttribute('aria-label') === label);
const start = performance.now();
const observer = new MutationObserver(() => {
  if (still()) return;
  observer.disconnect();
  requestAnimationFrame(() => done(performance.now() - start));
});
observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
button.click();
"""


def run(program, samples):
    if 2 * samples > TICKETS:
        raise SystemExit(f"at most {TICKETS // 2} samples: each bumps one of the {TICKETS} tickets")
    ana = program.seed_venue("Ana", PROOF, [["tax.rates", '[{"id":"std","bp":2000}]'], ["inventory.enabled", "true"]], MENU)
    device = program.command("get_display_source_id")
    for _ in range(TICKETS):
        order = program.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main"}, ana, device)[0]["orderId"]
        program.submit("item.add", {"orderId": order, "catalogItemId": "soup", "brand": "main", "qty": 1, "unitPriceMinor": 500,
                                    "modifiers": [{"groupId": "extra", "modifierId": "cream", "name": "Cream", "priceDeltaMinor": 50}]}, ana, device)
        program.submit("item.add", {"orderId": order, "catalogItemId": "bread", "brand": "main", "qty": 1, "unitPriceMinor": 300},
                       ana, device)
        program.submit("order.send", {"orderId": order}, ana, device)
    program.open_kitchen_window()
    e2e.wait_until(lambda: len(program.driver.find_elements("css selector", '[role="region"][aria-label="New"] [role="group"]')) >= TICKETS,
                   seconds=60, what="every ticket on the board")
    program.click("button", "All day")
    panel = program.css("aside.kds-allday")
    program.find("radio", "Ingredients", panel, seconds=60)
    times = {"ingredients": [], "dishes": []}
    for n in range(2 * samples):
        mode = ("dishes", "ingredients")[n % 2]
        program.click("radio", mode.capitalize(), panel)
        e2e.wait_until(lambda: program.find("radio", mode.capitalize(), panel).get_attribute("aria-checked") == "true",
                       what=f"{mode} shown")
        if mode == "ingredients":
            e2e.wait_until(lambda: "stock-a" in panel.text, what="the ingredient rows")
        took = program.driver.execute_async_script(BUMP)
        if took < 0:
            raise AssertionError(f"no card left in New at sample {n}")
        times[mode].append(took)
    return {"samples": samples, "tickets": TICKETS,
            "ingredientsMs": round(statistics.median(times["ingredients"]), 2),
            "dishesMs": round(statistics.median(times["dishes"]), 2)}


def main():
    e2e.bench_main(run, "ingredientsMs", "dishesMs", SAMPLES, yardstick=False)


if __name__ == "__main__":
    main()
