#!/usr/bin/env python3
"""Settings → Kiosk → Look on the real master, at 1024 × 768 and 1920 × 1080: a skin package
built with zip, whose film ffmpeg made, is refused with every reason at once when it is faulty and
installed when it is whole (its pictures in the image cache, its film in the kiosk media store,
measured by WebKitGTK's own film loading); worn, it cannot be deleted; and a schedule rule that names
a deleted skin is marked as skipped. What the tab wrote is read from corvanto.db."""
import base64
import hashlib
import json
import pathlib
import subprocess
import tempfile

import program as e2e

SIZES = [(1024, 768), (1920, 1080)]


def make_film(folder, seconds, width, height):
    out = folder / f"film-{seconds}-{width}.mp4"
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"color=c=0x9A5E43:s={width}x{height}:r=5", "-t", str(seconds),
                    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-an", str(out)], check=True)
    return out.read_bytes()


def make_picture(folder):
    out = folder / "mark.png"
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=0x9A5E43:s=64x64", "-frames:v", "1", str(out)], check=True)
    return out.read_bytes()


def zip_package(files):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder) / "p"
        for path, content in files.items():
            target = root / path
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(content if isinstance(content, bytes) else content.encode())
        subprocess.run(["zip", "-q", "-X", "-r", str(pathlib.Path(folder) / "out.zip"), "."], cwd=root, check=True)
        return (pathlib.Path(folder) / "out.zip").read_bytes()


def manifest(**extra):
    return json.dumps({"contract": 1, "id": "harbour", "name": "Harbour", **extra})


