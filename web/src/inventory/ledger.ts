// One unit's ledger: its movements and sale days in time order with the balance after each,
// which movements a later count has made final, what is left of each lot, and the pace of sales.
// Pure.
import type { StockMovementView, StockSaleView } from '../generated/records';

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

export type LevelPoint = { at: string; milli: number; label?: 'start' | 'now' };

/** The balances oldest first for the level chart, trimmed to the days from `fromDate` (inclusive). */
export function levelPoints(ledger: Ledger, onHandMilli: number | null, now: string, fromDate: string | null, toDate: string | null): LevelPoint[] {
  const all = [...ledger.rows].reverse().flatMap((row) => (row.balance === null ? [] : [{ at: row.at, milli: row.balance }]));
  const inRange = all.filter((p) => (fromDate === null || p.at.slice(0, 10) >= fromDate) && (toDate === null || p.at.slice(0, 10) <= toDate));
  const points: LevelPoint[] = [];
  if (fromDate !== null) {
    const before = all.filter((p) => p.at.slice(0, 10) < fromDate).pop();
    if (before) points.push({ at: `${fromDate}T00:00:00Z`, milli: before.milli, label: 'start' });
  }
  points.push(...inRange);
  if (onHandMilli !== null && (points.length > 0 || inRange.length > 0) && toDate === null) points.push({ at: now, milli: onHandMilli, label: 'now' });
  return points;
}
