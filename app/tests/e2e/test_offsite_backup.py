#!/usr/bin/env python3
"""The backup tab on the real program: an off-device destination set up with its passphrase, the
recovery sheet printed to a CUPS queue of the test's own and read back with pdftotext, a backup
written to the folder, a later sheet refused for a wrong passphrase, the restore dialog, and a
copy taken by hand exported.
What happened is read from the database, the data folder and the backup folder afterwards."""
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import program as e2e

PASSPHRASE = "correct horse battery staple"
SIZES = [(1024, 768), (1920, 1080)]
# What scrolls sideways, where the open dialog lies, and the controls smaller than a finger in
# the open dialog or else in the tab.
LAYOUT_OF = lambda tab: r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
const dialog = document.querySelector('[role=dialog]');
const scope = dialog ?? document.querySelector('TAB');
const small = [...scope.querySelectorAll('button, input:not([type=checkbox]):not([type=radio]), label.backup-form__check')]
  .filter((el) => el.getClientRects().length > 0 && el.getBoundingClientRect().height < 47.5)
  .map((el) => `${el.tagName.toLowerCase()} ${el.textContent || el.id}`);
const box = dialog?.getBoundingClientRect();
return { width: innerWidth, height: innerHeight, pageWidth: document.scrollingElement.scrollWidth, sideways, small,
         dialog: box ? { top: box.top, bottom: box.bottom, left: box.left, right: box.right } : null };
""".replace("TAB", tab)


class TabSizes:
    """`check_sizes` for a settings tab drawn under the CSS selector `tab_css`: at both sizes, no
    sideways scroll, nothing wider than the window, no control under 48 px, and an open dialog
    inside the window."""

    tab_css = ".backup-tab"

    def check_sizes(self, what):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(LAYOUT_OF(self.tab_css))), what="the layout")
            size = f"{what} at {layout['width']} × {layout['height']}"
            self.assertEqual(layout["sideways"], [], f"sideways scroll on {size}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window on {size}")
            self.assertEqual(layout["small"], [], f"controls under 48 px on {size}")
            shown = layout["dialog"]
            if shown is not None:
                self.assertTrue(shown["top"] >= 0 and shown["left"] >= 0 and shown["right"] <= layout["width"] and shown["bottom"] <= layout["height"],
                                f"the dialog at {shown} lies outside {size}")
        program.driver.set_window_size(1440, 900)


class PrivateCups:
    """A CUPS of the test's own on a socket in a scratch folder, with one queue "office" whose
    backend keeps each job's file as out/office.pdf."""

    def __init__(self, root):
        self.root = root = pathlib.Path(root)
        for d in ("etc", "spool", "tmp", "cache", "state", "log", "out", "bin/backend"):
            (root / d).mkdir(parents=True, exist_ok=True)
        os.chmod(root, 0o755)
        os.chmod(root / "out", 0o777)
        for entry in pathlib.Path("/usr/lib/cups").iterdir():
            if entry.name != "backend":
                (root / "bin" / entry.name).symlink_to(entry)
        backend = root / "bin" / "backend" / "capture"
        backend.write_text("#!/bin/sh\nif [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
                           "out=\"${DEVICE_URI#capture:}\"\nif [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
                           "mv \"$out.part\" \"$out\"\n")
        os.chmod(backend, 0o755)
        r = str(root)
        (root / "etc" / "cups-files.conf").write_text(
            f"ServerRoot {r}/etc\nRequestRoot {r}/spool\nTempDir {r}/tmp\nCacheDir {r}/cache\nStateDir {r}/state\n"
            f"ServerBin {r}/bin\nDataDir /usr/share/cups\nAccessLog {r}/log/access_log\nErrorLog {r}/log/error_log\nPageLog {r}/log/page_log\n")
        (root / "etc" / "cupsd.conf").write_text(f"Listen {r}/cups.sock\nLogLevel info\nWebInterface No\nBrowsing No\n"
                                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n")
        self.process = subprocess.Popen(["/usr/sbin/cupsd", "-f", "-c", f"{r}/etc/cupsd.conf", "-s", f"{r}/etc/cups-files.conf"])
        self.server = f"{r}/cups.sock"
        e2e.wait_until(lambda: pathlib.Path(self.server).exists(), 10, "the private cupsd")
        subprocess.run(["lpadmin", "-p", "office", "-v", f"capture:{r}/out/office.pdf", "-E"],
                       env={**os.environ, "CUPS_SERVER": self.server}, check=True, timeout=30)

    @property
    def printed(self):
        return self.root / "out" / "office.pdf"

    def text(self):
        """The printed job's text, once it arrived (and it is then taken off the queue's output)."""
        e2e.wait_until(self.printed.exists, 30, "the sheet to reach the queue")
        text = subprocess.run(["pdftotext", "-layout", str(self.printed), "-"], capture_output=True, text=True, check=True).stdout
        self.printed.unlink()
        return text

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=30)


