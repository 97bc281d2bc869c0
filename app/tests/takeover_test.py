"""A till takes over when its master's machine dies, and the old master comes back as a till: three
programs without a window (a master M and replicas R1 and R2 paired with it by curl, each with its
own data folder), each on a machine of its own: a network namespace per program on a bridge the
test makes inside a namespace of its own, nftables in M's dropping every packet while it is cut off. M is killed with kill -9; a manager promotes R1 with their PIN; R2 is
pointed at R1 once the manager confirms its certificate, and its orders land there; M, started
again on its own, takes five orders nobody else sees, then rejoins as R1's till, writes down
exactly those of its events that R1 never had and leaves its old database as it was. Every wait is
bounded."""
import hashlib
import json
import os
import re
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_harness import VenueNetwork, namespaced, pair_over_lan, private_env  # noqa: E402
import replica_follow_test as follow  # noqa: E402
from replica_offline_test import NFT, Program, rows, within  # noqa: E402

NAMESPACED = "CORVANTO_TAKEOVER_NS"
PIN = "4321"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
WRONG = hashlib.sha256(b"0000").hexdigest()
SKIP = 77


def one(db_path, sql, args=()):
    found = rows(db_path, sql, args)
    return found[0][0] if found else None


def set_lan(db_path, port):
    with sqlite3.connect(db_path, timeout=30) as db:
        for key, value in (("lan.enabled", "true"), ("lan.port", str(port)), ("lan.advertise", "false")):
            db.execute("INSERT INTO venue_config (key, value) VALUES (?, ?) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value", (key, value))


def certificate_seen(host, port):
    """The SHA-256 of the DER certificate the server at the address shows, as openssl sees it."""
    shown = subprocess.run(f"echo | timeout 10 openssl s_client -connect {host}:{port} 2>/dev/null "
                           "| openssl x509 -outform DER | sha256sum", shell=True, capture_output=True, text=True,
                           timeout=30)
    return shown.stdout[:64]


def join(master, address, port, ana, replica_dir, name, env, enter):
    code = master.command("generate_pairing_code", {"actorStaffId": ana})["code"]
    paired = pair_over_lan(port, code, host=address)
    os.makedirs(replica_dir, mode=0o700)
    with open(os.path.join(replica_dir, "device.json"), "w") as f:
        json.dump({"role": "terminal", "masterUrl": f"https://{address}:{port}", "deviceId": paired["deviceId"],
                   "deviceName": name, "deviceToken": paired["deviceToken"],
                   "masterCertSha256": paired["certSha256"]}, f)
    program = Program(replica_dir, env, enter=enter)
    program.until(lambda l: "ready" in l)
    program.until(follow.status_line("live"))
    return program, paired["deviceId"]


def open_order(program, device_id, staff_id, command_id):
    command = {"commandId": command_id, "type": "order.open", "deviceId": device_id, "staffId": staff_id,
               "issuedAt": "2026-03-14T12:00:00Z",
               "payload": {"orderType": "dine_in", "channel": "dine_in", "brand": "main"}}
    answer = program.ask("submit_command", {"command": command})
    assert answer["ok"] is True and answer["value"].get("bufferedLocalOrderId") is None, answer
    return answer


def main():
    if not os.path.exists(NFT) or not namespaced(NAMESPACED, timeout=1500):
        print("no network namespace or nftables on this machine")
        sys.exit(SKIP)
    try:
        net = VenueNetwork()
        m_addr, r1_addr, _ = net.add("m"), net.add("r1"), net.add("r2")
    except (OSError, RuntimeError, subprocess.CalledProcessError) as e:
        print(f"no bridged namespaces on this machine: {e}")
        sys.exit(SKIP)
    try:
        scenario(net, m_addr, r1_addr)
    finally:
        net.close()
    print("takeover: ok")


