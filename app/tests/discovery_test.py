"""The master's announcement and the browse on a venue network of the test's own: a network
namespace with a veth pair, a private system bus and an Avahi daemon inside it only. The probe
announces two masters there; `avahi-browse -rpt _corvanto._tcp` must show the first one's venue,
device id, epoch and version, and the probe's own browse must list both, highest epoch first.

A machine where the namespace or the daemon cannot be made skips the test (exit 77) and says why;
no browse result is ever made up."""
import json
import re
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROBE = sys.argv[1]
SKIP = 77
NS = f"corvanto-disc-{os.getpid()}"
WAIT_SECONDS = 30

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
"""

DAEMON_CONFIG = """[server]
host-name=corvanto-venue-test
use-ipv4=yes
use-ipv6=no
allow-interfaces=cvd0,cvd1
enable-dbus=yes
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
enable-reflector=no
"""


def unescape(text):
    """avahi-browse's parsable form writes bytes outside plain ASCII names as \\DDD (decimal)."""
    raw = re.sub(rb"\\(\d{3})", lambda m: bytes([int(m.group(1))]), text.encode())
    return raw.decode()


def skip(why):
    print(f"skipped: {why}")
    sys.exit(SKIP)


ENV = dict(os.environ)


def run(*args, check=True):
    return subprocess.run(list(args), check=check, capture_output=True, text=True, timeout=WAIT_SECONDS,
                          env=ENV)


def in_ns(*args):
    return ["ip", "netns", "exec", NS, *args]


def wait_for(predicate, what, seen=None):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise AssertionError(f"{what} within {WAIT_SECONDS} s; last seen: {seen}")


def read_line(process, what):
    """One line of a child's output, within the bounded wait."""
    import select
    ready, _, _ = select.select([process.stdout], [], [], WAIT_SECONDS)
    if not ready:
        raise AssertionError(f"no answer from {what} within {WAIT_SECONDS} s")
    return process.stdout.readline()


def resolved_now():
    out = run(*in_ns("avahi-browse", "-rpt", "_corvanto._tcp"), check=False).stdout
    return [[unescape(field) for field in line.split(";")] for line in out.splitlines() if line.startswith("=")]


def check_master_lan_side(env, scratch, children):
    """A master whose switches ask for the venue network starts its device server on 0.0.0.0
    (inside the namespace only) and announces itself; stopping the LAN side withdraws it."""
    master_dir = os.path.join(scratch, "master")
    os.makedirs(master_dir)
    master = subprocess.Popen(in_ns(PROBE, "master", master_dir), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True, env=env)
    children.append(master)
    started = json.loads(read_line(master, "the master"))
    assert started["listening"] == 7355 and started["advertising"] is True, started
    seen = []

    def announced():
        seen[:] = resolved_now()
        return any(fields[3] == "Rosa" for fields in seen)
    wait_for(announced, "avahi-browse resolving the started master", seen)
    rosa = next(fields for fields in seen if fields[3] == "Rosa")
    assert rosa[6] == f"{started['deviceId']}.local" and rosa[8] == "7355", rosa
    assert rosa[9] == (f'"venue=Rosa" "deviceId={started["deviceId"]}" "epoch={started["epoch"]}" '
                       '"version=0.9.3"'), rosa
    # The device server it announced answers at the announced address and port.
    answer = run(*in_ns("curl", "-sk", "-m", "5", f"https://{rosa[7]}:7355/v1/identity"), check=False)
    assert json.loads(answer.stdout)["masterDeviceId"] == started["deviceId"], answer

    master.stdin.close()
    assert master.wait(timeout=WAIT_SECONDS) == 0
    gone = []

    def withdrawn():
        gone[:] = json.loads(run(*in_ns(PROBE, "browse", "1000")).stdout)
        return "Rosa" not in [m["venue"] for m in gone]
    wait_for(withdrawn, "the stopped master's LAN side withdrawn", gone)


