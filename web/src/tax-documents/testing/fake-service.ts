// A fake of the revenue service for the sender's tests, written from its wire forms: the invoice
// and waybill SOAP services with their faults and negative STATUS codes, and the JSON interface's
// login and organisation look-up. It keeps what it was sent, so a test reads the service's side.
// Reached through an Http that fills the password in for the placeholder, as the back end does.
import type { Http, HttpAnswer, HttpRequest } from '../service';

type Invoice = { id: number; status: number; number: number; buyerUnId: string; lines: { id: number; goods: string; amount: string; vat: string }[]; date: string; corrects?: number; kType?: number };
type Waybill = { id: number; status: number; number: number; buyerTin: string; amount: number };

const xmlEscape = (text: string) => text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]!);

function envelope(operation: string, inner: string): string {
  return `<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><${operation}Response xmlns="http://tempuri.org/">${inner}</${operation}Response></soap:Body></soap:Envelope>`;
}

export class FakeRevenueService {
  readonly password: string;
  readonly invoices = new Map<number, Invoice>();
  readonly waybills = new Map<number, Waybill>();
  readonly orgs = new Map<string, { unId: string; name: string; diplomat?: boolean }>();
  readonly calls: string[] = [];
  // The next answers to give instead of the service's own: an HTTP status, or a negative STATUS.
  httpStatus: number | null = null;
  negative: { operation: string; code: number } | null = null;
  // A line the invoice service does not save, by its goods' name.
  refuseLine: string | null = null;
  // The one service user the service knows, and the taxpayer it belongs to.
  serviceUser = 'venue:405000111';
  taxpayer = '405000111';
  private nextId = 1000;

  constructor(password = 'p<&"\'x') {
    this.password = password;
  }

  /** The relay as the page sees it, with the back end's placeholder fill. */
  readonly http: Http = async (request: HttpRequest): Promise<HttpAnswer> => {
    let body = request.body ?? '';
    if (request.secretPlaceholder) {
      const type = request.headers.find((pair) => pair[0]?.toLowerCase() === 'content-type')?.[1] ?? '';
      const written = type.startsWith('application/json') ? JSON.stringify(this.password).slice(1, -1) : xmlEscape(this.password);
      body = body.split(request.secretPlaceholder).join(written);
    }
    if (this.httpStatus !== null) {
      const status = this.httpStatus;
      this.httpStatus = null;
      return { status, contentType: 'text/plain', body: 'unavailable' };
    }
    if (request.url.includes('/Users/Authenticate') || request.url.includes('/Org/')) return this.json(request.url, body);
    return this.soap(body);
  };

  private json(url: string, body: string): HttpAnswer {
    const sent = JSON.parse(body) as Record<string, unknown>;
    const answer = (data: unknown, id = 0) => ({ status: 200, contentType: 'application/json', body: JSON.stringify({ STATUS: { ID: id, TEXT: id < 0 ? 'refused' : 'ok' }, DATA: data }) });
    if (url.endsWith('/Users/Authenticate')) {
      this.calls.push('Authenticate');
      if (sent.PASSWORD !== this.password) return answer(null, -1);
      return answer({ ACCESS_TOKEN: 'token-1', EXPIRES_IN: 3600 });
    }
    this.calls.push('GetOrgInfoByTin');
    const org = this.orgs.get(String(sent.Tin));
    return answer(org ? { Tin: sent.Tin, Name: org.name, Address: 'Tbilisi', IsVatPayer: true, IsDiplomat: org.diplomat === true, UnID: org.unId } : { Tin: sent.Tin });
  }

