// The roll's slips besides receipts and kitchen paper: the kiosk slip that sends a guest to the
// counter, the reservation and pre-order slips, and a pickup day's production list. Each is
// laid out to the paper's columns; the caller folds it for the printer's character set.
import type { ItemModifier, LegalEntityDoc, PreOrderDepositView, PreOrderProductionRow, PreOrderView, PrintOp, ReservationView } from '../generated/records';
import { paysVat } from '../venue/legal';
import { centred, foldText, PAPER, rollDate, rollTime, rule, textLength, twoColumns, wrapWords, type Charset, type PaperWidth, type RollDateFormat } from './roll';

/** What every slip shares: the paper, the header (else the venue name), the formats and the clock. */
export type SlipSetup = {
  paperWidth?: PaperWidth;
  headerLines: string[];
  venueName?: string | null;
  legalEntityLines?: string[];
  footerLines?: string[];
  dateFormat?: RollDateFormat;
  timeFormat?: '24h' | '12h';
  zone?: string;
  /** Amounts as plain decimals with the venue's digits. */
  amount: (minor: number) => string;
  /** The slip's words in the document language; English where none is given. */
  words?: Partial<SlipWords>;
};

export const SLIP_WORDS_EN = {
  yourOrderNumber: 'Your order number',
  payAtCounter: 'Please pay at the counter and say this number',
  reservation: 'RESERVATION', name: 'Name', date: 'Date', time: 'Time', duration: 'Duration', guests: 'Guests', table: 'Table',
  phone: 'Phone', deposit: 'Deposit', printed: 'Printed', thankYou: 'Thank you for your visit!',
  preOrder: 'PRE-ORDER', notReceipt: 'Not a receipt', preOrderNumber: 'Pre-order', customer: 'CUSTOMER', pickup: 'Pickup', without: 'No',
  total: 'Total', depositPaid: 'Deposit paid', depositReturned: 'Deposit returned', depositRecorded: 'Deposit (recorded)',
  balance: 'Balance due at pickup', productionList: 'PRODUCTION LIST', companyId: 'ID', vatPayer: 'VAT payer',
  method_cash: 'cash', method_card: 'card', method_platform: 'platform', method_other: 'other', method_deposit: 'deposit',
};
export type SlipWords = typeof SLIP_WORDS_EN;

const wordsOf = (setup: Pick<SlipSetup, 'words'>): SlipWords => ({ ...SLIP_WORDS_EN, ...setup.words });
const columns = (setup: Pick<SlipSetup, 'paperWidth'>) => PAPER[setup.paperWidth ?? '80mm'].columns;
const when = (setup: SlipSetup, instant: string) => `${rollDate(instant, setup.dateFormat, setup.zone)} ${rollTime(instant, setup.timeFormat ?? '24h', setup.zone)}`;
const header = (setup: SlipSetup, W: number) => {
  const lines = setup.headerLines.filter((l) => l.trim());
  const legal = (setup.legalEntityLines ?? []).flatMap((l) => wrapWords(l, W));
  return [...(lines.length ? lines : setup.venueName ? [setup.venueName] : []), ...legal].map((l) => centred(l.trim(), W));
};

/**
 * The venue's legal entity as a slip's header prints it: the name, with "ID" and the company id
 * after it; the VAT-payer line while the engine counts the venue as one; the address; the phone.
 * Nothing without an entity.
 */
export function legalEntityLines(legal: LegalEntityDoc | null | undefined, words: Partial<SlipWords> = {}): string[] {
  if (!legal) return [];
  const w = { ...SLIP_WORDS_EN, ...words };
  const name = [legal.name, legal.companyId ? `${w.companyId} ${legal.companyId}` : null].filter((part) => part).join(' · ');
  return [name, paysVat(legal) ? w.vatPayer : '', legal.address ?? '', legal.phone ?? ''].filter((line) => line.trim() !== '');
}
const cutTo = (text: string, width: number) => [...text].slice(0, Math.max(0, width)).join('');

/** "P-" and the number in at least four digits: 42 shows as P-0042. */
export const shownPreOrderNumber = (n: number) => `P-${String(n).padStart(4, '0')}`;

export type KioskSlip = { orderNumber: string; at: string; encoding?: Charset; feedLines?: number };

