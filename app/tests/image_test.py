#!/usr/bin/env python3
"""The real application image, built from this tree, started under Xvfb with a home folder of the
test's own: what Debian's libappimage and desktop-file-validate read in it, which libraries the
running program takes from the host, and its desktop integration, the dialogs answered with
xdotool and the processes read from /proc.

  image_test.py FOLDER    (what scripts/image wrote: AppDir/ and the image file)
"""
import base64
import contextlib
import ctypes
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from program_harness import find_windows, virtual_display

SKIP = 77
VERSION = "0.7.0"
# A first start from the image (its payload mounted, the sanitizer build's program and the web view
# started) can take over 90 s on a machine running thirty other tests.
WAIT = 180


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_until(test, what, seconds=WAIT):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = test()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for {what}")


def libappimage():
    lib = ctypes.CDLL("libappimage.so.1.0abi1")
    lib.appimage_get_type.argtypes = [ctypes.c_char_p, ctypes.c_bool]
    lib.appimage_get_payload_offset.argtypes = [ctypes.c_char_p]
    lib.appimage_get_payload_offset.restype = ctypes.c_longlong
    lib.appimage_list_files.argtypes = [ctypes.c_char_p]
    lib.appimage_list_files.restype = ctypes.POINTER(ctypes.c_char_p)
    return lib


def webkit_closure():
    out = subprocess.run(["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests", "--no-conflicts",
                          "--no-breaks", "--no-replaces", "--no-enhances", "libwebkit2gtk-4.1-0"],
                         check=True, capture_output=True, text=True).stdout
    names = {"libc6"}
    for line in out.splitlines():
        m = re.match(r"\s*\|?(?:(?:Pre)?Depends:\s*)?<?([a-z0-9][a-z0-9+.\-]*)(?::[a-z0-9]+)?>?$", line)
        if m:
            names.add(m.group(1))
    return names


def owners(paths):
    """The package holding each file (None for none), from one dpkg call: one call per library of a
    running program took longer than the rest of the test."""
    variants = {path: [path, re.sub(r"^/usr/lib/", "/lib/", path), re.sub(r"^/lib/", "/usr/lib/", path)]
                for path in paths}
    asked = sorted({v for names in variants.values() for v in names})
    out = subprocess.run(["dpkg", "-S", *asked], capture_output=True, text=True).stdout
    held = {}
    for line in out.splitlines():
        m = re.match(r"([a-z0-9][a-z0-9+.\-]*)(?::[a-z0-9]+)?: (/.*)$", line)
        if m:
            held.setdefault(m.group(2).strip(), m.group(1))
    return {path: next((held[v] for v in names if v in held), None) for path, names in variants.items()}


def png_size(path):
    data = Path(path).read_bytes()[:24]
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG")
    return struct.unpack(">II", data[16:24])


