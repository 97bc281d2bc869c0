"""The revenue service on an address of the test's network namespace, as the program's sender and
account check reach it through `b2b_http`: HTTPS with a certificate the test's own authority signs
for the service's host names, the waybill and invoice SOAP services (faults, negative STATUS codes)
the JSON interface (login with a token that expires, the organisation look-up) and the public
tax-privileges registry (its page's anti-forgery token and the grid's form posts). It keeps what
it was sent, so a test reads the service's side; switches make the next answer an HTTP status or a
negative STATUS of one operation.

    service = FakeRevenueService("10.99.0.1", 443, folder, password="pw", service_user="u:405000111")
    service.orgs["204567890"] = {"unId": "731", "name": "Acme LLC"}
    service.next_status = ("/Users/Authenticate", 503)
    service.privileges.append({"REALISATOR_SN": "204567890", "PROJECT_NAME": "Rural roads", "VAT": "კი", ...})
"""
import json
import os
import secrets
import ssl
import subprocess
import threading
import time
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs
from xml.sax.saxutils import escape

SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
NAMESPACE = "http://tempuri.org/"
# The service's host names, as the program lists them; the namespace's hosts file maps each here.
HOSTS = ("services.rs.ge", "www.revenue.mof.ge", "eapi.rs.ge", "www.rs.ge", "rs.ge", "eservices.rs.ge")
# The most one request may carry; the sender's largest is a few kilobytes.
BODY_LIMIT = 1 << 20
# The registry's grid columns, in the order it answers them.
PRIVILEGE_FIELDS = ("AGREEMENT_NAME", "PROJECT_NAME", "REALISATOR_NAME", "REALISATOR_SN", "START_DATE", "END_DATE", "VAT", "EXCISE",
                    "IMPORT_TAX", "STATUS", "REMARK")


def make_authority(folder):
    """A test authority and a server certificate for every host name; the authority's file."""
    names = ",".join(f"DNS:{h}" for h in HOSTS)
    (folder / "ext.cnf").write_text(f"subjectAltName={names}\n")
    steps = [
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key",
         "-out", "ca.pem", "-subj", "/CN=Corvanto-test-authority", "-days", "2"],
        ["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key",
         "-out", "server.csr", "-subj", f"/CN={HOSTS[0]}"],
        ["openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
         "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"],
    ]
    for step in steps:
        subprocess.run(step, cwd=folder, check=True, capture_output=True, timeout=60)
    return folder / "ca.pem"


def serve_here(folder, address, password, service_user, **kwargs):
    """The fake on `address` as the service's host names resolve in this namespace: the test's
    authority trusted through SSL_CERT_FILE and a hosts file bind-mounted over /etc/hosts (only this
    namespace's mounts see it). The running service."""
    authority = make_authority(folder)
    hosts = folder / "hosts"
    hosts.write_text("127.0.0.1 localhost\n" + "".join(f"{address} {h}\n" for h in HOSTS))
    subprocess.run(["mount", "--bind", str(hosts), "/etc/hosts"], check=True, timeout=10)
    os.environ["SSL_CERT_FILE"] = str(authority)
    return FakeRevenueService(address, 443, folder, password, service_user, **kwargs)


def envelope(operation, inner):
    return (f'<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="{SOAP}"><soap:Body>'
            f'<{operation}Response xmlns="{NAMESPACE}">{inner}</{operation}Response></soap:Body></soap:Envelope>')


def fault(text):
    return (f'<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="{SOAP}"><soap:Body><soap:Fault>'
            f'<faultcode>soap:Client</faultcode><faultstring>{escape(text)}</faultstring></soap:Fault></soap:Body></soap:Envelope>')


