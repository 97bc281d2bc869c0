// The pre-orders' shared rules: whether deposits are money, the balance, the list's groups in the
// venue's zone, the pickup instant typed in the venue's clock, the payloads the screens send, a
// collection's result, and whether an order came from a pre-order.
import type { CommandPayloads, ItemModifier, OrderView, PreOrderFields, PreOrderLine, PreOrderLineInput, PreOrderRow, PreOrderView } from '../generated/records';

/**
 * Deposits are money (taken and returned through the drawer) while no fiscal path is set: absent,
 * empty, "null", or, without its JSON quotes, empty or "none".
 */
export function depositsAreMoney(fiscalPath: string | null): boolean {
  if (fiscalPath === null) return true;
  const plain = fiscalPath.trim();
  if (plain === '' || plain === 'null') return true;
  const unquoted = plain.replace(/^"(.*)"$/, '$1').trim();
  return unquoted === '' || unquoted === 'none';
}

export const balanceOf = (pre: Pick<PreOrderView, 'totalMinor' | 'heldMinor'>) => Math.max(0, pre.totalMinor - pre.heldMinor);

/** The calendar date and "HH:MM" of an instant in `zone` (the device's zone without one). */
// One formatter per zone: making one costs more than formatting, and the list reads every row's day.
const zoneFormats = new Map<string, Intl.DateTimeFormat>();
function zoneFormat(zone: string | undefined): Intl.DateTimeFormat {
  const key = zone ?? '';
  let format = zoneFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
    zoneFormats.set(key, format);
  }
  return format;
}

export function zonedParts(instant: Date, zone?: string): { date: string; time: string } {
  const parts = Object.fromEntries(zoneFormat(zone).formatToParts(instant).map((p) => [p.type, p.value]));
  return { date: `${parts.year}-${parts.month}-${parts.day}`, time: `${parts.hour}:${parts.minute}` };
}

/**
 * The instant at which the venue's clock reads `date` `time`: read as UTC, then shifted by the
 * zone's offset until it formats back to the typed values (three rounds at most, for a change of
 * offset in between). Null for a day or time that does not parse.
 */
export function pickupInstant(date: string, time: string, zone?: string): string | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date) || !/^([01]\d|2[0-3]):[0-5]\d$/.test(time)) return null;
  const wanted = Date.parse(`${date}T${time}:00Z`);
  if (Number.isNaN(wanted)) return null;
  let at = wanted;
  for (let round = 0; round < 3; round += 1) {
    const shown = zonedParts(new Date(at), zone);
    const off = Date.parse(`${shown.date}T${shown.time}:00Z`) - wanted;
    if (off === 0) break;
    at -= off;
  }
  return new Date(at).toISOString();
}

export type Group = { key: 'overdue' | 'today' | 'tomorrow' | 'later' | 'done'; date?: string; rows: PreOrderRow[] };

/** The list's groups for `now` in the venue's zone, in the order they are shown; empty groups left out. */
// The date of each quarter hour read so far, by zone; started again past a long session's worth.
const slotDaysByZone = new Map<string, Map<number, string>>();
const KEPT_SLOTS = 50_000;
function slotDays(zone: string | undefined): Map<number, string> {
  const key = zone ?? '';
  let days = slotDaysByZone.get(key);
  if (!days || days.size > KEPT_SLOTS) {
    days = new Map();
    slotDaysByZone.set(key, days);
  }
  return days;
}

