#!/usr/bin/python3
"""A restreamer's media socket for the relay tests (python3-websockets): listens on 127.0.0.1 on
a port the system picks, prints "port N", then serves connections until killed.

    ws_upstream.py --log FILE [--refuse 401] [--send SPEC ...] [--close-after]

Each connection's request (path with query, Authorization) is written to FILE as one JSON line,
then every message it receives ({"text": ...} or {"binary": length}) and at the end
{"closed": code}. On connecting it sends the SPEC messages in order: "t:TEXT" a text message,
"b:N" N binary bytes. With --close-after it then closes with code 1000; otherwise it waits.
"""
import argparse
import asyncio
import http
import json

import websockets


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--refuse", type=int)
    parser.add_argument("--send", action="append", default=[])
    parser.add_argument("--close-after", action="store_true")
    args = parser.parse_args()

    def write(entry: dict) -> None:
        with open(args.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    async def check(path, headers):
        write({"path": path, "authorization": headers.get("Authorization")})
        if args.refuse:
            return (http.HTTPStatus(args.refuse), [("Content-Length", "0")], b"")
        return None

    async def serve(ws, _path=None):
        for spec in args.send:
            kind, _, value = spec.partition(":")
            await ws.send(value if kind == "t" else b"\x07" * int(value))
        if args.close_after:
            await ws.close(1000)
        try:
            async for message in ws:
                write({"text": message} if isinstance(message, str) else {"binary": len(message)})
        except websockets.ConnectionClosed:
            pass
        write({"closed": ws.close_code})

    async def run() -> None:
        async with websockets.serve(serve, "127.0.0.1", 0, max_size=None, process_request=check,
                                    ping_interval=None) as server:
            print("port", server.sockets[0].getsockname()[1], flush=True)
            await asyncio.Future()

    asyncio.run(run())


if __name__ == "__main__":
    main()
