"""An assistant connected to the real program without a window. Five weeks of orders are rung up
through the engine by the test driver, each command dated by its own issuedAt (one day in a second
currency, a clock-in among them); the owner switches assistants on, a shift lead whose role the
test sets mints the code, the assistant pairs on the loopback door and asks, through
tools/mcp_client.py, how Saturday went against the Saturday before, on the door and over the LAN
route pinned to the master's certificate. It gets the venue's own figures with their scope and
currency, nothing it may not see, writes nothing, and cannot sweep history while the register is
open. The whole run sits in a network namespace of its own when the machine allows one."""
import datetime
import hashlib
import json
import os
import select
import socket
import sqlite3
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from program_harness import PORT_TRIES, Headless, lan_bound, namespaced, private_env  # noqa: E402

PROGRAM, DRIVER = sys.argv[1], sys.argv[2]
CLIENT = os.path.join(HERE, "..", "..", "tools", "mcp_client.py")
NAMESPACED = "CORVANTO_AGENT_TEST_NS"
PROOF = hashlib.sha256(b"4321").hexdigest()
PRICES = {"stew": 1200, "soup": 450}
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": item, "name": {"en": item.title()}, "priceMinor": price, "taxRate": "std"}
    for item, price in PRICES.items()]}]}]}
# Everything a role holding reports.read and sales.read lists, in the catalogue's order.
LEAD_TOOLS = ["venue_facts", "report_days", "report_items", "platform_hours", "platform_endings", "platform_items",
              "platform_terms_and_campaigns", "report_staff", "report_hours", "report_payments",
              "report_service_times", "report_table_turns", "report_occupancy", "day_summary", "orders_list",
              "orders_search", "order_get", "order_events", "event_log"]
WAIT_SECONDS = 60


def set_lead_grants(master, owner, grants):
    master.command("set_roles", {"actorStaffId": owner, "defaultBundle": "standard", "entries": [
        {"role": "owner", "bundle": "full", "grants": [], "label": None},
        {"role": "lead", "bundle": None, "grants": grants, "label": "Shift lead"}]})


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def open_both(master, actor, lan_port, door_port):
    """The ports the master's LAN server and assistants' door listen on, both bound by one start:
    each switch restarts both, and a port another test took first is swapped for a free one."""
    for _ in range(PORT_TRIES):
        master.command("set_venue_config_as", {"actorStaffId": actor, "entries": [
            ["lan.port", str(lan_port)], ["agent.port", str(door_port)]]})
        master.command("set_agent_enabled", {"actorStaffId": actor, "enabled": True})
        door = lan_bound(master, door_port, status_command="agent_status")
        lan = lan_bound(master, lan_port)
        if door and lan:
            return lan_port, door_port
        lan_port = lan_port if lan else free_port()
        door_port = door_port if door else free_port()
    raise AssertionError(f"the LAN server and the door were not both bound in {PORT_TRIES} tries")


def one(db_path, sql, *args):
    with sqlite3.connect(db_path) as db:
        return db.execute(sql, args).fetchone()


