// An order turned into the draft of a tax invoice, a waybill or an invoice's correction: its
// lines with discounts and VAT spread over them, the header fields, and the checks staff read.
// Pure: the sheets hand in the order and the venue's settings; the sender reads the stored draft.
import { isObject } from '../platform/guards';
import { translate } from '../i18n/i18n';

export type Measure = string | null | undefined;

export type OrderItemInput = {
  id: string;
  name: string;
  code: string;
  qty: number;
  lineTotal: number;
  status: string;
  vatBp: number | null;
  returnedMilli: number;
  measure: Measure;
};

export type OrderInput = {
  items: OrderItemInput[];
  discounts: { orderItemId?: string | null; amount: number }[];
  charges: { label: string; kind: string; amount: number; removed: boolean }[];
  total: number;
  headlineVatBp: number;
  // null: not VAT exempt; "" exempt without a basis.
  exemptionBasis: string | null;
  currency: string | null;
  currencyDigits: number | null;
  refundedMinor: number;
};

export type DraftLine = {
  name: string;
  code: string;
  unitId: number;
  unitText?: string;
  quantityMilli: number;
  unitPrice: number;
  amount: number;
  vatType: number;
  vat: number;
};

export type InvoiceDraft = InvoiceFields & {
  kind: 'invoice';
  currency: 'GEL';
  currencyDigits: 2;
  lines: DraftLine[];
  grossTotal: number;
  correctionReason?: CorrectionReason;
};

export type WaybillDraft = {
  kind: 'waybill';
  currency: 'GEL';
  currencyDigits: 2;
  waybillType: number;
  buyerTin?: string;
  buyerName?: string;
  startAddress: string;
  endAddress: string;
  transId: number;
  driverTin?: string;
  driverName?: string;
  carNumber?: string;
  beginDate: string;
  lines: DraftLine[];
  grossTotal: number;
};

export type CorrectionReason = 'returned' | 'price_changed' | 'cancelled' | 'kind_changed';
export const CORRECTION_REASONS: readonly CorrectionReason[] = ['returned', 'price_changed', 'cancelled', 'kind_changed'];

export type Drafted<T> = { ok: true; value: T } | { ok: false; error: string };

const fail = <T>(error: string): Drafted<T> => ({ ok: false, error });

// The service's unit numbers by the item's measure, with the Georgian names invoice lines carry.
const UNITS: Record<string, number> = { pc: 1, kg: 2, g: 3, l: 4, ml: 13, m: 8, cm: 7, pack: 14 };
export const SERVICE_UNIT = 16;
export const OTHER_UNIT = 99;
const UNIT_NAMES: Record<number, string> = {
  1: 'ცალი',
  2: 'კილოგრამი',
  3: 'გრამი',
  4: 'ლიტრი',
  13: 'მილილიტრი',
  8: 'მეტრი',
  7: 'სანტიმეტრი',
  14: 'შეკვრა',
  16: 'მომსახურება',
};

export const EXEMPTION_BASES = ['ge-172-5', 'ge-172-3', 'ge-other'] as const;

export const WAYBILL_TYPES = [1, 2, 3, 4, 5, 6] as const;
export const TRANSPORT_KINDS = [1, 2, 3] as const;
// Kinds 1 and 2 carry a driver and a car.
export const carriesDriver = (transId: number): boolean => transId === 1 || transId === 2;

// round(numerator / denominator) for non-negative whole numbers, a half upward; exact beyond
// 2^53 products.
export function roundDiv(numerator: number, denominator: number): number {
  const n = BigInt(numerator);
  const d = BigInt(denominator);
  return Number((2n * n + d) / (2n * d));
}

function unitOf(measure: Measure): { unitId: number; unitText?: string } {
  if (measure === null || measure === undefined || measure === '') return { unitId: 1 };
  const known = UNITS[measure];
  if (known !== undefined) return { unitId: known };
  return { unitId: OTHER_UNIT, unitText: measure };
}

