#!/usr/bin/env python3
"""The buyer's page over a large book, against its bare reads, on the real program (not a test:
it prints figures).

  - pageMs: from pushing "/purchasing" to the order list painted, the first order chosen and its
    lines painted: the order is chosen in the animation callback of the frame that first holds the
    list, and the figure ends once the first frame that holds its lines is painted (that same
    frame, where the page draws them on the click);
  - listMs: from the push to the first frame that holds the lists, painted: the first draw alone;
  - bareMs: the page's two big reads alone, `purchasing_book` and `inventory_stock`, from the
    same page.
Against the yardstick (bare + a bare page's answer to its frame painted, `pageFrameMs`, ended at
the same point of a frame as these: e2e.PAINTED): framedRatio, and listFramedRatio for listMs.
`framePeriodMs` is the page's own frames apart.
The same-DOM bare page (`sameDomFrameMs`): the page as its first draw left it, put in place of the
page's loading state (its title alone) by a bare web view on each answer, with no script of ours;
sameDomRatio is listMs against the bare reads plus that: what the screen spends over the web view's
own work on the same document.
The book is SUPPLIERS suppliers, ORDERS issued orders of five lines and RECEIPTS deliveries; one of
each is made through the real commands, the rest are copies of their stored documents under new
ids, written with the program stopped. Each figure is the median of SAMPLES samples.
With --trace, one more opening prints the bridge's calls (asked and answered), when the order list
and the chosen order's lines were in the document, and the frame after, in ms from the push.
Usage: python3 bench_purchasing.py PROGRAM ARTIFACT_DIR [--trace] [--display WxHxD] [SAMPLES [SUPPLIERS [ORDERS [RECEIPTS [UNITS]]]]]"""
import contextlib
import functools
import hashlib
import json
import sqlite3
import statistics
import sys
import uuid

import program as e2e

PIN = "2468"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SAMPLES = 10
SUPPLIERS, ORDERS, RECEIPTS, UNITS = 300, 2000, 10000, 2000

SEND_ALL = r"""
const [commands, done] = arguments;
const call = (cmd, payload) => window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((t) => JSON.parse(t));
(async () => {
  let refused = [];
  for (const command of commands) {
    const answer = await call('submit_command', { command });
    if (!answer.ok) refused.push(JSON.stringify(answer.value));
  }
  done(refused);
})();
"""

# One sample: the page opened, its first order chosen in the callback of the frame that first holds
# the list, and the chosen order's lines waited for. Milliseconds from the push to the list's frame
# painted and to the lines' (checked in each frame's callback: a change before it is in that frame).
OPEN = e2e.PAINTED + r"""
const [done] = arguments;
const start = performance.now();
history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate'));
setTimeout(() => {
  const begin = performance.now();
  history.pushState(null, '', '/purchasing'); dispatchEvent(new PopStateEvent('popstate'));
  let chosen = false;
  let listed = null;
  const lines = () => document.querySelector('.purchasing-detail tbody tr');
  const check = () => {
    if (performance.now() - start > 120000) return done([-1, -1]);
    const first = document.querySelector('.purchasing-orders button');
    if (first && !chosen) {
      chosen = true;
      onPainted((at) => { listed = at - begin; });
      first.click();
      // The page draws the lines from a microtask of the click, still before this frame's style,
      // layout and paint: they are in this frame.
      return queueMicrotask(() => (lines() ? onPainted((at) => done([at - begin, listed])) : requestAnimationFrame(check)));
    }
    if (chosen && lines()) return onPainted((at) => done([at - begin, listed]));
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}, 50);
"""