class KioskSkins(e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.configure([["kiosk.enabled", "true"]])
        cls.sign_in_on_screen()
        with tempfile.TemporaryDirectory() as folder:
            cls.film = make_film(pathlib.Path(folder), 5, 1920, 1080)
            cls.long_film = make_film(pathlib.Path(folder), 61, 640, 360)
            cls.picture = make_picture(pathlib.Path(folder))

    def open_look(self):
        program = self.program
        program.driver.set_window_size(1024, 768)
        program.open_settings_board()
        program.click("button", "Kiosk", program.find("navigation", "Settings pages"))
        program.wait_text("The kiosk is on for this venue.")
        program.click("tab", "Look")
        program.wait_text("Kiosk skins")

    def load(self, package):
        """The file handed to the tab's file field, as a manager's pick would."""
        self.program.driver.execute_script(
            """const [text, name] = arguments;
               const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
               const input = document.querySelector('input[type=file][accept=".corvantokiosk"]');
               const files = new DataTransfer();
               files.items.add(new File([bytes], name));
               input.files = files.files;
               input.dispatchEvent(new Event('change', { bubbles: true }));""",
            base64.b64encode(package).decode(), "harbour.corvantokiosk")

    def check_sizes(self, what):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT)), what="the layout")
            self.assertEqual(layout["sideways"], [], f"sideways scroll on {what} at {width} × {height}")
        program.driver.set_window_size(1024, 768)

    def test_1_a_faulty_package_shows_every_reason_and_changes_nothing(self):
        program = self.program
        self.open_look()
        self.load(zip_package({
            "skin.json": manifest(themes=["light"], tokens={"light": {"text": "#777777", "background": "#FFFFFF"}},
                                  assets={"mark": "media/mark.png"}, screensaver={"items": [{"video": "films/long.mp4"}]},
                                  stylesheet="skin.css"),
            "films/long.mp4": self.long_film,
            "skin.css": "[data-kiosk=tile] { color: red; }",
        }))
        program.wait_text("skin.json names media/mark.png, and the skin does not hold it.")
        shown = program.text()
        # WebKitGTK measured the film itself.
        self.assertIn("films/long.mp4 runs 61 seconds; 60 is the most.", shown)
        self.assertIn("There is no part named “tile” (line 1).", shown)
        self.assertIn("text (#777777) on background (#FFFFFF) measures 4.47:1 in light; it needs 4.5:1 to be read.", shown)
        self.assertIsNone(self.setting("kiosk.skins"))
        self.check_sizes("the refusals")

    def test_2_a_whole_package_is_installed_worn_and_kept_while_worn(self):
        program = self.program
        self.open_look()
        # One theme: the floor check lays the skin out once a theme and size, some 5 s each, and
        # what this case checks is the same for either theme.
        package = zip_package({
            "skin.json": manifest(version="1.0", themes=["light"], assets={"mark": "media/mark.png"},
                                  screensaver={"items": [{"video": "films/calm.mp4"}, {"image": "media/mark.png", "motion": "drift"}]},
                                  stylesheet="skin.css"),
            "media/mark.png": self.picture,
            "films/calm.mp4": self.film,
            "skin.css": "[data-kiosk=item-tile] { border-radius: 2rem; }",
        })
        digest = hashlib.sha256(package).hexdigest()
        film_sha = hashlib.sha256(self.film).hexdigest()
        self.load(package)
        program.wait_text("The skin is installed.")
        installed = json.loads(self.setting("kiosk.skins"))
        self.assertEqual([s["hash"] for s in installed], [digest])
        self.assertEqual(installed[0]["installedBy"], self.ana)
        self.assertEqual([m["sha"] for m in installed[0]["media"]], [film_sha])
        self.assertEqual(program.command("kiosk_media_held", {"shas": [film_sha]}), [[film_sha, len(self.film)]])
        self.assertEqual(program.query("SELECT count(*) FROM image_cache WHERE url LIKE ?", f"https://kiosk-skin.invalid/{digest}/%")[0][0], 2)
        self.check_sizes("the installed skins")

        program.wait_text("the built-in typefaces")
        program.click("button", "Wear Harbour")
        self.wait_setting("kiosk.skin", digest)
        program.wait_text("worn every day")
        # The worn skin brings no fonts: each catalog language keeps the built-in typefaces.
        self.assertIn(": the built-in typefaces", program.text())
        # Clear of the save bar along the window's foot, which covers the row's last button at 1024 × 768.
        program.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", program.find("button", "Delete Harbour"))
        program.click("button", "Delete Harbour")
        program.wait_text("A skin that is being worn cannot be deleted. Wear another first.")
        self.assertEqual([s["hash"] for s in json.loads(self.setting("kiosk.skins"))], [digest])
        # Its screensaver in the card, in the playlist's order: the film, read back from the film
        # store whole (the web view measures its 5 s), then the picture from the image cache.
        program.click("button", "Screensaver media of Harbour")
        media = program.find("list", "Screensaver media of Harbour")
        shown = e2e.wait_until(lambda: program.driver.execute_script(
            "const items = [...arguments[0].querySelectorAll('li')];"
            "const v = items[0] && items[0].querySelector('video'); const i = items[1] && items[1].querySelector('img');"
            "return v && i && v.readyState >= 1 && i.complete && i.naturalWidth > 0 ? [items.length, v.duration, i.naturalWidth] : null;", media),
            what="the screensaver's film and picture")
        self.assertEqual(shown[0], 2)
        self.assertAlmostEqual(shown[1], 5, delta=0.3)
        self.assertEqual(shown[2], 64)
        self.assertIn("Picture, 8 s on screen", media.text)
        self.check_sizes("a skin's screensaver media")
        program.click("button", "Screensaver media of Harbour")
        e2e.wait_until(lambda: not program.find_all("list", "Screensaver media of Harbour"), what="the media closed")

    def test_3_the_floor_check_measures_the_skin_on_the_laid_out_screen(self):
        program = self.program
        self.open_look()
        before = self.setting("kiosk.skins")
        self.load(zip_package({
            "skin.json": manifest(id="hidden", name="Hidden", themes=["light"], stylesheet="skin.css"),
            "skin.css": "[data-kiosk=confirm] { display: none; }\n[data-kiosk=language] { height: 40px; min-height: 0; }\n"
                        "[data-kiosk=item-tile] { height: 80px; min-height: 0; overflow: hidden; }",
        }))
        program.wait_text("Checking the file and measuring the screen…")
        program.wait_text("cannot be seen (1 of 1 hidden, clipped or faded)", seconds=90)
        shown = program.text()
        self.assertIn("On the cart screen the part “confirm” cannot be seen (1 of 1 hidden, clipped or faded).", shown)
        self.assertEqual(shown.count("On the idle screen the button “language”"), 1, shown)
        # The tiles clipped short hide the allergen marks the built-in skin shows.
        self.assertIn("On the category screen only 0 of 2 allergen marks can be seen. A skin may not hide them.", shown)
        self.assertEqual(self.setting("kiosk.skins"), before)

    def test_4_a_rule_naming_a_deleted_skin_is_marked_skipped(self):
        program = self.program
        gone = "e" * 64
        self.configure([["kiosk.skinSchedule", json.dumps([{"id": "w", "name": "Winter", "skin": gone, "from": "12-20", "to": "01-06", "weekdays": [], "hours": None}])]])
        self.open_look()
        program.wait_text("The skin this rule names is no longer installed, so the rule is skipped.")
        program.find("button", "Try that moment")
        self.check_sizes("the schedule")
        program.find("checkbox", "Sat").click()
        program.click("button", "Save the schedule")
        program.wait_text("The schedule is saved.")
        rules = json.loads(self.setting("kiosk.skinSchedule"))
        self.assertEqual([(r["name"], r["skin"], r["from"], r["to"], r["weekdays"]) for r in rules], [("Winter", gone, "12-20", "01-06", [5])])
        actor = program.query("SELECT actor_staff_id FROM order_events WHERE type = 'config.updated' AND payload LIKE '%kiosk.skinSchedule%' ORDER BY rowid DESC LIMIT 1")
        self.assertEqual(actor, [(self.ana,)])


if __name__ == "__main__":
    e2e.main()
