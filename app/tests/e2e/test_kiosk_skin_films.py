#!/usr/bin/env python3
"""A skin with a film on a real kiosk, on the fixture of test_kiosk_screen.py (a headless master in
this file's own network namespace, a paired kiosk under Xvfb): the master holds a skin the way the
settings tab stores one (its pictures and stylesheet in the image cache under the package's
address, its film in the kiosk media store, the list and the everyday choice in the settings); the
kiosk pulls the film through the kiosk media commands on its own and wears the skin, but a guest
already ordering keeps the old look until the visit ends. The kiosk's media store is read afterwards."""
import base64
import hashlib
import json
import pathlib
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import program as e2e  # noqa: E402
from test_kiosk_screen import KioskVisit, in_namespace  # noqa: E402

PIECE = 3_145_728
CLEAR = "Clear my order"


def make_film():
    with tempfile.TemporaryDirectory() as folder:
        out = pathlib.Path(folder) / "calm.mp4"
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=0x1F5F8B:s=1920x1080:r=5", "-t", "5",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-an", str(out)], check=True)
        return out.read_bytes()


class KioskSkinFilms(KioskVisit):
    def install_on_master(self):
        """What installing does on the master: files under the package's address, the film by its digest, then the list."""
        master = self.master
        film = make_film()
        film_sha = hashlib.sha256(film).hexdigest()
        digest = hashlib.sha256(b"the harbour package" + film).hexdigest()
        css = b"[data-kiosk=item-tile] { border-radius: 2rem; }"
        master.command("images_put", {"url": f"https://kiosk-skin.invalid/{digest}/skin.css", "contentType": "text/css",
                                      "base64": base64.b64encode(css).decode()})
        master.command("kiosk_media_begin", {"sha": film_sha})
        for offset in range(0, len(film), PIECE):
            master.command("kiosk_media_append", {"sha": film_sha, "offset": offset, "base64": base64.b64encode(film[offset:offset + PIECE]).decode()})
        self.assertIs(master.command("kiosk_media_finish", {"sha": film_sha}), True)
        entry = {"hash": digest,
                 "manifest": {"contract": 1, "id": "harbour", "name": "Harbour", "themes": ["light", "dark"], "tokens": {}, "assets": {}, "fonts": {},
                              "stylesheet": "skin.css", "screensaver": {"overlay": "full", "items": [{"video": "films/calm.mp4"}]}},
                 "files": [{"path": "skin.css", "contentType": "text/css", "bytes": len(css)}],
                 "media": [{"path": "films/calm.mp4", "sha": film_sha, "contentType": "video/mp4", "bytes": len(film)}],
                 "bytes": 1, "installedAt": "2026-01-01T00:00:00Z", "installedBy": self.ana, "source": "venue"}
        self.configure({"kiosk.skins": json.dumps([entry]), "kiosk.skin": digest})
        return film_sha

    def worn_skin(self):
        return self.program.css('[data-kiosk="screen"]').get_attribute("data-skin")

    def test_1_the_kiosk_pulls_the_film_and_wears_the_skin_between_guests(self):
        program = self.program
        self.welcome()
        self.assertEqual(self.worn_skin(), "corvanto")
        self.choose_a_burger()
        film_sha = self.install_on_master()
        self.kiosk_holds("kiosk.skins")
        # Within a tick of the kiosk's clock the film is on the kiosk; the guest ordering keeps the look.
        e2e.wait_until(lambda: program.command("kiosk_media_held", {"shas": [film_sha]}), seconds=90, what="the film on the kiosk")
        self.assertEqual(self.worn_skin(), "corvanto")
        program.click("button", "Start over")
        # The second press counts only after the button's bounce time, as a guest's would.
        time.sleep(1)
        program.click("button", CLEAR)
        e2e.wait_until(lambda: self.worn_skin() == "harbour", seconds=60, what="the skin worn once the visit ended")
        self.assertIn('[data-skin="harbour"] [data-kiosk="item-tile"]', program.driver.execute_script(
            "return document.querySelector('style[data-kiosk-skin-css]').textContent"))


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