@unittest.skipUnless(shutil.which("cupsd") or pathlib.Path("/usr/sbin/cupsd").exists(), "CUPS is not installed")
class OffsiteBackupTab(TabSizes, e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="corvanto-offsite-"))
        os.chmod(cls.scratch, 0o755)  # the scheduler's own user reaches its folders through it
        cls.addClassCleanup(shutil.rmtree, cls.scratch, True)
        cls.cups = PrivateCups(cls.scratch / "cups")
        cls.addClassCleanup(cls.cups.stop)
        # The program's environment is this one's: its print_document reaches the private queue.
        os.environ["CUPS_SERVER"] = cls.cups.server
        os.environ["CORVANTO_SCRYPT_WORK_FACTOR"] = "10"
        super().setUpClass()
        cls.folder = cls.scratch / "share"
        cls.folder.mkdir()
        cls.configure({"venue.name": "Rosa", "printers": '[{"id":"office","name":"Office","transport":"document","address":"office"}]'})
        cls.sign_in_on_screen()

    def field(self, name):
        return self.program.find("textbox", name)

    def open_backup_tab(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Backup", program.find("navigation", "Settings pages"))
        program.wait_text("Off-device backup")

    def test_a_destination_saved_with_its_sheet_then_a_backup_and_a_refused_reprint(self):
        program = self.program
        self.open_backup_tab()
        save = program.find("button", "Save and check")
        self.assertFalse(save.is_enabled())
        program.wait_text("Still needed: a folder · a passphrase · the recovery sheet printed, or kept elsewhere")
        self.check_sizes("the destination form")

        self.field("Passphrase").send_keys(PASSPHRASE)
        self.field("Passphrase again").send_keys(PASSPHRASE + "!")
        program.click("checkbox", "I keep this passphrase somewhere other than this machine — a password manager, or written down in the safe.")
        program.wait_text("Still needed: a folder · the same passphrase twice")
        self.assertFalse(program.find("button", "Print recovery sheet").is_enabled(), "a sheet of a passphrase typed two ways")
        program.click("checkbox", "I keep this passphrase somewhere other than this machine — a password manager, or written down in the safe.")

        e2e.erase(self.field("Passphrase again"))
        self.field("Passphrase again").send_keys(PASSPHRASE)
        self.field("Backup folder").send_keys(str(self.folder))
        program.wait_text("Still needed: the recovery sheet printed, or kept elsewhere")
        program.click("button", "Print recovery sheet")
        sheet = self.cups.text()
        for words in ("Backup recovery sheet", "Rosa", PASSPHRASE, str(self.folder), "age v1 (scrypt) · zstd · SQLite", "age -d <file> | zstd -d > corvanto.db", "Kept by"):
            self.assertIn(words, sheet)
        program.wait_text("Sheet printed")
        program.click("button", "Save and check")
        program.wait_text("Destination saved.")
        program.wait_text("Connected")

        self.assertEqual(self.setting("backup.encrypted"), "true")
        self.assertIn(str(self.folder), self.setting("backup.destination"))
        self.assertIn('"kind":"sheet"', self.setting("backup.custody"))
        # The passphrase is in the back end's 0600 secret file and nowhere else of the data folder.
        holders = [p for p in program.data.rglob("*") if p.is_file() and PASSPHRASE.encode() in p.read_bytes()]
        self.assertEqual(len(holders), 1, holders)
        self.assertEqual(holders[0].stat().st_mode & 0o777, 0o600)
        self.assertNotIn(PASSPHRASE, (program.data / "pos-storage.json").read_text())
        self.assertNotIn(PASSPHRASE, program.driver.execute_script("return document.body.innerHTML + JSON.stringify(localStorage)"))
        self.check_sizes("the configured destination")

        program.click("button", "Back up off-device now")
        program.wait_text("Off-device backup done:", seconds=60)
        archives = list(self.folder.rglob("*-offsite.db.zst.age"))
        self.assertEqual(len(archives), 1, list(self.folder.rglob("*")))
        self.assertTrue(archives[0].read_bytes().startswith(b"age-encryption.org/v1\n"))
        program.wait_text("At the destination")

        # A later sheet asks for the passphrase again and prints only the right one.
        program.click("button", "Print recovery sheet")
        dialog = program.find("dialog", "Print recovery sheet")
        self.check_sizes("the reprint dialog")
        program.find("textbox", "The backup passphrase", dialog).send_keys("not the passphrase")
        program.click("button", "Print recovery sheet", dialog)
        program.wait_text("This is not the passphrase stored on this device. Nothing was printed.")
        time.sleep(3)
        self.assertFalse(self.cups.printed.exists(), "a sheet printed for a wrong passphrase")
        program.find("textbox", "The backup passphrase", dialog).send_keys(PASSPHRASE)
        program.click("button", "Print recovery sheet", dialog)
        self.assertIn(PASSPHRASE, self.cups.text())
        e2e.wait_until(lambda: not program.find_all("dialog", "Print recovery sheet"), what="the dialog to close")

    def test_b_the_restore_dialog_needs_a_manager_and_refuses_a_wrong_pin(self):
        program = self.program
        self.open_backup_tab()
        events = program.query("SELECT COUNT(*) FROM order_events")[0][0]
        item = e2e.wait_until(lambda: [li for li in program.find_all("listitem") if "At the destination" in li.text], what="the archive")[0]
        program.click("button", "Restore", item)
        dialog = program.find("dialog", "Restore this backup?")
        program.wait_text("Still needed: a manager · their PIN")
        self.assertFalse(program.find("button", "Restore", dialog).is_enabled())
        program.click("button", "Ana", dialog)
        self.check_sizes("the restore dialog")
        for digit in "9999":
            program.click("button", digit, dialog)
        program.click("button", "Restore", dialog)
        e2e.wait_until(lambda: program.find_all("alert", None, dialog), what="the refusal")
        self.assertTrue(program.find_all("dialog", "Restore this backup?"), "the dialog stays open")
        self.assertEqual(program.query("SELECT COUNT(*) FROM order_events")[0][0], events)
        self.assertEqual(list(pathlib.Path(program.data / "backups").glob("*pre_restore*")) if (program.data / "backups").exists() else [], [])
        program.click("button", "Cancel", dialog)

    def test_c_a_copy_taken_by_hand_is_exported_with_the_owners_pin(self):
        program = self.program
        self.open_backup_tab()
        program.click("button", "Back up now")
        program.wait_text("Backed up to ")
        item = e2e.wait_until(lambda: [li for li in program.find_all("listitem") if "taken by hand" in li.text], what="the copy")[0]
        program.click("button", "Export", item)
        dialog = program.find("dialog", "Export this backup")
        self.check_sizes("the export dialog")
        for digit in self.pin:
            program.click("button", digit, dialog)
        program.click("button", "Export", dialog)
        program.wait_text("Exported to ")
        downloads = pathlib.Path(program.scratch) / "home" / "Downloads"
        exported = list(downloads.glob("*.db"))
        self.assertEqual(len(exported), 1, list(downloads.iterdir()) if downloads.exists() else "no Downloads")
        self.assertTrue(exported[0].read_bytes().startswith(b"SQLite format 3\0"))


if __name__ == "__main__":
    e2e.main()
