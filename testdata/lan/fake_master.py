"""A master that speaks only what a test tells it: on plain ws://127.0.0.1, it reads one client
hello, sends the given frames in order and closes; /v1/snapshot and /v1/reference answer fixed
minimal bodies, each path asked for written as a line to --requests-file when given. Writes its
port to --port-file; ends after --streams streams (each sent the same frames; one unless given)
or --limit seconds."""
import argparse
import asyncio
import http
import json

import websockets

SNAPSHOT = json.dumps({"epoch": 0, "seq": 0, "tables": {}}).encode()
REFERENCE = json.dumps({"catalogCache": [], "venueConfig": [], "staff": [], "devices": [], "images": [],
                        "imagesUnchanged": False}).encode()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--frames", required=True)
    parser.add_argument("--limit", type=float, default=30)
    parser.add_argument("--requests-file")
    parser.add_argument("--streams", type=int, default=1)
    args = parser.parse_args()
    frames = json.loads(args.frames)
    done = asyncio.Event()
    ended = [0]

    async def answer(path, headers):
        if args.requests_file:
            with open(args.requests_file, "a") as f:
                f.write(path.split("?")[0] + "\n")
        if path.startswith("/v1/snapshot"):
            return http.HTTPStatus.OK, [("Content-Type", "application/json")], SNAPSHOT
        if path.startswith("/v1/reference"):
            return http.HTTPStatus.OK, [("Content-Type", "application/json")], REFERENCE
        return None

    async def stream(ws, path):
        try:
            await asyncio.wait_for(ws.recv(), 10)
            for frame in frames:
                if "text" in frame:
                    await ws.send(frame["text"])
                elif "binary" in frame:
                    await ws.send(frame["binary"].encode())
                elif "sleep" in frame:
                    await asyncio.sleep(frame["sleep"])
            await ws.close()
        except websockets.ConnectionClosed:
            pass  # the client went first
        finally:
            ended[0] += 1
            if ended[0] >= args.streams:
                done.set()

    async with websockets.serve(stream, "127.0.0.1", 0, process_request=answer) as server:
        port = server.sockets[0].getsockname()[1]
        with open(args.port_file + ".tmp", "w") as f:
            f.write(str(port))
        import os
        os.rename(args.port_file + ".tmp", args.port_file)
        try:
            await asyncio.wait_for(done.wait(), args.limit)
        except asyncio.TimeoutError:
            pass


asyncio.run(main())