class Home:
    """A home folder with the downloaded image in it, and the programs started from it."""

    def __init__(self, root, image, display):
        self.path = Path(tempfile.mkdtemp(dir=root))
        self.download = self.path / "Downloads" / f"CorvantoPOS-{VERSION}-x86_64.AppImage"
        self.download.parent.mkdir()
        shutil.copy2(image, self.download)
        self.display = display
        self.started = []
        self.installed = self.path / ".local/share/corvantopos/CorvantoPOS.AppImage"
        self.entry = self.path / ".local/share/applications/com.corvanto.pos.desktop"
        self.icon = self.path / ".local/share/icons/hicolor/512x512/apps/corvantopos.png"
        self.state = self.path / ".config/corvantopos/integration.json"

    def env(self):
        keep = {k: v for k, v in os.environ.items()
                if k in ("PATH", "LANG", "LC_ALL", "TZ")}
        # A sanitizer build's program: its re-execution preloads a library ahead of the sanitizer's
        # runtime, and GTK keeps allocations until exit by design.
        keep["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0:verify_asan_link_order=0"
        if "UBSAN_OPTIONS" in os.environ:
            keep["UBSAN_OPTIONS"] = os.environ["UBSAN_OPTIONS"]
        keep.update(HOME=str(self.path), DISPLAY=self.display, XDG_CONFIG_HOME=str(self.path / ".config"),
                    XDG_DATA_HOME=str(self.path / ".local/share"), XDG_CACHE_HOME=str(self.path / ".cache"),
                    XDG_RUNTIME_DIR=str(self.path / "run"), NO_AT_BRIDGE="1")
        (self.path / "run").mkdir(mode=0o700, exist_ok=True)
        return keep

    def start(self, image=None):
        log = open(self.path / f"start-{len(self.started)}.log", "w")
        p = subprocess.Popen([str(image or self.download)], env=self.env(), stdout=log, stderr=subprocess.STDOUT,
                             cwd=self.path)
        self.started.append(p)
        return p

    def log(self, n=0):
        return (self.path / f"start-{n}.log").read_text(errors="replace")

    def programs(self):
        """Processes of this home: pid and their APPIMAGE, read from /proc."""
        found = {}
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                environ = (entry / "environ").read_bytes().split(b"\0")
                exe = os.readlink(entry / "exe")
            except OSError:
                continue
            env = dict(e.decode(errors="replace").split("=", 1) for e in environ if b"=" in e)
            if env.get("HOME") == str(self.path) and exe.endswith("/usr/bin/corvanto"):
                found[int(entry.name)] = env.get("APPIMAGE")
        return found

    def stop_all(self):
        for pid in self.programs():
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for p in self.started:
            try:
                p.wait(20)
            except subprocess.TimeoutExpired:
                p.kill()
        try:
            wait_until(lambda: not self.programs(), "the programs to end", 30)
        except AssertionError:
            # A program still shutting down its role after the time given is ended outright; the
            # start-up program around it unmounts all the same.
            for pid in self.programs():
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)
            wait_until(lambda: not self.programs(), "the programs to end", 30)


def visible_windows(display, name):
    """The ids of the visible windows titled `name`; None when xdotool has not answered."""
    return find_windows({**os.environ, "DISPLAY": display}, "--onlyvisible", "--name", f"^{re.escape(name)}$")


def find_window(display, name, seconds=WAIT):
    def search():
        ids = visible_windows(display, name)
        return ids[0] if ids else None
    return wait_until(search, f"the window {name!r}", seconds)


def window_absent(display, name, seconds):
    end, answered = time.monotonic() + seconds, False
    while time.monotonic() < end:
        ids = visible_windows(display, name)
        if ids:
            return False
        answered = answered or ids is not None
        time.sleep(0.5)
    return answered


def answer(display, window, first):
    """The first button is the default one: Return presses it; Tab moves on to the second. A key
    that reached no window (the dialog mapped but not yet focused) is typed again; for the second
    button the retry closes the dialog, which answers the same."""
    env = {**os.environ, "DISPLAY": display}
    for attempt in range(3):
        # Without a window manager the focus is set outright; --sync would wait for a change that
        # may have happened already.
        subprocess.run(["xdotool", "windowfocus", window], env=env, timeout=10)
        time.sleep(0.5)
        keys = ["Return"] if first else (["Tab", "Return"] if attempt == 0 else ["Escape"])
        # Typed through XTEST into the focused dialog: events sent to a window are ignored by GTK.
        subprocess.run(["xdotool", "key", "--delay", "200", *keys], env=env, check=True, timeout=20)
        end = time.monotonic() + 5
        while time.monotonic() < end:
            gone = subprocess.run(["xdotool", "getwindowname", window], env=env, capture_output=True, timeout=10)
            if gone.returncode != 0:
                return
            time.sleep(0.2)
    raise AssertionError("the dialog did not take the answer")


def expected_entry(installed):
    return ("[Desktop Entry]\nType=Application\nVersion=1.0\nName=Corvanto POS\n"
            "Comment=Corvanto POS desktop application\n"
            f"Exec=\"{installed}\" %U\nIcon=corvantopos\nTerminal=false\nCategories=Office;\n"
            "StartupWMClass=Pos\nStartupNotify=true\n")


