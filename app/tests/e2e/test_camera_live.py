#!/usr/bin/env python3
"""Live video on a real master, inside a network namespace of its own with a camera console on an
address of it. The stand-in restreamer, beside a copy of the program, plays the console's stream
as a camera does: its initialisation, then a fragment each second without end. A camera opened
full screen plays over the media socket (this web view offers no peer connections): the video's
clock moves on, and the page could not read the restreamer's interface, which only the back end's
credential opens."""
import base64
import contextlib
import json
import os
import pathlib
import shutil
import socket
import sqlite3
import subprocess
import tempfile
import time

import program as e2e
from program_harness import namespaced
from fake_camera_console import FakeCameraConsole

NAMESPACED = "CORVANTO_CAMERA_LIVE_E2E_NAMESPACE"
ADDRESS = "10.99.0.1"
PORT = 8444
KEY = "console-key-7f3a"
STANDIN = pathlib.Path(__file__).resolve().parent.parent / "fakes" / "restreamer_standin.py"

# The player's state as the page sees it.
PLAYER = """
const v = document.querySelector('video');
if (!v) return null;
const b = v.buffered;
const ranges = [];
for (let i = 0; i < b.length; i++) ranges.push([+b.start(i).toFixed(3), +b.end(i).toFixed(3)]);
return {time: v.currentTime, paused: v.paused, ready: v.readyState, error: v.error ? v.error.code : null,
        errorText: v.error ? v.error.message : null, network: v.networkState, seeking: v.seeking,
        buffered: b.length ? [b.start(0), b.end(b.length - 1)] : null, ranges, width: v.videoWidth,
        frames: v.getVideoPlaybackQuality().totalVideoFrames, dropped: v.getVideoPlaybackQuality().droppedVideoFrames};
"""

# Installed before the camera opens, and kept for a failure's report: what the page's media
# socket heard, what its media source was given and made of it, and what the video did, each at
# its second since the case began (the stand-in's log counts from the same moment).
WATCH = """
const began = arguments[0] * 1000;
if (window.__liveWatch) { window.__liveWatch.began = began; window.__liveWatch.log = []; return; }
const w = window.__liveWatch = {began, log: []};
const note = (what) => {
  w.log.push(((Date.now() - w.began) / 1000).toFixed(2) + ' ' + what);
  if (w.log.length > 300) w.log.splice(0, 100, '(earlier lines left out)');
};
const ranges = (b) => { const r = []; for (let i = 0; i < b.length; i++) r.push(b.start(i).toFixed(2) + '-' + b.end(i).toFixed(2)); return '[' + r.join(' ') + ']'; };
const addSourceBuffer = MediaSource.prototype.addSourceBuffer;
MediaSource.prototype.addSourceBuffer = function (type) {
  note('addSourceBuffer ' + type + ' (source ' + this.readyState + ')');
  const buffer = addSourceBuffer.call(this, type);
  for (const e of ['updateend', 'error', 'abort']) buffer.addEventListener(e, () => note(e + ' buffered ' + ranges(buffer.buffered)));
  return buffer;
};
const appendBuffer = SourceBuffer.prototype.appendBuffer;
SourceBuffer.prototype.appendBuffer = function (data) {
  note('append ' + data.byteLength + ' B');
  try { return appendBuffer.call(this, data); } catch (e) { note('append threw ' + e.name + ': ' + e.message); throw e; }
};
const remove = SourceBuffer.prototype.remove;
SourceBuffer.prototype.remove = function (from, to) { note('remove ' + from.toFixed(2) + '-' + to.toFixed(2)); return remove.call(this, from, to); };
const Socket = window.WebSocket;
window.WebSocket = class extends Socket {
  constructor(...args) {
    super(...args);
    note('socket ' + args[0]);
    this.addEventListener('open', () => note('socket open'));
    this.addEventListener('error', () => note('socket error'));
    this.addEventListener('close', (e) => note('socket closed ' + e.code));
    this.addEventListener('message', (e) => note(typeof e.data === 'string' ? 'heard ' + e.data.slice(0, 100) : 'heard ' + (e.data.byteLength ?? e.data.size) + ' B'));
  }
};
for (const e of ['loadedmetadata', 'loadeddata', 'canplay', 'playing', 'waiting', 'stalled', 'play', 'pause', 'seeking', 'seeked', 'error', 'emptied', 'ended']) {
  document.addEventListener(e, (event) => {
    const v = event.target;
    if (v instanceof HTMLMediaElement) note('video ' + e + ' at ' + v.currentTime.toFixed(2) + ' ready ' + v.readyState);
  }, true);
}
"""


def sent_to_last(sent):
    """The socket the stand-in last sent an initialisation on."""
    return [a["socket"] for a in sent if a["sent"] == "initialisation"][-1]


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"), f"ip link set lo up && ip route add local {ADDRESS}/32 dev lo")


