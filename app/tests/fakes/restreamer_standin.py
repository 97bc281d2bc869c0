#!/usr/bin/python3
"""Stands in for the restreamer in tests: it reads the -config file the program writes and
listens where the file's "api:" section says, and answers the few requests the program makes.

    restreamer_standin.py -config restreamer.yaml
    restreamer_standin.py --film FILE      writes the film it plays, for a test to make beforehand

Tests install it beside the program under the restreamer's file name. It is steered by a JSON
file named in STANDIN_CONTROL (read afresh for each request, so a test changes it at any time):

    {"listen": false}            never listen (a restreamer that does not start)
    {"put": "400"}               PUT /api/streams answers 400 with the body "  short \\n"
    {"put": "disabled"}          PUT /api/streams answers 500 "config file disabled"
    {"webrtc": "404"}            POST /api/webrtc answers 404 "stream not found"
    {"print": ["ERR x", ...]}    printed to standard output on the next request, once each
    {"mediaBytes": N}            the media socket sends N bytes of the film over and over
    {"live": true}               the media socket plays the film as a camera would, without end
    {"live": true, "burst": 2, "holdSeconds": 60}
                                 its first 2 fragments at once, then none for 60 s, then on at pace

The media socket speaks the real one's framing: after the codec message, the film's
initialisation (ftyp and moov) is one binary message and each fragment (moof and mdat) one
more. Live, the fragments go out at the pace of their pictures, and each time round the film
its fragments' decode times go on from where the last round ended, so the clock never goes back.

Every request is written as one JSON line to the file in STANDIN_LOG (method, path, query and the
Authorization header), and the streams it holds with their sources go in the same lines.

Its login is the real program's: with a "username" (and "password") in the "api:" section, a
request without that user and password as Basic credentials is answered 401, the media socket's
upgrade included; a request from this machine passes without them unless "local_auth: true"
says otherwise. GET /api/streams lists the streams with their sources, as the real one does.
"""
import asyncio
import base64
import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import time
import urllib.parse

SDP_ANSWER = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=standin\r\nt=0 0\r\n"
MSE = {"type": "mse", "value": 'video/mp4; codecs="avc1.640029"'}
WS_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def control() -> dict:
    path = os.environ.get("STANDIN_CONTROL")
    if not path or not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def log(entry: dict, quiet: bool = False) -> None:
    entry = {**entry, "at": round(time.time(), 3)}
    path = os.environ.get("STANDIN_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")
    if not quiet:
        print("request " + entry.get("method", "") + " " + entry.get("path", ""), flush=True)


printed: set[str] = set()


def print_asked() -> None:
    for line in control().get("print", []):
        if line not in printed:
            printed.add(line)
            print(line, flush=True)


def api_settings(config: str) -> dict:
    """The "api:" section: its listen address, and its user, password and local_auth if given."""
    section, found = None, {}
    for line in open(config, encoding="utf-8").read().split("\n"):
        if line and not line.startswith(" "):
            section = line.rstrip(":")
        m = re.match(r'\s+(\w+): "?([^"]*)"?$', line)
        if section == "api" and m:
            found[m.group(1)] = m.group(2)
    if not re.match(r"[^:]*:\d+$", found.get("listen", "")):
        raise SystemExit("no api listen address in " + config)
    return found


def authorised(api: dict, headers: dict, peer: str) -> bool:
    user = api.get("username", "")
    if not user:
        return True
    if peer.startswith("127.") or peer == "::1":
        if api.get("local_auth") != "true":
            return True
    given = headers.get("authorization", "")
    want = "Basic " + base64.b64encode(f"{user}:{api.get('password', '')}".encode()).decode()
    return given == want


FILM_SECONDS = 4
FILM_COMMAND = ["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", f"testsrc=size=160x120:rate=10",
                "-t", str(FILM_SECONDS), "-c:v", "libx264", "-profile:v", "high", "-level", "4.1", "-pix_fmt",
                "yuv420p", "-g", "10", "-movflags", "frag_keyframe+empty_moov+default_base_moof+skip_trailer",
                "-f", "mp4"]


def media(folder: str) -> bytes:
    """Fragmented MP4 with a fragment each second, made once by ffmpeg and kept beside the config file.
    Its reordered (B) frames put its first picture after 0, as many a camera's stream does."""
    path = os.path.join(folder, "standin.mp4")
    if not os.path.exists(path):
        subprocess.run(FILM_COMMAND + [path + ".part"], check=True)
        os.replace(path + ".part", path)
    with open(path, "rb") as f:
        return f.read()