// The unit an invoice line names: its own measure text, else the service's name for its unit.
export function unitName(line: Pick<DraftLine, 'unitId' | 'unitText'>): string {
  if (line.unitText !== undefined && line.unitText.trim() !== '') return line.unitText;
  return UNIT_NAMES[line.unitId] ?? 'სხვა';
}

function vatTypeOf(order: OrderInput, rateBp: number): number {
  if (order.exemptionBasis === null) return rateBp === 0 ? 1 : 0;
  return order.exemptionBasis === 'ge-other' ? 2 : 1;
}

const unitPriceOf = (amount: number, quantityMilli: number): number =>
  quantityMilli === 0 ? amount : roundDiv(amount * 1000, quantityMilli);

export function currencyCheck(order: OrderInput): string | null {
  if (!order.currency) return translate('corvanto.b2b.rules.no_currency');
  if (order.currency.toUpperCase() !== 'GEL' || order.currencyDigits !== 2)
    return translate('corvanto.b2b.rules.not_gel', { currency: order.currency });
  return null;
}

// The index of the largest amount, the first among equals.
function largest(lines: { amount: number }[]): number {
  let at = 0;
  lines.forEach((line, i) => {
    if (line.amount > lines[at]!.amount) at = i;
  });
  return at;
}

// `total` spread over the lines in proportion to their amounts: every line but the largest its
// rounded share, the largest the rest.
function spread(lines: { amount: number }[], total: number): number[] {
  const sum = lines.reduce((s, line) => s + line.amount, 0);
  const shares = lines.map((line) => (sum === 0 ? 0 : roundDiv(total * line.amount, sum)));
  const top = largest(lines);
  shares[top] = total - shares.reduce((s, share, i) => (i === top ? s : s + share), 0);
  return shares;
}

// A line with its VAT rate and, for an item's line, the item it comes from.
type RatedLine = DraftLine & { rateBp: number; item?: OrderItemInput };

function withVat(lines: RatedLine[]): DraftLine[] {
  const out: DraftLine[] = lines.map(({ rateBp: _rate, item: _item, ...line }) => ({ ...line, vat: 0 }));
  const rates = [...new Set(lines.map((line) => line.rateBp))].filter((rate) => rate > 0);
  for (const rate of rates) {
    const members = lines.flatMap((line, i) => (line.rateBp === rate ? [i] : []));
    const group = members.map((i) => lines[i]!);
    const gross = group.reduce((s, line) => s + line.amount, 0);
    if (gross === 0) continue;
    const vat = roundDiv(gross * rate, 10000 + rate);
    spread(group, vat).forEach((share, k) => {
      out[members[k]!]!.vat = share;
    });
  }
  return out;
}

