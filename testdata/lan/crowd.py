#!/usr/bin/python3
"""Strangers on the venue network, for the device server's tests: many loopback source addresses
(127.0.0.x) guessing pairing codes or holding idle TLS connections, and one paired device asking
for its events meanwhile. Prints one JSON line with what each saw, times in seconds from the start.

Every run is bounded: a fixed number of connections and requests, each with a time limit.
"""
import argparse
import json
import os
import resource
import socket
import ssl
import threading
import time

TLS = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
TLS.check_hostname = False
TLS.verify_mode = ssl.CERT_NONE
START = time.monotonic()


def since():
    return round(time.monotonic() - START, 3)


def connect(port, source, seconds):
    raw = socket.create_connection(("127.0.0.1", port), timeout=seconds, source_address=(source, 0))
    return TLS.wrap_socket(raw)


def request(port, source, method, path, headers=(), body=b"", seconds=20):
    """The status of one request on a connection of its own, 0 when it got no answer."""
    try:
        with connect(port, source, seconds) as s:
            head = [f"{method} {path} HTTP/1.1", "Host: x", "Connection: close", f"Content-Length: {len(body)}", *headers]
            s.sendall(("\r\n".join(head) + "\r\n\r\n").encode() + body)
            answer = b""
            while b"\r\n" not in answer:
                piece = s.recv(4096)
                if not piece:
                    break
                answer += piece
            return int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/1.1 ") else 0
    except (OSError, ValueError):
        return 0


def wrong_code(port, source):
    body = json.dumps({"code": "not-a-code", "deviceName": "Guess", "role": "terminal", "appVersion": "1"}).encode()
    return request(port, source, "POST", "/v1/pair", ["Content-Type: application/json"], body)


def device_events(args):
    return request(args.port, "127.0.0.1", "GET", "/v1/events?afterSeq=0&epoch=1",
                   [f"Authorization: Bearer {args.token}", f"X-Corvanto-Device: {args.device}"], seconds=args.seconds)


def in_threads(jobs):
    """Runs each job on a thread of its own; their results, in the order given."""
    results = [None] * len(jobs)

    def run(i, job):
        results[i] = job()

    threads = [threading.Thread(target=run, args=(i, job)) for i, job in enumerate(jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    return results


def source(n):
    return f"127.0.0.{10 + n}"


def pairing_flood(args):
    """--addresses x --per wrong codes at once; the device asks once they are all on their way."""
    def guess(address):
        return lambda: (wrong_code(args.port, address), since())

    def device():
        """Its worst status, when its last request was answered, and the median of its requests'
        times."""
        time.sleep(args.settle)
        statuses, took = [], []
        for _ in range(args.asks):
            began = time.monotonic()
            statuses.append(device_events(args))
            took.append(time.monotonic() - began)
        worst = next((s for s in statuses if s != 200), 200)
        return (worst, since(), round(sorted(took)[len(took) // 2], 4))

    jobs = [guess(source(a)) for a in range(args.addresses) for _ in range(args.per)] + [device]
    *guesses, seen = in_threads(jobs)
    return {"device": seen, "guesses": guesses}


def hold(args):
    """--addresses x --per idle connections held open (TLS ones, or with --raw plain TCP that never
    starts its handshake); then, with --ready-file, says so and waits for --go-file (30 s at most);
    then the device asks; then all close, and the device asks again."""
    resource.setrlimit(resource.RLIMIT_NOFILE, (resource.getrlimit(resource.RLIMIT_NOFILE)[1],) * 2)
    held, refused = [], 0
    for a in range(args.addresses):
        for _ in range(args.per):
            try:
                if args.raw:
                    held.append(socket.create_connection(("127.0.0.1", args.port), timeout=2, source_address=(source(a), 0)))
                else:
                    held.append(connect(args.port, source(a), 2))
            except OSError:
                refused += 1
    time.sleep(args.settle)
    if args.ready_file:
        open(args.ready_file, "w").close()
        deadline = time.monotonic() + 30
        while not os.path.exists(args.go_file) and time.monotonic() < deadline:
            time.sleep(0.05)
    status = device_events(args)
    for s in held:
        s.close()
    time.sleep(args.settle)
    after = device_events(args)
    return {"held": len(held), "refused": refused, "device": status, "after": after}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["pairing-flood", "hold"])
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--token", required=True)
    p.add_argument("--device", required=True)
    p.add_argument("--addresses", type=int, default=8)
    p.add_argument("--per", type=int, default=4)
    p.add_argument("--settle", type=float, default=0.5)
    p.add_argument("--seconds", type=float, default=10, help="the device's request's time limit")
    p.add_argument("--raw", action="store_true")
    p.add_argument("--ready-file")
    p.add_argument("--go-file")
    p.add_argument("--asks", type=int, default=5, help="the device's requests, one after another")
    args = p.parse_args()
    print(json.dumps(pairing_flood(args) if args.mode == "pairing-flood" else hold(args)), flush=True)


if __name__ == "__main__":
    main()
