#!/usr/bin/env python3
"""The reservation book's timeline and the pre-orders list on a full day, on the real program (not
a test: it prints figures).

A day of BOOKINGS bookings on 60 tables (with OTHER_DAYS, as many again on each of that many other
days around it: 29 for a month's book), and PRE_ORDERS open pre-orders over the next ten days. In
the page, for each sample:
  - timelineMs: from the answer of the page's own "reservations_list" for today (handed to the page
    at a random point of a frame, as the yardstick's answers land; see ARM) to the first frame
    that holds the first lane's first party, painted (the day is left for tomorrow and chosen
    again; the timeline draws what is in view in one commit, the rest around it after that frame);
    timelineInDomMs to that party in the document, before the frame;
  - bookBareMs: the bare round trip of that same read, sent from the page straight to the shell,
    its answer's text read as the page's client reads it;
  - timelineSameDomFrameMs: the same-DOM bare page: tomorrow's timeline, in which a bare web view
    on each answer sets the scroll and puts the names and tracks today's answer's commit left, with
    no script of ours; timelineSameDomRatio is timelineMs against the bare read plus that: what the timeline
    spends over the web view's own work on the same document;
  - timelineSameDomSmallFrameMs: the same page with only the bars a day of 20 bookings draws left
    (the first 20 parties'), and timelineSameDomGrowth the bare read plus the whole page's frame over
    the bare read plus the small one's: how much the web view's own work grows from a small day's
    markup to this day's, in the same run, to set beside the timeline's growth between runs;
  - listMs: from the answer of the page's list read of the open ones ("pre_order_rows", or on a build
    before it "pre_orders_list") to the first frame that holds its first pre-order, grouped,
    painted (the page is opened again from the rail);
    listSettledMs to the frame that holds the page's last change of the document for that answer,
    painted (the list drawn as far as it ever draws without a scroll);
  - listBareMs: the bare round trip of that read (the command the page sent), read as bookBareMs is;
  - listEndMs: from a scroll of the list to its end to the first frame that holds the last row,
    painted.
Every figure ends where its yardstick (a bare page's answer to its frame, the same-DOM pages too)
ends: once the frame that first holds the change is painted (e2e.PAINTED). The page's changes
watched here come in a task (an answer, the virtualizer's measure in the commit), so the frame that
holds one is the next; a check made in a frame's callback takes that frame.
Each figure is the median of SAMPLES; ratio is timelineMs / bookBareMs, listRatio listMs / listBareMs.
Usage: python3 bench_booking_pages.py PROGRAM ARTIFACT_DIR [SAMPLES [BOOKINGS [PRE_ORDERS [OTHER_DAYS]]]]"""
import datetime
import hashlib
import json
import pathlib
import statistics
import sys

import program as e2e

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SAMPLES = 10
BOOKINGS = 200
PRE_ORDERS = 2000
TABLES = [{"id": f"t-{i}", "name": f"Table {i}", "seats": 4, "zone": "hall" if i <= 30 else "terrace"} for i in range(60)]
MENU = {"brands": [{"brand": "main", "sections": [{"id": "s", "title": {"en": "Shop"}, "items": [
    {"id": "cake", "name": {"en": "Cake"}, "priceMinor": 2400}]}]}]}

# Arms the watch for one sample: window.__bench gets {asked, answered, painted} in the page's clock
# for the first call of `cmd` (or of any of a list of them, the one sent kept as `sent`) whose
# payload has `field` equal to `value`, painted once the frame that first holds `marker` is painted;
# with `keep`, the timeline's parts (TIMELINE_PARTS) as `marker` first shows (read in a sample not
# measured: the scroll's read lays the page out). With `spread` that answer is handed to the page
# at the next frame and a random pause of up to a frame, as bench_bare_page's rounds start: the page
# asks at one point of a frame, so a short read's answer landed at one point of it, a few ms before
# the next, while the yardstick's land at every point; spread, a small day and a month both pay what
# a frame's phase costs on average, and their figures compare.
# The timeline's names, its scroller's markup and scroll.
TIMELINE_PARTS = r"""() => {
  const scroll = document.querySelector('.timeline__scroll');
  return { labels: document.querySelector('.timeline__labels').innerHTML, tracks: scroll.innerHTML, left: scroll.scrollLeft };
}"""

