#!/usr/bin/env python3
"""Where the windows were, on the real program under Xvfb: the main window out of full screen,
sized and moved, reopens there after a restart; a remembered place on no connected monitor is not
restored; the kiosk preview is never remembered. Geometry is read with xdotool and the kept file
afterwards."""
import json
import pathlib
import subprocess

import program as e2e


class WindowState(e2e.ProgramTest):
    display = "1440x900x24"

    def state_file(self):
        return pathlib.Path(self.program.env["XDG_CONFIG_HOME"]) / "com.corvanto.pos" / "window-state.json"

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.program.env, capture_output=True, text=True, timeout=20).stdout

    def main_window(self):
        windows = self.xdotool("search", "--onlyvisible", "--name", "^Corvanto POS$").split()
        self.assertTrue(windows, "no visible main window")
        return windows[-1]

    def geometry(self, window):
        # "Position: 40,30 (screen: 0)" and "Geometry: 1100x700"
        lines = dict(line.strip().split(": ", 1) for line in self.xdotool("getwindowgeometry", window).splitlines()[1:])
        x, y = (int(v) for v in lines["Position"].split(" ")[0].split(","))
        w, h = (int(v) for v in lines["Geometry"].split("x"))
        return x, y, w, h

    def kept(self, label):
        path = self.state_file()
        return json.loads(path.read_text()).get(label) if path.exists() else None

    def test_main_reopens_where_it_was_and_never_off_the_screens(self):
        program = self.program
        program.switch_to("main")
        program.command("plugin:window|set_fullscreen", {"fullscreen": False})
        window = self.main_window()
        e2e.wait_until(lambda: (self.kept("main") or {}).get("fullscreen") is False, what="out of full screen kept")
        self.xdotool("windowsize", window, "1100", "700")
        self.xdotool("windowmove", window, "40", "30")
        e2e.wait_until(lambda: (lambda k: k and (k["x"], k["y"], k["width"], k["height"]) == (40, 30, 1100, 700))(
            self.kept("main")), what="the new place kept")

        program.restart()
        e2e.wait_until(lambda: self.geometry(self.main_window()) == (40, 30, 1100, 700), what="the window where it was")

        # The second monitor that held it is gone: the size stays, the shell places it.
        program.stop_program()
        states = json.loads(self.state_file().read_text())
        states["main"].update(x=3000, y=100, fullscreen=False)
        self.state_file().write_text(json.dumps(states))
        program.attach()
        e2e.wait_until(lambda: self.geometry(self.main_window())[2:] == (1100, 700), what="the kept size")
        x, y, w, h = self.geometry(self.main_window())
        self.assertLess(x, 1440)
        self.assertGreaterEqual(x + w, 48)

    def test_the_kiosk_preview_is_never_remembered(self):
        program = self.program
        program.switch_to("main")
        # A record for it, as an older build might have left, is not applied and not kept.
        program.stop_program()
        states = json.loads(self.state_file().read_text()) if self.state_file().exists() else {}
        states["kiosk-preview"] = {"x": 5, "y": 5, "width": 333, "height": 222, "maximized": False,
                                   "visible": True, "decorations": True, "fullscreen": False}
        self.state_file().parent.mkdir(parents=True, exist_ok=True)
        self.state_file().write_text(json.dumps(states))
        program.attach()
        program.command("plugin:webview|create_webview_window", {"options": {
            "label": "kiosk-preview", "url": "/?kiosk=preview", "title": "Kiosk preview", "width": 800, "height": 600}})
        found = e2e.wait_until(lambda: self.xdotool("search", "--onlyvisible", "--name", "^Kiosk preview$").split(),
                               what="the preview window")
        e2e.wait_until(lambda: self.geometry(found[-1])[2:] == (800, 600), what="the asked size")
        self.xdotool("windowmove", found[-1], "60", "60")
        program.switch_to("main")
        program.command("plugin:window|set_focus", {"label": "main"})
        # Whatever is saved later still holds no record of its own for the preview.
        program.stop_program()
        kept = json.loads(self.state_file().read_text())
        self.assertEqual(kept.get("kiosk-preview"), states["kiosk-preview"])
        program.attach()


if __name__ == "__main__":
    e2e.main()