def check_discover_masters(env, children):
    """The command finds masters that Debian's own avahi-publish announces: highest epoch first,
    a device id resolved twice listed once."""
    if not shutil.which("avahi-publish"):
        print("discover_masters: avahi-publish is not installed; not checked")
        return
    services = [("Pub Seven", "7401", "dev-seven", "7"), ("Pub Twelve", "7402", "dev-twelve", "12"),
                ("Pub Twelve again", "7403", "dev-twelve", "12")]
    for name, port, device_id, epoch in services:
        children.append(subprocess.Popen(
            in_ns("avahi-publish", "-s", name, "_corvanto._tcp", port, "venue=Pub", f"deviceId={device_id}",
                  f"epoch={epoch}", "version=1.0.0"),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env))
    seen = []

    def all_resolved():
        seen[:] = resolved_now()
        names = {fields[3] for fields in seen}
        return all(name in names for name, *_ in services)
    wait_for(all_resolved, "avahi-browse resolving the published masters", seen)
    found = json.loads(run(*in_ns(PROBE, "discover_masters", "2500")).stdout)
    pubs = [(m["deviceId"], m["epoch"]) for m in found if m["venue"] == "Pub"]
    assert pubs == [("dev-twelve", 12), ("dev-seven", 7)], found


def check_probe_unreachable():
    """An address whose packets are dropped answers "unreachable" once the probe's 2 s budget is
    spent, never sooner."""
    if not shutil.which("nft"):
        print("probe: nft is not installed; not checked")
        return
    run(*in_ns("nft", "add table inet corvanto_probe"))
    run(*in_ns("nft", "add chain inet corvanto_probe out { type filter hook output priority 0 ; }"))
    run(*in_ns("nft", "add rule inet corvanto_probe out ip daddr 10.77.0.2 tcp dport 7999 drop"))
    seen = json.loads(run(*in_ns(PROBE, "probe", "https://10.77.0.2:7999")).stdout)
    assert seen["answer"] == "unreachable" and seen["identity"] is None, seen
    assert seen["elapsedMs"] >= 1900, seen


