// One unit's ledger: its movements and sale days in time order with the balance after each,
// which movements a later count has made final, what is left of each lot, and the pace of sales.
// Pure.
import type { StockMovementView, StockSaleView } from '../generated/records';
import { isCalendarDate } from './dialogs';

export type LedgerRow =
  | { kind: 'sale'; at: string; sale: StockSaleView; balance: number | null }
  | { kind: 'movement'; at: string; movement: StockMovementView; balance: number | null };

export type Ledger = { rows: LedgerRow[]; landsOn: number | null; matches: boolean };

function after(previous: number | null, row: LedgerRow): number | null {
  if (row.kind === 'sale') return previous === null ? null : previous - row.sale.soldMilli;
  const m = row.movement;
  if (m.kind === 'count') return m.countedMilli === null ? previous : m.countedMilli + (m.heldMilli ?? 0);
  // A delivery or a batch makes the number known even when it was not before.
  if (m.kind === 'receive' || m.kind === 'made') return (previous ?? 0) + (m.deltaMilli ?? 0);
  return previous === null ? null : previous + (m.deltaMilli ?? 0);
}

/** The rows newest first, each with its balance; `movements` and `sales` in any order. */
export function buildLedger(movements: readonly StockMovementView[], sales: readonly StockSaleView[], onHandMilli: number | null): Ledger {
  const timeline: LedgerRow[] = [
    ...sales.map((sale): LedgerRow => ({ kind: 'sale', at: sale.lastAt, sale, balance: null })),
    ...movements.map((movement): LedgerRow => ({ kind: 'movement', at: movement.createdAt, movement, balance: null })),
  ];
  // By instant as text; at one instant the sale goes first. The sort is stable, so movements of
  // one instant keep the order they came in (newest first), and are reversed with the rest.
  const order = (row: LedgerRow) => (row.kind === 'sale' ? 0 : 1);
  const oldestFirst = [...movements].reverse();
  const position = new Map(oldestFirst.map((m, i) => [m.id, i]));
  timeline.sort((a, b) => {
    if (a.at !== b.at) return a.at < b.at ? -1 : 1;
    if (order(a) !== order(b)) return order(a) - order(b);
    if (a.kind === 'movement' && b.kind === 'movement') return (position.get(a.movement.id) ?? 0) - (position.get(b.movement.id) ?? 0);
    return 0;
  });
  let balance: number | null = null;
  for (const row of timeline) {
    balance = after(balance, row);
    row.balance = balance;
  }
  return { rows: timeline.reverse(), landsOn: balance, matches: balance === onHandMilli };
}

/** The movements that a newer count has settled (`movements` newest first, as read). */
export function countedOver(movements: readonly StockMovementView[]): Set<string> {
  const over = new Set<string>();
  let countSeen = false;
  for (const m of movements) {
    if (countSeen) over.add(m.id);
    if (m.kind === 'count') countSeen = true;
  }
  return over;
}

export type Lot = { movement: StockMovementView; lot: string | null; expiresAt: string | null; receivedMilli: number; remainingMilli: number | null };

/** The unreversed deliveries oldest first, with an estimate of what is left, oldest sold first. */
export function lots(movements: readonly StockMovementView[], onHandMilli: number | null): Lot[] {
  const received = movements
    .filter((m) => m.kind === 'receive' && !m.reversed)
    .sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
  const total = received.reduce((sum, m) => sum + (m.deltaMilli ?? 0), 0);
  let consumed = onHandMilli === null ? null : Math.max(0, total - onHandMilli);
  return received.map((m) => {
    const receivedMilli = m.deltaMilli ?? 0;
    let remainingMilli: number | null = null;
    if (consumed !== null) {
      const taken = Math.min(consumed, receivedMilli);
      consumed -= taken;
      remainingMilli = receivedMilli - taken;
    }
    return { movement: m, lot: m.lot, expiresAt: m.expiresAt, receivedMilli, remainingMilli };
  });
}

export const hasLots = (movements: readonly StockMovementView[]) => movements.some((m) => m.kind === 'receive' && (m.lot !== null || m.expiresAt !== null));

export const PACE_DAYS = 30;

export type Pace = { soldMilli: number; perDayMilli: number; coverDays: number | null };

