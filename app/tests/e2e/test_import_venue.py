#!/usr/bin/env python3
"""A new till restoring a venue from its backup folder on the real program: the first-run screen
offers the import, the folder comes from the desktop's folder chooser, a wrong passphrase is
refused in place, and the right one makes this device the venue's master. The archive is made by
Debian's tools (sqlite3, zstd, age -p on a pseudo-terminal) from a venue the engine driver wrote."""
import json
import os
import pathlib
import pty
import shutil
import subprocess
import tempfile
import unittest

import program as e2e
from test_first_run import FreshProgram

PASSPHRASE = "the venue's own passphrase"
SIZES = [(1024, 768), (1920, 1080)]
LAYOUT = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
const small = [...document.querySelectorAll('.import-screen button, .import-screen input[type=password], .import-screen__archive')]
  .filter((el) => el.getClientRects().length > 0 && el.getBoundingClientRect().height < 47.5).map((el) => el.textContent);
return { width: innerWidth, pageWidth: document.scrollingElement.scrollWidth, sideways, small };
"""


def age_encrypt(passphrase, source, target):
    """`age -p`, answering its two passphrase questions on a pseudo-terminal."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp("age", ["age", "-p", "-o", str(target), str(source)])
    asked, answered = b"", 0
    while True:
        try:
            chunk = os.read(fd, 1024)
        except OSError:
            break
        if not chunk:
            break
        asked += chunk
        while answered < 2 and asked.lower().count(b"passphrase") > answered:
            os.write(fd, passphrase.encode() + b"\n")
            answered += 1
    _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, asked


class ChooserProgram(FreshProgram):
    """The program with the toolkit's recent files off, so that its folder chooser opens on the
    working folder."""

    def _start_session(self, env):
        settings = pathlib.Path(env["XDG_CONFIG_HOME"]) / "gtk-3.0" / "settings.ini"
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_text("[Settings]\ngtk-recent-files-enabled=false\n")
        super()._start_session(env)


@unittest.skipUnless(shutil.which("age") and shutil.which("zstd") and shutil.which("xdotool"), "age, zstd or xdotool is missing")
class ImportVenue(e2e.ProgramTest):
    program_class = ChooserProgram
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="corvanto-import-"))
        cls.addClassCleanup(shutil.rmtree, cls.scratch, True)
        old = cls.scratch / "old-till"
        old.mkdir()
        driver = pathlib.Path(cls.binary).resolve().parent.parent / "tools" / "corvanto_driver"
        command = {"commandId": "c-1", "type": "register.open", "deviceId": "master", "staffId": "ana",
                   "issuedAt": "2026-01-05T10:00:00.000Z", "payload": {"openingFloatMinor": 5000}}
        out = subprocess.run([str(driver), "--data-dir", str(old)], input=json.dumps(command) + "\n", capture_output=True, text=True, timeout=120)
        assert '"applied"' in out.stdout, out.stdout + out.stderr
        subprocess.run(["sqlite3", str(old / "corvanto.db"), "INSERT OR REPLACE INTO venue_config (key, value) VALUES ('venue.name', 'Rosa')"], check=True)
        copy = cls.scratch / "copy.db"
        subprocess.run(["sqlite3", str(old / "corvanto.db"), f"VACUUM INTO '{copy}'"], check=True)
        subprocess.run(["zstd", "-3", "-q", str(copy), "-o", f"{copy}.zst"], check=True)
        cls.folder = cls.scratch / "share"
        (cls.folder / "archives").mkdir(parents=True)
        age_encrypt(PASSPHRASE, f"{copy}.zst", cls.folder / "archives" / "corvanto-20260105-220000Z-v0.7.0-offsite.db.zst.age")
        cls.events = subprocess.run(["sqlite3", str(copy), "SELECT COUNT(*) FROM order_events WHERE type != 'device.started'"],
                                    capture_output=True, text=True, check=True).stdout.strip()
        cls.binary, cls.artifacts = str(pathlib.Path(cls.binary).resolve()), pathlib.Path(cls.artifacts).resolve()
        cls.addClassCleanup(os.chdir, os.getcwd())
        os.chdir(cls.folder)
        super().setUpClass()

    def check_sizes(self, what):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(LAYOUT)), what="the layout")
            self.assertEqual(layout["sideways"], [], f"sideways scroll on {what} at {width}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"{what} is wider than the window at {width}")
            self.assertEqual(layout["small"], [], f"controls under 48 px on {what} at {width}")
        program.driver.set_window_size(1440, 900)

    def choose_folder(self):
        """Answers the desktop's folder chooser, which opens on the program's working folder (the
        backup folder) with recent files off: its Select button, by its mnemonic."""
        program = self.program
        program.click("button", "Choose the backup folder")
        env = program.env
        (pid,) = program.program_pids()
        e2e.wait_until(lambda: len(e2e.find_windows(env, "--onlyvisible", "--pid", str(pid)) or []) >= 2, what="the folder chooser")
        subprocess.run(["xdotool", "sleep", "1", "key", "--clearmodifiers", "alt+s"], env=env, check=True, timeout=30)

    def test_a_wrong_passphrase_is_refused_and_the_right_one_makes_this_the_master(self):
        program = self.program
        program.click("button", "Restore a venue from its backup")
        program.find("heading", "Restore a venue from its backup")
        self.check_sizes("the import screen")
        self.choose_folder()
        program.wait_text("Which backup?", seconds=30)
        self.assertTrue(program.find("radio", None).is_selected())
        program.wait_text("The newest")
        field = program.find("textbox", "Backup passphrase — only if the backups are encrypted")
        field.send_keys("not it")
        self.check_sizes("the archive choice")
        program.click("button", "Restore the venue")
        program.wait_text("This backup is encrypted, and the passphrase does not open it.", seconds=60)
        self.assertFalse((program.data / "corvanto.db").exists())
        self.assertFalse((program.data / "device.json").exists())

        e2e.erase(field)
        field.send_keys(PASSPHRASE)
        program.click("button", "Restore the venue")
        e2e.wait_until(lambda: (program.data / "device.json").exists(), 60, "the device profile")
        profile = json.loads((program.data / "device.json").read_text())
        self.assertEqual(profile["role"], "master")
        # The profile is written before the master starts on the venue, and the start is an event of its own.
        e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM order_events WHERE type = 'device.started'")[0][0] >= 1, 60,
                       "the master's start recorded")
        self.assertEqual(program.query("SELECT COUNT(*) FROM order_events WHERE type != 'device.started'")[0][0], int(self.events))
        self.assertEqual(program.query("SELECT value FROM venue_config WHERE key = 'venue.name'")[0][0], "Rosa")
        self.assertNotIn(PASSPHRASE, (program.data / "pos-storage.json").read_text() if (program.data / "pos-storage.json").exists() else "")


if __name__ == "__main__":
    e2e.main()
