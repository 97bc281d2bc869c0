// The handheld's pure rules: which job cards a person gets, the own-orders list, the plan's
// starting zoom, what a send carries, and which layout a window is in.
import type { InventoryReceiveLine, OfflineOrderView, OrderItemView, OrderListRow, OrderView, PurchaseLine, PurchaseOrder, PurchasingView } from '../generated/records';
import { queuedCount, queuedTotal } from '../offline/refusals';
import { member } from '../platform/guards';
import { outstanding, receiptsByOrder } from '../purchasing/book';

export type Job = 'orders' | 'price' | 'count' | 'receive' | 'labels' | 'intake';
export type Card = Job | 'register' | 'reports' | 'settings';

/** The jobs whose view this build has; a job without one gets no card. */
export const BUILT_JOBS: ReadonlySet<Job> = new Set<Job>(['orders', 'price', 'count', 'receive', 'labels', 'intake']);

export type CardFacts = {
  jobs: readonly string[];
  master: boolean;
  inventoryOn: boolean;
  intakeOn: boolean;
  labelsOn: boolean;
  permissions: readonly string[];
  built?: ReadonlySet<Job>;
};

const JOB_ORDER: readonly Job[] = ['orders', 'price', 'count', 'receive', 'labels', 'intake'];

export function jobCards(f: CardFacts): Card[] {
  const built = f.built ?? BUILT_JOBS;
  const holds = (p: string) => f.permissions.includes(p);
  const offered = (job: Job) => {
    if (!built.has(job)) return false;
    if (job === 'count' || job === 'receive') return f.inventoryOn && holds('inventory.write');
    if (job === 'intake') return f.intakeOn;
    if (job === 'labels') return f.labelsOn && holds('catalog.write');
    return true;
  };
  const cards: Card[] = JOB_ORDER.filter((job) => f.jobs.includes(job) && offered(job));
  if (f.master) cards.push('register', ...(holds('reports.read') ? (['reports'] as const) : []), 'settings');
  return cards;
}

/** The job that opens by itself: the only card. */
/** A tapped new-order notification waits while stock is being counted or received, so a half-entered count is not thrown away. */
export const takesInboxTap = (view: string): boolean => view !== 'count' && view !== 'receive';

export const soleJob = (cards: readonly Card[]): Card | null => (cards.length === 1 ? cards[0]! : null);

export type OwnOrder =
  | { kind: 'queued'; view: OfflineOrderView; count: number; totalMinor: number }
  | { kind: 'open'; row: OrderListRow };

/** Queued orders the master has not opened first, then this person's open orders, newest first. */
export function ownOrders(queued: readonly OfflineOrderView[], open: readonly OrderListRow[], staffId: string | null): OwnOrder[] {
  const waiting: OwnOrder[] = queued
    .filter((v) => v.status === 'pending' && v.orderId === null)
    .map((view) => ({ kind: 'queued', view, count: queuedCount(view), totalMinor: queuedTotal(view) }));
  const mine = open
    .filter((r) => r.status === 'open' && staffId !== null && r.servedByStaffId === staffId)
    .sort((a, b) => (a.openedAt < b.openedAt ? 1 : a.openedAt > b.openedAt ? -1 : 0))
    .map((row): OwnOrder => ({ kind: 'open', row }));
  return [...waiting, ...mine];
}

/** The plan's zoom in percent at which the smallest table is 44 px on its shorter side. */
export function startingZoom(tables: readonly { w: number; h: number }[], floorWidth: number, canvasPx: number): number {
  const side = Math.min(...tables.map((t) => Math.min(t.w, t.h)).filter((s) => s > 0));
  if (!Number.isFinite(side) || canvasPx <= 0 || floorWidth <= 0) return 100;
  const px = (side / floorWidth) * canvasPx;
  return Math.min(400, Math.max(100, Math.ceil((44 / px) * 100 - 1e-9)));
}

type SendLine = Pick<OrderItemView, 'status' | 'course'>;
export type SendPlan =
  | { label: 'uncoursed'; payload: { orderId: string; courses: number[]; withUncoursed: true } }
  | { label: 'course'; course: number; payload: { orderId: string; courses: number[]; withUncoursed: true } }
  | { label: 'all'; payload: { orderId: string } };