def test_reading(image, appdir):
    lib = libappimage()
    offset = int(subprocess.run([str(image), "--image-offset"], check=True, capture_output=True, text=True).stdout)
    check(lib.appimage_get_type(str(image).encode(), False) == 2, "libappimage does not read type 2")
    check(lib.appimage_get_payload_offset(str(image).encode()) == offset, "libappimage's offset differs")
    names, files, i = lib.appimage_list_files(str(image).encode()), [], 0
    while names[i]:
        files.append(names[i].decode())
        i += 1
    for name in ["AppRun", "com.corvanto.pos.desktop", ".DirIcon", "corvantopos.png", "usr/bin/corvanto",
                 "usr/share/corvantopos/icons/512x512.png"]:
        check(name in files, f"libappimage does not list {name}")
    subprocess.run(["desktop-file-validate", str(appdir / "com.corvanto.pos.desktop")], check=True)
    dynamic = subprocess.run(["readelf", "-d", str(appdir / "usr/bin/corvanto")], check=True, capture_output=True,
                             text=True).stdout
    check("(RPATH)" in dynamic and "[$ORIGIN/../lib]" in dynamic, f"no RPATH $ORIGIN/../lib:\n{dynamic}")
    # Every carried library is found in the folder, also those only another carried one needs.
    ldd = subprocess.run(["ldd", str(appdir / "usr/bin/corvanto")], check=True, capture_output=True, text=True).stdout
    found = {m.group(1): os.path.realpath(m.group(2)) for m in re.finditer(r"(\S+) => (/\S+) \(0x", ldd)}
    for carried in (appdir / "usr/lib").iterdir():
        check(found.get(carried.name) == str(carried), f"{carried.name} is not taken from the image")
    closure = webkit_closure()
    carried = {str(Path("/usr/lib/x86_64-linux-gnu") / c.name): c.name for c in (appdir / "usr/lib").iterdir()}
    for path, package in owners(carried).items():
        check(package not in closure, f"{carried[path]} of {package} is of the host's WebKitGTK stack")
    # The image's program trusts a release key, never the test key whose secret half is public.
    test_key = base64.b64encode((Path(__file__).resolve().parents[2] / "testdata/update/test.pub").read_bytes())
    check(test_key not in (appdir / "usr/bin/corvanto").read_bytes(), "the image's program trusts the test key")
    print(f"reading: ok ({len(files)} files, offset {offset})")
    return closure


def test_install(root, image, display, closure):
    home = Home(root, image, display)
    try:
        first = home.start()
        dialog = find_window(display, "Install Corvanto POS")
        check("integration state unreadable (reading state file: No such file or directory); treating as fresh"
              in home.log(), "no warning about the unreadable state")
        # The page is up beside the question; the libraries the program took from the host.
        find_window(display, "Corvanto POS")
        pid = next(iter(home.programs()))
        outside = set()
        for line in Path(f"/proc/{pid}/maps").read_text().splitlines():
            fields = line.split()
            if len(fields) >= 6 and ".so" in fields[5] and "/.mount_corvanto." not in fields[5]:
                outside.add(fields[5])
        check(outside, "no library read from /proc")
        for path, package in sorted(owners(outside).items()):
            check(package in closure, f"the program loads {path} ({package}) from the host")
        answer(display, dialog, True)
        check(first.wait(60) == 0, "the downloaded image did not exit 0 after Install")
        check(home.installed.read_bytes() == home.download.read_bytes(), "the installed copy differs")
        check(home.installed.stat().st_mode & 0o777 == 0o755, "the installed copy is not 0755")
        check(home.entry.read_text() == expected_entry(home.installed), "the desktop entry differs")
        subprocess.run(["desktop-file-validate", str(home.entry)], check=True)
        check(png_size(home.icon) == (512, 512), "the icon is not 512 x 512")
        check((home.path / ".local/share/icons/hicolor/icon-theme.cache").exists(), "no icon-theme.cache")
        text = home.state.read_text()
        state = json.loads(text)
        check(text == json.dumps(state, indent=2), "the state file is not 2-space pretty without a final line feed")
        check(list(state) == ["schema_version", "status", "installed_files", "last_integrated_at",
                              "installed_version"], f"member order {list(state)}")
        check(state["schema_version"] == 2 and state["status"] == "integrated" and
              state["installed_files"] == [str(home.installed), str(home.entry), str(home.icon)] and
              state["installed_version"] == VERSION, f"state {state}")
        wait_until(lambda: str(home.installed) in home.programs().values(), "the installed copy to run")
        print("install: ok")
    finally:
        home.stop_all()