/** Sales over the 30 business days ending on `businessDate`; the days of cover only while selling and stocked. */
export function pace(sales: readonly StockSaleView[], businessDate: string, availableMilli: number | null): Pace {
  const end = Date.parse(`${businessDate}T00:00:00Z`);
  const first = new Date(end - (PACE_DAYS - 1) * 86_400_000).toISOString().slice(0, 10);
  const sold = sales.filter((s) => s.businessDate >= first && s.businessDate <= businessDate).reduce((sum, s) => sum + s.soldMilli, 0);
  const perDayMilli = Math.round(sold / PACE_DAYS);
  const coverDays = sold > 0 && availableMilli !== null && availableMilli > 0 ? Math.floor((availableMilli * PACE_DAYS) / sold) : null;
  return { soldMilli: sold, perDayMilli, coverDays };
}

/** The amount of a component a made quantity takes: per batch × made ÷ yield, half up. */
export function componentTaken(perBatchMilli: number, madeMilli: number, yieldMilli: number): number {
  return Math.floor((perBatchMilli * madeMilli * 2 + yieldMilli) / (yieldMilli * 2));
}

export type LevelPoint = { at: string; milli: number; label?: 'start' | 'end' | 'now' };

export const CHART_RANGES = ['last7', 'last30', 'month', 'custom', 'all'] as const;
export type ChartRange = (typeof CHART_RANGES)[number];
/** A chosen span of days, both ends included, "YYYY-MM-DD". */
export type Span = { from: string; to: string };
/** The days a chart shows: from `from` (none: since the first balance) to `to` (none: up to now). */
export type Bounds = { from: string | null; to: string | null };

const dayBefore = (date: string, days: number) => new Date(Date.parse(`${date}T00:00:00Z`) - days * 86_400_000).toISOString().slice(0, 10);

export function chartBounds(range: ChartRange, businessDate: string, span: Span): Bounds {
  switch (range) {
    case 'last7': return { from: dayBefore(businessDate, 6), to: null };
    case 'last30': return { from: dayBefore(businessDate, 29), to: null };
    case 'month': return { from: `${businessDate.slice(0, 8)}01`, to: null };
    case 'all': return { from: null, to: null };
    // A span ending on the business date runs up to now, like the other ranges.
    case 'custom': return { from: span.from, to: span.to >= businessDate ? null : span.to };
  }
}

/** The span a custom range starts with: the last 30 days. */
export const firstCustomSpan = (businessDate: string): Span => ({ from: dayBefore(businessDate, 29), to: businessDate });

/**
 * One end of a span moved to `day`; moving it past the other end takes the other end along. A day
 * after the business date has no level yet and is refused, as is a text that is not a day.
 */
export function moveSpanEnd(span: Span, end: 'from' | 'to', day: string, businessDate: string): { span: Span } | { problem: 'not_a_day' | 'future' } {
  const text = day.trim();
  if (!isCalendarDate(text)) return { problem: 'not_a_day' };
  if (text > businessDate) return { problem: 'future' };
  if (end === 'from') return { span: { from: text, to: span.to < text ? text : span.to } };
  return { span: { from: span.from > text ? text : span.from, to: text } };
}

/**
 * The balances oldest first for the level chart, within `bounds`: a range that starts after the
 * first balance opens with the level carried into it; one that runs up to now ends at the on-hand
 * "Now", one that ended earlier holds its last level to the end of its last day.
 */
export function levelPoints(ledger: Ledger, onHandMilli: number | null, now: string, bounds: Bounds): LevelPoint[] {
  const { from, to } = bounds;
  const all = [...ledger.rows].reverse().flatMap((row) => (row.balance === null ? [] : [{ at: row.at, milli: row.balance }]));
  const dayOf = (p: { at: string }) => p.at.slice(0, 10);
  const inRange = all.filter((p) => (from === null || dayOf(p) >= from) && (to === null || dayOf(p) <= to));
  const points: LevelPoint[] = [];
  if (from !== null) {
    const before = all.filter((p) => dayOf(p) < from).pop();
    if (before) points.push({ at: `${from}T00:00:00Z`, milli: before.milli, label: 'start' });
  }
  points.push(...inRange);
  if (points.length === 0) return points;
  if (to !== null) points.push({ at: `${to}T23:59:59Z`, milli: points[points.length - 1]!.milli, label: 'end' });
  else if (onHandMilli !== null) points.push({ at: now, milli: onHandMilli, label: 'now' });
  return points;
}
