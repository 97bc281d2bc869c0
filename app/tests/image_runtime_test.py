#!/usr/bin/env python3
"""The application image's start-up program on a tiny image of the test's own: the payload's offset
as the program and Debian's libappimage read it, the files libappimage lists, and a start under
FUSE with its variables, arguments, exit status and unmount; without FUSE, its message.

  image_runtime_test.py RUNTIME IMAGE_SCRIPT
"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SKIP = 77


def check(condition, message):
    if not condition:
        sys.exit(f"FAIL: {message}")


def libappimage():
    try:
        lib = ctypes.CDLL("libappimage.so.1.0abi1")
    except OSError:
        return None
    lib.appimage_get_type.argtypes = [ctypes.c_char_p, ctypes.c_bool]
    lib.appimage_get_type.restype = ctypes.c_int
    lib.appimage_get_payload_offset.argtypes = [ctypes.c_char_p]
    lib.appimage_get_payload_offset.restype = ctypes.c_longlong
    lib.appimage_list_files.argtypes = [ctypes.c_char_p]
    lib.appimage_list_files.restype = ctypes.POINTER(ctypes.c_char_p)
    return lib


def listed(lib, image):
    names = lib.appimage_list_files(str(image).encode())
    out, i = [], 0
    while names and names[i]:
        out.append(names[i].decode())
        i += 1
    return out


def mounted(folder):
    with open("/proc/self/mounts") as mounts:
        return any(line.split()[1] == folder for line in mounts)


def main():
    runtime, script = Path(sys.argv[1]), Path(sys.argv[2])
    if shutil.which("mksquashfs") is None:
        print("SKIP: mksquashfs is missing (scripts/setup installs squashfs-tools)")
        return SKIP
    # The start without FUSE hides /dev behind an empty folder: the image must not lie below it
    # (a temporary folder in /dev/shm would vanish with it).
    below_dev = tempfile.gettempdir().startswith("/dev/")
    with tempfile.TemporaryDirectory(dir=os.getcwd() if below_dev else None) as tmp:
        tmp = Path(tmp)
        appdir = tmp / "AppDir"
        (appdir / "usr/bin").mkdir(parents=True)
        report = tmp / "report"
        (appdir / "usr/bin/hello").write_text(
            "#!/bin/sh\n"
            f"{{ echo \"args=$*\"; echo \"APPIMAGE=$APPIMAGE\"; echo \"APPDIR=$APPDIR\"; echo \"ARGV0=$ARGV0\";"
            f" echo \"OWD=$OWD\"; echo \"LD_LIBRARY_PATH=${{LD_LIBRARY_PATH-unset}}\"; cat \"$APPDIR/payload.txt\"; }}"
            f" > '{report}'\n"
            "exit \"${1:-0}\"\n")
        (appdir / "usr/bin/hello").chmod(0o755)
        (appdir / "payload.txt").write_text("from the payload\n")
        (appdir / "hello.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Hello\nExec=hello\nIcon=hello\nCategories=Office;\n")
        (appdir / "hello.png").write_bytes(b"\x89PNG\r\n\x1a\n")
        os.symlink("hello.png", appdir / ".DirIcon")
        os.symlink("usr/bin/hello", appdir / "AppRun")
        image = tmp / "Hello-1.0-x86_64.AppImage"
        subprocess.run([sys.executable, str(script), "--runtime", str(runtime), "--appdir", str(appdir),
                        "--output", str(image)], check=True)

        offset = int(subprocess.run([str(image), "--image-offset"], check=True, capture_output=True,
                                    text=True).stdout)
        check(offset == runtime.stat().st_size, f"offset {offset} is not the runtime's size {runtime.stat().st_size}")
        check(image.read_bytes()[8:11] == b"AI\x02", "no magic bytes at offset 8")
        check(image.read_bytes()[offset:offset + 4] == b"hsqs", "no squashfs at the offset")
        lib = libappimage()
        if lib is None:
            print("note: libappimage1.0abi1 is missing; its reading is not checked")
        else:
            check(lib.appimage_get_type(str(image).encode(), False) == 2, "libappimage does not read type 2")
            check(lib.appimage_get_payload_offset(str(image).encode()) == offset, "libappimage's offset differs")
            files = listed(lib, image)
            for name in ["AppRun", "hello.desktop", ".DirIcon", "usr/bin/hello"]:
                check(name in files, f"libappimage does not list {name}: {files}")

        # Without FUSE: a private mount namespace whose /dev lacks the device.
        if shutil.which("unshare") and subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0:
            done = subprocess.run(["unshare", "-m", "sh", "-c", f"mount -t tmpfs none /dev && exec '{image}'"],
                                  capture_output=True, text=True)
            check(done.returncode == 127, f"without FUSE the status is {done.returncode}")
            check(done.stderr.startswith("this application image needs FUSE (the fuse3 package) to start: /dev/fuse: "),
                  f"without FUSE it said {done.stderr!r}")
        else:
            print("note: no mount namespace here; the start without FUSE is not checked")

        if not os.path.exists("/dev/fuse") or not os.access("/dev/fuse", os.R_OK | os.W_OK):
            print("SKIP: /dev/fuse is absent or closed to this user; the image cannot be started here")
            return SKIP
        workdir = tmp / "work"
        workdir.mkdir()
        env = {k: v for k, v in os.environ.items() if k not in ("APPIMAGE", "APPDIR", "OWD", "ARGV0")}
        env.pop("LD_LIBRARY_PATH", None)
        done = subprocess.run([str(image), "3", "two words"], cwd=workdir, env=env, capture_output=True, text=True,
                              timeout=60)
        check(done.returncode == 3, f"the exit status is {done.returncode}: {done.stderr}")
        seen = dict(line.split("=", 1) for line in report.read_text().splitlines() if "=" in line)
        check(seen["args"] == "3 two words", f"arguments {seen['args']!r}")
        check(seen["APPIMAGE"] == str(image), f"APPIMAGE {seen['APPIMAGE']!r}")
        check(seen["ARGV0"] == str(image), f"ARGV0 {seen['ARGV0']!r}")
        check(seen["OWD"] == str(workdir), f"OWD {seen['OWD']!r}")
        check(seen["LD_LIBRARY_PATH"] == "unset", "LD_LIBRARY_PATH was set")
        check("from the payload" in report.read_text(), "the payload's file was not read")
        appdir_seen = seen["APPDIR"]
        check(Path(appdir_seen).name.startswith(".mount_corvanto."), f"APPDIR {appdir_seen!r}")
        check(not mounted(appdir_seen) and not os.path.exists(appdir_seen), "the mount outlived the program")
        # The payload is owned by root whoever built it (-root-owned), and read-only.
        (appdir / "usr/bin/hello").write_text("#!/bin/sh\nstat -c '%U' \"$APPDIR/payload.txt\"\n"
                                              "touch \"$APPDIR/new\" 2>/dev/null && echo writable || echo read-only\n")
        subprocess.run([sys.executable, str(script), "--runtime", str(runtime), "--appdir", str(appdir),
                        "--output", str(image)], check=True)
        done = subprocess.run([str(image)], env=env, capture_output=True, text=True, timeout=60)
        check(done.returncode == 0, f"second image: {done.returncode} {done.stderr}")
        check(done.stdout.split() == ["root", "read-only"], f"the payload is not root's and read-only: {done.stdout!r}")

        # An update renames a new image over the running one: the running program goes on reading
        # its own payload, and the next start runs the new file.
        go = tmp / "go"
        (appdir / "usr/bin/hello").write_text(
            "#!/bin/sh\n"
            f"while [ ! -e '{go}' ]; do sleep 0.05; done\n"
            "cat \"$APPDIR/payload.txt\"\n")
        subprocess.run([sys.executable, str(script), "--runtime", str(runtime), "--appdir", str(appdir),
                        "--output", str(image)], check=True)
        running = subprocess.Popen([str(image)], env=env, stdout=subprocess.PIPE, text=True)
        (appdir / "payload.txt").write_text("the new release\n")
        (appdir / "usr/bin/hello").write_text("#!/bin/sh\ncat \"$APPDIR/payload.txt\"\n")
        newer = tmp / "newer.AppImage"
        subprocess.run([sys.executable, str(script), "--runtime", str(runtime), "--appdir", str(appdir),
                        "--output", str(newer)], check=True)
        os.rename(newer, image)
        go.touch()
        out, _ = running.communicate(timeout=60)
        check(running.returncode == 0 and out == "from the payload\n", f"the running image read {out!r}")
        done = subprocess.run([str(image)], env=env, capture_output=True, text=True, timeout=60)
        check(done.stdout == "the new release\n", f"the next start ran {done.stdout!r}")

        # A user, as Debian's device nodes are (/dev/fuse open to all), mounts through the setuid
        # fusermount3: in a private mount namespace whose /dev holds such nodes, since this
        # machine's /dev/fuse may be root's alone.
        user_id = 65534
        fusermount = shutil.which("fusermount3")
        if (os.geteuid() == 0 and shutil.which("setpriv") and fusermount and os.stat(fusermount).st_mode & 0o4000
                and subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0):
            tmp.chmod(0o755)
            as_user = (f"mount -t tmpfs -o mode=755 none /dev && mknod -m 666 /dev/fuse c 10 229 && "
                       f"mknod -m 666 /dev/null c 1 3 && exec setpriv --reuid={user_id} --regid={user_id} "
                       f"--clear-groups env -i PATH=/usr/bin:/bin sh -c 'b=$(grep -c .mount_corvanto. /proc/self/mounts); "
                       f"\"$0\"; echo \"status=$?\"; a=$(grep -c .mount_corvanto. /proc/self/mounts); "
                       f"echo $((a - b))' '{image}'")
            # Mounts of images other tests started are copied into the namespace: only a mount left
            # behind by this start counts.
            done = subprocess.run(["unshare", "-m", "sh", "-c", as_user], capture_output=True, text=True, timeout=60,
                                  cwd="/")
            check(done.stdout == "the new release\nstatus=0\n0\n",
                  f"as user {user_id}: {done.stdout!r} {done.stderr!r}")
        else:
            print("note: not root, or no setuid fusermount3 or mount namespace; the start as a user is not checked")
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
