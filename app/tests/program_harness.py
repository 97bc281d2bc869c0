"""What a test of the real program needs to start it once per test file and run beside any other
test at the same time: a virtual display of its own (on a number locked for it, so two
tests starting together never race for one) and a home of its own for the program and for WebKit's
caches and storage.
"""
import contextlib
import fcntl
import json
import os
import pathlib
import select
import socket
import subprocess
import sys
import time


# Display numbers are free per network namespace (Xvfb's sockets are abstract ones), so a test
# in a namespace of its own would pick :0 beside another test's :0, and a program telling its
# on-screen keyboard apart by DISPLAY would take the other's for its own. Each display holds a
# lock in the shared /tmp on its number, from this base up.
FIRST_DISPLAY = 20
LAST_DISPLAY = 2000


@contextlib.contextmanager
def virtual_display(geometry="1440x900x24"):
    """Runs Xvfb on a display number no other test holds, in any namespace, and yields the
    DISPLAY value for it."""
    for number in range(FIRST_DISPLAY, LAST_DISPLAY):
        lock = open(f"/tmp/corvanto-display-{number}.lock", "w")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            lock.close()
            continue
        read, write = os.pipe()
        # A desktop's display outlives any one program. Xvfb left to itself resets when its last
        # client goes, and a program started just as another ends could then find no display to
        # open (the installed copy the downloaded image starts as it ends did).
        server = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write), "-screen", "0", geometry, "-nolisten", "tcp",
                                   "-noreset"],
                                  pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as ready:
            started = ready.readline().strip()  # written once the server takes connections
        if not started:
            # Taken by a server that is not a test's (in this namespace): the next number.
            server.wait(timeout=30)
            lock.close()
            continue
        try:
            yield f":{number}"
        finally:
            server.terminate()
            server.wait(timeout=30)
            lock.close()
        return
    raise RuntimeError("no display number is free")


def find_windows(env, *criteria, seconds=10):
    """The ids of the X windows `xdotool search` finds by these criteria on env's display; None
    when it has not answered within `seconds`: it has been seen waiting on the server for good."""
    try:
        done = subprocess.run(["xdotool", "search", *criteria], env=env, capture_output=True, text=True, timeout=seconds)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout.split()


def private_env(env, scratch):
    """`env` with the home and the XDG folders under `scratch`, so that nothing the program or
    WebKit keeps between runs is shared with another test."""
    env = dict(env)
    home = pathlib.Path(scratch) / "home"
    for name, sub in (("HOME", ""), ("XDG_CONFIG_HOME", ".config"), ("XDG_CACHE_HOME", ".cache"),
                      ("XDG_DATA_HOME", ".local/share"), ("XDG_STATE_HOME", ".local/state")):
        folder = home / sub
        folder.mkdir(parents=True, exist_ok=True)
        env[name] = str(folder)
    return env


def headless_env(env, scratch):
    """private_env for a program without a window: no display it could open one on."""
    env = private_env(env, scratch)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def namespaced(marker, unshare=("unshare", "-rn"), setup="ip link set lo up", timeout=None):
    """Whether this script runs in a network namespace of its own. The first call runs the script
    again inside a fresh one (loopback up, then whatever `setup` adds) and exits with its status;
    false when this machine cannot make one."""
    if os.environ.get(marker) is not None:
        return True
    if subprocess.run([*unshare, "true"], capture_output=True).returncode != 0:
        return False
    env = dict(os.environ, **{marker: "1"})
    script = f"{setup} && exec \"$@\""
    sys.exit(subprocess.run([*unshare, "sh", "-c", script, "sh", sys.executable, *sys.argv],
                            env=env, timeout=timeout).returncode)


@contextlib.contextmanager
def port_cut(port):
    """Within the block, a port of this namespace refuses new connections (nftables) and its open
    ones are cut (ss -K), as a pulled cable leaves a master out of its devices' reach."""
    nft = ["/usr/sbin/nft"]
    for rule in (["add", "table", "inet", "away"],
                 ["add", "chain", "inet", "away", "in", "{ type filter hook input priority 0; }"],
                 ["add", "rule", "inet", "away", "in", "tcp", "dport", str(port), "reject", "with", "tcp", "reset"]):
        subprocess.run([*nft, *rule], check=True, timeout=10)
    try:
        subprocess.run(["ss", "-K", "(", "sport", "=", f":{port}", "or", "dport", "=", f":{port}", ")"],
                       capture_output=True, timeout=10)
        yield
    finally:
        subprocess.run([*nft, "delete", "table", "inet", "away"], check=True, timeout=10)


