"""What a test of the real program needs to start it once per test file and run beside any other
test at the same time: a virtual display of its own (the server picks a free number itself, so two
tests starting together never race for one) and a home of its own for the program and for WebKit's
caches and storage.
"""
import contextlib
import json
import os
import pathlib
import subprocess
import sys


@contextlib.contextmanager
def virtual_display(geometry="1440x900x24"):
    """Runs Xvfb on a free display number and yields the DISPLAY value for it."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", geometry, "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    try:
        with os.fdopen(read) as ready:
            number = ready.readline().strip()  # written once the server takes connections
        if not number:
            raise RuntimeError(f"Xvfb did not start (status {server.poll()})")
        yield f":{number}"
    finally:
        server.terminate()
        server.wait(timeout=30)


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


def pair_over_lan(port, code, name="Till 2", role="terminal"):
    """A device taking the pairing code over the LAN, as a joining device's first call does."""
    body = json.dumps({"code": code, "deviceName": name, "role": role, "appVersion": "0.7.0"})
    out = subprocess.run(["timeout", "30", "curl", "-sk", "--http1.1", "-m", "20", "-X", "POST",
                          "-H", "Content-Type: application/json", "--data-binary", body,
                          f"https://127.0.0.1:{port}/v1/pair"], capture_output=True, check=True, text=True)
    return json.loads(out.stdout)
