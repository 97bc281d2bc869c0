"""The headless door answers a record with its members in the record's declared order: a master's
venue network switches (`lan_settings`), an order opened through `submit_command`, and a second
program joining that master by `setup_replica`, each read from the line the program wrote (a JSON
object keeps the order of its text when Python reads it). In a network namespace of the test's own
where the machine allows one; every wait is bounded."""
import json
import os
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_harness import keep_lan, namespaced, private_env  # noqa: E402
import replica_follow_test as follow  # noqa: E402

NAMESPACED = "CORVANTO_ANSWER_ORDER_NS"
LAN_SETTINGS = ["enabled", "answered", "advertise", "port", "listeningOn", "advertising", "error", "certSha256",
                "addresses", "masterDeviceId"]
SUBMIT_OUTCOME = ["events", "duplicate", "bufferedLocalOrderId"]
JOIN_OUTCOME = ["profile", "venueName", "rejoined"]


def members(program, cmd, payload=None):
    value = program.command(cmd, payload)
    assert isinstance(value, dict), (cmd, value)
    return list(value)


def main():
    namespaced(NAMESPACED)
    with tempfile.TemporaryDirectory(prefix="corvanto-answer-order-") as scratch:
        env = private_env(os.environ, scratch)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        master_dir = os.path.join(scratch, "master")
        joiner_dir = os.path.join(scratch, "joiner")
        os.makedirs(joiner_dir, mode=0o700)
        port = follow.free_port()

        master = follow.Headless(master_dir, env, master=True)
        master.until(lambda l: "ready" in l)
        master.command("staff_create", {"name": "Ana", "role": "owner"})
        ana = next(m["id"] for m in master.command("get_staff") if m["name"] == "Ana")
        master.command("set_staff_pin", {"staffId": ana, "pinHash": follow.PROOF})
        master.stop()
        with sqlite3.connect(os.path.join(master_dir, "corvanto.db")) as db:
            for key, value in (("lan.enabled", "true"), ("lan.port", str(port)), ("lan.advertise", "false"),
                               ("venue.name", "Chez Test")):
                db.execute("INSERT INTO venue_config (key, value) VALUES (?, ?) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value", (key, value))
        master = follow.Headless(master_dir, env, master=True)
        joiner = None
        try:
            master.until(lambda l: "ready" in l)
            assert members(master, "lan_settings") == LAN_SETTINGS
            assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": follow.PROOF}) == "accepted"
            # Another test may have bound the port first; the master then moves to a free one.
            port = keep_lan(master, ana, port)
            command = {"commandId": "order-1", "type": "order.open", "deviceId": "master", "staffId": ana,
                       "issuedAt": "2026-03-14T12:00:00Z",
                       "payload": {"orderType": "take_away", "channel": "takeaway", "brand": "main"}}
            assert members(master, "submit_command", {"command": command}) == SUBMIT_OUTCOME

            code = master.command("generate_pairing_code", {"actorStaffId": ana})["code"]
            joiner = follow.Headless(joiner_dir, env)
            joiner.until(lambda l: "ready" in l)
            joined = members(joiner, "setup_replica", {"masterUrl": f"https://127.0.0.1:{port}", "code": code,
                                                       "deviceName": "Till 2", "role": "terminal"})
            assert joined == JOIN_OUTCOME, joined
            joiner.stop()
            joiner = None
        finally:
            if joiner:
                joiner.kill()
            master.kill()
    print("answers keep their records' order")


if __name__ == "__main__":
    main()