def test_not_now(root, image, display):
    home = Home(root, image, display)
    try:
        home.start()
        dialog = find_window(display, "Install Corvanto POS")
        answer(display, dialog, False)
        wait_until(lambda: home.state.exists(), "the declined state")
        state = json.loads(home.state.read_text())
        check(state == {"schema_version": 2, "status": "declined", "installed_files": [], "last_integrated_at": None,
                        "installed_version": None}, f"state {state}")
        before = home.state.read_bytes()
        home.stop_all()
        home.started.clear()
        home.start()
        find_window(display, "Corvanto POS")
        check(window_absent(display, "Install Corvanto POS", 10), "asked again after Not now")
        check(home.state.read_bytes() == before, "the declined state was rewritten")
        print("not now: ok")
    finally:
        home.stop_all()


def test_downgrade_hands_over(root, image, display):
    """0.8.0 installed, this 0.7.0 started from the download: the downgrade question; "Open v0.8.0"
    starts the installed copy and this one ends with status 0, the installed copy untouched."""
    home = Home(root, image, display)
    try:
        home.installed.parent.mkdir(parents=True)
        shutil.copy2(image, home.installed)
        home.installed.chmod(0o755)
        home.installed.write_bytes(home.installed.read_bytes() + b"0.8.0 stand-in!!")
        installed_bytes = home.installed.read_bytes()
        home.entry.parent.mkdir(parents=True)
        home.entry.write_text(expected_entry(home.installed))
        home.icon.parent.mkdir(parents=True)
        shutil.copy2(Path(__file__).resolve().parents[1] / "icons/512x512.png", home.icon)
        home.state.parent.mkdir(parents=True)
        home.state.write_text(json.dumps({"schema_version": 2, "status": "integrated",
                                          "installed_files": [str(home.installed), str(home.entry), str(home.icon)],
                                          "last_integrated_at": 1700000000, "installed_version": "0.8.0"}, indent=2))
        first = home.start()
        dialog = find_window(display, "Open the older Corvanto POS?")
        answer(display, dialog, False)
        check(first.wait(60) == 0, "the downloaded image did not exit 0 after Open v0.8.0")
        check(home.installed.read_bytes() == installed_bytes, "the installed copy was replaced")
        wait_until(lambda: str(home.installed) in home.programs().values(), "the installed copy to run")
        check(json.loads(home.state.read_text())["installed_version"] == "0.8.0", "the state lost 0.8.0")
        print("downgrade declined: ok")
    finally:
        home.stop_all()


def installed_as(home, image, version):
    """An installation made earlier by `image` of `version`."""
    home.installed.parent.mkdir(parents=True)
    shutil.copy2(image, home.installed)
    home.installed.chmod(0o755)
    home.entry.parent.mkdir(parents=True)
    home.entry.write_text(expected_entry(home.installed))
    home.icon.parent.mkdir(parents=True)
    shutil.copy2(Path(__file__).resolve().parents[1] / "icons/512x512.png", home.icon)
    home.state.parent.mkdir(parents=True)
    home.state.write_text(json.dumps({"schema_version": 2, "status": "integrated",
                                      "installed_files": [str(home.installed), str(home.entry), str(home.icon)],
                                      "last_integrated_at": 1700000000, "installed_version": version}, indent=2))