def scenario(net, m_addr, r1_addr):

    with tempfile.TemporaryDirectory(prefix="corvanto-takeover-") as scratch:
        env = private_env(os.environ, scratch)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        m_dir, r1_dir, r2_dir = (os.path.join(scratch, n) for n in ("m", "r1", "r2"))
        m_db, r1_db, r2_db = os.path.join(m_dir, "corvanto.db"), os.path.join(r1_dir, "replica.db"), \
            os.path.join(r2_dir, "replica.db")
        port = follow.free_port()

        # M: an owner with a PIN (owners may manage devices), then its device server.
        m = Program(m_dir, env, master=True, enter=net.enter("m"))
        m.until(lambda l: "ready" in l)
        m.command("staff_create", {"name": "Ana", "role": "owner"})
        ana = next(s["id"] for s in m.command("get_staff") if s["name"] == "Ana")
        m.command("set_staff_pin", {"staffId": ana, "pinHash": PROOF})
        m.stop()
        set_lan(m_db, port)

        programs = {}
        try:
            m = programs["m"] = Program(m_dir, env, master=True, enter=net.enter("m"))
            m.until(lambda l: "ready" in l)
            follow.wait_listening(port, m_addr)
            assert m.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            m_id = json.loads(subprocess.run(["timeout", "30", "curl", "-sk", "-m", "20",
                                              f"https://{m_addr}:{port}/v1/identity"],
                                             capture_output=True, check=True, text=True).stdout)["masterDeviceId"]
            r1, r1_id = join(m, m_addr, port, ana, r1_dir, "Till 1", env, net.enter("r1"))
            programs["r1"] = r1
            r2, r2_id = join(m, m_addr, port, ana, r2_dir, "Till 2", env, net.enter("r2"))
            programs["r2"] = r2
            for r in (r1, r2):
                within(60, lambda r=r: any(s["name"] == "Ana" for s in r.command("get_staff")), "the roster copied")
                assert r.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            # A roster change after both pairings: each till pulls the reference data again, so
            # R1's copy holds R2's token hash by the time it is promoted.
            m.command("staff_create", {"name": "Bo", "role": "server", "actorStaffId": ana})
            # Orders through both tills, while M is there: both copies follow them.
            open_order(r1, r1_id, ana, "before-1")
            open_order(r2, r2_id, ana, "before-2")
            epoch = one(m_db, "SELECT value FROM sync_state WHERE key = 'venue_epoch'")
            epoch = int(epoch) if epoch is not None else 0
            head = one(m_db, "SELECT MAX(seq) FROM order_events")
            for db in (r1_db, r2_db):
                within(60, lambda db=db: one(db, "SELECT value FROM sync_state WHERE key = 'replica_cursor'")
                       == f"{epoch}:{head}", "both tills at M's head")
            within(60, lambda: one(r1_db, "SELECT lan_token_hash IS NOT NULL FROM device_registry WHERE id = ?",
                                   (r2_id,)) == 1, "R2's token hash on R1")

            # M's machine dies.
            m.process.kill()
            m.process.wait()
            programs.pop("m")
            within(90, lambda: r1.command("lan_status") != "live", "R1 no longer live")

            # R1 promoted by a manager's PIN: the next epoch, one active master, M an inactive till.
            wrong = r1.ask("promote_to_master", {"staffId": ana, "pinProof": WRONG})
            assert wrong["ok"] is False and wrong["value"]["rejection"]["code"] == "APPROVAL_REQUIRED", wrong
            promoted = r1.command("promote_to_master", {"staffId": ana, "pinProof": PROOF})
            assert promoted["role"] == "master" and promoted["deviceId"] == r1_id, promoted
            assert promoted["dbFile"] == "replica.db" and "masterUrl" not in promoted, promoted
            assert one(r1_db, "SELECT value FROM sync_state WHERE key = 'venue_epoch'") == str(epoch + 1)
            assert rows(r1_db, "SELECT id FROM device_registry WHERE role = 'master' AND active = 1") == [(r1_id,)]
            assert rows(r1_db, "SELECT role, active, lan_token_hash FROM device_registry WHERE id = ?", (m_id,)) == \
                [("terminal", 0, None)]
            # Where R1's log begins: its cursor when promoted, at least M's head seen above.
            baseline = one(r1_db, "SELECT value FROM sync_state WHERE key = 'log.baseline'")
            assert baseline and baseline.startswith(f"{epoch}:") and int(baseline.split(":")[1]) >= head, baseline
            head = int(baseline.split(":")[1])
            # R1 serves on its own machine at the port M used: the venue's LAN port came with the copy.
            follow.wait_listening(port, r1_addr)
            r1_cert = certificate_seen(r1_addr, port)
            assert len(r1_cert) == 64

            # R2 pointed at R1: the certificate no registry row holds waits for a manager, then
            # R2 follows R1 from a snapshot and its orders land there.
            url = f"https://{r1_addr}:{port}"
            asked = r2.ask("set_master_url", {"masterUrl": url})
            assert asked["ok"] is False and asked["value"]["rejection"]["code"] == "APPROVAL_REQUIRED", asked
            assert asked["value"]["rejection"]["message"] == f"confirm the certificate of the main computer at {url}"
            r2_profile = json.load(open(os.path.join(r2_dir, "device.json")))
            assert r2_profile["masterCertSha256"] != r1_cert, "unchanged until confirmed"
            repointed = r2.command("set_master_url", {"masterUrl": url, "expectedCertSha256": r1_cert.upper(),
                                                      "staffId": ana, "pinProof": PROOF})
            assert repointed["masterCertSha256"] == r1_cert, repointed
            within(90, lambda: r2.command("lan_status") == "live", "R2 live behind R1")
            within(90, lambda: (one(r2_db, "SELECT value FROM sync_state WHERE key = 'replica_cursor'") or "")
                   .startswith(f"{epoch + 1}:"), "R2 on the new epoch")
            assert r2.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            open_order(r2, r2_id, ana, "after-r2")
            assert one(r1_db, "SELECT COUNT(*) FROM order_events WHERE command_id = 'after-r2' "
                              "AND type = 'order.opened' AND epoch = ?", (epoch + 1,)) == 1

            # M's machine back, and cut off from the others, takes five orders.
            m = programs["m"] = Program(m_dir, env, master=True, enter=net.enter("m"))
            m.until(lambda l: "ready" in l)
            follow.wait_listening(port, m_addr)
            assert m.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            with net.cut_off("m"):
                for i in range(5):
                    open_order(m, m_id, ana, f"cut-off-{i}")
            lost = rows(m_db, "SELECT seq, type, command_id FROM order_events WHERE epoch = ? AND seq > ? ORDER BY seq",
                        (epoch, head))
            assert sum(1 for _, kind, c in lost if kind == "order.opened" and c.startswith("cut-off-")) == 5, lost

            # The file as it stands, its log folded in: the rejoin must leave it byte for byte.
            with sqlite3.connect(m_db, timeout=30) as db:
                db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
            with open(m_db, "rb") as f:
                file_before = hashlib.sha256(f.read()).hexdigest()

            # M rejoins as R1's till with a code minted on R1.
            assert r1.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            code = r1.command("generate_pairing_code", {"actorStaffId": ana})["code"]
            rejoined = m.command("rejoin_as_replica", {"masterUrl": url + "/", "code": code, "deviceName": "Front",
                                                      "staffId": ana, "pinProof": PROOF})
            assert rejoined["lostEvents"] == len(lost), (rejoined["lostEvents"], lost)
            report_path = rejoined["reportPath"]
            name = os.path.basename(report_path)
            stamp = re.fullmatch(rf"unsynced-orders-epoch{epoch}-(\d+)\.txt", name)
            assert stamp and os.path.dirname(report_path) == m_dir, report_path
            with open(report_path, encoding="utf-8") as f:
                assert f.read() == rejoined["report"]
            assert f"epoch {epoch}, after seq {head}.\n" in rejoined["report"], rejoined["report"]
            assert f"{len(lost)} event(s) total.\n" in rejoined["report"], rejoined["report"]
            profile = rejoined["profile"]
            assert profile["role"] == "terminal" and profile["masterUrl"] == url, profile
            assert profile["masterCertSha256"] == r1_cert and profile["dbFile"] == f"replica-{stamp[1]}.db", profile
            within(90, lambda: m.command("lan_status") == "live", "M live behind R1")
            replica_db = os.path.join(m_dir, profile["dbFile"])
            within(90, lambda: (one(replica_db, "SELECT value FROM sync_state WHERE key = 'replica_cursor'") or "")
                   .startswith(f"{epoch + 1}:"), "M follows R1")
            # Its old database stays as it was, and R1 never took in a word of the five orders.
            with sqlite3.connect(m_db, timeout=30) as db:
                db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
            with open(m_db, "rb") as f:
                assert hashlib.sha256(f.read()).hexdigest() == file_before, "the old database was written"
            assert one(r1_db, "SELECT COUNT(*) FROM order_events WHERE command_id LIKE 'cut-off-%'") == 0
            assert one(r1_db, "SELECT role || active FROM device_registry WHERE id = ?", (profile["deviceId"],)) == \
                "terminal1"

            for key in ("m", "r2", "r1"):
                programs.pop(key).stop()
        finally:
            for program in programs.values():
                program.kill()


if __name__ == "__main__":
    main()
