// The revenue service's adapter, one per country the documents are issued in (this build speaks
// to the one for "GE"): invoices and waybills saved, issued, withdrawn and read, and the
// organisation look-up. Operation and element names are the service's own. The password never
// reaches the page: each call writes a fresh placeholder where it goes, which the back end fills.
import { accountDocuments, type AccountDocumentDetail, type AccountDocumentRow, type Answer, type Direction, type DocumentKind } from './account-documents';
import { unitName, type DraftLine, type InvoiceDraft, type WaybillDraft } from './drafts';
import {
  child,
  isJsonObject,
  jsonCall,
  listOf,
  negativeStatus,
  numberOf,
  rejected,
  retryable,
  serviceError,
  soapCall,
  textOf,
  type Http,
  type SoapFamily,
  type SoapParams,
  type Tree,
} from './service';

export type Account = { su: string; unId: string; tin: string };

export type Organisation = { tin: string; name: string; address: string; isVatPayer: boolean; isDiplomat: boolean; unId: string | null };

export type ReadState = 'unknown' | 'drafted' | 'issued' | 'confirmed' | 'refused' | 'cancelled';
export type ReadDocument = { status: ReadState; number: string | null; details: Record<string, string> };

export type Adapter = {
  lookupTin(tin: string): Promise<Organisation>;
  saveInvoice(draft: InvoiceDraft, idempotencyKey: string): Promise<string>;
  activateInvoice(ref: string, idempotencyKey: string): Promise<string | null>;
  deleteInvoice(ref: string): Promise<void>;
  cancelInvoice(ref: string): Promise<void>;
  readInvoice(ref: string): Promise<ReadDocument>;
  listInvoices(since: string): Promise<{ ref: string; buyerTin: string; grossTotal: number }[]>;
  saveWaybill(draft: WaybillDraft, idempotencyKey: string): Promise<string>;
  sendWaybill(ref: string): Promise<string | null>;
  deleteWaybill(ref: string): Promise<void>;
  closeWaybill(ref: string): Promise<void>;
  cancelWaybill(ref: string): Promise<void>;
  readWaybill(ref: string): Promise<ReadDocument>;
  listWaybills(since: string): Promise<{ ref: string; buyerTin: string; grossTotal: number }[]>;
  listAccountDocuments(kind: DocumentKind, direction: Direction, from: string, to: string): Promise<AccountDocumentRow[]>;
  readAccountDocument(kind: DocumentKind, ref: string): Promise<AccountDocumentDetail | null>;
  answerAccountDocument(kind: DocumentKind, ref: string, answer: Answer): Promise<void>;
};

export type Placeholder = () => string;

// Major units at the service; minor here.
const major = (minor: number): string => (minor / 100).toFixed(2);
const minorOf = (major: number): number => Math.round(major * 100);

// The rows of an ASP.NET data set: every entry of the table elements inside its diffgram.
function dataSetRows(result: Tree): Tree[] {
  const diffgram = child(result, 'diffgram');
  const set = diffgram !== undefined && typeof diffgram === 'object' && !Array.isArray(diffgram) ? Object.values(diffgram)[0] : undefined;
  if (set === undefined || typeof set !== 'object' || Array.isArray(set)) return [];
  return Object.values(set).flatMap((rows) => listOf(rows));
}

// Why an invoice is corrected, as the service numbers it.
const CORRECTION_TYPES: Record<string, number> = { cancelled: 1, kind_changed: 2, price_changed: 3, returned: 4 };

export function quantity(quantityMilli: number): string {
  if (!Number.isInteger(quantityMilli)) throw retryable(`not integer thousandths: ${quantityMilli}`);
  return String(quantityMilli / 1000);
}

// The service's clock runs at UTC + 4 hours and writes no zone.
export function serviceTime(instant: Date): string {
  return new Date(instant.getTime() + 4 * 3600 * 1000).toISOString().slice(0, 19);
}