class Till(e2e.PairedDevice):
    """The program as a till paired with the master."""


class LiveVideo(e2e.OwnerTest):
    """A master whose restreamer is the stand-in beside a copy of the program."""

    @classmethod
    def setUpClass(cls):
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="cameras-live-"))
        beside = cls.folder / "bin"
        beside.mkdir()
        program = beside / "corvanto"
        try:
            os.link(cls.binary, program)
        except OSError:
            shutil.copy2(cls.binary, program)
        control = cls.folder / "standin-control.json"
        control.write_text(json.dumps({"live": True}))
        cls.standin_log = cls.folder / "standin-requests.jsonl"
        wrapper = beside / "corvanto-restreamer"
        wrapper.write_text(f'#!/bin/sh\nSTANDIN_CONTROL="{control}" STANDIN_LOG="{cls.standin_log}" '
                           f'exec /usr/bin/python3 "{STANDIN}" "$@"\n')
        wrapper.chmod(0o755)
        cls.binary = str(program)
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        super().setUpClass()
        cls.console = FakeCameraConsole(ADDRESS, PORT, KEY, cls.folder)
        cls.addClassCleanup(cls.console.close)
        provider = {"id": "cp_live", "type": "unifi", "name": "", "host": f"{ADDRESS}:{PORT}", "settings": {}, "insecureTls": True}
        cls.configure([["venue.currency", "EUR"], ["cameras.enabled", "true"], ["cameras.wall", "true"],
                       ["cameras.providers", json.dumps([provider])],
                       ["cameras.registry", json.dumps([{"id": "cam_live", "providerId": "cp_live", "externalId": "cam-door", "name": "Front door", "quality": "low"}])]])
        cls.program.command("set_secret", {"key": "camera_credential_cp_live", "value": KEY, "actorStaffId": cls.ana})
        # The stand-in's film, made now rather than while the view's socket waits for it.
        subprocess.run(["/usr/bin/python3", str(STANDIN), "--film", str(cls.program.data / "standin.mp4")], check=True, timeout=120)
        cls.sign_in_on_screen()

    def plays_full_screen(self, program=None, log=None):
        """Opens the camera full screen and sees its clock run: pictures arrived, were decoded and
        are shown, second after second. A failure tells what the player had and was given."""
        program = program or self.program
        if program.driver.execute_script("return typeof RTCPeerConnection") != "undefined":
            self.skipTest("this web view offers peer connections, so live video takes WebRTC")
        began = time.time()
        program.driver.execute_script(WATCH, began)
        # A case that fails with the camera open leaves the next one its page, not the dialog.
        self.addCleanup(self.close_camera, program)
        try:
            self.clock_runs(program)
        except AssertionError as failure:
            raise AssertionError(f"{failure}\n{self.live_report(program, log or self.standin_log, began)}") from None

    def clock_runs(self, program):
        player = lambda: program.driver.execute_script(PLAYER)
        program.click("link", "Cameras")
        program.click("button", "View Front door full screen")
        program.find("dialog", "Front door")
        program.wait_text("Live video (MSE)", seconds=60)
        program.find("button", "Stop live video")
        first = e2e.wait_until(lambda: (lambda p: p if p and p["time"] > 0 else None)(player()), what="the video's clock to start", seconds=30)
        # Awaited rather than read after a fixed sleep: on a loaded machine the view can take its
        # next pictures late, which is no fault, while a clock that never moves on is one.
        seen = [first]

        def moved_on():
            now = seen[-1] = player()
            return now if now and (now["error"] is not None or (now["time"] - first["time"] > 1.0 and now["frames"] > first["frames"])) else None
        try:
            later = e2e.wait_until(moved_on, seconds=30, step=0.25, what="the video's clock to run on a second, with new pictures")
        except AssertionError as failure:
            raise AssertionError(f"{failure}: from {first} to {seen[-1]}") from None
        self.assertIsNone(later["error"], later)
        self.assertEqual(later["width"], 160, later)
        self.assertFalse(later["paused"], later)

    @staticmethod
    def live_report(program, log, began):
        """The player's state, the page's record of its socket, source and video, and what the
        stand-in was asked and sent, each line at its second since the case began."""
        lines = []
        try:
            lines.append(f"the player: {program.driver.execute_script(PLAYER)}")
            lines += ["the page:"] + [f"  {line}" for line in program.driver.execute_script("return window.__liveWatch ? window.__liveWatch.log : ['(no record)']")]
        except Exception as unread:  # a page that no longer answers still leaves the stand-in's side
            lines.append(f"the page did not answer: {type(unread).__name__}")
        sent = []
        with contextlib.suppress(OSError):
            for entry in map(json.loads, log.read_text().splitlines()):
                if entry.get("at", 0) >= began:
                    what = {k: v for k, v in entry.items() if k not in ("at", "authorization")}
                    sent.append(f"  {entry['at'] - began:.2f} {json.dumps(what)}")
        return "\n".join(lines + ["the stand-in:"] + (sent[-80:] or ["  (nothing since the case began)"]))

    @staticmethod
    def close_camera(program):
        """Closes a camera left open, and forgets a live start that failed, after which this window
        would open the next camera as pictures."""
        if program.find_all("dialog"):
            program.click("button", "Close")
            e2e.wait_until(lambda: not program.find_all("dialog"), what="the camera's dialog closed")
        program.driver.execute_script("sessionStorage.removeItem('corvanto.cameras.live_failed')")

    def test_live_video_plays(self):
        program = self.program
        self.plays_full_screen()
        # The stream was registered on this device's restreamer from the console's address, its
        # certificate accepted as the console was saved.
        self.assertTrue(any(p.endswith("/rtsps-stream") for _, p, _ in self.console.requests))
        asked = [json.loads(line) for line in self.standin_log.read_text().splitlines()]
        puts = [a for a in asked if a.get("method") == "PUT"]
        self.assertTrue(puts and puts[-1]["query"]["src"].startswith(f"rtspx://{ADDRESS}:7441/"), puts)
        # Every call the program made carried the start's credential.
        self.assertEqual([a for a in asked if a.get("refused")], [])
        # The page reaches neither the restreamer's interface nor its media socket: the socket is
        # within this window's policy, and only the credential the page never had turns it away.
        reached = program.driver.execute_async_script("""
const done = arguments[arguments.length - 1];
const answers = {};
const ask = (name, run) => run().then((v) => { answers[name] = v; }, (e) => { answers[name] = 'refused: ' + e; });
Promise.all([
  ask('fetch', () => fetch('http://127.0.0.1:11984/api/streams').then((r) => r.status)),
  ask('socket', () => new Promise((resolve) => {
    const ws = new WebSocket('ws://127.0.0.1:11984/api/ws?src=cam_live');
    ws.onopen = () => { ws.close(); resolve('open'); };
    ws.onerror = () => resolve('refused: error');
  })),
]).then(() => done(answers));
""")
        for name, answer in reached.items():
            self.assertTrue(str(answer).startswith("refused"), f"{name}: {answer}")
        fetched = program.call("plugin:http|fetch", {"clientConfig": {"method": "GET", "url": "http://127.0.0.1:11984/api/streams", "headers": []}})
        if fetched["ok"]:
            sent = program.call("plugin:http|fetch_send", {"rid": fetched["value"]})
            self.assertFalse(sent["ok"] and sent["value"].get("status") == 200, sent)
        after = [json.loads(line) for line in self.standin_log.read_text().splitlines()][len(asked):]
        page = [a for a in after if a.get("method") == "GET" and a.get("path") in ("/api/streams", "/api/ws")]
        # The socket got as far as the restreamer, which turned it away for want of the credential.
        self.assertTrue(page and all(a["refused"] for a in page), after)
        program.grab("live-video")
        program.click("button", "Close")

    def test_live_video_plays_the_pictures_it_has_while_the_camera_sends_no_more(self):
        # Two seconds of pictures at once, then a pause longer than the wait: a clock the web view
        # starts before the buffer (the first picture's decode time, as reordered pictures put it)
        # must be moved on by the view itself, not by a next fragment that does not come.
        control = self.folder / "standin-control.json"
        control.write_text(json.dumps({"live": True, "burst": 2, "holdSeconds": 90}))
        self.addCleanup(control.write_text, json.dumps({"live": True}))
        self.plays_full_screen()
        # It ran on with the two only: the socket it plays from was sent nothing more.
        sent = [a for a in map(json.loads, self.standin_log.read_text().splitlines()) if "sent" in a]
        viewer = [a["sent"] for a in sent if a["socket"] == sent_to_last(sent)]
        self.assertEqual(viewer, ["initialisation", "fragment 0", "fragment 1"])
        self.program.click("button", "Close")

    def venues_restreamer(self, name):
        """The venue's own restreamer, on an address of the namespace, which turns away any request
        without its login; saved as the tab saves it, with the login in the address, of which the
        settings keep the address alone. Answers that address and the restreamer's request log."""
        venue = self.folder / name
        venue.mkdir()
        with socket.socket() as probe:
            probe.bind((ADDRESS, 0))
            port = probe.getsockname()[1]
        (venue / "restreamer.yaml").write_text(f'api:\n  listen: "{ADDRESS}:{port}"\n  username: "ops"\n  password: "k3y"\n  local_auth: true\n')
        (venue / "control.json").write_text(json.dumps({"live": True}))
        shutil.copy2(self.program.data / "standin.mp4", venue / "standin.mp4")
        log = venue / "requests.jsonl"
        standin = subprocess.Popen(["/usr/bin/python3", str(STANDIN), "-config", str(venue / "restreamer.yaml")],
                                   env={**os.environ, "STANDIN_CONTROL": str(venue / "control.json"), "STANDIN_LOG": str(log)},
                                   stdout=subprocess.DEVNULL)
        self.addCleanup(standin.wait, 10)
        self.addCleanup(standin.terminate)

        def listening():
            with socket.socket() as s:
                return s.connect_ex((ADDRESS, port)) == 0
        e2e.wait_until(listening, what="the venue's restreamer listening")
        # Saved as the tab saves it, with the login in the address: the settings keep the address.
        plain = f"http://{ADDRESS}:{port}"
        self.program.command("set_venue_config_as", {"actorStaffId": self.ana, "entries": [["cameras.restreamerUrl", f"http://ops:k3y@{ADDRESS}:{port}"]]})
        self.addCleanup(self.program.command, "set_venue_config_as", {"actorStaffId": self.ana, "entries": [["cameras.restreamerUrl", ""]]})
        self.assertEqual(self.setting("cameras.restreamerUrl"), plain)
        return plain, log

    def assert_each_request_carried_the_login(self, log):
        """The stream was registered there and its media socket opened, each with the kept login."""
        asked = [a for a in map(json.loads, log.read_text().splitlines()) if "method" in a]
        self.assertTrue([a for a in asked if a.get("method") == "PUT"], asked)
        self.assertTrue([a for a in asked if a.get("path") == "/api/ws"], asked)
        login = "Basic " + base64.b64encode(b"ops:k3y").decode()
        self.assertEqual([a for a in asked if a.get("refused") or a.get("authorization") != login], [])

    def test_live_video_plays_through_the_venues_restreamer_and_its_kept_login(self):
        _, log = self.venues_restreamer("venue")
        # The Cameras screen reads the settings when it opens: away first, so it opens anew.
        self.program.open_settings_board()
        self.plays_full_screen(log=log)
        self.assert_each_request_carried_the_login(log)
        self.program.click("button", "Close")

    def test_live_video_plays_through_the_venues_restreamer_on_a_till(self):
        # The login stays on the master: a till learns only that one is kept, and takes the
        # master's relay to the restreamer that would turn it away.
        plain, log = self.venues_restreamer("venue-for-the-till")
        master = self.program
        Till.profile = e2e.paired_profile(master, self.ana, "Bar till")
        till = Till(self.binary, self.artifacts / "till", (), "1440x900x24")
        till.start_or_keep("till-start")
        self.addCleanup(till.close)
        e2e.wait_until(lambda: till.command("lan_status") == "live", seconds=60, what="the till live")
        def copied():
            with contextlib.closing(sqlite3.connect(f"file:{till.data / 'replica.db'}?mode=ro", uri=True)) as db:
                return db.execute("SELECT key, value FROM venue_config WHERE key LIKE 'cameras.restreamer%' ORDER BY key").fetchall()
        e2e.wait_until(lambda: copied() == [("cameras.restreamerLoginKept", "true"), ("cameras.restreamerUrl", plain)],
                       seconds=60, what="the till's copy of the restreamer's address and its mark")
        # The master's publisher prepares a stream a till asks for within its pass; the ask made
        # here lets the view find it ready, which its own few asks might not see on a busy machine.
        e2e.wait_until(lambda: till.command("camera_stream_relay", {"key": "cam_live"})["ready"], seconds=60,
                       step=0.5, what="the master to make the camera available")
        till.tap_sign_in("Ana", self.pin)
        self.plays_full_screen(till, log)
        self.assert_each_request_carried_the_login(log)
        # Nothing on the till holds the password: neither its answers, nor its page, nor any file
        # of its data folder (its database and journal, its page store, its secrets).
        answers = [till.command("get_venue_config", {"key": "cameras.restreamerUrl"}),
                   till.command("get_venue_configs", {"keys": ["cameras.restreamerUrl", "cameras.restreamerLoginKept"]}),
                   till.command("read_settings", {"keys": ["cameras.restreamerUrl", "cameras.restreamerLoginKept"]}),
                   till.command("camera_stream_status", {"baseUrl": plain}),
                   till.command("secret_is_set", {"key": "restreamer_login"}),
                   till.driver.page_source,
                   till.driver.execute_script("return JSON.stringify([Object.entries(localStorage), Object.entries(sessionStorage)])")]
        self.assertEqual([a for a in answers if "k3y" in json.dumps(a)], [])
        files = [f for f in till.data.rglob("*") if f.is_file()]
        self.assertTrue(any(f.name.endswith(".db") for f in files), files)
        self.assertEqual([f for f in files if b"k3y" in f.read_bytes()], [])
        till.click("button", "Close")


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