class Driver:
    """The test driver over the venue's data folder: one engine command a line, each dated by its
    own issuedAt, each answer read before the next is sent."""

    def __init__(self, data_dir, staff_id):
        self.process = subprocess.Popen([DRIVER, "--data-dir", data_dir, "--clock", "issued"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.staff_id = staff_id
        self.count = 0

    def submit(self, kind, payload, at):
        self.count += 1
        command = {"commandId": f"seed-{at.isoformat()}-{self.count}", "type": kind, "deviceId": "seed-till",
                   "staffId": self.staff_id, "issuedAt": at.strftime("%Y-%m-%dT%H:%M:%S.000Z"), "payload": payload}
        self.process.stdin.write((json.dumps(command) + "\n").encode())
        self.process.stdin.flush()
        ready, _, _ = select.select([self.process.stdout], [], [], WAIT_SECONDS)
        assert ready, f"the driver did not answer {kind}"
        answer = json.loads(self.process.stdout.readline())
        assert answer["status"] == "applied", (kind, payload, answer)
        return answer["events"]

    def sale(self, at, lines, tip):
        order = self.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main"},
                            at)[0]["orderId"]
        for item in lines:
            self.submit("item.add", {"orderId": order, "catalogItemId": item, "brand": "main", "qty": 1,
                                     "unitPriceMinor": PRICES[item]}, at)
        paid = self.submit("tender.apply", {"orderId": order, "method": "card",
                                            "amountMinor": sum(PRICES[i] for i in lines), "tipMinor": tip}, at)
        assert "order.closed" in [e["type"] for e in paid], paid

    def close(self):
        self.process.stdin.close()
        assert self.process.wait(timeout=WAIT_SECONDS) == 0


def set_config(db_path, pairs):
    with sqlite3.connect(db_path) as db:
        for key, value in pairs:
            db.execute("INSERT INTO venue_config (key, value) VALUES (?, ?) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value", (key, value))


def seed_month(data_dir, db_path, staff_id, today):
    """35 trading days before today, Saturdays busier than the rest and no two weeks alike; the day
    20 days back rung up in dollars; a clock-in on the last of them. Gives the dollar day."""
    dollar_day = today - datetime.timedelta(days=20)
    driver = Driver(data_dir, staff_id)
    try:
        for back in range(35, 0, -1):
            day = today - datetime.timedelta(days=back)
            if day == dollar_day:
                driver.close()
                set_config(db_path, [("venue.currency", "USD")])
                driver = Driver(data_dir, staff_id)
            sales = 2 + back % 3 + (3 if day.weekday() == 5 else 0)
            driver.submit("register.open", {"openingFloatMinor": 0}, datetime.datetime.combine(day, datetime.time(11)))
            for n in range(sales):
                at = datetime.datetime.combine(day, datetime.time(12 + n % 8, n))
                driver.sale(at, ["stew"] + ["soup"] * (n % 2), 100 * (n % 3))
            driver.submit("register.close", {"countedMinor": 0}, datetime.datetime.combine(day, datetime.time(23)))
            if day == dollar_day:
                driver.close()
                set_config(db_path, [("venue.currency", "EUR")])
                driver = Driver(data_dir, staff_id)
        last = datetime.datetime.combine(today - datetime.timedelta(days=1), datetime.time(9))
        driver.submit("timeclock.clock_in", {"pinProof": PROOF}, last)
        driver.close()
    finally:
        if driver.process.poll() is None:
            driver.process.kill()
            driver.process.wait()
    return dollar_day


class Assistant:
    """tools/mcp_client.py for one paired assistant on one endpoint: each run initializes, then
    takes its steps; the replies after the notification's are given back."""

    def __init__(self, url, paired, fingerprint=""):
        self.base = [sys.executable, CLIENT, "--url", url, "--token", paired["deviceToken"],
                     "--device", paired["deviceId"]] + (["--fingerprint", fingerprint] if fingerprint else [])

    def run(self, *steps):
        out = subprocess.run([*self.base, *steps], capture_output=True, text=True, timeout=120, check=True)
        replies = [json.loads(line) for line in out.stdout.splitlines()]
        assert replies[0]["status"] == 200 and replies[1] == {"body": None, "status": 202}, replies[:2]
        for reply in replies[2:]:
            assert reply["status"] == 200, reply
        return [reply["body"]["result"] for reply in replies[2:]]

    def call(self, name, arguments):
        return self.run(f"call {name} {json.dumps(arguments)}")[0]

    def value(self, name, arguments):
        result = self.call(name, arguments)
        assert result["isError"] is False, result
        assert json.loads(result["content"][0]["text"]) == result["structuredContent"], result
        return result["structuredContent"]

    def refusal(self, name, arguments):
        result = self.call(name, arguments)
        assert result["isError"] is True and "structuredContent" not in result, result
        return result["content"][0]["text"]


def pair_on_door(port, code):
    body = json.dumps({"code": code, "deviceName": "Claude on the office PC", "role": "agent",
                       "appVersion": "1.0.0"}).encode()
    request = urllib.request.Request(f"http://127.0.0.1:{port}/v1/pair", data=body, method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return json.loads(answer.read())


def main():
    namespaced(NAMESPACED)

    with tempfile.TemporaryDirectory(prefix="corvanto-agent-") as scratch:
        env = private_env(os.environ, scratch)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        data = os.path.join(scratch, "data")
        db_path = os.path.join(data, "corvanto.db")
        lan_port, door_port = free_port(), free_port()
        started = []

        def start():
            master = Headless(PROGRAM, data, env, master=True)
            started.append(master)
            master.until(lambda l: "ready" in l)
            return master

        try:
            # The owner and a shift lead whose role grants reports, sales and the devices page.
            master = start()
            master.command("staff_create", {"name": "Ana", "role": "owner"})
            ana = next(m["id"] for m in master.command("get_staff") if m["name"] == "Ana")
            master.command("set_staff_pin", {"staffId": ana, "pinHash": PROOF})
            assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            master.command("set_venue_config_as", {"actorStaffId": ana, "entries": [
                ["venue.currency", "EUR"], ["venue.currencyDigits", "2"], ["venue.timezone", "UTC"], ["businessDate.rolloverHour", "0"],
                ["tax.rates", '[{"id":"std","bp":2000}]'], ["timeclock.enabled", "true"]]})
            set_lead_grants(master, ana, ["reports.read", "sales.read", "devices.write"])
            master.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
            master.command("staff_create", {"name": "Mo", "role": "lead", "actorStaffId": ana})
            mo = next(m["id"] for m in master.command("get_staff") if m["name"] == "Mo")
            master.command("set_staff_pin", {"staffId": mo, "pinHash": PROOF, "managerStaffId": ana,
                                             "managerPinProof": PROOF})
            today = datetime.date.fromisoformat(master.command("get_business_date")[:10])
            master.stop()

            dollar_day = seed_month(data, db_path, ana, today)
            saturday = today - datetime.timedelta(days=(today.weekday() - 5) % 7 or 7)
            before = saturday - datetime.timedelta(days=7)
            set_config(db_path, [("lan.enabled", "true"), ("lan.port", str(lan_port)), ("lan.advertise", "false"),
                                 ("agent.port", str(door_port))])

            master = start()
            assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            lan_port, door_port = open_both(master, ana, lan_port, door_port)
            assert master.command("verify_staff_pin", {"staffId": mo, "pinProof": PROOF}) == "accepted"
            code = master.command("generate_agent_pairing_code", {"actorStaffId": mo})["code"]
            paired = pair_on_door(door_port, code)
            door = Assistant(f"http://127.0.0.1:{door_port}/v1/mcp", paired)
            head = one(db_path, "SELECT COUNT(*), MAX(seq) FROM order_events")

            # Never more than the lead may see.
            listed = door.run("list")[0]["tools"]
            assert [t["name"] for t in listed] == LEAD_TOOLS, [t["name"] for t in listed]
            for tool in listed:
                assert tool["annotations"] == {"destructiveHint": False, "openWorldHint": False, "readOnlyHint": True}
            assert door.refusal("staff_list", {}) == (
                "The person this assistant acts as may not staff.read, so staff_list is not available to it. "
                "A venue manager can change that in Settings, People.")

            # Saturday against the Saturday before: the venue's own rows, with their scope and currency.
            figures = {}
            for day in (saturday, before):
                date = day.isoformat()
                value = door.value("report_days", {"from": date, "to": date})
                assert value["money"] == {"currency": "EUR", "minorUnitDigits": 2,
                                          "says": "Every amount below is a whole number of minor units in this currency."}, value
                assert value["scope"]["says"] == \
                    f"1 business dates that traded, between business dates {date} and {date} inclusive.", value["scope"]
                assert value["rows"] == master.command("report_range_days", {"from": date, "to": date}), value
                closed, tips = one(db_path, "SELECT COUNT(*), (SELECT SUM(tip_minor) FROM tenders WHERE business_date = ?1) "
                                   "FROM orders WHERE business_date = ?1 AND status = 'closed'", date)
                row = value["rows"][0]
                assert (row["ordersClosed"], row["tipsMinor"]) == (closed, tips), (row, closed, tips)
                figures[date] = (row["ordersClosed"], row["grossMinor"])
            assert figures[saturday.isoformat()] != figures[before.isoformat()], figures

            # The dollar day cannot be summed with the euro days round it.
            span = {"from": (dollar_day - datetime.timedelta(days=1)).isoformat(), "to": dollar_day.isoformat()}
            assert door.refusal("report_days", span).startswith(
                "These days are in 2 currencies (EUR, USD) \u2014 totals are not summed across a currency change.")
            # The log, clock-ins and loyalty withheld even when asked for by name.
            logged = door.value("event_log", {"types": ["timeclock.clocked_in", "order.opened"], "limit": 1000})
            kinds = {row["eventType"] for row in logged["rows"]}
            assert kinds == {"order.opened"}, kinds
            assert one(db_path, "SELECT COUNT(*) FROM order_events WHERE type = 'timeclock.clocked_in'")[0] == 1

            # The same over the LAN route, pinned to the certificate the master names.
            fingerprint = master.command("lan_settings")["certSha256"]
            lan = Assistant(f"https://127.0.0.1:{lan_port}/v1/mcp", paired, fingerprint)
            date = saturday.isoformat()
            assert lan.value("report_days", {"from": date, "to": date}) == \
                door.value("report_days", {"from": date, "to": date})

            # Outside a session a sweep of the whole euro history is served; nothing was written.
            sweep = {"from": "2000-02-30", "to": (dollar_day - datetime.timedelta(days=1)).isoformat()}
            assert len(door.value("report_days", sweep)["rows"]) == 15
            assert one(db_path, "SELECT COUNT(*), MAX(seq) FROM order_events") == head

            # With the register open, the sweep and a long range are refused; a short one is served.
            assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            master.command("submit_command", {"command": {
                "commandId": "register-open", "type": "register.open", "deviceId": "master", "staffId": ana,
                "issuedAt": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000Z"),
                "payload": {"openingFloatMinor": 10000}}})
            assert door.refusal("report_days", sweep) == (
                "That range names a day that is not on the calendar: 2000-02-30. While the venue is trading, "
                "give real dates, or ask again after the close.")
            long_range = {"from": (today - datetime.timedelta(days=92)).isoformat(), "to": today.isoformat()}
            assert door.refusal("report_days", long_range).startswith(
                "That range covers 93 days and a register session is open."), long_range
            assert len(door.value("report_days", {"from": before.isoformat(), "to": saturday.isoformat()})["rows"]) == 8

            # The lead loses reports.read: the very next list and call see it.
            set_lead_grants(master, ana, ["sales.read", "devices.write"])
            assert "report_days" not in [t["name"] for t in door.run("list")[0]["tools"]]
            assert door.refusal("report_days", {"from": date, "to": date}) == (
                "The person this assistant acts as may not reports.read, so report_days is not available to it. "
                "A venue manager can change that in Settings, People.")
            master.stop()
        finally:
            for program in started:
                program.kill()
    print("agent: ok")


if __name__ == "__main__":
    main()
