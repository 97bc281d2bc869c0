#!/usr/bin/env python3
"""Pictures and fonts uploaded through the gallery picker of the real program, at 1024 × 768 and
1920 × 1080. A picture picked for the idle logo is scaled to fit 2048 pixels, encoded again as PNG
and held under the gallery's made-up origin and the SHA-256 of what was stored; picked twice it is
one picture. A font file is kept as it is, under the fonts' origin, its digest and its extension;
a file that is no font is refused with "not a font file" and nothing is kept. What was stored is
read from corvanto.db."""
import base64
import hashlib
import json
import pathlib
import re
import struct
import subprocess
import tempfile

import program as e2e

SIZES = [(1024, 768), (1920, 1080)]
FONT = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
PICKER = "Choose the idle logo"
# The file handed to one of the picker's file fields, as a manager's pick would be.
LOAD = """const [text, name, type, accept] = arguments;
const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
const input = [...document.querySelectorAll('[role=dialog] input[type=file]')].find((i) => i.accept.startsWith(accept));
const files = new DataTransfer();
files.items.add(new File([bytes], name, { type }));
input.files = files.files;
input.dispatchEvent(new Event('change', { bubbles: true }));"""


def picture(width, height):
    with tempfile.TemporaryDirectory() as folder:
        out = pathlib.Path(folder) / "wide.png"
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc=s={width}x{height}", "-frames:v", "1",
                        str(out)], check=True)
        return out.read_bytes()


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", data[:8]
    return struct.unpack(">II", data[16:24])


class GalleryUploads(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.configure([["venue.name", "Chez Test"]])
        cls.sign_in_on_screen()

    def open_picker(self, width=1024, height=768):
        program = self.program
        program.driver.set_window_size(width, height)
        program.open_settings_board()
        program.click("button", "Displays", program.find("navigation", "Settings pages"))
        e2e.wait_until(lambda: program.find_all("heading", "Displays"), what="the Displays page")
        logo = program.find("group", "Logo")
        buttons = program.find_all("button", "Choose from gallery…", logo) or program.find_all("button", "Replace…", logo)
        buttons[0].click()
        return program.find("dialog", PICKER)

    def load(self, data, name, kind, accept):
        self.program.driver.execute_script(LOAD, base64.b64encode(data).decode(), name, kind, accept)

    def rows(self, prefix):
        return self.program.query("SELECT url, content_type, bytes FROM image_cache WHERE url LIKE ? ORDER BY url",
                                  prefix + "%")

    def close_picker(self):
        program = self.program
        program.click("button", "Cancel", program.find("dialog", PICKER))
        e2e.wait_until(lambda: not program.find_all("dialog", PICKER), what="the picker to close")

    def test_1_a_picture_is_held_scaled_and_encoded_again_under_its_digest(self):
        program = self.program
        wide = picture(3000, 1500)
        self.open_picker()
        self.load(wide, "wide.png", "image/png", "image/")
        e2e.wait_until(lambda: not program.find_all("dialog", PICKER), what="the picture picked")
        program.find("img", "The idle logo", program.find("group", "Logo"))
        held = self.rows("https://gallery.invalid/")
        self.assertEqual(len(held), 1, [r[0] for r in held])
        url, kind, data = held[0]
        match = re.fullmatch(r"https://gallery\.invalid/([0-9a-f]{64})\.png", url)
        self.assertIsNotNone(match, url)
        self.assertEqual(kind, "image/png")
        self.assertEqual(png_size(data), (2048, 1024))
        self.assertEqual(hashlib.sha256(data).hexdigest(), match.group(1))
        self.assertNotEqual(data, wide)
        self.assertEqual(self.program.query("SELECT COUNT(*) FROM image_cache WHERE url LIKE 'local:%'"), [(0,)])
        program.click("button", "Save", program.find("region", "Save"))
        e2e.wait_until(lambda: json.loads(self.setting("displays.orderDisplay") or "{}").get("logoUrl") == url,
                       what="the logo saved")

        # The same file again: one picture, the same address.
        self.open_picker(1920, 1080)
        self.load(wide, "again.png", "image/png", "image/")
        e2e.wait_until(lambda: not program.find_all("dialog", PICKER), what="the picture picked again")
        self.assertEqual([r[0] for r in self.rows("https://gallery.invalid/")], [url])

    def test_2_a_font_is_kept_as_it_is_and_a_file_that_is_none_is_refused(self):
        program = self.program
        font = FONT.read_bytes()
        for width, height in SIZES:
            dialog = self.open_picker(width, height)
            self.load(font, "Brand Bold.ttf", "font/ttf", ".woff2")
            e2e.wait_until(lambda: program.find_all("status", None, dialog)
                           and "Brand Bold is kept." in program.find_all("status", None, dialog)[0].text,
                           what="the font kept")
            self.assertEqual(program.driver.execute_script("return document.scrollingElement.scrollWidth <= innerWidth"),
                             True, f"sideways scroll at {width} × {height}")
            self.close_picker()
        kept = self.rows("https://fonts.invalid/")
        self.assertEqual([(u, k) for u, k, _ in kept],
                         [(f"https://fonts.invalid/{hashlib.sha256(font).hexdigest()}.ttf", "font/ttf")])
        self.assertEqual(kept[0][2], font)
        # Kept fonts are not pictures to choose.
        dialog = self.open_picker()
        self.assertEqual(len(program.find_all("button", None, program.find("list", "Pictures", dialog))), 1)

        self.load(b"just some notes", "notes.txt", "text/plain", ".woff2")
        alert = program.find("alert", None, dialog)
        e2e.wait_until(lambda: "not a font file" in alert.text, what="the refusal")
        self.assertEqual(len(self.rows("https://fonts.invalid/")), 1)
        self.close_picker()


if __name__ == "__main__":
    e2e.main()