# One opening traced, as OPEN does it: the bridge's calls, the page's JSON parses of texts over
# 1,000 characters (ended, ms taken, length), the document's changes (ms, order rows drawn, lines
# drawn), when the list and the lines were seen and the frame after.
TRACE = e2e.PAINTED + e2e.BRIDGE_TRACE + r"""
const [done] = arguments;
history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate'));
setTimeout(() => {
  const begin = performance.now();
  const at = () => Math.round((performance.now() - begin) * 10) / 10;
  const trace = { changes: [], parsed: [] };
  const unparse = traceParses(trace, at);
  const untrace = traceCalls(trace, at);
  const observer = new MutationObserver(() => {
    trace.changes.push([at(), document.querySelectorAll('.purchasing-orders button').length, document.querySelectorAll('.purchasing-detail tbody tr').length]);
  });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  history.pushState(null, '', '/purchasing'); dispatchEvent(new PopStateEvent('popstate'));
  const end = () => { observer.disconnect(); untrace(); unparse(); done(trace); };
  const check = () => {
    if (at() > 120000) return end();
    const first = document.querySelector('.purchasing-orders button');
    if (first && trace.listed === undefined) { trace.listed = at(); first.click(); trace.clicked = at(); }
    if (trace.listed !== undefined && document.querySelector('.purchasing-detail tbody tr')) {
      trace.lines = at();
      return whenPainted(() => { trace.painted = at(); end(); });
    }
    setTimeout(check, 0);
  };
  check();
}, 50);
"""


