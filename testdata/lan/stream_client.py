#!/usr/bin/python3
"""An independent device on the master's event stream, for the LAN server's tests.

Connects with Debian's python3-websockets, checks the master's certificate against the expected
fingerprint itself (no certificate authority is involved), sends the hello it is given and prints
every frame it receives as one line, then one last line "CLOSED <code>" (the close code the master
sent, 1005 for an empty close frame, 1006 for a connection dropped without one) or "DONE".

Every run is bounded: at most --frames frames and --seconds seconds.
"""
import argparse
import asyncio
import hashlib
import json
import socket
import ssl
import sys
import time

import websockets


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--token", required=True)
    p.add_argument("--device", required=True)
    p.add_argument("--fingerprint", required=True)
    p.add_argument("--hello", required=True, help="the first frame's text, sent as it is")
    p.add_argument("--ping-first", action="store_true", help="send a ping instead of the hello")
    p.add_argument("--silent", action="store_true", help="send nothing at all, only read")
    p.add_argument("--frames", type=int, default=100000)
    p.add_argument("--seconds", type=float, default=20)
    p.add_argument("--until-seq", type=int, default=None,
                   help="stop after the first heartbeat whose seq reaches this")
    p.add_argument("--read-nothing", type=float, default=None,
                   help="after the hello, read nothing for this many seconds, then read on")
    p.add_argument("--deaf", type=float, default=None,
                   help="after the hello, the whole client stands still this many seconds (no pong, nothing "
                        "read), as a device losing power looks from the master")
    p.add_argument("--ready-file", default=None, help="written once the master's hello has arrived")
    p.add_argument("--seen-file", default=None, help="written once an event reaching --seen-seq has arrived")
    p.add_argument("--seen-seq", type=int, default=None)
    args = p.parse_args()

    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if args.read_nothing is not None:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.settimeout(args.seconds)
    sock.connect(("127.0.0.1", args.port))
    sock.settimeout(None)
    headers = {"Authorization": "Bearer " + args.token, "X-Corvanto-Device": args.device,
               "X-Corvanto-Version": "1.2.0"}
    out = []

    async def run():
        async with websockets.connect(
                f"wss://127.0.0.1:{args.port}/v1/stream", ssl=ctx, sock=sock, server_hostname="127.0.0.1",
                extra_headers=headers, max_size=8 * 1024 * 1024, ping_interval=None,
                max_queue=1 if args.read_nothing is not None else 32,
                read_limit=2048 if args.read_nothing is not None else 2 ** 16) as ws:
            der = ws.transport.get_extra_info("ssl_object").getpeercert(binary_form=True)
            if hashlib.sha256(der).hexdigest() != args.fingerprint:
                print("FINGERPRINT MISMATCH", flush=True)
                return
            count = 0
            try:
                if args.silent:
                    pass
                elif args.ping_first:
                    pong = await ws.ping()
                    pong.add_done_callback(lambda f: f.cancelled() or f.exception())
                else:
                    await ws.send(args.hello)
                while count < args.frames:
                    text = await ws.recv()
                    count += 1
                    print(text, flush=True)
                    frame = json.loads(text)
                    if (args.seen_file and frame.get("type") == "event"
                            and frame["event"].get("seq", -1) >= args.seen_seq):
                        open(args.seen_file, "w").close()
                    if frame.get("type") == "hello":
                        if args.ready_file:
                            open(args.ready_file, "w").close()
                        if args.read_nothing is not None:
                            await asyncio.sleep(args.read_nothing)
                        if args.deaf is not None:
                            time.sleep(args.deaf)
                    if (args.until_seq is not None and frame.get("type") == "heartbeat"
                            and frame.get("seq", -1) >= args.until_seq):
                        break
                print("DONE", flush=True)
            except websockets.ConnectionClosed as closed:
                code = closed.rcvd.code if closed.rcvd is not None else 1006
                print(f"CLOSED {code}", flush=True)
                out.append(code)

    try:
        await asyncio.wait_for(run(), args.seconds)
    except websockets.ConnectionClosed as closed:
        if not out:  # the closing handshake failed after the reason was printed already
            code = closed.rcvd.code if closed.rcvd is not None else 1006
            print(f"CLOSED {code}", flush=True)
    except asyncio.TimeoutError:
        print("TIMEOUT", flush=True)
    except (websockets.InvalidStatusCode, websockets.InvalidHandshake) as e:
        print(f"REFUSED {e}", flush=True)
    except OSError as e:
        print(f"DROPPED {e}", flush=True)


asyncio.run(main())
