#!/usr/bin/python3
"""A viewer of a relayed media socket for the tests (python3-websockets), bounded in time.

    ws_viewer.py URL [--send SPEC ...] [--expect N] [--close] [--wait S] [--media-file FILE]

Sends the SPEC messages ("t:TEXT", "b:N" bytes) in order, reads up to N messages, then closes
(with --close, code 1000) or waits for the other side to close (at most S seconds). Prints one
JSON line per message received ({"text": ...} or {"binary": length, "sha256": ...}) and a last
line {"closed": code}, {"status": HTTP status} when the handshake was refused, or {"error": ...}.
With --media-file, after the first text message it reads binary messages until it holds as many
bytes as FILE (which exists by then) and prints {"media": length, "sha256": ...} of them all.
"""
import argparse
import asyncio
import hashlib
import json
import os
import ssl

import websockets


async def run(args) -> None:
    try:
        secure = None
        if args.url.startswith("wss://"):
            # The master's own certificate; the relay, not the certificate, is under test here.
            secure = ssl.create_default_context()
            secure.check_hostname = False
            secure.verify_mode = ssl.CERT_NONE
        async with websockets.connect(args.url, max_size=None, ping_interval=None, open_timeout=10,
                                      close_timeout=5, ssl=secure) as ws:
            for spec in args.send:
                kind, _, value = spec.partition(":")
                await ws.send(value if kind == "t" else b"\x05" * int(value))
            try:
                if args.media_file:
                    print(json.dumps({"text": await asyncio.wait_for(ws.recv(), args.wait)}), flush=True)
                    want, got = os.path.getsize(args.media_file), b""
                    while len(got) < want:
                        message = await asyncio.wait_for(ws.recv(), args.wait)
                        if isinstance(message, bytes):
                            got += message
                    print(json.dumps({"media": len(got), "sha256": hashlib.sha256(got).hexdigest()}), flush=True)
                for _ in range(args.expect):
                    message = await asyncio.wait_for(ws.recv(), args.wait)
                    if isinstance(message, str):
                        print(json.dumps({"text": message}), flush=True)
                    else:
                        print(json.dumps({"binary": len(message), "sha256": hashlib.sha256(message).hexdigest()}),
                              flush=True)
                if args.close:
                    await ws.close(1000)
                else:
                    await asyncio.wait_for(ws.wait_closed(), args.wait)
            except websockets.ConnectionClosed:
                pass
            print(json.dumps({"closed": ws.close_code}), flush=True)
    except websockets.InvalidStatusCode as refused:
        print(json.dumps({"status": refused.status_code}), flush=True)
    except (OSError, asyncio.TimeoutError) as e:
        print(json.dumps({"error": type(e).__name__}), flush=True)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("url")
    parser.add_argument("--send", action="append", default=[])
    parser.add_argument("--expect", type=int, default=0)
    parser.add_argument("--close", action="store_true")
    parser.add_argument("--wait", type=float, default=30)
    parser.add_argument("--media-file")
    asyncio.run(run(parser.parse_args()))


if __name__ == "__main__":
    main()