ARM = e2e.PAINTED + r"""
const [cmd, field, value, marker, keep, spread] = arguments;
const bridge = window.webkit.messageHandlers.corvanto;
const watch = { cmds: Array.isArray(cmd) ? cmd : [cmd], field, value, spread, sent: null, asked: null, answered: null, painted: null, shown: false };
window.__bench = watch;
const settle = () => {
  if (watch.answered === null || !watch.shown || watch.painted !== null) return;
  whenPainted((at) => { watch.painted = at; });
};
window.__benchSettle = settle;
// The wrapper is an expando of the handler's JS object, which the engine may collect and make anew
// when nothing holds it (under load it did, between samples): held here, and wrapped again if new.
window.__benchBridge = bridge;
if (!bridge.__benchWrapped) {
  bridge.__benchWrapped = true;
  const post = bridge.postMessage.bind(bridge);
  bridge.postMessage = (message) => {
    const w = window.__bench;
    const mine = w && w.asked === null && w.cmds.includes(message.cmd) && message.payload && message.payload[w.field] === w.value;
    if (mine) {
      w.asked = performance.now();
      w.sent = message.cmd;
    }
    const answer = post(message);
    if (!mine) return answer;
    const landed = (reply) => { w.answered = performance.now(); window.__benchSettle(); return reply; };
    if (!w.spread) return answer.then(landed);
    return answer.then((reply) => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(landed(reply)), Math.random() * 17))));
  };
}
const observer = new MutationObserver(() => {
  if (!document.body.textContent.includes(marker)) return;
  observer.disconnect();
  if (keep) watch.kept = (TIMELINE_PARTS)();
  watch.shown = true;
  watch.shownAt = performance.now();
  settle();
});
observer.observe(document.body, { subtree: true, childList: true, characterData: true });
// The frame that holds the document's last change once answered, painted: the page done with it.
watch.changedAt = null;
watch.settledAt = null;
const changes = new MutationObserver(() => {
  if (watch.answered === null) return;
  const at = performance.now();
  watch.changedAt = at;
  whenPainted((painted) => { if (watch.changedAt === at) watch.settledAt = painted; });
});
changes.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
window.__benchChanges = changes;
"""

ARM = ARM.replace("TIMELINE_PARTS", TIMELINE_PARTS)

# The list's scrolling box (the page itself where the list has none).
SCROLLER = "(document.querySelector('.pre-list') || document.querySelector('.pre'))"

# Scrolls the list to its end: the time to the first frame that holds `marker`, painted (looked for
# in each frame's callback: a row drawn before it is in that frame).
SCROLL_END = e2e.PAINTED + r"""
const [marker, done] = [arguments[0], arguments[arguments.length - 1]];
const box = """ + SCROLLER + r""";
const start = performance.now();
box.scrollTop = box.scrollHeight;
const check = () => {
  if (document.body.textContent.includes(marker)) onPainted((at) => done(at - start));
  else if (performance.now() - start > 10000) done(null);
  else requestAnimationFrame(check);
};
requestAnimationFrame(check);
"""

# Back at the list's top, three frames later.
TO_TOP = r"""
const done = arguments[arguments.length - 1];
""" + SCROLLER + r""".scrollTop = 0;
requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(() => done(null))));
"""

# The name in the list's last row, once scrolled to its end and drawn.
LAST_ROW = r"""
const done = arguments[arguments.length - 1];
const box = """ + SCROLLER + r""";
box.scrollTop = box.scrollHeight;
let seen = null, steady = 0;
const look = () => {
  const rows = document.querySelectorAll('.pre-row__name');
  const last = rows.length ? rows[rows.length - 1].textContent : null;
  steady = last === seen ? steady + 1 : 0;
  seen = last;
  if (steady >= 10) done(last); else requestAnimationFrame(look);
};
requestAnimationFrame(look);
"""

