#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1 for one case of the SMTP sender's tests.

argv: the case and a scratch folder. Prints one JSON line of facts ({"port", "ca"}), serves
until its standard input closes, then prints one JSON line: the messages it took (envelope
and data) and the logins it saw, and exits.
"""
import asyncio
import json
import os
import socket
import ssl
import subprocess
import sys
import threading

from program_harness import smtp_server

CASE, SCRATCH = sys.argv[1], sys.argv[2]
USER, PASSWORD = "waiter@venue.test", "s3cret pass"


def test_ca():
    """A CA of our own and a server certificate for 127.0.0.1 signed by it."""
    ca_key, ca, key, csr, cert = (os.path.join(SCRATCH, n) for n in ("ca.key", "ca.pem", "server.key", "server.csr", "server.pem"))
    run = lambda *a: subprocess.run(a, check=True, capture_output=True, timeout=60)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2",
        "-subj", "/CN=Corvanto test CA")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    ext = os.path.join(SCRATCH, "ext.cnf")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
        "-days", "2", "-extfile", ext)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return ca, context


taken, logins = [], []


def silent():
    """Accepts connections and never says a word; on a port of its own binding, so that no other
    test can take it first."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    held = []

    def accept():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            held.append(conn)

    threading.Thread(target=accept, daemon=True).start()
    return server


def main():
    ca, context = test_ca() if CASE in ("starttls", "tls") else (None, None)
    if CASE == "silent":
        server = silent()
        print(json.dumps({"port": server.getsockname()[1], "ca": ca}), flush=True)
        sys.stdin.read()
        server.close()
        print(json.dumps({"messages": [], "logins": []}), flush=True)
        return

    from aiosmtpd.smtp import AuthResult

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            if CASE == "451":
                return "451 4.3.0 the mailbox is busy, try again later"
            taken.append({"from": envelope.mail_from, "rcpts": envelope.rcpt_tos,
                          "data": envelope.original_content.decode("utf-8", "replace")})
            return "250 2.0.0 Ok: queued as 4F2A9C"

    def authenticator(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode() if isinstance(auth_data.login, bytes) else auth_data.login
        password = auth_data.password.decode() if isinstance(auth_data.password, bytes) else auth_data.password
        logins.append([mechanism, login, password])
        return AuthResult(success=CASE != "535" and login == USER and password == PASSWORD, handled=False)

    options = {"server_hostname": "127.0.0.1"}
    if CASE == "noauth":
        smtp = {"auth_require_tls": True}  # no TLS here, so AUTH is never offered
    elif CASE == "starttls":
        smtp = {"tls_context": context, "require_starttls": True, "authenticator": authenticator}
    elif CASE == "tls":
        options["ssl_context"] = context
        smtp = {"authenticator": authenticator, "auth_require_tls": False}  # the whole connection is TLS
    else:  # plain, 451, 535, login: AUTH offered without TLS
        smtp = {"authenticator": authenticator, "auth_require_tls": False}
    controller, port = smtp_server(Handler(), **options, **smtp)
    print(json.dumps({"port": port, "ca": ca}), flush=True)
    sys.stdin.read()
    controller.stop()
    print(json.dumps({"messages": taken, "logins": logins}), flush=True)


main()