// Steps shared by every draft: the items less their discounts, the order's own discount shared
// out, then the charges; each line with its rate for the VAT.
function ratedLines(order: OrderInput): RatedLine[] {
  const exempt = order.exemptionBasis !== null;
  const items = order.items
    .filter((item) => item.status !== 'voided' && item.status !== 'comped')
    .map((item) => ({
      item,
      amount:
        item.lineTotal -
        order.discounts.filter((d) => d.orderItemId === item.id).reduce((s, d) => s + d.amount, 0),
    }));
  const orderDiscount =
    order.discounts.filter((d) => !d.orderItemId).reduce((s, d) => s + d.amount, 0) +
    order.charges.filter((c) => c.kind === 'discount' && !c.removed).reduce((s, c) => s + c.amount, 0);
  const positive = items
    .filter((entry) => entry.amount > 0)
    .sort((a, b) => b.amount - a.amount || (a.item.id < b.item.id ? -1 : a.item.id > b.item.id ? 1 : 0));
  const sum = positive.reduce((s, entry) => s + entry.amount, 0);
  if (orderDiscount > 0 && sum > 0) {
    let given = 0;
    const shares = positive.map((entry, i) => (i === 0 ? 0 : roundDiv(orderDiscount * entry.amount, sum)));
    shares.forEach((share, i) => {
      if (i > 0) {
        positive[i]!.amount -= share;
        given += share;
      }
    });
    positive[0]!.amount -= orderDiscount - given;
  }
  const lines: RatedLine[] = [];
  for (const { item, amount } of items) {
    if (amount <= 0) continue;
    const rateBp = exempt ? 0 : (item.vatBp ?? order.headlineVatBp);
    const quantityMilli = Math.round(item.qty * 1000);
    lines.push({
      name: item.name,
      code: item.code,
      ...unitOf(item.measure),
      quantityMilli,
      unitPrice: unitPriceOf(amount, quantityMilli),
      amount,
      vatType: vatTypeOf(order, item.vatBp ?? order.headlineVatBp),
      vat: 0,
      rateBp,
      item,
    });
  }
  for (const charge of order.charges) {
    if (charge.removed || charge.kind === 'discount' || charge.amount <= 0) continue;
    lines.push({
      name: charge.label,
      code: `charge:${charge.kind}`,
      unitId: SERVICE_UNIT,
      quantityMilli: 1000,
      unitPrice: charge.amount,
      amount: charge.amount,
      vatType: vatTypeOf(order, order.headlineVatBp),
      vat: 0,
      rateBp: exempt ? 0 : order.headlineVatBp,
    });
  }
  return lines;
}

export function orderLines(order: OrderInput): Drafted<{ lines: DraftLine[]; grossTotal: number }> {
  const lines = withVat(ratedLines(order));
  const grossTotal = lines.reduce((s, line) => s + line.amount, 0);
  if (grossTotal !== order.total) return fail(`the lines add up to ${grossTotal} but the order says ${order.total}`);
  return { ok: true, value: { lines, grossTotal } };
}

const NO_START = 'a tax invoice needs the address the goods leave from';

export type InvoiceFields = {
  buyerTin: string;
  buyerName: string;
  operationDate: string;
  transType: number;
  startAddress: string;
  endAddress: string;
  waybillNumber?: string;
  waybillDate?: string;
  prevDocumentRef?: string;
};

export function invoiceDraft(order: OrderInput, fields: InvoiceFields): Drafted<InvoiceDraft> {
  const currency = currencyCheck(order);
  if (currency) return fail(currency);
  const start = fields.startAddress.trim();
  if (start === '') return fail(NO_START);
  const built = orderLines(order);
  if (!built.ok) return built;
  const draft: InvoiceDraft = {
    kind: 'invoice',
    currency: 'GEL',
    currencyDigits: 2,
    buyerTin: fields.buyerTin.trim(),
    buyerName: fields.buyerName.trim(),
    operationDate: fields.operationDate,
    transType: fields.transType,
    startAddress: start,
    endAddress: fields.endAddress.trim() || start,
    lines: built.value.lines,
    grossTotal: built.value.grossTotal,
  };
  if (fields.waybillNumber !== undefined) draft.waybillNumber = fields.waybillNumber;
  if (fields.waybillDate !== undefined) draft.waybillDate = fields.waybillDate;
  if (fields.prevDocumentRef !== undefined) draft.prevDocumentRef = fields.prevDocumentRef;
  return { ok: true, value: draft };
}

export type Correction = { draft: InvoiceDraft; reason: CorrectionReason };