/** The slip a kiosk guest takes to the counter: the number large, and what to do with it. */
export function kioskSlipOps(slip: KioskSlip, setup: SlipSetup): PrintOp[] {
  const W = columns(setup);
  const words = wordsOf(setup);
  const fold = (text: string) => foldText(text, slip.encoding ?? 'ascii');
  const ops: PrintOp[] = header(setup, W).map((line) => ({ op: 'text', text: centred(fold(line.trim()), W) }));
  ops.push({ op: 'text', text: rule('=', W) }, { op: 'text', text: centred(fold(words.yourOrderNumber), W), bold: true }, { op: 'text', text: '' });
  ops.push({ op: 'text', text: fold(slip.orderNumber), bold: true, align: 'center', size: [4, 4] }, { op: 'text', text: '' });
  for (const line of wrapWords(fold(words.payAtCounter), W)) ops.push({ op: 'text', text: centred(line, W) });
  ops.push({ op: 'text', text: rule('-', W) }, { op: 'text', text: centred(fold(when(setup, slip.at)), W) });
  ops.push({ op: 'feed', lines: slip.feedLines ?? 4 }, { op: 'cut' });
  return ops;
}

/** A claim on the reservation as the slip names it. */
export type SlipReservation = Pick<ReservationView, 'fields'> & { resourceNames?: string[] };

export function reservationSlipText(booking: SlipReservation, printedAt: string, setup: SlipSetup): string {
  const W = columns(setup);
  const w = wordsOf(setup);
  const f = booking.fields;
  const out = [...header(setup, W), '', rule('=', W), centred(w.reservation, W), rule('=', W)];
  const row = (label: string, value: string) => out.push(twoColumns(`${label}:`, value, W));
  row(w.name, f.partyName);
  row(w.date, rollDate(f.startsAt, setup.dateFormat, setup.zone));
  row(w.time, rollTime(f.startsAt, setup.timeFormat ?? '24h', setup.zone));
  row(w.duration, `${f.durationMin} min`);
  if (typeof f.partySize === 'number') row(w.guests, String(f.partySize));
  const tables = booking.resourceNames ?? (f.resources ?? []).map((r) => r.resourceId);
  if (tables.length > 0) row(w.table, tables.join(', '));
  const phone = f.phone ?? f.customerPhone;
  if (phone) row(w.phone, phone);
  if (typeof f.depositMinor === 'number') {
    row(w.deposit, setup.amount(f.depositMinor));
    if (f.depositNote) for (const line of wrapWords(f.depositNote, W - 2)) out.push(`  ${line}`);
  }
  if (f.note && f.note.trim()) out.push('', ...wrapWords(f.note, W));
  out.push('', twoColumns(`${w.printed}:`, when(setup, printedAt), W), '');
  const footer = (setup.footerLines ?? []).filter((l) => l.trim());
  for (const text of footer.length ? footer : [w.thankYou]) for (const line of wrapWords(text, W)) out.push(centred(line, W));
  out.push('', rule('=', W), '');
  return out.join('\n');
}

const modifierText = (m: ItemModifier, w: SlipWords) => (m.kind === 'remove' ? `${w.without} ${m.name}` : m.name);
const methodWord = (method: string | null | undefined, w: SlipWords) => {
  switch (method) {
    case 'cash': return w.method_cash;
    case 'card': return w.method_card;
    case 'platform': return w.method_platform;
    case 'deposit': return w.method_deposit;
    default: return w.method_other;
  }
};

/** A piece of text set against an amount: the first line holds the amount, the rest wrap below. */
function against(text: string, amount: string, W: number): string[] {
  const lines = wrapWords(text, Math.max(1, W - textLength(amount) - 1));
  return [twoColumns(lines[0] ?? '', amount, W), ...lines.slice(1)];
}

