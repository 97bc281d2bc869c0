#!/usr/bin/env python3
"""Starts the real program under Xvfb on a fresh data folder and checks its window from inside:
the title and full screen, the data folder's mode, the page served from the embedded assets,
commands and the key-value store called from the page through the bridge. Keeps the screenshot as a test artifact.

Usage: window_test.py PROGRAM ARTIFACT_DIR
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from program_harness import private_env, virtual_display


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def main():
    program, artifacts = sys.argv[1], pathlib.Path(sys.argv[2])
    artifacts.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ)
    # GTK, fontconfig and WebKit keep allocations until exit by design; the leak check is for
    # our own code, which the unit tests run.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"

    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        env = private_env(env, scratch)

        # Without a display: one clear line and a failure status, not a crash inside GTK.
        bare = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        run = subprocess.run([program, "--data-dir", str(scratch / "nodisplay")], env=bare,
                             capture_output=True, text=True, timeout=60)
        check(run.returncode == 1, f"without a display the status is {run.returncode}")
        lines = run.stderr.strip().splitlines()
        check(len(lines) == 1 and "no display" in lines[0], f"without a display: {run.stderr!r}")

        data = scratch / "data"
        data.mkdir(mode=0o755)  # wider than it should be: the program narrows it
        probe = scratch / "probe"
        probe.mkdir()
        env["CORVANTO_WINDOW_PROBE"] = str(probe)
        # On a display and a session bus of its own, with a monitor that records what reaches the
        # desktop's notification service (there is none, so nothing is shown); the window starts
        # only once the monitor listens.
        monitor = scratch / "notifications.txt"
        script = ('dbus-monitor --session "interface=org.freedesktop.Notifications" > "$0" 2>/dev/null & '
                  'i=0; until [ -s "$0" ] || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; '
                  'exec "$@"')
        with virtual_display() as display:
            run = subprocess.run(["dbus-run-session", "--", "sh", "-c", script, str(monitor), program,
                                  "--data-dir", str(data), "--master"],
                                 env={**env, "DISPLAY": display}, capture_output=True, text=True,
                                 timeout=120)
        shot = probe / "window.png"
        if shot.exists():
            shutil.copy(shot, artifacts / "window.png")
        check(run.returncode == 0, f"the program ended with {run.returncode}: {run.stderr[-2000:]}")
        report = json.loads((probe / "probe.json").read_text())
        (artifacts / "probe.json").write_text(json.dumps(report, indent=2))

        check(report["title"] == "Corvanto POS", f"title {report['title']!r}")
        check(report["fullscreen"], "the window is not full screen")
        check((report["width"], report["height"]) == (report["monitorWidth"], report["monitorHeight"]),
              f"window {report['width']}x{report['height']} on a "
              f"{report['monitorWidth']}x{report['monitorHeight']} screen")
        check(report["icon"] == {"width": 32, "height": 32, "bytes": 4096, "alpha": True},
              f"window icon {report['icon']}")
        check(report["dataDirMode"] == "700", f"data folder mode {report['dataDirMode']}")
        page = report["page"]
        check(page.get("location") == "corvanto://localhost/index.html", f"page {page}")
        check(page.get("booted"), "the page's module did not run")
        check(page.get("evalBlocked"), "the page's policy lets eval run")
        check(page.get("hostPlatform") == {"ok": True, "value": "linux"}, f"host_platform {page}")
        stats = page.get("databaseStats", {})
        check(stats.get("ok") and stats["value"]["dbFile"] == "corvanto.db", f"database_stats {stats}")
        check(page.get("unknown") == {"ok": False, "value": "Command no_such_command not found"},
              f"unknown command {page.get('unknown')}")
        check(page.get("osNotify") == {"ok": True, "value": False}, f"os_notify {page.get('osNotify')}")
        sent = monitor.read_text()
        for part in ('member=Notify', 'string "Table 4 is ready"', 'string "Two mains"',
                     'string "x-corvanto-key"', 'string "order-ready"', 'string "o-17"', 'string "urgency"'):
            check(part in sent, f"the notification call lacks {part}: {sent[-2000:]}")
        check(page.get("eventEcho") == {"n": 7}, f"event to the main window {page.get('eventEcho')}")
        check(page.get("storeGet") == {"ok": True, "value": "probe-value-123"}, f"store {page.get('storeGet')}")
        stored = json.loads((data / "pos-storage.json").read_text())
        check(stored.get("probe_mark") == "probe-value-123", f"the store on disk: {stored}")
        mode = (data / "pos-storage.json").stat().st_mode & 0o777
        check(mode == 0o600, f"the store file has mode {mode:o}")
        check(shot.exists() and shot.stat().st_size > 1000, "no screenshot")
    print(f"window test passed; screenshot in {artifacts / 'window.png'}")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print(f"window test failed: {e}", file=sys.stderr)
        sys.exit(1)
