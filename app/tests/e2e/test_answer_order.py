#!/usr/bin/env python3
"""The page's bridge answers a record with its members in the record's declared order: a master's
venue network switches (`lan_settings`), an order opened through `submit_command`, and a second
program joining that master by `setup_replica`, each read as the text the page itself holds. Both
programs run in a network namespace the test makes (loopback only)."""
import json
import sys

import program as e2e
from program_harness import namespaced
from test_first_run import FreshProgram

NAMESPACED = "CORVANTO_ANSWER_ORDER_NAMESPACE"
LAN_SETTINGS = ["enabled", "answered", "advertise", "port", "listeningOn", "advertising", "error", "certSha256",
                "addresses", "masterDeviceId"]
SUBMIT_OUTCOME = ["events", "duplicate", "bufferedLocalOrderId"]
JOIN_OUTCOME = ["profile", "venueName", "rejoined"]


def members(text):
    """The member names of a passing answer's value, in the order its text gives them."""
    answer = dict(json.loads(text, object_pairs_hook=list))
    if answer["ok"] is not True:
        raise AssertionError(f"the call failed: {text}")
    return [name for name, _ in answer["value"]]


class AnswerOrder(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.port = e2e.open_lan(cls.program, cls.ana)
        cls.configure([["venue.currency", "EUR"], ["venue.name", "Chez Test"]])

    def test_records_reach_the_page_in_their_declared_order(self):
        master = self.program
        self.assertEqual(members(master.raw_call("lan_settings")), LAN_SETTINGS)
        command = {"commandId": "order-1", "type": "order.open", "deviceId": "master", "staffId": self.ana,
                   "issuedAt": "2026-03-14T12:00:00Z",
                   "payload": {"orderType": "take_away", "channel": "takeaway", "brand": "main"}}
        self.assertEqual(members(master.raw_call("submit_command", {"command": command})), SUBMIT_OUTCOME)

        joiner = FreshProgram(self.binary, self.artifacts / "joiner", (), "1440x900x24")
        joiner.start_or_keep("joiner-start")
        self.addCleanup(joiner.close)
        code = master.command("generate_pairing_code", {"actorStaffId": self.ana})["code"]
        joined = joiner.raw_call("setup_replica", {"masterUrl": f"https://127.0.0.1:{self.port}", "code": code,
                                                   "deviceName": "Till 2", "role": "terminal"})
        self.assertEqual(members(joined), JOIN_OUTCOME)


if __name__ == "__main__":
    if namespaced(NAMESPACED, ("unshare", "-n")):
        e2e.main()
    else:
        print("no network namespace can be made here", file=sys.stderr)
        sys.exit(e2e.SKIPPED)
