// The documents of the company's account at the revenue service: those it issued there from any
// software and those other companies addressed to it, listed, read one at a time and answered.
// Element, status and unit names are the service's own.
import { child, listOf, numberOf, rejected, retryable, textOf, type SoapParams, type SoapResult, type Tree } from './service';

export type Direction = 'issued' | 'received';
export type DocumentKind = 'waybill' | 'invoice';

export type AccountDocumentRow = {
  ref: string;
  kind: DocumentKind;
  number: string | null;
  statusText: string | null;
  statusTextEn: string | null;
  state: string;
  answerable: boolean;
  awaitsAnswer: boolean;
  counterpartyTin: string | null;
  counterpartyName: string | null;
  amount: number;
  vat: number | null;
  issuedAt: string | null;
  confirmedAt?: string | null;
  deliveredAt?: string | null;
  typeCode?: string | null;
  startAddress?: string | null;
  endAddress?: string | null;
  driverName?: string | null;
  carNumber?: string | null;
};

export type AccountDocumentLine = {
  name: string | null; unitId?: number | null; unit: string | null; unitEn: string | null; quantityMilli: number; unitPrice: number | null; amount: number; vat: number | null; barcode: string | null;
};

export type AccountDocumentDetail =
  | {
      kind: 'waybill'; lines: AccountDocumentLine[]; sellerTin: string | null; sellerName: string | null; buyerTin: string | null; buyerName: string | null;
      beginDate: string | null; closedAt: string | null; driverTin: string | null; supplierContact: string | null; receiverContact: string | null; comment: string | null;
    }
  | { kind: 'invoice'; lines: AccountDocumentLine[]; operationDate: string | null; waybillNumber: string | null; waybillDate: string | null; comment: null };

export type Answer = 'confirm' | 'reject';

type Call = (operation: string, params: (sp: string) => SoapParams) => Promise<SoapResult>;
export type AccountSide = { su: string; unId: string; waybillCall: Call; invoiceCall: Call; userId: () => Promise<string>; writable: boolean };

const WAYBILL_STATUS: Record<number, [string, string]> = {
  0: ['შენახული', 'Saved'], 1: ['აქტიური', 'Active'], 2: ['დასრულებული', 'Completed'], 8: ['გადამზიდავთან გადაგზავნილი', 'Sent to transporter'],
  [-1]: ['წაშლილი', 'Deleted'], [-2]: ['გაუქმებული', 'Cancelled'],
};
const INVOICE_STATUS: Record<number, [string, string]> = {
  [-1]: ['წაშლილი', 'Deleted'], 0: ['შენახული', 'Saved'], 1: ['გადაგზავნილი', 'Sent'], 2: ['დადასტურებული', 'Confirmed'], 3: ['კორექტირებული პირველადი', 'Corrected (primary)'],
  4: ['მაკორექტირებელი', 'Corrector'], 5: ['მაკორექტირებელი გადაგზავნილი', 'Corrector sent'], 6: ['გადაგზავნილი გაუქმებული', 'Sent, cancellation requested'],
  7: ['გაუქმების დადასტურება', 'Cancellation confirmed'], 8: ['კორექტირებული დადასტურებული', 'Corrected, confirmed'],
};

export const UNITS_EN: Record<number, string> = {
  1: 'piece', 2: 'kg', 3: 'gram', 4: 'litre', 5: 'tonne', 7: 'centimetre', 8: 'metre', 9: 'kilometre', 10: 'cm²', 11: 'm²', 12: 'm³', 13: 'millilitre',
  14: 'pack', 15: 'tablet', 16: 'service', 17: 'pair', 18: 'set', 19: 'kWh', 99: 'other',
};
const UNIT_TEXTS: [string[], string][] = [
  [['ცალი', 'ც'], 'piece'], [['კილოგრამი', 'კგ'], 'kg'], [['გრამი', 'გრ'], 'gram'], [['ლიტრი', 'ლ'], 'litre'], [['ტონა', 'ტ'], 'tonne'],
  [['მილილიტრი', 'მლ'], 'millilitre'], [['მეტრი', 'მ'], 'metre'], [['სანტიმეტრი', 'სმ'], 'centimetre'], [['კილომეტრი', 'კმ'], 'kilometre'],
  [['კვ.სმ', 'კვადრატული სანტიმეტრი'], 'cm²'], [['კვ.მ', 'კვადრატული მეტრი'], 'm²'], [['კუბ.მ', 'კუბური მეტრი'], 'm³'], [['პაკეტი', 'შეკვრა'], 'pack'],
  [['აბი'], 'tablet'], [['მომსახურება'], 'service'], [['წყვილი'], 'pair'], [['კომპლექტი'], 'set'], [['კვტ.სთ'], 'kWh'], [['სხვა'], 'other'],
  [['ყუთი'], 'box'], [['ბოთლი'], 'bottle'],
];

