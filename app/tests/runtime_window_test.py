#!/usr/bin/env python3
"""Starts the real program under Xvfb with a "kds" window open beside "main" and checks, through
the program's runtime probe, that what the master's start sends reaches every window, that an
event sent from "main" reaches "kds", that a page can open, list and raise windows, that the main
window was painted from the remembered theme before its page loaded, and that a window whose page
process is killed says so in the log and loads its page again. Also checks the start-ups that must
fail: no display (no profile left behind) and a replica profile.

Usage: runtime_window_test.py PROGRAM ARTIFACT_DIR
"""
import json
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import time

from program_harness import private_env, virtual_display


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def descendants(root):
    """The processes below `root`, as (pid, command name)."""
    parents = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        parents[int(entry.name)] = (ppid, name)
    found, frontier = [], [root]
    while frontier:
        parent = frontier.pop()
        for pid, (ppid, name) in parents.items():
            if ppid == parent:
                found.append((pid, name))
                frontier.append(pid)
    return found


def started_at(pid):
    """When the process started, in clock ticks since boot."""
    stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    return int(stat[stat.rindex(")") + 2:].split()[19])


def wait_for(path, process, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if path.exists():
            return True
        if process.poll() is not None:
            return path.exists()
        time.sleep(0.1)
    return False


def events_of(seen, name):
    return [payload for event, payload in seen if event == name]


def run_to_end(args, env, seconds, artifacts):
    """The program's run as subprocess.run gives it; a program still running after `seconds` has
    its threads' stacks and its output kept in the artifacts before it is killed, so a start that
    hangs can be read afterwards, and the case fails saying so."""
    process = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        stdout, stderr = process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        stacks = subprocess.run(["gdb", "-batch", "-p", str(process.pid), "-ex", "thread apply all bt"],
                                capture_output=True, text=True, timeout=120).stdout
        process.kill()
        stdout, stderr = process.communicate()
        (artifacts / "hung-stacks.txt").write_text(stacks)
        (artifacts / "hung-output.txt").write_text(stdout + stderr)
        check(False, f"{args} still ran after {seconds} s: {stderr[-1500:]}")
    return subprocess.CompletedProcess(args, process.returncode, stdout, stderr)


def main():
    program, artifacts = sys.argv[1], pathlib.Path(sys.argv[2])
    artifacts.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ)
    # GTK, fontconfig and WebKit keep allocations until exit by design.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"

    with tempfile.TemporaryDirectory() as scratch, virtual_display() as display:
        scratch = pathlib.Path(scratch)
        env = private_env(env, scratch)
        shown = {**env, "DISPLAY": display}

        # No display: the start fails before any work, and --master leaves no profile behind.
        bare = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        nodisplay = scratch / "nodisplay"
        run = run_to_end([program, "--master", "--data-dir", str(nodisplay)], bare, 60, artifacts)
        check(run.returncode == 1, f"without a display the status is {run.returncode}")
        check(not (nodisplay / "device.json").exists(), "a failed start left a profile behind")

        # A replica profile lacking what it needs: its checks in order; nothing is touched.
        for profile, message in (
                ('{"role":"kds","deviceToken":"t","deviceId":"d"}', "profile has no master url"),
                ('{"role":"terminal","masterUrl":"https://m:7355","deviceId":"d"}',
                 "profile has no device token")):
            data = scratch / "replica"
            data.mkdir(exist_ok=True)
            (data / "device.json").write_text(profile)
            run = run_to_end([program, "--data-dir", str(data)], shown, 120, artifacts)
            check(run.returncode == 1, f"a replica profile ended with {run.returncode}")
            check(f"Failed to setup app: {message}" in run.stderr, f"replica start said {run.stderr[-500:]!r}")
            check((data / "device.json").read_text() == profile, "the replica profile was changed")
            check(not (data / "replica.db").exists(), "a replica database was made")

        # The master with "kds" beside "main", on a store that remembers a dark theme.
        data = scratch / "data"
        data.mkdir()
        (data / "pos-storage.json").write_text(json.dumps({"boot_paint": {
            "mode": "dark", "light": "#ABCDEF", "dark": "#123456",
            "lightMuted": "#5F625E", "darkMuted": "#B3B0A8"}}))
        probe = scratch / "probe"
        probe.mkdir()
        shown["CORVANTO_RUNTIME_PROBE"] = str(probe)
        log_path = scratch / "runtime-window.log"
        with open(log_path, "w") as log:
            process = subprocess.Popen([program, "--data-dir", str(data), "--master"], env=shown,
                                       stdout=log, stderr=subprocess.STDOUT, text=True)
            try:
                reported = wait_for(probe / "runtime-probe.json", process, 150)
                check(reported, f"no probe report; the program ended with {process.poll()}: "
                      f"{log_path.read_text()[-2000:]}")
                time.sleep(0.2)  # the report is written in one go; let it be closed
                # The main window's page process, the first one started: a window the probe has
                # just opened may not have its page yet, and its process's end goes unreported.
                # Process ids wrap round on a busy machine, so the order is the start time's.
                web = sorted((started_at(pid), pid) for pid, name in descendants(process.pid)
                             if name.startswith("WebKitWebProces"))
                check(web, "no web process to end")
                os.kill(web[0][1], signal.SIGKILL)
                process.wait(timeout=120)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
        output = log_path.read_text()
        (artifacts / "runtime-window.log").write_text(output)
        report = json.loads((probe / "runtime-probe.json").read_text())
        (artifacts / "runtime-probe.json").write_text(json.dumps(report, indent=2))
        check(process.returncode == 0, f"the program ended with {process.returncode}: {output[-2000:]}")

        check(report["bootPaint"] == {"background": "#123456", "dark": True},
              f"the main window was painted {report['bootPaint']}")
        main_page = report["main"]
        check("error" not in main_page, f"the probe script failed: {main_page}")
        for label, seen in (("main", main_page["events"]), ("kds", report["kdsEvents"])):
            check("live" in events_of(seen, "corvanto://status"), f"{label} did not hear live: {seen}")
            started = [p for p in events_of(seen, "corvanto://event") if p and p.get("type") == "device.started"]
            check(len(started) == 1, f"{label} heard device.started {len(started)} times: {seen}")
        sent = {"type": "probe.sent", "from": "main"}
        check(sent in events_of(report["kdsEvents"], "probe://sent"),
              f"the event sent from main did not reach kds: {report['kdsEvents']}")
        check(main_page["emitted"] == {"ok": True, "value": None}, f"emit {main_page['emitted']}")
        check(main_page["created"] == {"ok": True, "value": None}, f"create {main_page['created']}")
        check(main_page["again"] == {"ok": False, "value": "a window with label `display-order` already exists"},
              f"create again {main_page['again']}")
        check(not main_page["foreign"]["ok"], f"a foreign address was opened: {main_page['foreign']}")
        check(sorted(main_page["windows"]["value"]) == ["display-order", "kds", "main"],
              f"windows {main_page['windows']}")
        check(main_page["front"] == {"ok": True, "value": None}, f"set_focus {main_page['front']}")
        check(main_page["missing"] == {"ok": False, "value": "window not found: nowhere"},
              f"set_focus of nothing {main_page['missing']}")
        check(main_page["profile"] == {"ok": True, "value": {"role": "master"}}, f"profile {main_page['profile']}")

        # The profile was written once the master had started, privately.
        check((data / "device.json").read_text() == '{\n  "role": "master"\n}', "the profile as written")
        check((data / "device.json").stat().st_mode & 0o777 == 0o600, "the profile is not private")

        # The killed page process: logged with its reason, and the page loaded again.
        check((probe / "reloaded.json").exists(), f"no window reloaded its page: {output[-2000:]}")
        check("crashed; loading it again" in output, f"the page's end is not in the log: {output[-2000:]}")
    print("runtime window test passed")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print(f"runtime window test failed: {e}", file=sys.stderr)
        sys.exit(1)