def test_repair_and_hand_over(root, image, display):
    """The same version installed, its menu entry deleted: repaired, then handed over."""
    home = Home(root, image, display)
    try:
        installed_as(home, image, VERSION)
        home.entry.unlink()
        first = home.start()
        check(first.wait(WAIT) == 0, "the downloaded image did not hand over")
        check("1 integration file(s) missing; re-integrating to repair" in home.log(), "no repair line")
        check(home.entry.read_text() == expected_entry(home.installed), "the entry is not back")
        wait_until(lambda: str(home.installed) in home.programs().values(), "the installed copy to run")
        print("repair: ok")
    finally:
        home.stop_all()


def test_failed_install(root, image, display):
    """An icon path that is a folder: the failure is logged, no state is written, the program runs on."""
    home = Home(root, image, display)
    try:
        (home.icon / "inside").mkdir(parents=True)
        first = home.start()
        answer(display, find_window(display, "Install Corvanto POS"), True)
        wait_until(lambda: "application image integration: integration failed: copying icon: " in home.log(),
                   "the failure's line")
        check(first.poll() is None, "the program ended after a failed install")
        check(not home.state.exists(), "a state was written after a failed install")
        print("failed install: ok")
    finally:
        home.stop_all()


def test_user_start(image):
    """A user starts the image through the setuid fusermount3, in a private mount namespace whose
    /dev holds the nodes as Debian makes them (this machine's /dev/fuse may be root's alone); the
    program prints its statistics from a data folder of the user's."""
    fusermount = shutil.which("fusermount3")
    if not (os.geteuid() == 0 and shutil.which("setpriv") and fusermount and os.stat(fusermount).st_mode & 0o4000
            and subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0):
        print("note: not root, or no setuid fusermount3 or mount namespace; the start as a user is not checked")
        return
    # Not below /dev, which the namespace hides (the tests' temporary folder may lie in /dev/shm).
    home = Path(tempfile.mkdtemp(prefix="corvanto-image-user-", dir="/var/tmp"))
    os.chown(home, 65534, 65534)
    options = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0:verify_asan_link_order=0"
    script = ("mount -t tmpfs -o mode=755 none /dev && mknod -m 666 /dev/fuse c 10 229 && "
              "mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/urandom c 1 9 && "
              "exec setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin HOME=\"$1\" "
              "ASAN_OPTIONS=\"$2\" \"$0\" --stats --data-dir \"$1/data\"")
    try:
        done = subprocess.run(["unshare", "-m", "sh", "-c", script, str(image), str(home), options],
                              capture_output=True, text=True, timeout=WAIT, cwd="/")
    finally:
        shutil.rmtree(home, ignore_errors=True)
    check(done.returncode == 0, f"as a user: status {done.returncode}: {done.stderr[-2000:]}")
    check(json.loads(done.stdout)["dbFile"] == "corvanto.db", f"as a user it printed {done.stdout[:500]!r}")
    print("user start: ok")


def main():
    folder = Path(sys.argv[1]).resolve()
    images = sorted(folder.glob("CorvantoPOS-*-x86_64.AppImage"))
    if not images:
        sys.exit(f"no image in {folder}: build the target corvanto_image first")
    image, appdir = images[-1], folder / "AppDir"
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        print("SKIP: /dev/fuse is absent or closed to this user")
        return SKIP
    for tool in ["Xvfb", "xdotool", "desktop-file-validate"]:
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is missing (scripts/setup installs it)")
            return SKIP
    with virtual_display("1280x900x24") as display:
        root = tempfile.mkdtemp(prefix="corvanto-image-")
        try:
            closure = test_reading(image, appdir)
            test_user_start(image)
            test_install(root, image, display, closure)
            test_not_now(root, image, display)
            test_downgrade_hands_over(root, image, display)
            test_repair_and_hand_over(root, image, display)
            test_failed_install(root, image, display)
        except BaseException:
            # What the programs of the failing case printed, before their home folders go.
            for log in sorted(Path(root).glob("*/start-*.log"), key=lambda p: p.stat().st_mtime)[-2:]:
                print(f"--- {log}:\n{log.read_text(errors='replace')[-6000:]}")
            raise
        finally:
            shutil.rmtree(root, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