# The bare read: the round trip and the reading of its answer's text, as the page's client reads it.
BARE = r"""
const [cmd, payload, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
const start = performance.now();
window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((reply) => {
  if (typeof reply === 'string') JSON.parse(reply);
  done(performance.now() - start);
}, () => done(null));
"""


def painted(program, what, in_dom=None):
    watch = e2e.wait_until(lambda: (lambda w: w if w and w["painted"] is not None else None)(
        program.driver.execute_script("return window.__bench")), what=what, seconds=120)
    # The answer to the marker in the document (the page's own work), as against to the frame.
    if in_dom is not None:
        in_dom.append(max(0, watch["shownAt"] - watch["answered"]))
    return watch["painted"] - watch["answered"]


def settled(program, what):
    """The answer to the frame after the page's last change for it, once 300 ms passed without one."""
    def quiet():
        w = program.driver.execute_script("const w = window.__bench; return w && w.settledAt !== null"
                                          " && performance.now() - w.changedAt > 300 ? w : null")
        return w
    watch = e2e.wait_until(quiet, what=what, seconds=120)
    program.driver.execute_script("window.__benchChanges.disconnect()")
    return watch["settledAt"] - watch["answered"]


# A timeline's tracks markup with only the bars of the day's first `keep` parties left: the markup
# a day of `keep` bookings draws (those parties, on the same tables at the same times; see seed).
SUBSET = r"""
const [tracks, keep] = arguments;
const t = document.createElement('template');
t.innerHTML = tracks;
for (const bar of t.content.querySelectorAll('.timeline__bar')) {
  const m = /Party (\d+)/.exec(bar.textContent);
  if (!m || Number(m[1]) >= keep) bar.remove();
}
return t.innerHTML;
"""

# The day the same-DOM page sets beside the measured one: a small day's markup cut from the same
# run's, so that the growth of the web view's own work comes from one run.
SMALL = 20


def timeline_same_dom(program, day, first_party, samples):
    """The same-DOM bare pages of the timeline: tomorrow's, in which each answer sets the scroll
    today's answer left (while the page is as last laid out, as the timeline does), then puts in
    today's names and tracks; tomorrow's back between rounds. Two such pages: today's whole markup,
    and (for a day of more than SMALL bookings) the same with only the first SMALL parties' bars.
    Measured in turns, the figure of each the mean of its two turns' medians: (whole, small)."""
    program.click("button", "Tomorrow")
    e2e.wait_until(lambda: first_party not in program.driver.execute_script("return document.body.textContent"), what="tomorrow shown")
    before = e2e.page_snapshot(program, ".timeline")
    tomorrow = program.driver.execute_script(f"return ({TIMELINE_PARTS})()")
    program.driver.execute_script(ARM, "reservations_list", "from", f"{day}T00:00", first_party, True)
    program.click("button", "Today")
    painted(program, "timeline same-DOM markup")
    today = program.driver.execute_script("return window.__bench.kept")
    page = e2e.change_page(before, before, ".timeline")

    def js(value):
        return json.dumps(value).replace("</", "<\\/")

    def put(parts):
        left = int(parts["left"])
        return (f"const s = box.querySelector('.timeline__scroll'); if (s.scrollLeft !== {left}) s.scrollLeft = {left};"
                f" box.querySelector('.timeline__labels').innerHTML = {js(parts['labels'])}; s.innerHTML = {js(parts['tracks'])};")

    def same(parts):
        scripts = (f"<script>window.benchChange = () => {{ {put(parts)} }};"
                   f" window.benchPrepare = () => {{ {put(tomorrow)} }}; window.benchPrepare();</script>")
        return page.replace("</body></html>", scripts + "</body></html>")
    whole = same(today)
    bars = today["tracks"].count("timeline__bar")
    small_tracks = program.driver.execute_script(SUBSET, today["tracks"], SMALL)
    if small_tracks.count("timeline__bar") == bars:
        figure = e2e.bare_frame_ms(program, samples, whole)
        return figure, figure
    small = same({**today, "tracks": small_tracks})
    turns = {"whole": [], "small": []}
    for name in ("whole", "small", "small", "whole"):
        turns[name].append(e2e.bare_frame_ms(program, samples, whole if name == "whole" else small))
    return tuple(round(statistics.mean(turns[name]), 2) for name in ("whole", "small"))