def main():
    for tool in ("ip", "dbus-daemon", "avahi-daemon", "avahi-browse"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    # Without a responder to reach, nothing is announced and the error says why.
    with tempfile.TemporaryDirectory(prefix="corvanto-discovery-nobus-") as nowhere:
        lonely = subprocess.run([PROBE, "advertise", "Venue", "d-1", "1", "7355", "0.7.0"], capture_output=True,
                                text=True, timeout=WAIT_SECONDS, stdin=subprocess.DEVNULL,
                                env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={nowhere}/none"))
        assert lonely.returncode == 1, lonely
        assert json.loads(lonely.stdout)["error"].startswith("cannot reach the mDNS responder: "), lonely.stdout
    if os.geteuid() != 0:
        skip("making a network namespace needs root")
    if run("ip", "netns", "add", NS, check=False).returncode != 0:
        skip("this machine cannot make a network namespace")
    children = []
    scratch = tempfile.mkdtemp(prefix="corvanto-discovery-")
    try:
        run("ip", "link", "add", "cvd0", "netns", NS, "type", "veth", "peer", "name", "cvd1", "netns", NS)
        for name, address in (("cvd0", "10.77.0.1/24"), ("cvd1", "10.77.0.2/24")):
            run(*in_ns("ip", "addr", "add", address, "dev", name))
            run(*in_ns("ip", "link", "set", name, "multicast", "on", "up"))
        run(*in_ns("ip", "link", "set", "lo", "up"))

        socket = os.path.join(scratch, "system_bus_socket")
        with open(os.path.join(scratch, "bus.conf"), "w") as f:
            f.write(BUS_CONFIG.format(socket=socket))
        with open(os.path.join(scratch, "avahi-daemon.conf"), "w") as f:
            f.write(DAEMON_CONFIG)
        # Every client in the namespace (the daemon, avahi-browse, the probe) finds the private bus.
        ENV["DBUS_SYSTEM_BUS_ADDRESS"] = f"unix:path={socket}"
        env = ENV

        bus = subprocess.Popen(in_ns("dbus-daemon", "--nofork", "--nopidfile",
                                     f"--config-file={scratch}/bus.conf"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        children.append(bus)
        wait_for(lambda: os.path.exists(socket) or bus.poll() is not None, "the private bus's socket")
        if bus.poll() is not None:
            skip(f"the private bus did not start: {bus.stderr.read().decode(errors='replace')}")

        # Its own mount namespace (ip netns exec makes one) gets a private run folder, so the daemon's
        # pid file and socket never meet a daemon of the machine or of another test.
        daemon = subprocess.Popen(
            in_ns("sh", "-c", "mkdir -p /run/avahi-daemon && mount -t tmpfs none /run/avahi-daemon && "
                  f"exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f {scratch}/avahi-daemon.conf"),
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        children.append(daemon)

        def daemon_answers():
            return daemon.poll() is not None or run(*in_ns("avahi-browse", "-at"), check=False).returncode == 0
        wait_for(daemon_answers, "the Avahi daemon answering")
        if daemon.poll() is not None:
            skip(f"avahi-daemon did not start: {daemon.stderr.read().decode(errors='replace')[-500:]}")

        masters = [("Café Nika", "0191a8f2-5c3e-7b6a-9d10-0123456789ab", "7", "7355", "0.7.0"),
                   ("Second Venue", "0191a8f2-5c3e-7b6a-9d10-ba9876543210", "12", "7356", "0.8.1")]
        for venue, device_id, epoch, port, version in masters:
            advertiser = subprocess.Popen(in_ns(PROBE, "advertise", venue, device_id, epoch, port, version),
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
            children.append(advertiser)
            answer = json.loads(read_line(advertiser, "the advertiser"))
            assert answer == {"advertised": venue}, answer

        # A venue name the responder refuses (too long for an instance name and for its TXT string)
        # gives an error, and nothing is announced.
        refused = run(*in_ns(PROBE, "advertise", "V" * 300, "d-long", "1", "7357", "0.7.0"), check=False)
        assert refused.returncode == 1 and "error" in json.loads(refused.stdout), refused

        venue, device_id, epoch, port, version = masters[0]
        resolved = []

        def browsed():
            out = run(*in_ns("avahi-browse", "-rpt", "_corvanto._tcp"), check=False).stdout
            resolved[:] = [[unescape(field) for field in line.split(";")] for line in out.splitlines()]
            names = [fields[3] for fields in resolved if fields[0] == "="]
            return "Café Nika" in names and "Second Venue" in names
        wait_for(browsed, "avahi-browse resolving both masters", resolved)
        first = next(fields for fields in resolved if fields[0] == "=" and fields[3] == "Café Nika")
        assert first[2] == "IPv4" and first[4] == "_corvanto._tcp", first
        assert first[6] == f"{device_id}.local", first
        assert first[7] in ("10.77.0.1", "10.77.0.2"), first
        assert first[8] == port, first
        # The TXT strings as avahi-browse prints them, each quoted, in the order announced.
        assert first[9] == f'"venue={venue}" "deviceId={device_id}" "epoch={epoch}" "version={version}"', first

        found = json.loads(run(*in_ns(PROBE, "browse", "3000")).stdout)
        listed = [(m["venue"], m["epoch"], m["deviceId"], m["port"], m["version"]) for m in found]
        assert listed == [("Second Venue", 12, masters[1][1], 7356, "0.8.1"),
                          ("Café Nika", 7, device_id, 7355, "0.7.0")], found
        assert all(m["host"] in ("10.77.0.1", "10.77.0.2") for m in found), found

        # Once the first advertiser stops, its announcement is withdrawn.
        children[2].stdin.close()
        assert children[2].wait(timeout=WAIT_SECONDS) == 0
        # The daemon also holds what it heard of itself over the pair, until the goodbye expires it.
        left = []

        def withdrawn():
            left[:] = json.loads(run(*in_ns(PROBE, "browse", "1000")).stdout)
            return [m["venue"] for m in left] == ["Second Venue"]
        wait_for(withdrawn, "the stopped master's announcement withdrawn", left)

        check_master_lan_side(env, scratch, children)
        check_discover_masters(env, children)
        check_probe_unreachable()
    finally:
        for child in reversed(children):
            if child.poll() is None:
                child.send_signal(signal.SIGTERM)
                try:
                    child.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        run("ip", "netns", "del", NS, check=False)
        shutil.rmtree(scratch, ignore_errors=True)
    print("discovery: ok")


if __name__ == "__main__":
    main()