def free_port():
    """A port nothing on 127.0.0.1 listens on now. Nothing holds it: another test can bind it
    before the process it is meant for does, so whatever binds it goes through `on_free_port` or
    `open_lan`, which then try another."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


PORT_TRIES = 5


def on_free_port(start, tries=PORT_TRIES):
    """`start(port)`'s answer on the first free port it binds: a port found free can be taken by
    another test before `start` binds it (an OSError), and then another is tried."""
    for _ in range(tries - 1):
        try:
            return start(free_port())
        except OSError:
            continue
    return start(free_port())


def smtp_server(handler, port=None, **options):
    """An aiosmtpd server for `handler` on 127.0.0.1, started: on `port` when it is still free,
    else on a free one; (controller, port)."""
    from aiosmtpd.controller import Controller

    def start(port):
        controller = Controller(handler, hostname="127.0.0.1", port=port, **options)
        controller.start()
        return controller, port

    if port is not None:
        with contextlib.suppress(OSError):
            return start(port)
    return on_free_port(start)


def lan_bound(master, port, seconds=30, status_command="lan_settings"):
    """Whether the master's LAN server (or, by `agent_status`, its assistants' door) came to listen
    on `port`; false as soon as it says it could not (another process had taken the port)."""
    deadline = time.monotonic() + seconds
    while True:
        status = master.command(status_command)
        if status["listeningOn"] == port:
            return True
        if f"port {port}:" in (status.get("error") or ""):
            return False
        if time.monotonic() > deadline:
            raise AssertionError(f"{status_command}: neither listening on {port} nor failing to: {status}")
        time.sleep(0.05)


def open_lan(master, actor, tries=PORT_TRIES):
    """Opens the master's LAN server on a free port; the port. A port found free can be taken by
    another test before the master binds it (the master then listens nowhere): another is tried."""
    for _ in range(tries):
        port = free_port()
        master.command("set_lan_settings", {"enabled": True, "advertise": False, "port": port, "actorStaffId": actor})
        if lan_bound(master, port):
            return port
    raise AssertionError(f"the master's LAN server listened on none of {tries} free ports")


def keep_lan(master, actor, port):
    """The port the master's LAN server listens on: `port`, set before its start, or another free
    one it is moved to when another test took `port` first."""
    return port if lan_bound(master, port) else open_lan(master, actor)


def pair_over_lan(port, code, name="Till 2", role="terminal", host="127.0.0.1"):
    """A device taking the pairing code over the LAN, as a joining device's first call does."""
    body = json.dumps({"code": code, "deviceName": name, "role": role, "appVersion": "0.7.0"})
    out = subprocess.run(["timeout", "30", "curl", "-sk", "--http1.1", "-m", "20", "-X", "POST",
                          "-H", "Content-Type: application/json", "--data-binary", body,
                          f"https://{host}:{port}/v1/pair"], capture_output=True, check=True, text=True)
    return json.loads(out.stdout)