def boxes(data: bytes, start: int = 0, end: int | None = None):
    """(type, offset, size) of each box between start and end."""
    end = len(data) if end is None else end
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack("!I4s", data[at:at + 8])
        if size < 8 or at + size > end:
            raise ValueError("a box runs past its parent")
        yield kind.decode("latin-1"), at, size
        at += size


def film_parts(film: bytes) -> tuple[bytes, list[bytes], int]:
    """The initialisation, the fragments (each moof with its mdat), and the timescale."""
    init, fragments, timescale = b"", [], 0
    pending = b""
    for kind, at, size in boxes(film):
        box = film[at:at + size]
        if kind in ("ftyp", "moov"):
            init += box
            if kind == "moov":
                timescale = mdhd_timescale(film, at, size)
        elif kind == "moof":
            pending = box
        elif kind == "mdat" and pending:
            fragments.append(pending + box)
            pending = b""
    return init, fragments, timescale


def mdhd_timescale(film: bytes, at: int, size: int) -> int:
    for path in (("trak",), ("trak", "mdia"), ("trak", "mdia", "mdhd")):
        found = None
        for kind, child, child_size in boxes(film, at + 8, at + size):
            if kind == path[-1]:
                found = (child, child_size)
                break
        if found is None:
            return 0
        at, size = found
    version = film[at + 8]
    return struct.unpack("!I", film[at + 8 + (20 if version == 1 else 12):][:4])[0]


def shifted(fragment: bytes, by: int) -> bytes:
    """The fragment with `by` added to its track's decode time (tfdt)."""
    out = bytearray(fragment)
    for kind, at, size in boxes(fragment):
        if kind != "moof":
            continue
        for traf_kind, traf, traf_size in boxes(fragment, at + 8, at + size):
            if traf_kind != "traf":
                continue
            for t_kind, t_at, _ in boxes(fragment, traf + 8, traf + traf_size):
                if t_kind == "tfdt":
                    if fragment[t_at + 8] == 1:
                        value = struct.unpack("!Q", fragment[t_at + 12:t_at + 20])[0] + by
                        out[t_at + 12:t_at + 20] = struct.pack("!Q", value)
                    else:
                        value = struct.unpack("!I", fragment[t_at + 12:t_at + 16])[0] + by
                        out[t_at + 12:t_at + 16] = struct.pack("!I", value)
    return bytes(out)


async def ws_send(writer, opcode: int, payload: bytes) -> None:
    n = len(payload)
    head = bytes([0x80 | opcode])
    if n < 126:
        head += bytes([n])
    elif n < 65536:
        head += bytes([126]) + struct.pack("!H", n)
    else:
        head += bytes([127]) + struct.pack("!Q", n)
    writer.write(head + payload)
    await writer.drain()


async def ws_read(reader) -> tuple[int, bytes]:
    b0, b1 = await reader.readexactly(2)
    n = b1 & 0x7F
    if n == 126:
        n = struct.unpack("!H", await reader.readexactly(2))[0]
    elif n == 127:
        n = struct.unpack("!Q", await reader.readexactly(8))[0]
    mask = await reader.readexactly(4) if b1 & 0x80 else b"\0\0\0\0"
    data = await reader.readexactly(n)
    return b0 & 0x0F, bytes(c ^ mask[i % 4] for i, c in enumerate(data))


async def play(writer, fragments: list[bytes], timescale: int, socket: int) -> None:
    """The film round and round at the pace of its pictures, one fragment a second, as a camera's
    stream arrives; it ends when the viewer goes."""
    loop = asyncio.get_running_loop()
    began = loop.time()
    step = FILM_SECONDS / len(fragments)
    ctl = control()
    burst, hold = int(ctl.get("burst", 1)), float(ctl.get("holdSeconds", 0))
    try:
        for n in range(1_000_000):
            rounds, index = divmod(n, len(fragments))
            fragment = shifted(fragments[index], rounds * FILM_SECONDS * timescale)
            await ws_send(writer, 2, fragment)
            log({"sent": f"fragment {n}", "bytes": len(fragment), "socket": socket}, quiet=True)
            if n + 1 < burst:
                continue
            if n + 1 == burst and hold:
                await asyncio.sleep(hold)
                began = loop.time() - (n + 1) * step
            await asyncio.sleep(max(0.0, began + (n + 1) * step - loop.time()))
    except (ConnectionError, RuntimeError):
        pass