export function preOrderSlipText(pre: PreOrderView, printedAt: string, setup: SlipSetup, customerName?: string): string {
  const W = columns(setup);
  const w = wordsOf(setup);
  const out = [...header(setup, W), '', rule('=', W), centred(w.preOrder, W), centred(w.notReceipt, W), rule('=', W)];
  const row = (label: string, value: string) => out.push(twoColumns(`${label}:`, value, W));
  row(w.preOrderNumber, shownPreOrderNumber(pre.number));
  row(w.customer, customerName ?? pre.fields.customerName ?? '');
  if (pre.fields.customerPhone) row(w.phone, pre.fields.customerPhone);
  row(w.pickup, when(setup, pre.fields.pickupAt));
  out.push(rule('-', W));
  for (const line of pre.lines) {
    out.push(...against(`${line.qty} x ${line.name}`, setup.amount(line.lineTotalMinor), W));
    for (const m of line.modifiers ?? []) for (const piece of wrapWords(modifierText(m, w), W - 4)) out.push(`  ${piece}`);
    if (line.note && line.note.trim()) for (const piece of wrapWords(line.note, W - 4)) out.push(`  ${piece}`);
  }
  out.push(rule('-', W), twoColumns(w.total, setup.amount(pre.totalMinor), W));
  const moved = pre.deposits.filter((d: PreOrderDepositView) => d.kind === 'taken' || d.kind === 'returned');
  for (const d of moved) {
    const label = `${d.kind === 'taken' ? w.depositPaid : w.depositReturned} ${methodWord(d.method, w)} ${rollDate(d.businessDate, setup.dateFormat)}`;
    out.push(twoColumns(label, setup.amount(d.kind === 'returned' ? -d.amountMinor : d.amountMinor), W));
  }
  if (moved.length === 0 && typeof pre.fields.depositNoteMinor === 'number') {
    out.push(twoColumns(w.depositRecorded, setup.amount(pre.fields.depositNoteMinor), W));
    if (pre.fields.depositNote) for (const piece of wrapWords(pre.fields.depositNote, W - 2)) out.push(`  ${piece}`);
  }
  out.push(rule('=', W), twoColumns(w.balance, setup.amount(Math.max(0, pre.totalMinor - pre.heldMinor)), W));
  if (pre.fields.note && pre.fields.note.trim()) out.push('', ...wrapWords(pre.fields.note, W));
  out.push('', twoColumns(`${w.printed}:`, when(setup, printedAt), W), '', centred(w.notReceipt, W), rule('=', W), '');
  return out.join('\n');
}

const quantity = (qty: number, qtyMilli: number | null | undefined, measure: string | null | undefined) =>
  measure && typeof qtyMilli === 'number' ? `${(qtyMilli / 1000).toString()} ${measure}` : String(qty);

/** What to make for a pickup day, product by product, with the pre-orders that want it. */
export function productionListText(day: string, rows: PreOrderProductionRow[], printedAt: string, setup: SlipSetup): string {
  const W = columns(setup);
  const w = wordsOf(setup);
  const out = [centred(setup.venueName ?? '', W), '', rule('=', W), centred(w.productionList, W), centred(rollDate(day, setup.dateFormat), W), rule('=', W)];
  for (const row of rows) {
    out.push(...against(row.name, quantity(row.qty, row.qtyMilli, row.measure), W));
    for (const source of row.sources) {
      const left = `  ${shownPreOrderNumber(source.number)} ${rollTime(source.pickupAt, setup.timeFormat ?? '24h', setup.zone)} ${source.customerName}`;
      const times = `x${quantity(source.qty, source.qtyMilli, row.measure)}`;
      // Cut so that the quantity column stays in view.
      out.push(twoColumns(cutTo(left, Math.min(W - 4, W - textLength(times) - 1)), times, W));
      for (const m of source.modifiers) for (const piece of wrapWords(modifierText(m, w), W - 6)) out.push(`    ${piece}`);
      if (source.lineNote && source.lineNote.trim()) for (const piece of wrapWords(source.lineNote, W - 6)) out.push(`    ${piece}`);
      if (source.note && source.note.trim()) for (const piece of wrapWords(source.note, W - 6)) out.push(`    ${piece}`);
    }
    out.push(rule('-', W));
  }
  out.push(twoColumns(`${w.printed}:`, when(setup, printedAt), W), '');
  return out.join('\n');
}

/** The file a slip is saved as when no receipt printer takes it (the stamp is added on saving). */
export const slipFileBase = {
  reservation: (booking: SlipReservation) => `reservation-${booking.fields.startsAt.slice(0, 10)}`,
  preOrder: (pre: Pick<PreOrderView, 'number'>) => `pre-order-${pre.number}`,
  production: (day: string) => `pre-orders-${day}`,
};