export function createGeorgianAdapter(http: Http, account: Account, placeholder: Placeholder): Adapter {
  let identity: { userId: string } | null = null;
  let token: { value: string; until: number } | null = null;
  const errorTexts = new Map<number, string>();

  const withSecret = (family: SoapFamily, operation: string, params: (sp: string) => SoapParams) => {
    const secret = placeholder();
    return soapCall(http, family, operation, params(secret), secret);
  };

  // A negative STATUS fails with its description from the service's list, looked up once.
  async function checked(family: SoapFamily, operation: string, params: (sp: string) => SoapParams): Promise<{ result: Tree; response: Tree }> {
    const answer = await withSecret(family, operation, params);
    const code = negativeStatus(answer.result);
    if (code === null) return answer;
    if (family === 'waybill' && errorTexts.size === 0) {
      try {
        const codes = await withSecret('waybill', 'get_error_codes', (sp) => [['su', account.su], ['sp', sp]]);
        for (const entry of listOf(child(child(codes.result, 'ERROR_CODES'), 'ERROR_CODE'))) {
          const id = numberOf(child(entry, 'ID'));
          const text = textOf(child(entry, 'TEXT'));
          if (id !== null && text) errorTexts.set(id, text);
        }
      } catch {
        // Without the list the code stands alone.
      }
    }
    throw serviceError(code, family === 'waybill' ? (errorTexts.get(code) ?? null) : null);
  }

  const invoiceCall = (operation: string, params: (sp: string) => SoapParams) => checked('invoice', operation, params);
  const waybillCall = (operation: string, params: (sp: string) => SoapParams) => checked('waybill', operation, params);

  async function userId(): Promise<string> {
    if (identity) return identity.userId;
    const answer = await invoiceCall('chek', (sp) => [['su', account.su], ['sp', sp], ['user_id', 0]]);
    const accepted = textOf(child(answer.response, 'chekResult')) === 'true';
    const id = textOf(child(answer.response, 'user_id'));
    if (!accepted || !id) throw retryable('the invoice service did not accept the service user, which invoices need');
    identity = { userId: id };
    return id;
  }

  async function accessToken(): Promise<string> {
    if (token && Date.now() < token.until - 30_000) return token.value;
    const secret = placeholder();
    const data = await jsonCall(http, '/Users/Authenticate', { USERNAME: account.su, PASSWORD: secret, DEVICE_CODE: null }, null, secret);
    if (!isJsonObject(data) || typeof data.ACCESS_TOKEN !== 'string') throw retryable('the Revenue Service asked for a second factor; documents cannot be sent this way');
    token = { value: data.ACCESS_TOKEN, until: Date.now() + (typeof data.EXPIRES_IN === 'number' ? data.EXPIRES_IN : 0) * 1000 };
    return token.value;
  }

  async function lookupTin(tin: string): Promise<Organisation> {
    const data = await jsonCall(http, '/Org/GetOrgInfoByTin', { Tin: tin }, await accessToken());
    const d = isJsonObject(data) ? data : {};
    const pick = (key: string): unknown => d[key] ?? d[key.toUpperCase()];
    const str = (key: string) => (typeof pick(key) === 'string' || typeof pick(key) === 'number' ? String(pick(key)) : '');
    return {
      tin: str('Tin') || tin,
      name: str('Name'),
      address: str('Address'),
      isVatPayer: pick('IsVatPayer') === true,
      isDiplomat: pick('IsDiplomat') === true,
      unId: str('UnID') || null,
    };
  }

  const vatOf = (line: DraftLine): number => {
    if (line.vatType === 1) return 0;
    if (line.vatType === 2) return -100;
    if (!Number.isFinite(line.vat)) throw rejected(`the line "${line.name}" states no VAT; raise the invoice again`);
    return line.vat;
  };

  async function setInvoiceStatus(user: string, ref: string, status: number): Promise<boolean> {
    const answer = await invoiceCall('change_invoice_status', (sp) => [['user_id', user], ['inv_id', ref], ['status', status], ['su', account.su], ['sp', sp]]);
    return textOf(answer.result) === 'true';
  }

  async function invoiceStatus(user: string, ref: string): Promise<{ status: number | null; number: string | null; tree: Tree }> {
    const answer = await invoiceCall('get_invoice', (sp) => [['user_id', user], ['invois_id', ref], ['su', account.su], ['sp', sp]]);
    const f = numberOf(child(answer.response, 'f_number'));
    return { status: numberOf(child(answer.response, 'status')), number: f !== null && f > 0 ? String(f) : null, tree: answer.response };
  }

  // Each line of the draft onto the invoice (or corrector) `id`; fails naming the line not saved.
  async function saveLines(user: string, id: string, lines: { line: DraftLine; vat: number }[]): Promise<void> {
    for (const { line, vat } of lines) {
      const desc = await invoiceCall('save_invoice_desc', (sp) => [
        ['user_id', user],
        ['id', 0],
        ['su', account.su],
        ['sp', sp],
        ['invois_id', id],
        ['goods', line.name],
        ['g_unit', unitName(line)],
        ['g_number', quantity(line.quantityMilli)],
        ['full_amount', major(line.amount)],
        ['drg_amount', major(vat)],
        ['aqcizi_amount', 0],
        ['akciz_id', 0],
      ]);
      if (textOf(child(desc.response, 'save_invoice_descResult')) !== 'true') throw rejected(`the Revenue Service did not save the line "${line.name}"`);
    }
  }

  async function saveInvoice(draft: InvoiceDraft): Promise<string> {
    if (draft.prevDocumentRef) return saveCorrection(draft, draft.prevDocumentRef);
    const buyer = await lookupTin(draft.buyerTin.trim());
    if (!buyer.unId) throw rejected(`the Revenue Service does not know the number ${draft.buyerTin.trim()}`);
    if (draft.waybillNumber) throw rejected('an invoice that cites a waybill is not supported yet: attach the waybill at the revenue service');
    const lines = draft.lines.map((line) => ({ line, vat: vatOf(line) }));
    const user = await userId();
    const operationDate = `${draft.operationDate}T00:00:00`;
    const saved = await invoiceCall('save_invoice', (sp) => [
      ['user_id', user],
      ['invois_id', 0],
      ['operation_date', operationDate],
      ['seller_un_id', account.unId],
      ['buyer_un_id', buyer.unId],
      ['overhead_no', ''],
      ['overhead_dt', operationDate],
      ['b_s_user_id', 0],
      ['su', account.su],
      ['sp', sp],
    ]);
    const id = textOf(child(saved.response, 'invois_id'));
    if (textOf(child(saved.response, 'save_invoiceResult')) !== 'true' || !id || id === '0') throw rejected('the Revenue Service did not save the invoice');
    try {
      await saveLines(user, id, lines);
    } catch (error) {
      await setInvoiceStatus(user, id, -1).catch(() => false);
      throw error;
    }
    return id;
  }

  // A correction goes onto the corrected invoice's corrector: one already sent stands; one only
  // saved is reused with its lines replaced; else the service opens a new one.
  async function saveCorrection(draft: InvoiceDraft, corrected: string): Promise<string> {
    const kType = draft.correctionReason ? CORRECTION_TYPES[draft.correctionReason] : undefined;
    if (kType === undefined) throw rejected('a correction must say why the invoice is corrected');
    const lines = draft.lines.map((line) => ({ line, vat: vatOf(line) }));
    const user = await userId();
    let corrector: string | null = null;
    const open = await invoiceCall('get_makoreqtirebeli', (sp) => [['user_id', user], ['invois_id', corrected], ['su', account.su], ['sp', sp]]);
    const openId = textOf(child(open.response, 'k_id'));
    if (openId && Number(openId) > 0) {
      const held = await invoiceStatus(user, openId);
      if (held.status === 5 || held.status === 8) return openId;
      if (held.status === 4) corrector = openId;
    }
    if (corrector === null) {
      const opened = await invoiceCall('k_invoice', (sp) => [['user_id', user], ['inv_id', corrected], ['k_type', kType], ['su', account.su], ['sp', sp]]);
      const id = textOf(child(opened.response, 'k_id'));
      if (textOf(child(opened.response, 'k_invoiceResult')) !== 'true' || !id || !(Number(id) > 0))
        throw rejected('the Revenue Service did not open a correction: it corrects only an invoice the buyer has confirmed, and only its latest correction');
      corrector = id;
    }
    const into = corrector;
    try {
      const held = await invoiceCall('get_invoice_desc', (sp) => [['user_id', user], ['invois_id', into], ['su', account.su], ['sp', sp]]);
      for (const row of dataSetRows(held.result)) {
        const id = textOf(child(row, 'id')) ?? textOf(child(row, 'ID'));
        if (!id) continue;
        const gone = await invoiceCall('delete_invoice_desc', (sp) => [['user_id', user], ['id', id], ['inv_id', into], ['su', account.su], ['sp', sp]]);
        if (textOf(gone.result) !== 'true') throw rejected('the Revenue Service did not replace the corrected lines');
      }
      await saveLines(user, into, lines);
    } catch (error) {
      await setInvoiceStatus(user, into, -1).catch(() => false);
      throw error;
    }
    return into;
  }

  // Moves an invoice to `status`; a refused move counts when the invoice already stands in one of `accepted`.
  async function moveInvoice(user: string, ref: string, status: number, accepted: number[], refusal: string): Promise<void> {
    if (await setInvoiceStatus(user, ref, status)) return;
    const again = await invoiceStatus(user, ref);
    if (again.status === null || !accepted.includes(again.status)) throw rejected(refusal);
  }

  async function activateInvoice(ref: string): Promise<string | null> {
    const user = await userId();
    const read = await invoiceStatus(user, ref);
    if (read.status === 4 || read.status === 5 || read.status === 8) await moveInvoice(user, ref, 5, [5, 8], 'the Revenue Service did not send the correction');
    else await moveInvoice(user, ref, 1, [1, 2], 'the Revenue Service did not send the invoice');
    return (await invoiceStatus(user, ref)).number;
  }

  // A confirmed invoice or corrector asks the buyer to agree to its cancellation; any other is deleted.
  async function cancelInvoice(ref: string): Promise<void> {
    const user = await userId();
    const read = await invoiceStatus(user, ref);
    if (read.status === 2 || read.status === 8) await moveInvoice(user, ref, 6, [6, 7], 'the Revenue Service did not accept the cancellation request');
    else if (!(await setInvoiceStatus(user, ref, -1))) throw rejected('the Revenue Service did not cancel the invoice');
  }

  async function readInvoice(ref: string): Promise<ReadDocument> {
    const read = await invoiceStatus(await userId(), ref);
    const s = read.status;
    const status: ReadState =
      s === null ? 'unknown'
      : s === -1 || s === 7 ? 'cancelled'
      : s === 0 ? (read.number ? 'refused' : 'drafted')
      : s === 4 ? 'drafted'
      : s === 2 || s === 3 || s === 8 ? 'confirmed'
      : 'issued';
    const details: Record<string, string> = {};
    const series = textOf(child(read.tree, 'f_series'));
    if (read.number && series) details.series = series;
    const activated = textOf(child(read.tree, 'reg_dt'));
    if (read.number && activated) details.activatedAt = activated;
    return { status, number: read.number, details };
  }

  async function listInvoices(since: string): Promise<{ ref: string; buyerTin: string; grossTotal: number }[]> {
    const user = await userId();
    const answer = await invoiceCall('get_seller_invoices', (sp) => [
      ['user_id', user],
      ['un_id', account.unId],
      ['s_dt', since],
      ['e_dt', serviceTime(new Date())],
      ['su', account.su],
      ['sp', sp],
    ]);
    return listOf(child(child(answer.result, 'DocumentElement'), 'invoices')).flatMap((row) => {
      const ref = textOf(child(row, 'ID'));
      const amount = numberOf(child(row, 'FULL_AMOUNT'));
      return ref ? [{ ref, buyerTin: textOf(child(row, 'BUYER_TIN')) ?? '', grossTotal: amount === null ? -1 : minorOf(amount) }] : [];
    });
  }

  async function waybillNumberCall(operation: string, params: (sp: string) => SoapParams): Promise<number> {
    const answer = await waybillCall(operation, params);
    const value = numberOf(answer.result);
    if (value === null) throw retryable(`${operation} returned an unreadable result: ${textOf(answer.result) ?? ''}`);
    return value;
  }

  async function saveWaybill(draft: WaybillDraft): Promise<string> {
    const goods = draft.lines.map((line) => ({
      ID: 0,
      W_NAME: line.name,
      UNIT_ID: line.unitId,
      UNIT_TXT: line.unitText ?? unitName(line),
      QUANTITY: quantity(line.quantityMilli),
      PRICE: major(line.unitPrice),
      AMOUNT: major(line.amount),
      BAR_CODE: line.code,
      VAT_TYPE: line.vatType,
    }));
    const answer = await waybillCall('save_waybill', (sp) => [
      ['su', account.su],
      ['sp', sp],
      [
        'waybill',
        {
          WAYBILL: {
            ID: 0,
            TYPE: draft.waybillType,
            SELER_UN_ID: account.unId,
            BUYER_TIN: draft.buyerTin ?? '',
            CHEK_BUYER_TIN: draft.buyerTin ? 1 : 0,
            BUYER_NAME: draft.buyerName ?? '',
            START_ADDRESS: draft.startAddress,
            END_ADDRESS: draft.endAddress,
            DRIVER_TIN: draft.driverTin ?? '',
            CHEK_DRIVER_TIN: draft.driverTin ? 1 : 0,
            DRIVER_NAME: draft.driverName ?? '',
            CAR_NUMBER: draft.carNumber ?? '',
            TRANS_ID: draft.transId,
            BEGIN_DATE: draft.beginDate,
            STATUS: 0,
            GOODS_LIST: { GOODS: goods },
          },
        },
      ],
    ]);
    const id = textOf(child(answer.result, 'ID')) ?? textOf(child(child(answer.result, 'RESULT'), 'ID'));
    if (!id || id === '0') throw retryable('save_waybill returned no id');
    return id;
  }

  async function sendWaybill(ref: string): Promise<string | null> {
    const number = await waybillNumberCall('send_waybill', (sp) => [['su', account.su], ['sp', sp], ['waybill_id', ref]]);
    if (number <= 0) throw retryable('the Revenue Service did not send the waybill');
    return String(number);
  }

  // Withdrawing, closing and cancelling a waybill each answer 1 when done.
  const waybillAct = (operation: string, verb: string) => async (ref: string): Promise<void> => {
    if ((await waybillNumberCall(operation, (sp) => [['su', account.su], ['sp', sp], ['waybill_id', ref]])) !== 1)
      throw retryable(`the Revenue Service did not ${verb} the waybill`);
  };
  const deleteWaybill = waybillAct('del_waybill', 'delete');

  async function readWaybill(ref: string): Promise<ReadDocument> {
    const answer = await waybillCall('get_waybill', (sp) => [['su', account.su], ['sp', sp], ['waybill_id', ref]]);
    const w = child(answer.result, 'WAYBILL') ?? answer.result;
    const s = numberOf(child(w, 'STATUS'));
    const confirmation = numberOf(child(w, 'IS_CONFIRMED'));
    const status: ReadState =
      s === null ? 'unknown' : s === -1 || s === -2 ? 'cancelled' : s === 0 ? 'drafted' : confirmation === -1 ? 'refused' : confirmation === 1 ? 'confirmed' : 'issued';
    const number = textOf(child(w, 'WAYBILL_NUMBER')) || null;
    const details: Record<string, string> = {};
    for (const [key, name] of [['activatedAt', 'ACTIVATE_DATE'], ['deliveredAt', 'DELIVERY_DATE'], ['closedAt', 'CLOSE_DATE']] as const) {
      const value = textOf(child(w, name));
      if (value) details[key] = value;
    }
    return { status, number, details };
  }

  async function listWaybills(since: string): Promise<{ ref: string; buyerTin: string; grossTotal: number }[]> {
    const answer = await waybillCall('get_waybills', (sp) => [
      ['su', account.su],
      ['sp', sp],
      ['create_date_s', since],
      ['create_date_e', serviceTime(new Date())],
    ]);
    return listOf(child(child(answer.result, 'WAYBILL_LIST'), 'WAYBILL')).flatMap((row) => {
      const ref = textOf(child(row, 'ID'));
      const amount = numberOf(child(row, 'FULL_AMOUNT'));
      return ref ? [{ ref, buyerTin: textOf(child(row, 'BUYER_TIN')) ?? '', grossTotal: amount === null ? -1 : minorOf(amount) }] : [];
    });
  }

  const companyDocuments = accountDocuments({ su: account.su, unId: account.unId, waybillCall, invoiceCall, userId, writable: true });

  return {
    listAccountDocuments: companyDocuments.list,
    readAccountDocument: companyDocuments.read,
    answerAccountDocument: companyDocuments.answer,
    lookupTin,
    saveInvoice: (draft) => saveInvoice(draft),
    activateInvoice: (ref) => activateInvoice(ref),
    deleteInvoice: async (ref) => {
      if (!(await setInvoiceStatus(await userId(), ref, -1))) throw rejected('the Revenue Service did not delete the invoice');
    },
    cancelInvoice,
    readInvoice,
    listInvoices,
    saveWaybill: (draft) => saveWaybill(draft),
    sendWaybill,
    deleteWaybill,
    closeWaybill: waybillAct('close_waybill', 'close'),
    cancelWaybill: waybillAct('ref_waybill', 'cancel'),
    readWaybill,
    listWaybills,
  };
}

/** The adapters by country; a venue elsewhere has none and sends nothing. */
export const ADAPTERS: Record<string, typeof createGeorgianAdapter> = { GE: createGeorgianAdapter };