// The issued invoice less what came back or was refunded, for the document it corrects.
export function correctionDraft(order: OrderInput, issued: InvoiceDraft, prevDocumentRef: string): Drafted<Correction> {
  const currency = currencyCheck(order);
  if (currency) return fail(currency);
  if (issued.startAddress.trim() === '') return fail(NO_START);
  const net = Math.max(0, order.total - order.refundedMinor);
  const returned = order.items.some((item) => item.returnedMilli > 0);
  let lines: DraftLine[] = [];
  if (net > 0) {
    const rated = ratedLines(order);
    for (const line of rated) {
      const back = line.item?.returnedMilli ?? 0;
      if (back <= 0) continue;
      const rest = Math.max(0, line.quantityMilli - back);
      line.amount = rest === 0 ? 0 : roundDiv(line.amount * rest, line.quantityMilli);
      line.quantityMilli = rest;
    }
    const sum = rated.reduce((s, line) => s + line.amount, 0);
    if (sum > net) spread(rated, net).forEach((amount, i) => (rated[i]!.amount = amount));
    const positive = rated.filter((line) => line.amount > 0);
    positive.forEach((line) => (line.unitPrice = unitPriceOf(line.amount, line.quantityMilli)));
    lines = withVat(positive);
  }
  const reason: CorrectionReason = lines.length === 0 ? 'cancelled' : returned ? 'returned' : 'price_changed';
  const draft: InvoiceDraft = {
    kind: 'invoice',
    currency: 'GEL',
    currencyDigits: 2,
    buyerTin: issued.buyerTin,
    buyerName: issued.buyerName,
    operationDate: issued.operationDate,
    transType: issued.transType,
    startAddress: issued.startAddress,
    endAddress: issued.endAddress,
    lines,
    grossTotal: lines.reduce((s, line) => s + line.amount, 0),
    prevDocumentRef,
    correctionReason: reason,
  };
  return { ok: true, value: { draft, reason } };
}

// A correction goes only when it changes something the service holds.
export function draftsDiffer(issued: { lines: DraftLine[]; grossTotal: number }, next: { lines: DraftLine[]; grossTotal: number }): boolean {
  if (issued.grossTotal !== next.grossTotal || issued.lines.length !== next.lines.length) return true;
  return issued.lines.some((line, i) => {
    const other = next.lines[i]!;
    return line.name !== other.name || line.quantityMilli !== other.quantityMilli || line.amount !== other.amount;
  });
}

export type WaybillFields = {
  waybillType: number;
  transId: number;
  buyerTin: string;
  buyerName: string;
  startAddress: string;
  endAddress: string;
  driverTin: string;
  driverName: string;
  carNumber: string;
};

const TAX_NUMBER = /^(\d{9}|\d{11})$/;

export function waybillDraft(order: OrderInput, fields: WaybillFields, today: string): Drafted<WaybillDraft> {
  const currency = currencyCheck(order);
  if (currency) return fail(currency);
  const built = orderLines(order);
  if (!built.ok) return built;
  const start = fields.startAddress.trim();
  const end = fields.endAddress.trim();
  if (start === '') return fail('a waybill needs the address the goods leave from');
  if (end === '') return fail('a waybill needs the address the goods go to');
  const buyerTin = fields.buyerTin.trim();
  if (buyerTin !== '' && !TAX_NUMBER.test(buyerTin)) return fail("the buyer's tax number has 9 or 11 digits");
  const draft: WaybillDraft = {
    kind: 'waybill',
    currency: 'GEL',
    currencyDigits: 2,
    waybillType: fields.waybillType,
    startAddress: start,
    endAddress: end,
    transId: fields.transId,
    beginDate: today,
    lines: built.value.lines,
    grossTotal: built.value.grossTotal,
  };
  if (buyerTin !== '') draft.buyerTin = buyerTin;
  if (fields.buyerName.trim() !== '') draft.buyerName = fields.buyerName.trim();
  if (carriesDriver(fields.transId)) {
    const driverTin = fields.driverTin.trim();
    const driverName = fields.driverName.trim();
    const carNumber = fields.carNumber.trim();
    if (driverTin === '' || driverName === '' || carNumber === '')
      return fail('this transport needs the driver and the car');
    if (!TAX_NUMBER.test(driverTin)) return fail("the driver's tax number has 9 or 11 digits");
    Object.assign(draft, { driverTin, driverName, carNumber });
  }
  // Keys in their stored order, whatever was set last.
  const ordered: WaybillDraft = {
    kind: draft.kind,
    currency: draft.currency,
    currencyDigits: draft.currencyDigits,
    waybillType: draft.waybillType,
    ...(draft.buyerTin !== undefined ? { buyerTin: draft.buyerTin } : {}),
    ...(draft.buyerName !== undefined ? { buyerName: draft.buyerName } : {}),
    startAddress: draft.startAddress,
    endAddress: draft.endAddress,
    transId: draft.transId,
    ...(draft.driverTin !== undefined ? { driverTin: draft.driverTin, driverName: draft.driverName, carNumber: draft.carNumber } : {}),
    beginDate: draft.beginDate,
    lines: draft.lines,
    grossTotal: draft.grossTotal,
  };
  return { ok: true, value: ordered };
}

