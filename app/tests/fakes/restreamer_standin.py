#!/usr/bin/python3
"""Stands in for the restreamer in tests: it reads the -config file the program writes and
listens where the file's "api:" section says, and answers the few requests the program makes.

    restreamer_standin.py -config restreamer.yaml

Tests install it beside the program under the restreamer's file name. It is steered by a JSON
file named in STANDIN_CONTROL (read afresh for each request, so a test changes it at any time):

    {"listen": false}            never listen (a restreamer that does not start)
    {"put": "400"}               PUT /api/streams answers 400 with the body "  short \\n"
    {"put": "disabled"}          PUT /api/streams answers 500 "config file disabled"
    {"webrtc": "404"}            POST /api/webrtc answers 404 "stream not found"
    {"print": ["ERR x", ...]}    printed to standard output on the next request, once each
    {"mediaBytes": N}            the media socket sends N bytes of the film over and over

Every request is written as one JSON line to the file in STANDIN_LOG (method, path, query and the
Authorization header), and the streams it holds with their sources go in the same lines.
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


def log(entry: dict) -> None:
    path = os.environ.get("STANDIN_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")
    print("request " + entry.get("method", "") + " " + entry.get("path", ""), flush=True)


printed: set[str] = set()


def print_asked() -> None:
    for line in control().get("print", []):
        if line not in printed:
            printed.add(line)
            print(line, flush=True)


def listen_address(config: str) -> tuple[str, int]:
    section = None
    for line in open(config, encoding="utf-8").read().split("\n"):
        if line and not line.startswith(" "):
            section = line.rstrip(":")
        m = re.match(r'\s+listen: "([^"]*):(\d+)"$', line)
        if section == "api" and m:
            return m.group(1), int(m.group(2))
    raise SystemExit("no api listen address in " + config)


def media(folder: str) -> bytes:
    """Fragmented MP4, made once by ffmpeg and kept beside the config file."""
    path = os.path.join(folder, "standin.mp4")
    if not os.path.exists(path):
        subprocess.run(
            ["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "2",
             "-c:v", "libx264", "-profile:v", "high", "-level", "4.1", "-pix_fmt", "yuv420p",
             "-movflags", "frag_keyframe+empty_moov+default_base_moof", "-f", "mp4", path + ".part"],
            check=True)
        os.replace(path + ".part", path)
    with open(path, "rb") as f:
        return f.read()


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


async def media_socket(reader, writer, headers: dict, folder: str) -> None:
    accept = base64.b64encode(hashlib.sha1((headers.get("sec-websocket-key", "") + WS_GUID).encode()).digest())
    writer.write(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
    await writer.drain()
    body = media(folder)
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
            for start in range(0, len(body), 65536):
                await ws_send(writer, 2, body[start:start + 65536])


async def serve(reader, writer, folder: str, streams: dict) -> None:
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
        log(entry)
        print_asked()
        ctl = control()
        status, text, kind = 404, "", "text/plain"
        if method == "GET" and url.path == "/api/ws":
            await media_socket(reader, writer, headers, folder)
            return
        if method == "GET" and url.path == "/api":
            status, text, kind = 200, json.dumps({"version": "standin-1"}), "application/json"
        elif method == "PUT" and url.path == "/api/streams":
            if ctl.get("put") == "400":
                status, text = 400, "  short \n"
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
        reason = {200: "OK", 201: "Created", 400: "Bad Request", 404: "Not Found", 500: "Internal Server Error"}
        data = text.encode()
        writer.write(f"HTTP/1.1 {status} {reason[status]}\r\nContent-Type: {kind}\r\nContent-Length: {len(data)}\r\n"
                     f"Connection: close\r\n\r\n".encode() + data)
        await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError, ValueError):
        pass
    finally:
        writer.close()


async def main() -> None:
    args = sys.argv[1:]
    if len(args) != 2 or args[0] != "-config":
        raise SystemExit("usage: restreamer_standin.py -config FILE")
    config = args[1]
    folder = os.path.dirname(os.path.abspath(config))
    host, port = listen_address(config)
    print("standin: config " + config, flush=True)
    print_asked()
    if control().get("listen", True) is False:
        print("Error: not listening, as asked", flush=True)
        while True:
            await asyncio.sleep(3600)
    streams: dict = {}
    server = await asyncio.start_server(lambda r, w: serve(r, w, folder, streams), host, port,
                                        limit=16 * 1024 * 1024)
    print(f"standin: listening on {host}:{port}", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
