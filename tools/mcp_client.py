#!/usr/bin/env python3
"""A small assistant-side client for the master's /v1/mcp endpoint (JSON-RPC 2.0 over POST).

It sends initialize, notifications/initialized, then whatever is asked (ping, tools/list,
tools/call NAME ARGS), with the bearer token and, after initialize, the protocol-version header.
Each reply is printed as one JSON line: {"status": ..., "body": ...}; an empty 202 prints a null
body. Standard library only; every request is bounded in time.

  tools/mcp_client.py --url http://127.0.0.1:7356/v1/mcp --token TOKEN --device ID \
      ping list 'call report_days {"from":"2026-03-01","to":"2026-03-07"}'

For the LAN route over HTTPS, --fingerprint pins the master's certificate (SHA-256, hex).
"""
import argparse
import hashlib
import http.client
import json
import ssl
import sys
import urllib.parse

VERSION = "2025-06-18"


def connect(url, fingerprint, timeout):
    """A connection to the endpoint; over HTTPS it accepts only the certificate pinned by SHA-256."""
    parts = urllib.parse.urlsplit(url)
    if parts.scheme == "http":
        return http.client.HTTPConnection(parts.hostname, parts.port or 80, timeout=timeout)
    if not fingerprint:
        raise SystemExit("an https endpoint needs --fingerprint")
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE  # the pin below is the check
    conn = http.client.HTTPSConnection(parts.hostname, parts.port or 443, timeout=timeout, context=ctx)
    conn.connect()
    der = conn.sock.getpeercert(binary_form=True)
    if hashlib.sha256(der).hexdigest() != fingerprint.replace(":", "").lower():
        conn.close()
        raise SystemExit("the master's certificate is not the pinned one")
    return conn


def post(args, message, version):
    headers = {"Content-Type": "application/json", "Authorization": "Bearer " + args.token}
    if args.device:
        headers["X-Corvanto-Device"] = args.device
    if version:
        headers["mcp-protocol-version"] = version
    conn = connect(args.url, args.fingerprint, args.timeout)
    try:
        conn.request("POST", urllib.parse.urlsplit(args.url).path or "/", body=json.dumps(message), headers=headers)
        response = conn.getresponse()
        status, text = response.status, response.read().decode()
    finally:
        conn.close()
    body = json.loads(text) if text else None
    print(json.dumps({"status": status, "body": body}, sort_keys=True), flush=True)
    return body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", required=True)
    parser.add_argument("--token", required=True)
    parser.add_argument("--device", default="")
    parser.add_argument("--fingerprint", default="")
    parser.add_argument("--timeout", type=float, default=20)
    parser.add_argument("--no-initialize", action="store_true")
    parser.add_argument("steps", nargs="*", help="ping | list | call NAME [JSON ARGS]")
    args = parser.parse_args()
    if len(args.steps) > 100:
        raise SystemExit("at most 100 steps")
    next_id = 1
    version = None
    if not args.no_initialize:
        answer = post(args, {"jsonrpc": "2.0", "id": next_id, "method": "initialize",
                                  "params": {"protocolVersion": VERSION, "capabilities": {},
                                             "clientInfo": {"name": "mcp_client.py", "version": "1"}}}, None)
        next_id += 1
        if answer and "result" in answer:
            version = answer["result"].get("protocolVersion", VERSION)
        post(args, {"jsonrpc": "2.0", "method": "notifications/initialized"}, version)
    for step in args.steps:
        words = step.split(" ", 2)
        if words[0] == "ping":
            message = {"jsonrpc": "2.0", "id": next_id, "method": "ping"}
        elif words[0] == "list":
            message = {"jsonrpc": "2.0", "id": next_id, "method": "tools/list"}
        elif words[0] == "call" and len(words) >= 2:
            arguments = json.loads(words[2]) if len(words) == 3 else {}
            message = {"jsonrpc": "2.0", "id": next_id, "method": "tools/call",
                       "params": {"name": words[1], "arguments": arguments}}
        else:
            raise SystemExit("unknown step: " + step)
        next_id += 1
        post(args, message, version)
    return 0


if __name__ == "__main__":
    sys.exit(main())