class VenueNetwork:
    """The venue's LAN made inside the test's own namespace: a bridge, and one network namespace
    per machine plugged into it by a veth pair, each with an address of its own. A program started
    through `enter(name)` sees only its own loopback, its own ports and the bridge, as a machine on
    the venue's network does; the test itself sits on the bridge at .254 and reaches every machine
    there. Each namespace is kept by a sleeping holder process; `close` ends them, and the bridge
    goes with the test's namespace."""

    BRIDGE = "cvbr0"

    def __init__(self, prefix="10.78.0"):
        self.prefix = prefix
        self.holders = {}
        self.addresses = {}
        for step in (["link", "add", self.BRIDGE, "type", "bridge"],
                     ["addr", "add", f"{prefix}.254/24", "dev", self.BRIDGE],
                     ["link", "set", self.BRIDGE, "up"]):
            self._ip(step)

    @staticmethod
    def _ip(args, enter=()):
        subprocess.run([*enter, "ip", *args], check=True, capture_output=True, timeout=30)

    def add(self, name):
        """A machine on the bridge; its address."""
        own = os.readlink("/proc/self/ns/net")
        holder = subprocess.Popen(["unshare", "-n", "sleep", "infinity"])
        deadline = time.monotonic() + 10
        while os.readlink(f"/proc/{holder.pid}/ns/net") == own:  # until unshare has made it
            if time.monotonic() > deadline or holder.poll() is not None:
                holder.kill()
                raise RuntimeError(f"no network namespace for {name}")
            time.sleep(0.01)
        self.holders[name] = holder
        index = len(self.holders)
        address = f"{self.prefix}.{index}"
        self._ip(["link", "add", f"cvh{index}", "type", "veth", "peer", "name", "eth0", "netns", str(holder.pid)])
        self._ip(["link", "set", f"cvh{index}", "master", self.BRIDGE, "up"])
        inside = self.enter(name)
        for step in (["addr", "add", f"{address}/24", "dev", "eth0"], ["link", "set", "eth0", "up"],
                     ["link", "set", "lo", "up"]):
            self._ip(step, inside)
        self.addresses[name] = address
        return address

    def enter(self, name):
        """The command prefix that runs a program on that machine (nsenter execs it, so its pid is
        the program's own)."""
        return ["nsenter", "-t", str(self.holders[name].pid), "-n"]

    @contextlib.contextmanager
    def cut_off(self, name, nft="/usr/sbin/nft"):
        """The machine's cable pulled out: every packet in or out of it dropped, never refused,
        its own loopback still working."""
        inside = self.enter(name)
        for rule in (["add", "table", "inet", "cut"],
                     ["add", "chain", "inet", "cut", "in", "{ type filter hook input priority 0; policy drop; }"],
                     ["add", "chain", "inet", "cut", "out", "{ type filter hook output priority 0; policy drop; }"],
                     ["add", "rule", "inet", "cut", "in", "iif", "lo", "accept"],
                     ["add", "rule", "inet", "cut", "out", "oif", "lo", "accept"]):
            subprocess.run([*inside, nft, *rule], check=True, timeout=10)
        try:
            yield
        finally:
            subprocess.run([*inside, nft, "delete", "table", "inet", "cut"], check=True, timeout=10)

    def close(self):
        for holder in self.holders.values():
            holder.kill()
            holder.wait()
        self.holders.clear()
        subprocess.run(["ip", "link", "del", self.BRIDGE], capture_output=True, timeout=30)


class Headless:
    """The program without a window, driven through its standard input and output: one command
    per line, each answer and window event read back as a JSON line."""

    def __init__(self, program, data_dir, env, master=False, log=None, wait_seconds=60):
        args = [program, "--headless", "--data-dir", data_dir] + (["--master"] if master else [])
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=log if log is not None else subprocess.DEVNULL, env=env)
        self.wait_seconds = wait_seconds
        self.pending = b""
        self.lines = []
        self.ids = 0

    def ask(self, cmd, payload=None, window="main"):
        self.ids += 1
        line = json.dumps({"id": self.ids, "cmd": cmd, "payload": payload or {}, "window": window})
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        return self.until(lambda l, i=self.ids: l.get("id") == i and "ok" in l)

    def command(self, cmd, payload=None, window="main"):
        answer = self.ask(cmd, payload, window)
        assert answer["ok"] is True, (cmd, answer)
        return answer["value"]

    def until(self, wanted):
        """The first line not taken yet that satisfies `wanted`, reading more as needed."""
        deadline = time.monotonic() + self.wait_seconds
        index = 0
        while True:
            while index < len(self.lines):
                if wanted(self.lines[index]):
                    return self.lines.pop(index)
                index += 1
            while b"\n" not in self.pending:
                left = deadline - time.monotonic()
                assert left > 0, f"no line in time; last lines: {self.lines[-5:]}"
                ready, _, _ = select.select([self.process.stdout], [], [], left)
                if ready:
                    chunk = os.read(self.process.stdout.fileno(), 1 << 20)
                    assert chunk, f"the program ended; last lines: {self.lines[-5:]}"
                    self.pending += chunk
            line, self.pending = self.pending.split(b"\n", 1)
            self.lines.append(json.loads(line))

    def stop(self):
        self.process.stdin.close()
        # What it still writes is read, so that a full pipe never holds its end up.
        deadline = time.monotonic() + self.wait_seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 1)
            if ready and not os.read(self.process.stdout.fileno(), 1 << 20):
                break
        try:
            assert self.process.wait(timeout=self.wait_seconds) == 0
        finally:
            self.kill()

    def kill(self):
        """Ends the program at once if it still runs; a test's clean-up, whatever failed before."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
