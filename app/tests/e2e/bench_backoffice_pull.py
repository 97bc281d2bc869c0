#!/usr/bin/env python3
"""The back office's reference pull on the real program, against the fake back office on
127.0.0.1 (not a test: it prints figures): the median time of "backoffice_resync" taking six
brands, ITEMS items and STAFF colleagues (settings, menus, label style, roster and roles, each
written as the system), beside the median time of fetching the same catalog and roster from the
fake and writing them with "set_catalog_cache" per brand and the roster write ("set_staff"), as
a page would without the back end's pull. Each round serves a new catalog version and a renamed
roster, so both ways write; the two ways alternate. The ratio is the pull's over the baseline's.
Usage: python3 bench_backoffice_pull.py PROGRAM ARTIFACT_DIR [SAMPLES [ITEMS [STAFF]]]."""
import hashlib
import json
import pathlib
import statistics
import sys
import time
import urllib.request

import program as e2e
from fake_backoffice import FakeBackoffice

PIN = "2468"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
BRANDS = 6
SAMPLES, ITEMS, STAFF = 5, 2000, 50


def documents(fake, items, staff, round_no):
    """Six brands sharing `items` items, and `staff` colleagues, as the fake serves them this round."""
    slugs = [f"brand-{b}" for b in range(BRANDS)]
    fake.config["connection"]["venue"]["brands"] = [{"slug": s, "name": {"en": s.title()}} for s in slugs]
    fake.catalog = {"version": f"cat-{round_no}", "brands": [
        {"brand": s, "sections": [{"id": "mains", "title": {"en": "Mains"}, "items": [
            {"id": f"{s}-item-{i}", "name": {"en": f"Dish {i}"}, "priceMinor": 500 + round_no + i,
             "allergens": ["gluten"] if i % 3 == 0 else []}
            for i in range(items * (b + 1) // BRANDS - items * b // BRANDS)]}]}
        for b, s in enumerate(slugs)]}
    fake.staff = {"staff": [{"id": f"bo-{i}", "name": f"Colleague {i} r{round_no}", "role": "owner" if i == 0 else "waiter"}
                            for i in range(staff)],
                  "roles": [{"role": "owner", "label": "Owner", "bundle": "full"},
                            {"role": "waiter", "label": "Waiter", "bundle": "standard"}]}


def fetched(fake, path):
    request = urllib.request.Request(fake.base + path, headers={"Authorization": f"Bearer {fake.credential}",
                                                                "X-Protocol-Version": "2.3.0"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return json.loads(answer.read())


def baseline(program, fake):
    """The documents fetched from the fake and written by the page's commands; the milliseconds."""
    start = time.perf_counter()
    catalog = fetched(fake, "/v2/catalog")
    roster = fetched(fake, "/v2/staff")
    for entry in catalog["brands"]:
        menu = {"version": catalog["version"], "brands": [entry]}
        program.command("set_catalog_cache", {"brand": entry["brand"], "etag": catalog["version"], "payload": json.dumps(menu)})
    program.command("set_staff", {"members": [{**m, "avatarUrl": None} for m in roster["staff"]]})
    return (time.perf_counter() - start) * 1000


def pulled(program):
    start = time.perf_counter()
    summary = program.command("backoffice_resync")
    took = (time.perf_counter() - start) * 1000
    if not summary.get("ok"):
        raise AssertionError(f"the pull failed: {summary}")
    return took


def run(program, fake, samples, items, staff):
    ana = program.add_staff("Ana", "owner", PROOF)
    program.sign_window_in(ana, PROOF)
    fake.codes("BENCH-1")
    fake.staff["roles"].append({"role": "owner", "label": "Owner", "bundle": "full"})
    program.command("backoffice_pair", {"baseUrl": fake.base, "code": "BENCH-1"})
    times = {"pull": [], "baseline": []}
    round_no = 0
    for sample in range(samples + 1):
        ways = ("pull", "baseline") if sample % 2 == 0 else ("baseline", "pull")
        for way in ways:
            round_no += 1
            documents(fake, items, staff, round_no)
            took = pulled(program) if way == "pull" else baseline(program, fake)
            # The first round of each way warms up.
            if sample > 0:
                times[way].append(took)
    pull, base = statistics.median(times["pull"]), statistics.median(times["baseline"])
    return {"brands": BRANDS, "items": items, "staff": staff, "pullMs": round(pull, 1), "baselineMs": round(base, 1),
            "pullsMs": [round(t, 1) for t in times["pull"]], "baselinesMs": [round(t, 1) for t in times["baseline"]],
            "ratio": round(pull / base, 2) if base > 0 else None}


def main():
    if len(sys.argv) < 3:
        sys.exit(f"usage: {sys.argv[0]} PROGRAM ARTIFACT_DIR [SAMPLES [ITEMS [STAFF]]]")
    samples = int(sys.argv[3]) if len(sys.argv) > 3 else SAMPLES
    items = int(sys.argv[4]) if len(sys.argv) > 4 else ITEMS
    staff = int(sys.argv[5]) if len(sys.argv) > 5 else STAFF
    fake = FakeBackoffice()
    try:
        program = e2e.Program(sys.argv[1], pathlib.Path(sys.argv[2]))
        program.start()
        try:
            figures = run(program, fake, samples, items, staff)
        finally:
            program.close()
    finally:
        fake.stop()
    print(json.dumps(figures), flush=True)


if __name__ == "__main__":
    main()