class FakeRevenueService:
    def __init__(self, host, port, folder, password, service_user, taxpayer="405000111"):
        self.password = password
        self.service_user = service_user
        self.taxpayer = taxpayer
        self.orgs = {}
        self.invoices = {}
        self.waybills = {}
        self.privileges = []  # registry rows, column -> text
        self.registry_token = secrets.token_hex(8)
        self.calls = []  # (host, operation or JSON path)
        self.next_status = None  # (operation or JSON path, HTTP status): the next such request gets that status
        self.negative = None  # (operation, code): the next such call answers that STATUS
        self.token_seconds = 3600
        self.tokens = {}  # token -> expiry (monotonic)
        self.lock = threading.Lock()
        self._next_id = 1000
        service = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def reply(self, status, body, kind):
                data = body.encode()
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                if length > BODY_LIMIT:
                    self.reply(413, "too large", "text/plain")
                    return
                body = self.rfile.read(length).decode("utf-8", "replace")
                host = (self.headers.get("Host") or "").split(":")[0].lower()
                with service.lock:
                    status, text, kind = service.answer(host, self.path, self.headers, body)
                self.reply(status, text, kind)

            def do_GET(self):
                host = (self.headers.get("Host") or "").split(":")[0].lower()
                with service.lock:
                    status, text, kind = service.page(host, self.path)
                self.reply(status, text, kind)

        self.server = ThreadingHTTPServer((host, port), Handler)
        self.server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(folder / "server.pem", folder / "server.key")
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def operations(self):
        with self.lock:
            return [what for _, what in self.calls]

    def _id(self):
        self._next_id += 1
        return self._next_id

    # --- one request ---------------------------------------------------------------------------

    def answer(self, host, path, headers, body):
        if host == "eapi.rs.ge":
            return self.json(path, headers, body)
        if host == "www.rs.ge":
            return self.grid(path, body)
        return self.soap(host, path, body)

    # --- the tax-privileges registry -------------------------------------------------------------

    def page(self, host, path):
        self.calls.append((host, path))
        if refused := self.refused(path):
            return refused
        if host != "www.rs.ge" or path != "/taxprivileges":
            return 404, "not here", "text/plain"
        return 200, ('<html><body><form><input type="hidden" name="__RequestVerificationToken" '
                     f'value="{self.registry_token}" /></form></body></html>'), "text/html; charset=utf-8"

    def grid(self, path, body):
        self.calls.append(("www.rs.ge", path))
        if refused := self.refused(path):
            return refused
        if path != "/Zelt.Module/TaxPrivileges/TaxPrivilegesGrid":
            return 404, "not here", "text/plain"
        form = {name: values[0] for name, values in parse_qs(body, keep_blank_values=True).items()}
        if form.get("__RequestVerificationToken") != self.registry_token:
            return 400, "no token", "text/plain"
        rows = self.privileges
        n = 0
        while f"gridData[FilterExpression][{n}][FieldName]" in form:
            at = f"gridData[FilterExpression][{n}]"
            field, value = form[f"{at}[FieldName]"], form[f"{at}[FilterValueStr]"]
            exact = form[f"{at}[Func]"] == "0"
            rows = [r for r in rows if (r.get(field, "") == value if exact else value.lower() in r.get(field, "").lower())]
            n += 1
        start, size = int(form.get("gridData[StartRowIndex]", "0")), int(form.get("gridData[MaximumRows]", "100"))
        page = [[r.get(f) for f in PRIVILEGE_FIELDS] for r in rows[start:start + size]]
        return 200, json.dumps({"Data": {"Fields": list(PRIVILEGE_FIELDS), "Rows": page, "Summary": {"_Count": len(rows)}}}), "application/json"

    def refused(self, what):
        """The switched HTTP status for this operation or path, once."""
        if self.next_status is None or self.next_status[0] != what:
            return None
        status, self.next_status = self.next_status[1], None
        self.calls.append(("", f"HTTP {status}"))
        return status, "unavailable", "text/plain"

    def json(self, path, headers, body):
        self.calls.append(("eapi.rs.ge", path))
        if refused := self.refused(path):
            return refused
        sent = json.loads(body or "{}")

        def data(value, code=0, text="ok"):
            return 200, json.dumps({"STATUS": {"ID": code, "TEXT": text}, "DATA": value}), "application/json"

        if path == "/Users/Authenticate":
            if sent.get("USERNAME") != self.service_user or sent.get("PASSWORD") != self.password:
                return data(None, -1, "wrong user name or password")
            token = f"token-{self._id()}"
            self.tokens[token] = time.monotonic() + self.token_seconds
            return data({"ACCESS_TOKEN": token, "EXPIRES_IN": self.token_seconds})
        bearer = (headers.get("Authorization") or "").removeprefix("bearer ")
        if self.tokens.get(bearer, 0) < time.monotonic():
            return 401, json.dumps({"message": "the token has expired"}), "application/json"
        if path == "/Org/GetOrgInfoByTin":
            tin = str(sent.get("Tin", ""))
            org = self.orgs.get(tin)
            if not org:
                return data({"Tin": tin})
            return data({"Tin": tin, "Name": org["name"], "Address": "Tbilisi", "IsVatPayer": org.get("vatPayer", True),
                         "IsDiplomat": False, "UnID": org["unId"]})
        return 404, json.dumps({"message": "no such path"}), "application/json"

    def soap(self, host, path, body):
        try:
            root = ET.fromstring(body.encode())
            call = next(iter(root.find(f"{{{SOAP}}}Body")))
        except (ET.ParseError, StopIteration, TypeError):
            return 400, "unreadable request", "text/plain"
        operation = call.tag.split("}")[-1]
        self.calls.append((host, operation))
        if refused := self.refused(operation):
            return refused
        family = {"/WayBillService/WayBillService.asmx": "services.rs.ge", "/ntosservice/ntosservice.asmx": "www.revenue.mof.ge"}.get(path)
        if family != host:
            return 404, "no such service", "text/plain"

        def arg(name):
            found = call.find(f".//{{{NAMESPACE}}}{name}")
            return (found.text or "") if found is not None else ""

        def ok(inner):
            return 200, envelope(operation, inner), "text/xml; charset=utf-8"

        if arg("sp") != self.password or arg("su") != self.service_user:
            if operation == "chek_service_user":
                return ok("<chek_service_userResult>false</chek_service_userResult>")
            return 500, fault("the service user or password is wrong"), "text/xml; charset=utf-8"
        if self.negative and self.negative[0] == operation:
            code = self.negative[1]
            self.negative = None
            return ok(f"<{operation}Result><STATUS>{code}</STATUS></{operation}Result>")
        handler = getattr(self, f"op_{operation}", None)
        if handler is None:
            return 500, fault(f"no operation {operation}"), "text/xml; charset=utf-8"
        return ok(handler(arg, call))

    # --- the waybill service -------------------------------------------------------------------

    def op_chek_service_user(self, arg, call):
        return "<chek_service_userResult>true</chek_service_userResult><un_id>555</un_id>"

    def op_get_tin_from_un_id(self, arg, call):
        return f"<get_tin_from_un_idResult>{self.taxpayer}</get_tin_from_un_idResult>"

    def op_get_error_codes(self, arg, call):
        return ("<get_error_codesResult><ERROR_CODES><ERROR_CODE><ID>-100</ID><TEXT>the buyer is not registered</TEXT>"
                "</ERROR_CODE></ERROR_CODES></get_error_codesResult>")

    # --- the invoice service -------------------------------------------------------------------

    def op_chek(self, arg, call):
        return "<chekResult>true</chekResult><user_id>77</user_id>"

    def op_save_invoice(self, arg, call):
        number = self._id()
        self.invoices[number] = {"id": number, "status": 0, "number": 0, "buyerUnId": arg("buyer_un_id"),
                                 "date": arg("operation_date"), "lines": []}
        return f"<save_invoiceResult>true</save_invoiceResult><invois_id>{number}</invois_id>"

    def op_save_invoice_desc(self, arg, call):
        invoice = self.invoices.get(int(arg("invois_id") or 0))
        if not invoice:
            return "<save_invoice_descResult>false</save_invoice_descResult>"
        invoice["lines"].append({"id": self._id(), "goods": arg("goods"), "unit": arg("g_unit"), "quantity": arg("g_number"),
                                 "amount": arg("full_amount"), "vat": arg("drg_amount")})
        return "<save_invoice_descResult>true</save_invoice_descResult>"

    def op_change_invoice_status(self, arg, call):
        invoice = self.invoices.get(int(arg("inv_id") or 0))
        if not invoice:
            return "<change_invoice_statusResult>false</change_invoice_statusResult>"
        status = int(arg("status"))
        if status == -1:
            del self.invoices[invoice["id"]]
        else:
            invoice["status"] = status
            if status == 1 and invoice["number"] == 0:
                invoice["number"] = 90000 + invoice["id"]
        return "<change_invoice_statusResult>true</change_invoice_statusResult>"

    def op_get_invoice(self, arg, call):
        invoice = self.invoices.get(int(arg("invois_id") or 0))
        if not invoice:
            return "<get_invoiceResult>false</get_invoiceResult>"
        return (f"<get_invoiceResult>true</get_invoiceResult><f_series>ეა</f_series><f_number>{invoice['number']}</f_number>"
                f"<reg_dt>2026-05-01T14:00:00</reg_dt><status>{invoice['status']}</status>")

    def op_get_invoice_desc(self, arg, call):
        invoice = self.invoices.get(int(arg("invois_id") or 0)) or {"lines": []}
        rows = "".join(f"<invoices_descs><id>{l['id']}</id><goods>{escape(l['goods'])}</goods></invoices_descs>" for l in invoice["lines"])
        return f"<get_invoice_descResult><schema/><diffgram><DocumentElement>{rows}</DocumentElement></diffgram></get_invoice_descResult>"

    def op_get_seller_invoices(self, arg, call):
        tins = {org["unId"]: tin for tin, org in self.orgs.items()}
        rows = "".join(
            f"<invoices><ID>{i['id']}</ID><BUYER_TIN>{tins.get(i['buyerUnId'], '')}</BUYER_TIN>"
            f"<FULL_AMOUNT>{sum(float(l['amount']) for l in i['lines']):.2f}</FULL_AMOUNT></invoices>"
            for i in self.invoices.values())
        return f"<get_seller_invoicesResult><DocumentElement>{rows}</DocumentElement></get_seller_invoicesResult>"

    # --- waybills --------------------------------------------------------------------------------

    def op_save_waybill(self, arg, call):
        number = self._id()
        amounts = [float(e.text or 0) for e in call.iter(f"{{{NAMESPACE}}}AMOUNT")]
        names = [e.text or "" for e in call.iter(f"{{{NAMESPACE}}}W_NAME")]
        self.waybills[number] = {"id": number, "status": 0, "number": 0, "buyerTin": arg("BUYER_TIN"), "endAddress": arg("END_ADDRESS"),
                                 "transId": arg("TRANS_ID"), "amount": round(sum(amounts), 2), "goods": names}
        return f"<save_waybillResult><RESULT><STATUS>0</STATUS><ID>{number}</ID></RESULT></save_waybillResult>"

    def op_send_waybill(self, arg, call):
        waybill = self.waybills.get(int(arg("waybill_id") or 0))
        if not waybill:
            return "<send_waybillResult>-1</send_waybillResult>"
        waybill["status"] = 1
        waybill["number"] = 5000 + waybill["id"]
        return f"<send_waybillResult>{waybill['number']}</send_waybillResult>"

    def op_get_waybill(self, arg, call):
        waybill = self.waybills.get(int(arg("waybill_id") or 0))
        if not waybill:
            return "<get_waybillResult><WAYBILL></WAYBILL></get_waybillResult>"
        return (f"<get_waybillResult><WAYBILL><STATUS>{waybill['status']}</STATUS><WAYBILL_NUMBER>{waybill['number']}</WAYBILL_NUMBER>"
                "<ACTIVATE_DATE>2026-05-01T14:00:00</ACTIVATE_DATE></WAYBILL></get_waybillResult>")
