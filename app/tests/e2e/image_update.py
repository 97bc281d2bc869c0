#!/usr/bin/env python3
"""The program's own update on the real application image: the fake feed over HTTPS on loopback
(update_feed.py) offers 0.7.1, which is this image with 16 bytes appended (still a valid image),
signed by minisign with the release key the image's tree trusts. update_install leaves the running
image's path holding the package's bytes while the old process runs on; the restart runs the new
file. Then the same with the package as a gzip tar holding the image, announced in the feed's
entry for the image ("linux-x86_64-appimage") beside one of the plain platform. Last, an image
whose start-up program is killed outright leaves no mount behind once the program is closed.

  image_update.py IMAGE ARTIFACT_DIR    (CORVANTO_RELEASE_KEY: the secret half of that key)
"""
import base64
import io
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile

import program as e2e

SKIP = 77
TESTS = pathlib.Path(__file__).resolve().parent.parent


class Feed:
    def __init__(self):
        self.folder = tempfile.TemporaryDirectory(prefix="corvanto-feed-")
        self.process = subprocess.Popen([sys.executable, str(TESTS / "update_feed.py"), self.folder.name],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        facts = json.loads(self.process.stdout.readline())
        self.port, self.ca = facts["port"], facts["ca"]

    def publish(self, version, package_bytes, key, per_platform=False):
        folder = pathlib.Path(self.folder.name)
        package = folder / "package.bin"
        package.write_bytes(package_bytes)
        signature = folder / "package.bin.minisig"
        subprocess.run(["minisign", "-S", "-s", key, "-m", str(package), "-x", str(signature), "-t",
                        f"version:{version}"], check=True, capture_output=True, timeout=120, input=b"\n")
        entry = {"url": f"https://127.0.0.1:{self.port}/files/package.bin",
                 "signature": base64.b64encode(signature.read_bytes()).decode()}
        manifest = {"version": version, "pub_date": "2026-03-01T10:00:00Z", **entry}
        if per_platform:
            # The image's entry, beside the plain platform's pointing at nothing: the image's
            # program must take its own.
            manifest = {"version": version, "pub_date": "2026-03-01T10:00:00Z",
                        "platforms": {"linux-x86_64-appimage": entry,
                                      "linux-x86_64": {**entry, "url": entry["url"] + ".absent"}}}
        (folder / "latest.json").write_text(json.dumps(manifest))
        return f"https://127.0.0.1:{self.port}/files/latest.json"

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        self.folder.cleanup()


def runtimes_of(image):
    """pids of the start-up programs running the file now at `image` (its inode, not a moved one)."""
    inode = os.stat(image).st_ino
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if os.stat(entry / "exe").st_ino == inode and os.readlink(entry / "exe") == str(image):
                    found.append(int(entry.name))
            except OSError:
                pass
    return found


def update_once(image, artifacts, key, wrap):
    feed = Feed()
    os.environ["SSL_CERT_FILE"] = feed.ca
    program = e2e.Program(image, artifacts)
    try:
        program.start()
        old_runtimes = runtimes_of(image)
        assert old_runtimes, "no start-up program runs the image"
        package = wrap(image.read_bytes() + b"0.7.1 stand-in!!")
        endpoint = feed.publish("0.7.1", package, key, per_platform=wrap is not bytes)
        found = program.command("update_check", {"endpoint": endpoint})
        assert found["available"] == "0.7.1", found
        program.command("update_install")
        new_bytes = image.read_bytes()
        expected = package if wrap is bytes else tarfile.open(fileobj=io.BytesIO(package)).extractfile(
            image.name).read()
        assert new_bytes == expected, "the image's path does not hold the package's image"
        # The old program runs on from the file it was started from.
        assert program.command("host_platform") == "linux"
        assert all(os.path.exists(f"/proc/{pid}") for pid in old_runtimes), "the old image's program ended"
        # The program ends for the restart before its answer can reach the driver.
        try:
            program.call("plugin:process|restart")
        except Exception:  # noqa: BLE001 - the session ends with the program
            pass
        e2e.wait_until(lambda: runtimes_of(image), 90, "the new image to run")
    finally:
        program.close()
        feed.close()


def image_mounts():
    """The application images' mounts in this namespace: their folders."""
    with open("/proc/self/mounts") as mounts:
        return {line.split()[1] for line in mounts if "/.mount_corvanto." in line.split()[1]}


def killed_start(image, artifacts):
    """A start-up program killed outright cannot unmount its payload: closing the program after it
    leaves no mount and no mount folder behind."""
    program = e2e.Program(image, artifacts)
    try:
        program.start()
        ours = program._image_mounts(program.session.pid)
        assert ours and ours <= image_mounts(), f"the image's payload is not mounted: {ours}"
        for pid in runtimes_of(image):
            os.kill(pid, signal.SIGKILL)
    finally:
        program.close()
    assert not (image_mounts() & ours), f"left mounted: {image_mounts() & ours}"
    assert not any(os.path.exists(point) for point in ours), f"left behind: {ours}"


def main():
    image_given, artifacts = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2])
    key = os.environ.get("CORVANTO_RELEASE_KEY")
    if not key:
        print("SKIP: CORVANTO_RELEASE_KEY names no secret key of the tree's release key")
        return SKIP
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        print("SKIP: /dev/fuse is absent or closed to this user")
        return SKIP

    def tar_gz(data):
        out = io.BytesIO()
        with tarfile.open(fileobj=out, mode="w:gz") as tar:
            info = tarfile.TarInfo(image_given.name)
            info.size, info.mode = len(data), 0o755
            tar.addfile(info, io.BytesIO(data))
        return out.getvalue()

    for name, wrap in [("image", bytes), ("tar.gz", tar_gz)]:
        with tempfile.TemporaryDirectory(prefix="corvanto-image-update-") as folder:
            image = pathlib.Path(folder) / image_given.name
            shutil.copy2(image_given, image)
            update_once(image, artifacts / name, key, wrap)
            print(f"update as {name}: ok")
    with tempfile.TemporaryDirectory(prefix="corvanto-image-update-") as folder:
        image = pathlib.Path(folder) / image_given.name
        shutil.copy2(image_given, image)
        killed_start(image, artifacts / "killed")
        print("killed start-up program: ok")
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