/** What "order.send" carries: with coursing, the uncoursed lines when no course is chosen, else the lowest pending course. */
export function sendPlan(order: Pick<OrderView, 'id' | 'items'>, coursing: boolean, chosenCourse: number | null): SendPlan {
  const pending = order.items.filter((l: SendLine) => l.status === 'pending');
  if (coursing && chosenCourse === null && pending.some((l) => l.course === null)) {
    return { label: 'uncoursed', payload: { orderId: order.id, courses: [], withUncoursed: true } };
  }
  const courses = pending.flatMap((l) => (l.course === null ? [] : [l.course]));
  if (coursing && courses.length > 0) {
    const course = Math.min(...courses);
    return { label: 'course', course, payload: { orderId: order.id, courses: [course], withUncoursed: true } };
  }
  return { label: 'all', payload: { orderId: order.id } };
}

/**
 * The handheld layout: a terminal that is narrow or takes no orders, a narrow master. While the
 * settings frame holds unsaved changes the layout in force stays, so narrowing the window does not
 * unmount the page and drop the draft.
 */
export function handheldLayout(role: string | null, narrow: boolean, jobs: readonly string[], inForce: boolean | null, unsaved: boolean): boolean {
  const wanted = (role === 'terminal' && (narrow || !jobs.includes('orders'))) || (role === 'master' && narrow);
  return unsaved && inForce !== null ? inForce : wanted;
}

export type PriceGroup = { types: string[]; priceMinor: number };

/** Order types with the same price together, in the order the types are given. */
export function priceGroups(prices: readonly { type: string; priceMinor: number }[]): PriceGroup[] {
  const groups: PriceGroup[] = [];
  for (const { type, priceMinor } of prices) {
    const same = groups.find((g) => g.priceMinor === priceMinor);
    if (same) same.types.push(type);
    else groups.push({ types: [type], priceMinor });
  }
  return groups;
}

/** Units of measure counted by amount; any other unit is counted in pieces. */
export const MEASURED_UNITS: ReadonlySet<string> = new Set(['kg', 'g', 'jin', 'lb', 'oz', 'l', 'ml', 'floz', 'gal', 'm', 'cm', 'ft', 'yd', 'sqm', 'sqft', 'min', 'h', 'day']);

/** A decimal text in thousandths, not negative and with at most three decimals; null when it is not one. */
function milliOf(text: string): number | null {
  const match = /^(\d*)(?:[.,](\d{0,3}))?$/.exec(text.trim());
  if (!match || (match[1] === '' && (match[2] ?? '') === '')) return null;
  return Number(match[1] || '0') * 1000 + Number((match[2] ?? '').padEnd(3, '0') || '0');
}

/**
 * What a count comes to: the loose amount plus whole packs of `packMilli`. Both empty is no
 * quantity (null); anything that is not a number of the right kind is a bad quantity.
 */
export function countedMilli(loose: string, packs: string, packMilli: number | null): number | null | 'bad' {
  const looseEmpty = loose.trim() === '';
  const packsEmpty = packs.trim() === '' || packMilli === null;
  if (looseEmpty && packsEmpty) return null;
  let total = 0;
  if (!looseEmpty) {
    const milli = milliOf(loose);
    if (milli === null) return 'bad';
    total += milli;
  }
  if (!packsEmpty) {
    if (!/^\d+$/.test(packs.trim())) return 'bad';
    total += Number(packs.trim()) * packMilli!;
  }
  return total;
}


/** A pack's cost spread over its units, half up. */
export const packUnitCost = (packCostMinor: number, packMilli: number) => Math.floor((packCostMinor * 1000 * 2 + packMilli) / (packMilli * 2));