export function groupPreOrders(rows: readonly PreOrderRow[], now: Date, zone?: string): Group[] {
  // The open ones come in pickup order: sorted only when they do not (the finished ones follow them).
  const inOrder = rows.every((row, i) => i === 0 || rows[i - 1]!.pickupAt <= row.pickupAt);
  const sorted = inOrder ? rows : [...rows].sort((a, b) => (a.pickupAt < b.pickupAt ? -1 : a.pickupAt > b.pickupAt ? 1 : 0));
  const today = zonedParts(now, zone).date;
  const tomorrow = zonedParts(new Date(Date.parse(`${today}T12:00:00Z`) + 86_400_000), 'UTC').date;
  const overdue: PreOrderRow[] = [];
  const onToday: PreOrderRow[] = [];
  const onTomorrow: PreOrderRow[] = [];
  const later = new Map<string, PreOrderRow[]>();
  const done: PreOrderRow[] = [];
  // Every zone's offset is a whole number of quarter hours and changes on a quarter hour, so one
  // quarter hour's instants share a date: pickups cluster on round times and are read once a slot,
  // and once a session, since every read answers the same pickups again (two thousand over ten days
  // were 240 dates formatted a read, most of the grouping's time).
  const dayOfSlot = slotDays(zone);
  const dayOf = (at: number) => {
    const slot = Math.floor(at / 900_000);
    let day = dayOfSlot.get(slot);
    if (day === undefined) {
      day = zonedParts(new Date(at), zone).date;
      dayOfSlot.set(slot, day);
    }
    return day;
  };
  for (const row of sorted) {
    const at = Date.parse(row.pickupAt);
    if (row.status !== 'open') done.push(row);
    else if (at < now.getTime()) overdue.push(row);
    else {
      const day = dayOf(at);
      if (day === today) onToday.push(row);
      else if (day === tomorrow) onTomorrow.push(row);
      else {
        const onDay = later.get(day);
        if (onDay) onDay.push(row);
        else later.set(day, [row]);
      }
    }
  }
  const groups: Group[] = [
    { key: 'overdue', rows: overdue },
    { key: 'today', rows: onToday },
    { key: 'tomorrow', rows: onTomorrow },
    ...[...later.keys()].sort().map((date): Group => ({ key: 'later', date, rows: later.get(date)! })),
    { key: 'done', rows: done.reverse() },
  ];
  return groups.filter((group) => group.rows.length > 0);
}

/** Whether a pre-order's row draws as it did: every figure and text it shows is as it was. */
export function sameRowShown(a: PreOrderRow, b: PreOrderRow): boolean {
  if (a === b) return true;
  if (a.preOrderId !== b.preOrderId || a.number !== b.number || a.customerName !== b.customerName || a.pickupAt !== b.pickupAt || a.status !== b.status) return false;
  if (a.totalMinor !== b.totalMinor || a.heldMinor !== b.heldMinor || (a.depositNoteMinor ?? null) !== (b.depositNoteMinor ?? null) || a.lineCount !== b.lineCount) return false;
  return a.firstLines.length === b.firstLines.length && a.firstLines.every((line, i) => line.qty === b.firstLines[i]!.qty && line.name === b.firstLines[i]!.name);
}

/** The moment finished pre-orders are listed from: 30 days back. */
export const FINISHED_DAYS = 30;
export const finishedFrom = (now: Date) => new Date(now.getTime() - FINISHED_DAYS * 86_400_000).toISOString();

/** The open ones and, with `finished`, every other one whose pickup is at or after 30 days ago. */
export function listedPreOrders(open: readonly PreOrderRow[], recent: readonly PreOrderRow[] | null, now: Date): PreOrderRow[] {
  if (recent === null) return [...open];
  const from = Date.parse(finishedFrom(now));
  return [...open, ...recent.filter((row) => row.status !== 'open' && Date.parse(row.pickupAt) >= from)];
}

/** The form's header as typed. */
export type HeaderDraft = { customerId: string | null; customerName: string; customerPhone: string; pickupAt: string; note: string; recordedMinor: number | null; recordedNote: string };

/** The fields a save sends; while deposits are money the recorded deposit is never sent. */
export function preOrderFields(draft: HeaderDraft, money: boolean): PreOrderFields {
  const fields: PreOrderFields = { customerName: draft.customerName.trim(), pickupAt: draft.pickupAt };
  const text = (value: string) => (value.trim() === '' ? null : value.trim());
  if (draft.customerId) fields.customerId = draft.customerId;
  const phone = text(draft.customerPhone);
  if (phone) fields.customerPhone = phone;
  const note = text(draft.note);
  if (note) fields.note = note;
  if (!money) {
    if (draft.recordedMinor !== null && draft.recordedMinor > 0) fields.depositNoteMinor = draft.recordedMinor;
    const recorded = text(draft.recordedNote);
    if (recorded) fields.depositNote = recorded;
  }
  return fields;
}