/** The English name of an invoice line's unit text, trimmed and without one final "."; none when unknown. */
export function unitTextEn(text: string | null): string | null {
  if (!text) return null;
  let unit = text.trim();
  if (unit.endsWith('.')) unit = unit.slice(0, -1);
  return UNIT_TEXTS.find(([names]) => names.includes(unit))?.[1] ?? null;
}

// Texts trimmed, an empty one absent; a field read in lower or upper case.
const field = (row: Tree | Tree[] | undefined, name: string): string | null => {
  const value = textOf(child(row, name)) ?? textOf(child(row, name.toUpperCase()));
  return value && value.trim() !== '' ? value.trim() : null;
};
const minor = (text: string | null): number | null => (text === null || Number.isNaN(Number(text)) ? null : Math.round(Number(text) * 100));
const statusNames = (table: Record<number, [string, string]>, status: number | null): [string | null, string | null] =>
  status === null ? [null, null] : (table[status] ?? [String(status), String(status)]);

export function waybillRow(row: Tree, direction: Direction): AccountDocumentRow {
  const status = numberOf(child(row, 'STATUS'));
  const confirmed = textOf(child(row, 'IS_CONFIRMED'));
  const flag = confirmed === '1' || confirmed === 'true';
  const answer = confirmed === 'true' ? 1 : Number(confirmed ?? 0) || 0;
  const state =
    status === -1 || status === -2 ? 'cancelled'
    : status === 0 ? 'saved'
    : answer < 0 ? 'refused'
    : flag ? 'confirmed'
    : status === 2 ? 'completed'
    : status === 1 || status === 8 ? 'active'
    : 'other';
  const [statusText, statusTextEn] = statusNames(WAYBILL_STATUS, status);
  const answerable = direction === 'received' && (status === 1 || status === 2 || status === 8) && !flag && answer >= 0;
  const side = direction === 'received' ? 'SELLER' : 'BUYER';
  return {
    ref: field(row, 'ID') ?? '', kind: 'waybill', number: field(row, 'WAYBILL_NUMBER'), statusText, statusTextEn, state, answerable, awaitsAnswer: false,
    counterpartyTin: field(row, `${side}_TIN`), counterpartyName: field(row, `${side}_NAME`), amount: minor(field(row, 'FULL_AMOUNT')) ?? 0, vat: null,
    issuedAt: field(row, 'ACTIVATE_DATE'), deliveredAt: field(row, 'DELIVERY_DATE'), typeCode: field(row, 'TYPE'), startAddress: field(row, 'START_ADDRESS'),
    endAddress: field(row, 'END_ADDRESS'), driverName: field(row, 'DRIVER_NAME'), carNumber: field(row, 'CAR_NUMBER'),
  };
}

