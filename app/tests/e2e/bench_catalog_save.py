#!/usr/bin/env python3
"""A price change saved on the catalog tab against the bare round trips, on the real program, with
a 2,000-item menu (not a test: it prints figures).

  - save: the median time from a click on "Save" (one item's price changed) to the till's card of
    that item showing the new price, the window walking from Settings to the till on the way;
  - bare: the median time of "set_catalog_cache" of the same menu plus "get_catalog", read as the
    till reads it, sent from the same page through its bridge.
Each median is of SAMPLES runs. Usage: python3 bench_catalog_save.py PROGRAM ARTIFACT_DIR [SAMPLES]"""
import hashlib
import json
import statistics

from selenium.webdriver.common.keys import Keys

import program as e2e

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
BRAND = "house"
SAMPLES = 20
SECTIONS, PER_SECTION = 20, 100


def menu(first_price):
    sections = []
    for s in range(SECTIONS):
        items = [{"id": f"i{s}-{i}", "name": {"en": f"Item {s}-{i}"}, "priceMinor": 100 + i} for i in range(PER_SECTION)]
        sections.append({"id": f"s{s}", "title": {"en": f"Section {s}"}, "items": items})
    sections[0]["items"][0]["priceMinor"] = first_price
    return {"brands": [{"brand": BRAND, "sections": sections}]}


# Clicks "Save" and answers the milliseconds until the till's card of the item shows the price,
# measured at the next frame after it does.
SAVE_TO_CARD = r"""
const [name, price, done] = arguments;
const line = () => document.querySelector('.save-bar__line')?.textContent ?? '';
const save = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Save');
if (!save) { done(-1); return; }
const start = performance.now();
let walked = false;
const check = () => {
  if (!walked && line() === 'Everything saved.') {
    walked = true;
    [...document.querySelectorAll('a')].find((a) => a.textContent.trim() === 'Order entry')?.click();
  }
  if (!walked) return false;
  const card = [...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === name);
  const foot = card && document.getElementById(card.getAttribute('aria-describedby'));
  return !!foot && foot.textContent.includes(price);
};
const observer = new MutationObserver(() => {
  if (!check()) return;
  observer.disconnect();
  requestAnimationFrame(() => done(performance.now() - start));
});
observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
save.click();
"""

# One menu write and the read of it back, as the till reads it, through the page's bridge.
BARE = r"""
const [brand, payload, done] = arguments;
const call = (cmd, args) => window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload: args }).then(JSON.parse);
const start = performance.now();
call('set_catalog_cache', { brand, etag: 'local-' + Date.now(), payload })
  .then(() => call('get_catalog', { brand }))
  .then((answer) => {
    JSON.parse(answer.value.data ?? answer.value);
    done(performance.now() - start);
  }, () => done(-1));
"""


def run(program, samples):
    ana = program.add_staff("Ana", "owner", PROOF)
    program.sign_window_in(ana, PROOF)
    program.command("set_venue_config_as", {"actorStaffId": ana, "entries": [
        ["brands", json.dumps([{"slug": BRAND, "name": "House"}])], ["venue.currencyDigits", "2"],
        ["service.manualOrderTypes", '["take_away"]'], ["service.askCustomerName", "false"], ["orders.askGuestCount", "false"]]})
    program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(menu(100))})
    program.driver.set_window_size(1024, 768)
    program.driver.refresh()
    program.wait_booted()
    program.tap_sign_in("Ana", PIN)
    program.click_first("button", "New order")
    program.find("button", "Item 0-0")
    saves = []
    for n in range(samples):
        price = 200 + n
        program.open_settings_board()
        program.click("button", "Catalog", program.find("navigation", "Settings pages"))
        program.click("button", "Item 0-0", program.find("navigation", "Menu of House"))
        field = program.find("textbox", "Price", program.find("region", "Edit item"))
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(f"{price // 100}.{price % 100:02d}")
        e2e.wait_until(lambda: program.find("button", "Save").is_enabled(), what="the save")
        saves.append(program.driver.execute_async_script(SAVE_TO_CARD, "Item 0-0", f"{price // 100}.{price % 100:02d}"))
    bare = [program.driver.execute_async_script(BARE, BRAND, json.dumps(menu(500 + n))) for n in range(samples)]
    if min(saves) < 0 or min(bare) < 0:
        raise AssertionError(f"a sample failed: saves {saves} bare {bare}")
    return {"saveMs": statistics.median(saves), "bareMs": statistics.median(bare)}


def main():
    e2e.bench_main(run, "saveMs", "bareMs", SAMPLES)


if __name__ == "__main__":
    main()