export type WaybillDefaults = { waybillType: number; transId: number; startAddress: string };

// "b2b.waybillDefaults" over its defaults; a value of the wrong type keeps the default.
export function waybillDefaults(stored: unknown): WaybillDefaults {
  const out: WaybillDefaults = { waybillType: 3, transId: 3, startAddress: '' };
  if (!isObject(stored)) return out;
  const { waybillType, transId, startAddress: start } = stored;
  if (typeof waybillType === 'number' && WAYBILL_TYPES.some((t) => t === waybillType)) out.waybillType = waybillType;
  if (typeof transId === 'number' && TRANSPORT_KINDS.some((t) => t === transId)) out.transId = transId;
  if (typeof start === 'string') out.startAddress = start;
  return out;
}

export type TradingAddress = { line1?: string | null; line2?: string | null; city?: string | null } | null | undefined;

// The defaults' start address, else the trading address's parts, else none.
export function startAddress(defaults: WaybillDefaults, trading: TradingAddress): string | null {
  const own = defaults.startAddress.trim();
  if (own !== '') return own;
  const parts = [trading?.line1, trading?.line2, trading?.city].map((p) => (p ?? '').trim()).filter((p) => p !== '');
  return parts.length > 0 ? parts.join(', ') : null;
}

// The documents are on for the one country and currency the service serves.
export function documentsOn(settings: { enabled: string | null; country: string | null; currency: string | null }): boolean {
  return settings.enabled === 'true' && settings.country === 'GE' && settings.currency === 'GEL';
}

export type Offer = { on: boolean; mayWrite: boolean };

// The invoice sheet: on the receipt of a closed order in GEL, never a gift receipt.
export function invoiceOffered(offer: Offer, order: { closed: boolean; currency: string | null; currencyDigits: number | null }, gift: boolean): boolean {
  return offer.on && offer.mayWrite && order.closed && !gift && (order.currency ?? '').toUpperCase() === 'GEL' && order.currencyDigits === 2;
}

export type InvoiceDocument = { id: string; kind: string; status: string; prevDocumentId: string | null; rsgeId: string | null; draft: string; requestedAt: string };

export type CorrectionState =
  | { kind: 'none' }
  | { kind: 'in_progress'; document: InvoiceDocument }
  | { kind: 'waiting_for_buyer'; document: InvoiceDocument }
  | { kind: 'correctable'; document: InvoiceDocument; issued: InvoiceDraft };

const CORRECTABLE_STATUSES = ['queued', 'drafted', 'activated', 'confirmed', 'cancel_requested', 'error'];

const num = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const str = (value: unknown): string | null => (typeof value === 'string' ? value : null);

function readLine(value: unknown): DraftLine | null {
  if (!isObject(value)) return null;
  const name = str(value.name);
  const code = str(value.code);
  const unitId = num(value.unitId);
  const quantityMilli = num(value.quantityMilli);
  const unitPrice = num(value.unitPrice);
  const amount = num(value.amount);
  const vatType = num(value.vatType);
  if (name === null || code === null || unitId === null || quantityMilli === null || unitPrice === null || amount === null || vatType === null) return null;
  // A line without `vat` is read as it stands: the sender refuses a standard one by name.
  const line: DraftLine = { name, code, unitId, quantityMilli, unitPrice, amount, vatType, vat: num(value.vat) ?? Number.NaN };
  const unitText = str(value.unitText);
  if (unitText !== null) line.unitText = unitText;
  return line;
}

