"""What a test of the real program needs to start it once per test file and run beside any other
test at the same time: a virtual display of its own (the server picks a free number itself, so two
tests starting together never race for one) and a home of its own for the program and for WebKit's
caches and storage.
"""
import contextlib
import os
import pathlib
import subprocess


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