/** An expiry date as typed: empty is none, else a real calendar day written YYYY-MM-DD. */
export function expiryOk(text: string): boolean {
  const typed = text.trim();
  if (typed === '') return true;
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(typed);
  if (!match) return false;
  const [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const day = new Date(Date.UTC(y, m - 1, d));
  return day.getUTCFullYear() === y && day.getUTCMonth() === m - 1 && day.getUTCDate() === d;
}

/** A delivery being booked in, kept in the device's store so that it survives a restart or a walk away. */
export const RECEIVE_DRAFT_KEY = 'receive_draft';

export type DraftLine = { key: string; milli: number; packMilli: number | null; costMinor: number | null; lot: string | null; expiresAt: string | null };
export type ReceiveDraft = { v: 1; staffId: string; orderId: string | null; reference: string; lines: DraftLine[] };

const whole = (v: unknown, min: number): v is number => typeof v === 'number' && Number.isInteger(v) && v >= min;
const text = (v: unknown): v is string => typeof v === 'string';
/** The value when it passes, none when it is absent, else undefined: not well formed. */
function optional<T>(v: unknown, ok: (v: unknown) => v is T): T | null | undefined {
  if (v === null || v === undefined) return null;
  return ok(v) ? v : undefined;
}

/** A purchase order line with what it still expects: its quantity less what kept receipts delivered for it. */
export type WaitingLine = { line: PurchaseLine; expectedMilli: number };
export type WaitingOrder = { order: PurchaseOrder; lines: WaitingLine[] };

/**
 * The issued orders that still expect goods, each with only its lines that still expect
 * something. A reversed receipt gave its goods back, so it delivered nothing.
 */
export function waitingOrders(book: Pick<PurchasingView, 'orders' | 'receipts'>): WaitingOrder[] {
  const byOrder = receiptsByOrder(book.receipts);
  return book.orders.flatMap((order) => {
    if (order.status !== 'issued') return [];
    const left = outstanding(order, byOrder.get(order.id) ?? []);
    const lines = order.lines
      .map((line) => ({ line, expectedMilli: left.get(line.id) ?? line.qtyMilli }))
      .filter((l) => l.expectedMilli > 0);
    return lines.length > 0 ? [{ order, lines }] : [];
  });
}

/**
 * The saved delivery when it may be taken up again: version 1, made by this staff member, every
 * line well formed. One without an order needs each line's unit still on the books; one against
 * an order needs purchasing on (`waiting` not null), the order still waiting and each of its
 * lines still expecting something.
 */
export function usableDraft(raw: unknown, staffId: string | null, unitIds: ReadonlySet<string>, waiting: readonly WaitingOrder[] | null): ReceiveDraft | null {
  const lines = member(raw, 'lines');
  const reference = optional(member(raw, 'reference'), text);
  const orderId = optional(member(raw, 'orderId'), text);
  if (staffId === null || member(raw, 'v') !== 1 || member(raw, 'staffId') !== staffId || orderId === undefined || reference === undefined || !Array.isArray(lines) || lines.length === 0) return null;
  let keys = unitIds;
  if (orderId !== null) {
    const order = waiting?.find((w) => w.order.id === orderId);
    if (!order) return null;
    keys = new Set(order.lines.map((l) => l.line.id));
  }
  const kept: DraftLine[] = [];
  for (const entry of lines) {
    const key = member(entry, 'key');
    const milli = member(entry, 'milli');
    const packMilli = optional(member(entry, 'packMilli'), (v): v is number => whole(v, 1));
    const costMinor = optional(member(entry, 'costMinor'), (v): v is number => whole(v, 0));
    const lot = optional(member(entry, 'lot'), text);
    const expiresAt = optional(member(entry, 'expiresAt'), text);
    if (!text(key) || !keys.has(key) || !whole(milli, 1) || packMilli === undefined || costMinor === undefined || lot === undefined || expiresAt === undefined) return null;
    kept.push({ key, milli, packMilli, costMinor, lot, expiresAt });
  }
  return { v: 1, staffId, orderId, reference: reference ?? '', lines: kept };
}

/** What one line of a delivery books: its quantity, the pack when counted in packs, the cost (per pack when in packs), lot and expiry. */
export type Booking = Omit<DraftLine, 'key'>;

/** A booking as the saved delivery came back, against the unit's pack now: a cost per pack means nothing once the pack changed, so it is typed again. */
export function bookingOfDraft(line: DraftLine, unitPackMilli: number | null): Booking {
  const { key: _key, ...booking } = line;
  if (line.packMilli === null || line.packMilli === unitPackMilli) return booking;
  return { ...booking, packMilli: null, costMinor: null };
}

/** The delivery line a booking sends: in packs with the pack's cost spread over its units, else its cost per unit. */
export function receiveEntry<T extends object>(target: T, booking: Booking): T & Pick<InventoryReceiveLine, 'qtyMilli' | 'packMilli' | 'unitCostMinor' | 'packCostMinor' | 'lot' | 'expiresAt'> {
  const entry: T & Pick<InventoryReceiveLine, 'qtyMilli' | 'packMilli' | 'unitCostMinor' | 'packCostMinor' | 'lot' | 'expiresAt'> = { ...target, qtyMilli: booking.milli };
  if (booking.packMilli !== null) entry.packMilli = booking.packMilli;
  if (booking.costMinor !== null) {
    if (booking.packMilli !== null) {
      entry.packCostMinor = booking.costMinor;
      entry.unitCostMinor = packUnitCost(booking.costMinor, booking.packMilli);
    } else {
      entry.unitCostMinor = booking.costMinor;
    }
  }
  if (booking.lot !== null) entry.lot = booking.lot;
  if (booking.expiresAt !== null) entry.expiresAt = booking.expiresAt;
  return entry;
}

/** The sheet of one delivery line as typed: the quantity (whole packs when in packs), the cost, lot and expiry. */
export type SheetInput = { qty: string; inPacks: boolean; cost: string; lot: string; expiry: string };

const decimalText = (value: number, digits: number) => {
  const scale = 10 ** digits;
  const units = Math.floor(value / scale);
  const rest = value % scale;
  return digits === 0 ? String(units) : `${units}.${String(rest).padStart(digits, '0')}`;
};
const milliText = (milli: number) => decimalText(milli, 3).replace(/\.?0+$/, '');

/**
 * Where a line's sheet starts: at what is booked, else at what the order still expects (in packs
 * when that is a whole number of packs); a line without an order starts empty, in packs when it has one.
 */
export function sheetStart(booked: Booking | null, expectedMilli: number | null, packMilli: number | null, digits: number): SheetInput {
  const base = { lot: booked?.lot ?? '', expiry: booked?.expiresAt ?? '', cost: booked?.costMinor == null ? '' : decimalText(booked.costMinor, digits) };
  if (booked) {
    const inPacks = booked.packMilli !== null && booked.packMilli === packMilli;
    return { ...base, inPacks, qty: inPacks ? String(booked.milli / packMilli!) : milliText(booked.milli) };
  }
  if (expectedMilli === null) return { ...base, inPacks: packMilli !== null, qty: '' };
  const inPacks = packMilli !== null && expectedMilli % packMilli === 0;
  return { ...base, inPacks, qty: inPacks ? String(expectedMilli / packMilli!) : milliText(expectedMilli) };
}

export type SheetFacts = { packMilli: number | null; expectedMilli: number | null; withCost: boolean; asksLot: boolean; asksExpiry: boolean; digits: number };
export type SheetProblem = 'qty' | 'over' | 'expiry' | 'cost';
/** What the sheet books: `booking` for a quantity above 0, none to take the line off for 0; else the first thing that stops it. */
export type SheetOutcome = { milli: number | null; over: boolean; problem: SheetProblem | null; booking: Booking | null };

export function sheetOutcome(input: SheetInput, facts: SheetFacts): SheetOutcome {
  const inPacks = input.inPacks && facts.packMilli !== null;
  const qty = input.qty.trim();
  const milli = inPacks ? (/^\d+$/.test(qty) ? Number(qty) * facts.packMilli! : null) : milliOf(qty);
  const over = milli !== null && facts.expectedMilli !== null && milli > facts.expectedMilli;
  const lot = facts.asksLot && input.lot.trim() !== '' ? input.lot.trim() : null;
  const expiry = facts.asksExpiry && input.expiry.trim() !== '' ? input.expiry.trim() : null;
  const cost = facts.withCost && input.cost.trim() !== '' ? costOfText(input.cost, facts.digits) : null;
  const problem: SheetProblem | null =
    milli === null ? 'qty' : over ? 'over' : expiry !== null && !expiryOk(expiry) ? 'expiry' : facts.withCost && input.cost.trim() !== '' && cost === null ? 'cost' : null;
  if (problem !== null || milli === 0) return { milli, over, problem, booking: null };
  return { milli, over, problem, booking: { milli: milli!, packMilli: inPacks ? facts.packMilli : null, costMinor: cost, lot, expiresAt: expiry } };
}

/** A typed money amount of at least 0 with at most the currency's decimals, in minor units; null when it is not one. */
export function costOfText(typed: string, digits: number): number | null {
  const match = new RegExp(`^(\\d*)(?:[.,](\\d{0,${digits}}))?$`).exec(typed.trim());
  if (!match || (match[1] === '' && (match[2] ?? '') === '')) return null;
  return Number(match[1] || '0') * 10 ** digits + Number((match[2] ?? '').padEnd(digits, '0') || '0');
}

export type PayNotice = { key: string; tone: 'alert' | 'status' };

/**
 * What the pay sheet says about recording the payment. A register that could not be read is
 * worth a word only while the link is live: offline the payment waits anyway, and that is the one
 * thing to say.
 */
export function payNotices(register: 'open' | 'closed' | 'unread' | null, linkLive: boolean): PayNotice[] {
  const notices: PayNotice[] = [];
  if (register === 'closed') notices.push({ key: 'corvanto.handheld.register_closed', tone: 'alert' });
  if (register === 'unread' && linkLive) notices.push({ key: 'corvanto.handheld.register_unread', tone: 'status' });
  if (!linkLive) notices.push({ key: 'corvanto.handheld.pay_offline', tone: 'alert' });
  return notices;
}