export function invoiceRow(row: Tree, direction: Direction): AccountDocumentRow {
  const status = numberOf(child(row, 'status')) ?? numberOf(child(row, 'STATUS')) ?? numberOf(child(row, 'no_status')) ?? numberOf(child(row, 'NO_STATUS'));
  const state =
    status === 0 || status === 4 ? 'saved'
    : status === 1 || status === 5 ? 'active'
    : status === 2 || status === 8 ? 'confirmed'
    : status === 3 ? 'corrected'
    : status === 6 ? 'cancelling'
    : status === -1 || status === 7 ? 'cancelled'
    : 'other';
  const [statusText, statusTextEn] = statusNames(INVOICE_STATUS, status);
  const series = field(row, 'f_series');
  const numberText = field(row, 'f_number');
  const number = numberText && Number(numberText) > 0 ? (series ? `${series} ${numberText}` : numberText) : null;
  const answerable = direction === 'received' && (status === 1 || status === 5);
  return {
    ref: field(row, 'invoice_id') ?? field(row, 'invois_id') ?? field(row, 'id') ?? '', kind: 'invoice', number, statusText, statusTextEn, state,
    answerable, awaitsAnswer: answerable, counterpartyTin: field(row, 'sa_ident_no'), counterpartyName: field(row, 'org_name'),
    amount: minor(field(row, 'tanxa')) ?? 0, vat: minor(field(row, 'vat')), issuedAt: field(row, 'reg_dt'), confirmedAt: field(row, 'agree_date'),
  };
}

/** The windows of three days issued waybills are asked in: each ends two days after its start or at `to`. */
export function threeDayWindows(from: string, to: string): [string, string][] {
  const windows: [string, string][] = [];
  const day = (d: Date) => d.toISOString().slice(0, 10);
  for (let start = new Date(`${from}T00:00:00Z`); day(start) <= to; start.setUTCDate(start.getUTCDate() + 3)) {
    const end = new Date(start);
    end.setUTCDate(end.getUTCDate() + 2);
    windows.push([day(start), day(end) < to ? day(end) : to]);
  }
  return windows;
}

// The data set inside an ASP.NET diffgram.
function dataSet(result: Tree): Tree | Tree[] | undefined {
  const diffgram = child(result, 'diffgram');
  return diffgram !== undefined && typeof diffgram === 'object' && !Array.isArray(diffgram) ? Object.values(diffgram)[0] : undefined;
}

// An invoice list's rows: the data set's `invoices` (or `Table`) entries.
const invoiceRows = (result: Tree): Tree[] => listOf(child(dataSet(result), 'invoices') ?? child(dataSet(result), 'Table'));