function readLines(value: unknown): DraftLine[] | null {
  if (!Array.isArray(value)) return null;
  const lines = value.map(readLine);
  return lines.every((line): line is DraftLine => line !== null) ? lines : null;
}

function parsed(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** A stored invoice draft read back, or null when it is not one. */
export function parseInvoiceDraft(text: string): InvoiceDraft | null {
  const d = parsed(text);
  if (!isObject(d) || d.kind !== 'invoice') return null;
  const lines = readLines(d.lines);
  const grossTotal = num(d.grossTotal);
  const transType = num(d.transType);
  const fields = [d.buyerTin, d.buyerName, d.operationDate, d.startAddress, d.endAddress].map(str);
  if (!lines || grossTotal === null || transType === null || fields.some((f) => f === null)) return null;
  const [buyerTin, buyerName, operationDate, startAddress, endAddress] = fields.map((f) => f ?? '');
  const draft: InvoiceDraft = {
    kind: 'invoice', currency: 'GEL', currencyDigits: 2, buyerTin: buyerTin!, buyerName: buyerName!, operationDate: operationDate!,
    transType, startAddress: startAddress!, endAddress: endAddress!, lines, grossTotal,
  };
  for (const key of ['waybillNumber', 'waybillDate', 'prevDocumentRef'] as const) {
    const value = str(d[key]);
    if (value !== null) draft[key] = value;
  }
  const reason = d.correctionReason;
  if (CORRECTION_REASONS.some((r) => r === reason)) draft.correctionReason = CORRECTION_REASONS.find((r) => r === reason);
  return draft;
}

/** A stored waybill draft read back, or null when it is not one. */
export function parseWaybillDraft(text: string): WaybillDraft | null {
  const d = parsed(text);
  if (!isObject(d) || d.kind !== 'waybill') return null;
  const lines = readLines(d.lines);
  const [waybillType, transId, grossTotal] = [d.waybillType, d.transId, d.grossTotal].map(num);
  const [startAddress, endAddress, beginDate] = [d.startAddress, d.endAddress, d.beginDate].map(str);
  if (!lines || waybillType == null || transId == null || grossTotal == null || startAddress == null || endAddress == null || beginDate == null) return null;
  const draft: WaybillDraft = { kind: 'waybill', currency: 'GEL', currencyDigits: 2, waybillType, startAddress, endAddress, transId, beginDate, lines, grossTotal };
  for (const key of ['buyerTin', 'buyerName', 'driverTin', 'driverName', 'carNumber'] as const) {
    const value = str(d[key]);
    if (value !== null) draft[key] = value;
  }
  return draft;
}

// What the correction sheet offers for the order's documents: the newest invoice that no other
// corrects, in a status a correction follows.
export function correctionState(offer: Offer, documents: InvoiceDocument[]): CorrectionState {
  if (!offer.on || !offer.mayWrite) return { kind: 'none' };
  const invoices = documents
    .filter((d) => d.kind === 'invoice')
    .sort((a, b) => (a.requestedAt < b.requestedAt ? 1 : a.requestedAt > b.requestedAt ? -1 : 0));
  const corrected = new Set(invoices.map((d) => d.prevDocumentId).filter((id): id is string => id !== null));
  const newest = invoices.find((d) => !corrected.has(d.id) && CORRECTABLE_STATUSES.includes(d.status));
  if (!newest) return { kind: 'none' };
  if (newest.prevDocumentId !== null && newest.status !== 'confirmed') return { kind: 'in_progress', document: newest };
  if (newest.status === 'activated') return { kind: 'waiting_for_buyer', document: newest };
  const issued = parseInvoiceDraft(newest.draft);
  if (newest.status === 'confirmed' && newest.rsgeId && issued) return { kind: 'correctable', document: newest, issued };
  return { kind: 'none' };
}
