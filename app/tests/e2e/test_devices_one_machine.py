#!/usr/bin/env python3
"""A master and three more programs on one machine, as the README's recipe starts them: one user (one
configuration folder), a data folder each. A till and a kitchen screen join by the master's code, a
kiosk asks to join and is let in; each is a device of its own, none throws another out, and the
master's registry ends with four devices, every one active under its own name. Runs in a network
namespace the test makes (loopback only)."""
import json
import pathlib
import shutil
import tempfile

import program as e2e
from program_harness import namespaced
from test_first_run import FreshProgram

NAMESPACED = "CORVANTO_DEVICES_ONE_MACHINE_NAMESPACE"
# Who joins, as what, and how: two by the master's code, one by asking and being let in.
DEVICES = (("Till 2", "terminal", "by_code"), ("Kitchen", "kds", "by_code"), ("Kiosk", "kiosk", "by_request"))


def same_user(env):
    env["XDG_CONFIG_HOME"] = str(DevicesOnOneMachine.config)


class Master(e2e.Program):
    def _start_session(self, env):
        same_user(env)
        super()._start_session(env)


class Joiner(FreshProgram):
    def _start_session(self, env):
        same_user(env)
        super()._start_session(env)


class DevicesOnOneMachine(e2e.OwnerTest):
    program_class = Master
    # The one user's configuration folder, which every program on this machine shares. Made here,
    # not at import: the file is read once outside the namespace too, which runs no case.
    config = None

    @classmethod
    def setUpClass(cls):
        cls.config = pathlib.Path(tempfile.mkdtemp(prefix="corvanto-e2e-config-"))
        cls.addClassCleanup(shutil.rmtree, cls.config, True)
        super().setUpClass()
        cls.port = e2e.open_lan(cls.program, cls.ana)
        cls.configure([["venue.name", "Chez Test"]])

    def joiner(self, name):
        joiner = Joiner(self.binary, self.artifacts / name, (), "1024x768x24")
        joiner.start_or_keep(f"{name}-start")
        self.addCleanup(joiner.close)
        return joiner

    def by_code(self, joiner, name, role):
        master = self.program
        code = master.command("generate_pairing_code", {"actorStaffId": self.ana})["code"]
        return joiner.command("setup_replica", {"masterUrl": f"https://127.0.0.1:{self.port}", "code": code,
                                                "deviceName": name, "role": role})

    def by_request(self, joiner, name, role):
        master = self.program
        pin = master.command("lan_settings")["certSha256"]
        url = f"https://127.0.0.1:{self.port}"
        asked = joiner.command("request_to_join", {"masterUrl": url, "deviceName": name, "role": role,
                                                   "formFactor": None, "expectedCertSha256": pin})
        waiting = e2e.wait_until(lambda: [r for r in master.command("pending_join_requests") if r["id"] == asked["requestId"]],
                                 what="the request on the master")[0]
        self.assertFalse(waiting["rejoining"], "a newcomer is shown as a new device")
        master.command("answer_join_request", {"requestId": asked["requestId"], "allow": True, "personal": None,
                                               "actorStaffId": self.ana})
        status = joiner.command("join_request_status", {"masterUrl": url, "requestId": asked["requestId"],
                                                        "expectedCertSha256": pin})
        self.assertEqual(status["status"], "approved")
        return joiner.command("setup_replica", {"masterUrl": url, "code": status["grant"], "deviceName": name,
                                                "role": role, "expectedCertSha256": pin})

    def registry(self):
        return self.program.query("SELECT id, name, role, active FROM device_registry ORDER BY name")

    def test_three_programs_beside_a_master_are_three_devices(self):
        joined = {}
        for name, role, road in DEVICES:
            program = self.joiner(name.replace(" ", "-").lower())
            outcome = getattr(self, road)(program, name, role)
            self.assertFalse(outcome["rejoined"], f"{name} was taken for a device seen before: {outcome}")
            joined[name] = (program, role, outcome["profile"]["deviceId"])

        rows = self.registry()
        self.assertEqual(len(rows), 4, f"the master's registry: {rows}")
        by_id = {row[0]: row for row in rows}
        for name, (program, role, device) in joined.items():
            self.assertEqual(by_id[device][1:], (name, role, 1), f"{name} on the master: {rows}")
            # Still this device, with its own data folder's profile: nobody took its place.
            profile = json.loads((program.data / "device.json").read_text())
            self.assertEqual(profile["deviceId"], device)
        ids = [row[0] for row in self.program.query("SELECT install_id FROM device_registry WHERE role != 'master'")]
        self.assertEqual(len(set(ids)), 3, f"each data folder has an install id of its own: {ids}")


if __name__ == "__main__":
    e2e.main_in_namespace(lambda: namespaced(NAMESPACED, ("unshare", "-n")))