async def media_socket(reader, writer, headers: dict, folder: str) -> None:
    accept = base64.b64encode(hashlib.sha1((headers.get("sec-websocket-key", "") + WS_GUID).encode()).digest())
    writer.write(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
    await writer.drain()
    body = media(folder)
    # Which socket each sent part went on, for a test that reads what one viewer was given.
    socket = writer.get_extra_info("peername")[1]
    total = control().get("mediaBytes")
    if total:
        body = (body * (total // len(body) + 1))[:total]
    while True:
        opcode, data = await ws_read(reader)
        if opcode == 8:
            await ws_send(writer, 8, b"")
            return
        if opcode == 1 and json.loads(data).get("type") == "mse":
            await ws_send(writer, 1, json.dumps(MSE).encode())
            if total:
                for start in range(0, len(body), 65536):
                    await ws_send(writer, 2, body[start:start + 65536])
                continue
            init, fragments, timescale = film_parts(body)
            await ws_send(writer, 2, init)
            log({"sent": "initialisation", "bytes": len(init), "socket": socket}, quiet=True)
            if not control().get("live"):
                for fragment in fragments:
                    await ws_send(writer, 2, fragment)
                continue
            asyncio.ensure_future(play(writer, fragments, timescale, socket))


async def serve(reader, writer, folder: str, streams: dict, api: dict) -> None:
    try:
        head = (await reader.readuntil(b"\r\n\r\n")).decode("latin-1")
        line, *fields = head.split("\r\n")
        method, target, _ = line.split(" ", 2)
        headers = {k.strip().lower(): v.strip() for k, v in (f.split(":", 1) for f in fields if ":" in f)}
        length = int(headers.get("content-length", "0"))
        body = await reader.readexactly(length) if length else b""
        url = urllib.parse.urlsplit(target)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        entry = {"method": method, "path": url.path, "query": {k: v[0] for k, v in query.items()},
                 "authorization": headers.get("authorization")}
        entry["refused"] = not authorised(api, headers, writer.get_extra_info("peername")[0])
        log(entry)
        print_asked()
        ctl = control()
        status, text, kind = 404, "", "text/plain"
        if entry["refused"]:
            status, text = 401, "Unauthorized"
        elif method == "GET" and url.path == "/api/ws":
            await media_socket(reader, writer, headers, folder)
            return
        elif method == "GET" and url.path == "/api":
            status, text, kind = 200, json.dumps({"version": "standin-1"}), "application/json"
        elif method == "GET" and url.path == "/api/streams":
            status, kind = 200, "application/json"
            text = json.dumps({name: {"producers": [{"url": src}]} for name, src in streams.items()})
        elif method == "PUT" and url.path == "/api/streams":
            if ctl.get("put") == "400":
                status, text = 400, "  short \n"
            elif ctl.get("put") == "echo":
                status, text = 400, "streams: wrong source: " + entry["query"].get("src", "")
            elif ctl.get("put") == "disabled":
                status, text = 500, "config file disabled"
            else:
                streams[entry["query"].get("name", "")] = entry["query"].get("src", "")
                log({"streams": streams})
                status = 200
        elif method == "POST" and url.path == "/api/webrtc":
            if ctl.get("webrtc") == "404":
                status, text = 404, "stream not found"
            else:
                status, text, kind = 201, SDP_ANSWER, "application/sdp"
                log({"offer": body.decode("utf-8", "replace"), "type": headers.get("content-type"),
                     "src": entry["query"].get("src")})
        reason = {200: "OK", 201: "Created", 400: "Bad Request", 401: "Unauthorized", 404: "Not Found",
                  500: "Internal Server Error"}
        data = text.encode()
        challenge = 'WWW-Authenticate: Basic realm="go2rtc"\r\n' if status == 401 else ""
        writer.write(f"HTTP/1.1 {status} {reason[status]}\r\nContent-Type: {kind}\r\nContent-Length: {len(data)}\r\n"
                     f"{challenge}Connection: close\r\n\r\n".encode() + data)
        await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError, ValueError):
        pass
    finally:
        writer.close()


async def main() -> None:
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--film":
        subprocess.run(FILM_COMMAND + [args[1]], check=True, timeout=120)
        return
    if len(args) != 2 or args[0] != "-config":
        raise SystemExit("usage: restreamer_standin.py -config FILE")
    config = args[1]
    folder = os.path.dirname(os.path.abspath(config))
    api = api_settings(config)
    host, port = api["listen"].rsplit(":", 1)
    print("standin: config " + config, flush=True)
    print_asked()
    if control().get("listen", True) is False:
        print("Error: not listening, as asked", flush=True)
        while True:
            await asyncio.sleep(3600)
    streams: dict = {}
    server = await asyncio.start_server(lambda r, w: serve(r, w, folder, streams, api), host, int(port),
                                        limit=16 * 1024 * 1024)
    print(f"standin: listening on {host}:{port}", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