  private soap(body: string): HttpAnswer {
    const doc = new DOMParser().parseFromString(body, 'text/xml');
    const op = doc.getElementsByTagName('soap:Body')[0]!.firstElementChild!;
    const operation = op.localName;
    this.calls.push(operation);
    const arg = (name: string) => op.getElementsByTagName(name)[0]?.textContent ?? '';
    const ok = (inner: string) => ({ status: 200, contentType: 'text/xml', body: envelope(operation, inner) });
    if (arg('sp') !== this.password)
      return { status: 500, contentType: 'text/xml', body: `<?xml version="1.0"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><soap:Fault><faultstring>bad password</faultstring></soap:Fault></soap:Body></soap:Envelope>` };
    if (this.negative && this.negative.operation === operation) {
      const code = this.negative.code;
      this.negative = null;
      return ok(`<${operation}Result><STATUS>${code}</STATUS></${operation}Result>`);
    }
    switch (operation) {
      case 'chek_service_user':
        return arg('su') === this.serviceUser ? ok(`<chek_service_userResult>true</chek_service_userResult><un_id>555</un_id>`) : ok('<chek_service_userResult>false</chek_service_userResult>');
      case 'get_tin_from_un_id':
        return ok(`<get_tin_from_un_idResult>${this.taxpayer}</get_tin_from_un_idResult>`);
      case 'chek':
        return ok('<chekResult>true</chekResult><user_id>77</user_id>');
      case 'get_error_codes':
        return ok('<get_error_codesResult><ERROR_CODES><ERROR_CODE><ID>-100</ID><TEXT>the buyer is not registered</TEXT></ERROR_CODE></ERROR_CODES></get_error_codesResult>');
      case 'save_invoice': {
        const id = this.nextId++;
        this.invoices.set(id, { id, status: 0, number: 0, buyerUnId: arg('buyer_un_id'), lines: [], date: arg('operation_date') });
        return ok(`<save_invoiceResult>true</save_invoiceResult><invois_id>${id}</invois_id>`);
      }
      case 'save_invoice_desc': {
        const invoice = this.invoices.get(Number(arg('invois_id')));
        if (!invoice || arg('goods') === this.refuseLine) return ok('<save_invoice_descResult>false</save_invoice_descResult>');
        invoice.lines.push({ id: this.nextId++, goods: arg('goods'), amount: arg('full_amount'), vat: arg('drg_amount') });
        return ok('<save_invoice_descResult>true</save_invoice_descResult>');
      }
      case 'change_invoice_status': {
        const invoice = this.invoices.get(Number(arg('inv_id')));
        if (!invoice) return ok('<change_invoice_statusResult>false</change_invoice_statusResult>');
        if (arg('status') === '-1') {
          this.invoices.delete(invoice.id);
          return ok('<change_invoice_statusResult>true</change_invoice_statusResult>');
        }
        invoice.status = Number(arg('status'));
        if (invoice.status === 1 && invoice.number === 0) invoice.number = 90000 + invoice.id;
        return ok('<change_invoice_statusResult>true</change_invoice_statusResult>');
      }
      case 'get_invoice': {
        const invoice = this.invoices.get(Number(arg('invois_id')));
        if (!invoice) return ok('<get_invoiceResult>false</get_invoiceResult>');
        return ok(`<get_invoiceResult>true</get_invoiceResult><f_series>ეა</f_series><f_number>${invoice.number}</f_number><reg_dt>2026-05-01T14:00:00</reg_dt><status>${invoice.status}</status>`);
      }
      // A corrector opens only on a confirmed invoice, one at a time.
      case 'get_makoreqtirebeli': {
        const open = [...this.invoices.values()].find((i) => i.corrects === Number(arg('invois_id')));
        return ok(`<get_makoreqtirebeliResult>true</get_makoreqtirebeliResult><k_id>${open?.id ?? -1}</k_id>`);
      }
      case 'k_invoice': {
        const corrected = this.invoices.get(Number(arg('inv_id')));
        if (!corrected || (corrected.status !== 2 && corrected.status !== 8)) return ok('<k_invoiceResult>false</k_invoiceResult><k_id>-1</k_id>');
        const id = this.nextId++;
        this.invoices.set(id, { id, status: 4, number: 0, buyerUnId: corrected.buyerUnId, lines: corrected.lines.map((l) => ({ ...l, id: this.nextId++ })), date: corrected.date, corrects: corrected.id, kType: Number(arg('k_type')) });
        return ok(`<k_invoiceResult>true</k_invoiceResult><k_id>${id}</k_id>`);
      }
      case 'get_invoice_desc': {
        const invoice = this.invoices.get(Number(arg('invois_id')));
        const rows = (invoice?.lines ?? []).map((l) => `<invoices_descs><id>${l.id}</id><goods>${xmlEscape(l.goods)}</goods></invoices_descs>`).join('');
        return ok(`<get_invoice_descResult><schema/><diffgram><DocumentElement>${rows}</DocumentElement></diffgram></get_invoice_descResult>`);
      }
      case 'delete_invoice_desc': {
        const invoice = this.invoices.get(Number(arg('inv_id')));
        const at = invoice?.lines.findIndex((l) => l.id === Number(arg('id'))) ?? -1;
        if (!invoice || at < 0) return ok('<delete_invoice_descResult>false</delete_invoice_descResult>');
        invoice.lines.splice(at, 1);
        return ok('<delete_invoice_descResult>true</delete_invoice_descResult>');
      }
      case 'get_seller_invoices': {
        const rows = [...this.invoices.values()]
          .map((i) => {
            const gross = i.lines.reduce((s, l) => s + Number(l.amount), 0);
            const tin = [...this.orgs.entries()].find(([, org]) => org.unId === i.buyerUnId)?.[0] ?? '';
            return `<invoices><ID>${i.id}</ID><BUYER_TIN>${tin}</BUYER_TIN><FULL_AMOUNT>${gross.toFixed(2)}</FULL_AMOUNT></invoices>`;
          })
          .join('');
        return ok(`<get_seller_invoicesResult><DocumentElement>${rows}</DocumentElement></get_seller_invoicesResult>`);
      }
      case 'save_waybill': {
        const id = this.nextId++;
        const amount = Array.from(op.getElementsByTagName('AMOUNT')).reduce((s, e) => s + Number(e.textContent), 0);
        this.waybills.set(id, { id, status: 0, number: 0, buyerTin: arg('BUYER_TIN'), amount });
        return ok(`<save_waybillResult><RESULT><STATUS>0</STATUS><ID>${id}</ID></RESULT></save_waybillResult>`);
      }
      case 'send_waybill': {
        const waybill = this.waybills.get(Number(arg('waybill_id')));
        if (!waybill) return ok('<send_waybillResult>-1</send_waybillResult>');
        waybill.status = 1;
        waybill.number = 5000 + waybill.id;
        return ok(`<send_waybillResult>${waybill.number}</send_waybillResult>`);
      }
      case 'close_waybill':
      case 'ref_waybill':
      case 'del_waybill': {
        const waybill = this.waybills.get(Number(arg('waybill_id')));
        const from = operation === 'close_waybill' ? [1] : operation === 'ref_waybill' ? [1, 2] : [0];
        if (!waybill || !from.includes(waybill.status)) return ok(`<${operation}Result>-1</${operation}Result>`);
        if (operation === 'del_waybill') this.waybills.delete(waybill.id);
        else waybill.status = operation === 'close_waybill' ? 2 : -2;
        return ok(`<${operation}Result>1</${operation}Result>`);
      }
      case 'get_waybill': {
        const waybill = this.waybills.get(Number(arg('waybill_id')));
        return ok(`<get_waybillResult><WAYBILL><STATUS>${waybill?.status ?? ''}</STATUS><WAYBILL_NUMBER>${waybill?.number ?? ''}</WAYBILL_NUMBER><ACTIVATE_DATE>2026-05-01T14:00:00</ACTIVATE_DATE></WAYBILL></get_waybillResult>`);
      }
      default:
        return { status: 500, contentType: 'text/xml', body: `<?xml version="1.0"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><soap:Fault><faultstring>no operation ${operation}</faultstring></soap:Fault></soap:Body></soap:Envelope>` };
    }
  }
}