/** A line of the editor: its stored form, when it came from the pre-order, and whether it was changed here. */
export type EditorLine = {
  key: string;
  brand: string;
  catalogItemId: string;
  name: string;
  qty: number;
  unitPriceMinor: number;
  modifiers: ItemModifier[];
  note: string;
  stamped: PreOrderLine | null;
  edited: boolean;
};

const withKind = (m: ItemModifier): ItemModifier => ({ groupId: m.groupId, modifierId: m.modifierId, name: m.name, priceDeltaMinor: m.priceDeltaMinor, kind: m.kind ?? 'add' });

export const lineTotal = (line: Pick<EditorLine, 'unitPriceMinor' | 'modifiers' | 'qty'>) =>
  (line.unitPriceMinor + line.modifiers.reduce((sum, m) => sum + m.priceDeltaMinor, 0)) * line.qty;

/** A stored line as the editor holds it: stamped, not edited. */
export function editorLine(stored: PreOrderLine, key: string): EditorLine {
  return {
    key, brand: stored.brand, catalogItemId: stored.catalogItemId, name: stored.name, qty: stored.qty, unitPriceMinor: stored.unitPriceMinor,
    modifiers: (stored.modifiers ?? []).map(withKind), note: stored.note ?? '', stamped: stored, edited: false,
  };
}

/** A line as sent: a stored line left as it was keeps its stored figures; any other is sent as priced here. */
export function lineInput(line: EditorLine): PreOrderLineInput {
  const note = line.note.trim();
  const s = line.stamped;
  if (s && !line.edited) {
    const kept: PreOrderLineInput = { brand: s.brand, catalogItemId: s.catalogItemId, qty: s.qty, unitPriceMinor: s.unitPriceMinor, modifiers: (s.modifiers ?? []).map(withKind), lineTotalMinor: s.lineTotalMinor };
    if (typeof s.qtyMilli === 'number') kept.qtyMilli = s.qtyMilli;
    if (note) kept.note = note;
    return kept;
  }
  const sent: PreOrderLineInput = { brand: line.brand, catalogItemId: line.catalogItemId, qty: line.qty, unitPriceMinor: line.unitPriceMinor, modifiers: line.modifiers.map(withKind), lineTotalMinor: lineTotal(line) };
  if (note) sent.note = note;
  return sent;
}

/** The payload of a new pre-order or of a change to one. */
export function savePayload(draft: HeaderDraft, lines: readonly EditorLine[], money: boolean): CommandPayloads['pre_order.create'] {
  return { fields: preOrderFields(draft, money), lines: lines.map(lineInput) };
}

/** The order a collection opened and whether it closed at once; null without one. */
export function collectionResult(outcome: { events: readonly { type: string; orderId?: string | null }[] } | null): { orderId: string; closed: boolean } | null {
  const events = outcome?.events ?? [];
  const orderId = events.find((event) => typeof event.orderId === 'string' && event.orderId !== '')?.orderId;
  if (!orderId) return null;
  return { orderId, closed: events.some((event) => event.type === 'order.closed') };
}

const OUT_OF_KITCHEN = new Set(['no_kitchen', 'voided', 'comped']);

/** A deposit tender, or a "P-" tab of four digits or more whose every line is to go and stays out of the kitchen. */
export function cameFromPreOrder(order: Pick<OrderView, 'tenders' | 'tabName' | 'items'>): boolean {
  if (order.tenders.some((tender) => tender.method === 'deposit')) return true;
  return /^P-\d{4,}$/.test(order.tabName ?? '') && order.items.length > 0 && order.items.every((item) => item.toGo && OUT_OF_KITCHEN.has(item.status));
}