export function accountDocuments(side: AccountSide) {
  const { su } = side;

  async function list(kind: DocumentKind, direction: Direction, from: string, to: string): Promise<AccountDocumentRow[]> {
    if (kind === 'waybill') {
      const ask = async (s: string, e: string) => {
        const answer = await side.waybillCall(direction === 'received' ? 'get_buyer_waybills' : 'get_waybills', (sp) => [
          ['su', su], ['sp', sp], ['create_date_s', `${s}T00:00:00`], ['create_date_e', `${e}T23:59:59`],
        ]);
        return listOf(child(child(answer.result, 'WAYBILL_LIST'), 'WAYBILL')).map((row) => waybillRow(row, direction));
      };
      if (direction === 'received') return ask(from, to);
      const seen = new Set<string>();
      const rows: AccountDocumentRow[] = [];
      for (const [s, e] of threeDayWindows(from, to))
        for (const row of await ask(s, e)) {
          if (row.ref !== '' && seen.has(row.ref)) continue;
          if (row.ref !== '') seen.add(row.ref);
          rows.push(row);
        }
      return rows;
    }
    const user = await side.userId();
    const answer = await side.invoiceCall(direction === 'received' ? 'get_buyer_invoices' : 'get_seller_invoices', (sp) => [
      ['user_id', user], ['un_id', side.unId], ['s_dt', `${from}T00:00:00`], ['e_dt', `${to}T23:59:59`], ['op_s_dt', '1990-01-01T00:00:00'],
      ['op_e_dt', '2100-01-01T00:00:00'], ['invoice_no', ''], ['sa_ident_no', ''], ['desc', ''], ['doc_mos_nom', ''], ['su', su], ['sp', sp],
    ]);
    return invoiceRows(answer.result).map((row) => invoiceRow(row, direction));
  }

  async function read(kind: DocumentKind, ref: string): Promise<AccountDocumentDetail | null> {
    if (kind === 'waybill') {
      const answer = await side.waybillCall('get_waybill', (sp) => [['su', su], ['sp', sp], ['waybill_id', ref]]);
      const w = child(answer.result, 'WAYBILL') ?? answer.result;
      const goods = listOf(child(child(w, 'GOODS_LIST'), 'GOODS'));
      if (!field(w, 'ID') && goods.length === 0) return null;
      return {
        kind: 'waybill',
        lines: goods.map((g) => {
          const unitId = numberOf(child(g, 'UNIT_ID'));
          return {
            name: field(g, 'W_NAME'), unitId, unit: field(g, 'UNIT_TXT'), unitEn: unitId === null ? null : (UNITS_EN[unitId] ?? null),
            quantityMilli: Math.round(Number(field(g, 'QUANTITY') ?? 0) * 1000), unitPrice: minor(field(g, 'PRICE')), amount: minor(field(g, 'AMOUNT')) ?? 0, vat: null,
            barcode: field(g, 'BAR_CODE'),
          };
        }),
        sellerTin: field(w, 'SELLER_TIN'), sellerName: field(w, 'SELLER_NAME'), buyerTin: field(w, 'BUYER_TIN'), buyerName: field(w, 'BUYER_NAME'),
        beginDate: field(w, 'BEGIN_DATE'), closedAt: field(w, 'CLOSE_DATE'), driverTin: field(w, 'DRIVER_TIN'), supplierContact: field(w, 'RECEPTION_INFO'),
        receiverContact: field(w, 'RECEIVER_INFO'), comment: field(w, 'COMMENT'),
      };
    }
    const user = await side.userId();
    const [head, desc] = await Promise.all([
      side.invoiceCall('get_invoice', (sp) => [['user_id', user], ['invois_id', ref], ['su', su], ['sp', sp]]),
      side.invoiceCall('get_invoice_desc', (sp) => [['user_id', user], ['invois_id', ref], ['su', su], ['sp', sp]]),
    ]);
    if (textOf(head.result) === 'false') return null;
    const waybill = field(head.response, 'overhead_no');
    const cited = waybill && !/^0*$/.test(waybill) ? waybill : null;
    const set = dataSet(desc.result);
    const rows = set !== undefined && typeof set === 'object' && !Array.isArray(set) ? Object.values(set).flatMap((r) => listOf(r)) : [];
    return {
      kind: 'invoice',
      lines: rows.map((r) => ({
        name: field(r, 'goods'), unit: field(r, 'g_unit'), unitEn: unitTextEn(field(r, 'g_unit')), quantityMilli: Math.round(Number(field(r, 'g_number') ?? 0) * 1000),
        unitPrice: null, amount: minor(field(r, 'full_amount')) ?? 0, vat: minor(field(r, 'drg_amount')), barcode: null,
      })),
      operationDate: field(head.response, 'operation_dt') ?? field(head.response, 'operation_date'), waybillNumber: cited,
      waybillDate: cited ? field(head.response, 'overhead_dt') : null, comment: null,
    };
  }

  async function answer(kind: DocumentKind, ref: string, given: Answer): Promise<void> {
    if (!side.writable) throw rejected('the Revenue Service account is not configured on this terminal');
    if (kind === 'invoice') {
      if (given === 'reject') throw rejected('an invoice is refused with a reason; refuse it at the revenue service');
      const user = await side.userId();
      const done = await side.invoiceCall('acsept_invoice_status', (sp) => [['user_id', user], ['inv_id', ref], ['status', 2], ['su', su], ['sp', sp]]);
      if (textOf(done.result) !== 'true') throw rejected('the Revenue Service did not confirm the invoice');
      return;
    }
    const done = await side.waybillCall(given === 'confirm' ? 'confirm_waybill' : 'reject_waybill', (sp) => [['su', su], ['sp', sp], ['waybill_id', ref]]);
    const first = textOf(done.result) ?? textOf(listOf(typeof done.result === 'object' ? Object.values(done.result).flat() : [])[0]);
    if (!['true', '1'].includes(first ?? '')) throw retryable(`the Revenue Service did not ${given} the waybill`);
  }

  return { list, read, answer };
}
