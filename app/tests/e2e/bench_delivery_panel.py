#!/usr/bin/env python3
"""The till's repaint after an order's event, a delivery beside a take-away, on the real program
(not a test: it prints figures).

The till shows an order; the bench writes a new note on it ("order.update", as another device
would) and measures, in the page, from the arrival of the order's "order." event to the first frame
after the new note is painted and, for a delivery, after the delivery panel's read of its record
has come back:
  - deliveryMs: the median for a delivery order taken at the till, with its address;
  - takeAwayMs: the median for a take-away order;
  - ratio: deliveryMs / takeAwayMs.
Each median is of SAMPLES runs. Usage: python3 bench_delivery_panel.py PROGRAM ARTIFACT_DIR [SAMPLES]"""
import hashlib
import json
import statistics

import program as e2e

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SAMPLES = 30
MENU = {"brands": [{"brand": "main", "sections": [{"id": "s", "title": {"en": "Shop"}, "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 900}]}]}]}

# Arms the watch for one sample: window.__repaint gets {start, painted} in the page's clock. The
# event is caught where the shell hands it to the page, the delivery record's read where the page
# calls the shell; both wrappers are put in once and stay.
ARM = r"""
const [orderId, note, withDelivery] = arguments;
const bridge = window.webkit.messageHandlers.corvanto;
const watch = { start: null, painted: null, noted: false, read: !withDelivery };
window.__repaint = watch;
const settle = () => {
  if (watch.start === null || !watch.noted || !watch.read || watch.painted !== null) return;
  requestAnimationFrame(() => { watch.painted = performance.now(); });
};
window.__repaintSettle = settle;
if (!window.__repaintWrapped) {
  window.__repaintWrapped = true;
  const deliver = window.__corvantoEvent;
  window.__corvantoEvent = (name, payload) => {
    const w = window.__repaint;
    const event = typeof payload === 'string' ? JSON.parse(payload) : payload;
    if (w && w.start === null && name === 'corvanto://event' && event && event.orderId === w.orderId && String(event.type).startsWith('order.'))
      w.start = performance.now();
    return deliver(name, payload);
  };
  const post = bridge.postMessage.bind(bridge);
  bridge.postMessage = (message) => {
    const answer = post(message);
    const w = window.__repaint;
    if (w && w.start !== null && !w.read && message.cmd === 'order_delivery_get')
      // The panel sets its state when the answer is read: the task after it sees that render.
      answer.then(() => setTimeout(() => { w.read = true; window.__repaintSettle(); }, 0));
    return answer;
  };
}
watch.orderId = orderId;
const header = document.body;
const observer = new MutationObserver(() => {
  if (!header.textContent.includes(note)) return;
  observer.disconnect();
  watch.noted = true;
  settle();
});
observer.observe(header, { subtree: true, childList: true, characterData: true });
"""


def open_order(program, kind, street=None):
    before = {row[0] for row in program.query("SELECT id FROM orders")}
    program.click_first("button", "New order")
    dialog = program.find("dialog", "New order")
    program.click("button", kind, dialog)
    if street:
        program.find("textbox", "Street and number", dialog).send_keys(street)
    program.click("button", "Open order", dialog)
    order = e2e.wait_until(lambda: next(iter({row[0] for row in program.query("SELECT id FROM orders")} - before), None),
                           what=f"the {kind} order")
    program.wait_order_shown(order)
    return order


def samples_of(program, ana, device, order, with_delivery, samples, tag):
    times = []
    for n in range(samples):
        note = f"bench note {tag} {n}"
        program.driver.execute_script(ARM, order, note, with_delivery)
        program.submit("order.update", {"orderId": order, "note": note}, ana, device)
        times.append(e2e.wait_until(lambda: (lambda w: w["painted"] - w["start"] if w and w["painted"] is not None else None)(
            program.driver.execute_script("return window.__repaint")), what=f"{tag} sample {n} painted"))
    return times


def run(program, samples):
    ana = program.seed_venue("Ana", PROOF, [
        ["brands", json.dumps([{"slug": "main", "name": "Main"}])],
        ["service.manualOrderTypes", '["take_away","delivery"]'], ["service.askCustomerName", "false"],
        ["orders.askGuestCount", "false"]], MENU)
    device = program.command("get_display_source_id")
    program.driver.refresh()
    program.wait_booted()
    program.tap_sign_in("Ana", PIN)
    program.wait_till()
    delivery = open_order(program, "Delivery", "Rustaveli 12")
    e2e.wait_until(lambda: program.driver.execute_script(
        "return document.querySelector('.delivery-panel')?.textContent.includes('Rustaveli 12')"), what="the delivery panel")
    deliveries = samples_of(program, ana, device, delivery, True, samples, "delivery")
    take_away = open_order(program, "Take-away")
    take_aways = samples_of(program, ana, device, take_away, False, samples, "take-away")
    return {"samples": samples, "deliveryMs": round(statistics.median(deliveries), 1),
            "takeAwayMs": round(statistics.median(take_aways), 1)}


def main():
    e2e.bench_main(run, "deliveryMs", "takeAwayMs", SAMPLES, yardstick=False)


if __name__ == "__main__":
    main()