def bare(program, cmd, payload):
    return program.driver.execute_async_script(BARE, cmd, payload)


# Commands through `submit_command` in turn, sent from the page in one call each a few hundred: a
# month's book is thousands of them, and one driver round trip each was most of a run's time.
SUBMIT_ALL = r"""
const [commands, done] = [arguments[0], arguments[arguments.length - 1]];
(async () => {
  for (const command of commands) {
    const answer = JSON.parse(await window.webkit.messageHandlers.corvanto.postMessage({ cmd: 'submit_command', payload: { command } }));
    if (!answer.ok) return done(`${command.type} failed: ${JSON.stringify(answer.value)}`);
  }
  return done(null);
})().catch((e) => done(String(e)));
"""


def submit_all(program, commands, staff_id, device_id):
    made = []
    for kind, payload in commands:
        program._submitted += 1
        made.append({"commandId": f"e2e-{program._submitted}", "type": kind, "deviceId": device_id,
                     "staffId": staff_id, "issuedAt": "2026-03-14T12:00:00Z", "payload": payload})
    for at in range(0, len(made), 400):
        failed = program.driver.execute_async_script(SUBMIT_ALL, made[at:at + 400])
        if failed:
            raise AssertionError(failed)


def seed(program, bookings, pre_orders, other_days=0):
    ana = program.seed_venue("Ana", PROOF, [
        ["brands", json.dumps([{"slug": "main", "name": "Main"}])], ["venue.timezone", "UTC"],
        ["reservations.enabled", "true"], ["preorders.enabled", "true"],
        ["zones", json.dumps([{"id": "hall", "name": "Hall"}, {"id": "terrace", "name": "Terrace"}])],
        ["tables", json.dumps(TABLES)]], MENU)
    device = program.command("get_display_source_id")
    today = datetime.date.today()
    # The other days half before today and half after, so the day read sits inside the book.
    commands = []
    days = [today] + [today + datetime.timedelta(days=d) for d in range(-(other_days // 2), other_days - other_days // 2 + 1) if d != 0]
    for day in days:
        # Only today's parties are named "Party": the samples wait for today's first one to show.
        party = "Party" if day == today else "Guests"
        for i in range(bookings):
            start = f"{day.isoformat()}T{10 + (i // 60) * 3:02d}:{(i % 4) * 15:02d}"
            commands.append(("reservation.create", {"fields": {"partyName": f"{party} {i:03d}", "startsAt": start, "durationMin": 90,
                                                                "resources": [{"resourceKind": "table", "resourceId": f"t-{i % 60}"}]}}))
    base = datetime.datetime.now(datetime.timezone.utc).replace(minute=0, second=0, microsecond=0) + datetime.timedelta(days=1)
    for i in range(pre_orders):
        pickup = (base + datetime.timedelta(hours=(i * 7) % 240)).strftime("%Y-%m-%dT%H:%M:%SZ")
        commands.append(("pre_order.create", {"fields": {"customerName": f"Guest {i:04d}", "pickupAt": pickup},
                                              "lines": [{"brand": "main", "catalogItemId": "cake", "qty": 1, "unitPriceMinor": 2400,
                                                         "modifiers": [], "lineTotalMinor": 2400}]}))
    submit_all(program, commands, ana, device)
    return today.isoformat()


def run(program, samples, bookings, pre_orders, other_days=0):
    day = seed(program, bookings, pre_orders, other_days)
    program.driver.refresh()
    program.wait_booted()
    program.tap_sign_in("Ana", PIN)
    program.wait_till()
    first_party = "Party 000"
    # The list's first row: the earliest pickup (see seed).
    first_guest = "Guest 0000"

    program.click("link", "Reservations")
    program.find("heading", "Reservations")
    program.click("button", "Timeline")
    book, book_bare, book_dom = [], [], []
    day_from = f"{day}T00:00"
    next_day = (datetime.date.fromisoformat(day) + datetime.timedelta(days=1)).isoformat()
    for n in range(samples):
        program.click("button", "Tomorrow")
        e2e.wait_until(lambda: first_party not in program.driver.execute_script("return document.body.textContent"), what="tomorrow shown")
        program.driver.execute_script(ARM, "reservations_list", "from", day_from, first_party, False, True)
        program.click("button", "Today")
        book.append(painted(program, f"timeline sample {n}", book_dom))
        book_bare.append(bare(program, "reservations_list", {"from": day_from, "to": f"{next_day}T00:00", "customerId": None}))
    book_same, book_same_small = timeline_same_dom(program, day, first_party, samples)

    listed, listed_dom, listed_settled, listed_bare, to_end = [], [], [], [], []
    for n in range(samples):
        program.driver.execute_script(ARM, ["pre_order_rows", "pre_orders_list"], "status", "open", first_guest)
        program.click("link", "Pre-orders")
        listed.append(painted(program, f"pre-orders sample {n}", listed_dom))
        sent = program.driver.execute_script("return window.__bench.sent")
        listed_settled.append(settled(program, f"pre-orders sample {n} settled"))
        listed_bare.append(bare(program, sent, {"status": "open", "from": None, "to": None, "customerId": None}))
        if n == 0:
            last_guest = program.driver.execute_async_script(LAST_ROW)
        program.driver.execute_async_script(TO_TOP)
        to_end.append(program.driver.execute_async_script(SCROLL_END, last_guest))
        program.click("link", "Reservations")
        program.find("heading", "Reservations")
    figures = {"samples": samples, "bookings": bookings, "otherDays": other_days, "preOrders": pre_orders,
               "timelineMs": round(statistics.median(book), 1), "timelineInDomMs": round(statistics.median(book_dom), 1),
               "bookBareMs": round(statistics.median(book_bare), 1),
               "listMs": round(statistics.median(listed), 1), "listInDomMs": round(statistics.median(listed_dom), 1), "listSettledMs": round(statistics.median(listed_settled), 1),
               "listBareMs": round(statistics.median(listed_bare), 1), "listEndMs": round(statistics.median(to_end), 1)}
    figures["listRatio"] = round(figures["listMs"] / figures["listBareMs"], 2) if figures["listBareMs"] > 0 else None
    # Both figures run from the answer: the round trip before it is the bare one's.
    frame = e2e.bare_frame_ms(program, samples)
    figures.update(e2e.framed(figures["bookBareMs"] + figures["timelineMs"], figures["bookBareMs"], frame))
    figures["timelineSameDomFrameMs"] = book_same
    figures["timelineSameDomRatio"] = e2e.framed(figures["bookBareMs"] + figures["timelineMs"], figures["bookBareMs"], book_same)["framedRatio"]
    # The web view's own growth from a small day's markup to this one's, in this run: the bare read
    # plus each same-DOM page's frame (1 where this day is no bigger than the small one).
    figures["timelineSameDomSmallFrameMs"] = book_same_small
    figures["timelineSameDomGrowth"] = round((figures["bookBareMs"] + book_same) / (figures["bookBareMs"] + book_same_small), 2)
    figures["listFramedRatio"] = e2e.framed(figures["listBareMs"] + figures["listMs"], figures["listBareMs"], frame)["framedRatio"]
    figures["listSettledFramedRatio"] = e2e.framed(figures["listBareMs"] + figures["listSettledMs"], figures["listBareMs"], frame)["framedRatio"]
    return figures


def main():
    args = sys.argv[1:]
    program = e2e.Program(args[0], pathlib.Path(args[1]))
    program.start()
    try:
        r = run(program, int(args[2]) if len(args) > 2 else SAMPLES, int(args[3]) if len(args) > 3 else BOOKINGS,
                int(args[4]) if len(args) > 4 else PRE_ORDERS, int(args[5]) if len(args) > 5 else 0)
    finally:
        program.close()
    print(json.dumps({**r, "ratio": round(r["timelineMs"] / r["bookBareMs"], 2) if r["bookBareMs"] > 0 else None}), flush=True)


if __name__ == "__main__":
    main()