def command(n, kind, payload, staff):
    return {"commandId": f"bench-purchasing-{n}", "type": kind, "deviceId": "master", "staffId": staff,
            "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}


def send(program, commands):
    refused = program.driver.execute_async_script(SEND_ALL, commands)
    if refused:
        raise AssertionError(f"{len(refused)} seeding commands were refused, first: {refused[0]}")


def copies(program, suppliers, orders, receipts):
    """The one supplier, order and receipt copied under new ids, written with the program stopped."""
    program.stop_program()
    with contextlib.closing(sqlite3.connect(program.data / "corvanto.db")) as db:
        (supplier_id, supplier_doc), = db.execute("SELECT id, document FROM purchasing_suppliers").fetchall()
        (order_id, order_doc, updated), = db.execute("SELECT id, document, updated_at FROM purchase_orders").fetchall()
        (receipt_doc, received, day), = db.execute("SELECT document, received_at, business_date FROM purchase_receipts").fetchall()
        supplier, order, receipt = json.loads(supplier_doc), json.loads(order_doc), json.loads(receipt_doc)
        made = [supplier]
        for s in range(1, suppliers):
            made.append({**supplier, "id": str(uuid.uuid4()), "name": f"Supplier {s:04}"})
            db.execute("INSERT INTO purchasing_suppliers (id, document) VALUES (?, ?)", (made[-1]["id"], json.dumps(made[-1])))
        ids = [order_id]
        for o in range(1, orders):
            ids.append(str(uuid.uuid4()))
            copy = {**order, "id": ids[-1], "reference": f"PO-{o:05}", "supplier": made[o % len(made)]}
            db.execute("INSERT INTO purchase_orders (id, document, updated_at) VALUES (?, ?, ?)", (ids[-1], json.dumps(copy), updated))
        for r in range(1, receipts):
            copy = {**receipt, "receiveId": str(uuid.uuid4()), "purchaseOrderId": ids[r % len(ids)]}
            db.execute("INSERT INTO purchase_receipts (receive_id, purchase_order_id, document, received_at, business_date) VALUES (?, ?, ?, ?, ?)",
                       (copy["receiveId"], copy["purchaseOrderId"], json.dumps(copy), received, day))
        db.commit()
    program.attach()


def first_draw(program):
    """The page as it stands in its loading state (its title alone) and after its first draw."""
    program.driver.execute_script("history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate'));")
    program.driver.execute_script("history.pushState(null, '', '/purchasing'); dispatchEvent(new PopStateEvent('popstate'));")
    e2e.wait_until(lambda: program.driver.find_elements("css selector", ".purchasing-orders button"), what="the order list")
    drawn = e2e.page_snapshot(program, "main.stock-page")
    title = program.driver.execute_script("return document.querySelector('main.stock-page h1').outerHTML")
    return {**drawn, "inside": title}, drawn


def run(program, samples, suppliers=SUPPLIERS, orders=ORDERS, receipts=RECEIPTS, units=UNITS, trace=False):
    program.wait_booted()
    ana = program.seed_venue("Ana", PROOF, [["inventory.enabled", "true"], ["purchasing.enabled", "true"], ["venue.currency", "GEL"], ["venue.currencyDigits", "2"]], {"brands": []})
    program.driver.set_script_timeout(900)
    send(program, [command(i, "inventory.track", {"name": f"Unit {i:04}", "unit": "kg"}, ana) for i in range(units)])
    unit_ids = [row[0] for row in program.query("SELECT id FROM stock_units ORDER BY name LIMIT 5")]
    supplier_id, order_id = str(uuid.uuid4()), str(uuid.uuid4())
    supplier = {"id": supplier_id, "revision": 0, "name": "Supplier 0000", "email": "", "phone": "", "address": "", "identifiers": [],
                "archived": False, "ownerScope": None}
    line_ids = [str(uuid.uuid4()) for _ in unit_ids]
    lines = [{"id": line_ids[i], "stockUnitId": u, "name": f"Unit {i}", "supplierSku": None, "measure": "kg", "qtyMilli": 600000,
              "packMilli": None, "unitCostMinor": 100, "packCostMinor": None} for i, u in enumerate(unit_ids)]
    send(program, [
        command(units + 1, "purchasing.supplier_save", {"expectedRevision": 0, "supplier": supplier}, ana),
        command(units + 2, "purchasing.order_save", {"id": order_id, "expectedRevision": 0, "supplierId": supplier_id, "reference": "PO-00000",
                                                      "note": "", "lines": lines}, ana),
        command(units + 3, "purchasing.order_transition", {"id": order_id, "expectedRevision": 1, "status": "issued", "reason": None}, ana),
        command(units + 4, "purchasing.receive", {"purchaseOrderId": order_id, "expectedRevision": 2, "reference": "DN",
                                                   "lines": [{"purchaseLineId": line_ids[0], "delivery": {"stockUnitId": unit_ids[0], "qtyMilli": 1000}}]}, ana),
    ])
    copies(program, suppliers, orders, receipts)
    program.sign_window_in(ana, PROOF)
    program.driver.refresh()
    program.wait_booted()
    program.tap_sign_in("Ana", PIN)
    # The first sample opens its page at once: the sign-in must have taken.
    e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")
    page, lists, bare = [], [], []
    reads = [["purchasing_book", {}], ["inventory_stock", {}]]
    for _ in range(samples):
        opened, listed = program.driver.execute_async_script(OPEN)
        page.append(opened)
        lists.append(listed)
        bare.append(program.driver.execute_async_script(e2e.BARE_READS, reads))
    if trace:
        print(json.dumps(program.driver.execute_async_script(TRACE)), flush=True)
    if min(page + lists + bare) < 0:
        raise AssertionError(f"a sample failed: {page} {bare}")
    period = program.driver.execute_async_script(e2e.FRAME_PERIOD)
    book = program.command("purchasing_book")
    figures = {"pageMs": statistics.median(page), "listMs": statistics.median(lists), "bareMs": statistics.median(bare), "suppliers": len(book["suppliers"]),
               "orders": len(book["orders"]), "receipts": len(book["receipts"]), "units": units}
    frame = e2e.bare_frame_ms(program, samples)
    figures.update(e2e.framed(figures["pageMs"], figures["bareMs"], frame))
    figures["framePeriodMs"] = round(period, 2)
    figures["listFramedRatio"] = e2e.framed(figures["listMs"], figures["bareMs"], frame)["framedRatio"]
    same = e2e.bare_frame_ms(program, samples, e2e.change_page(*first_draw(program), "main.stock-page"))
    figures["sameDomFrameMs"] = same
    figures["sameDomRatio"] = e2e.framed(figures["listMs"], figures["bareMs"], same)["framedRatio"]
    return figures


def main():
    trace = "--trace" in sys.argv
    if trace:
        sys.argv.remove("--trace")
    # Another screen than the harness's 1440x900: at 1024x768 the rows wrap to two lines.
    if "--display" in sys.argv:
        at = sys.argv.index("--display")
        e2e.Program = functools.partial(e2e.Program, display=sys.argv[at + 1])
        del sys.argv[at:at + 2]
    sizes = [int(a) for a in sys.argv[4:8]]
    e2e.bench_main(lambda program, samples: run(program, samples, *sizes, trace=trace), "pageMs", "bareMs", SAMPLES, yardstick=False)


if __name__ == "__main__":
    main()
