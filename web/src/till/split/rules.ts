// The split screen's arithmetic: how many ways to start with, what the typed checks leave
// unclaimed, and what an assignment by item makes of the order's lines.
import type { OrderItemView } from '../../generated/records';

export const MIN_WAYS = 2;
export const MAX_WAYS = 12;

export const clampWays = (ways: number) => Math.min(MAX_WAYS, Math.max(MIN_WAYS, ways));
export const startingWays = (guestCount: number | null) => clampWays(guestCount ?? MIN_WAYS);

export type Claim = { state: 'claimed' } | { state: 'unclaimed'; minor: number } | { state: 'over'; minor: number };

/** The total less what the checks claim; an empty or unreadable field counts nothing. */
export function claimOf(totalMinor: number, amounts: (number | undefined)[]): Claim {
  const outstanding = totalMinor - amounts.reduce<number>((sum, a) => sum + (a ?? 0), 0);
  if (outstanding === 0) return { state: 'claimed' };
  return outstanding > 0 ? { state: 'unclaimed', minor: outstanding } : { state: 'over', minor: -outstanding };
}

export const amountSplitReady = (totalMinor: number, amounts: (number | undefined)[]) =>
  claimOf(totalMinor, amounts).state === 'claimed' && amounts.every((a) => a !== undefined && a > 0);

export const liveLines = (items: OrderItemView[]) => items.filter((l) => l.status !== 'voided' && l.status !== 'comped');

/** Units of each line given to each part: assigned[lineId][part] (parts counted from 0). */
export type Assignment = Record<string, number[]>;

export function unitsLeft(line: Pick<OrderItemView, 'id' | 'qty'>, assigned: Assignment, ways: number): number {
  const parts = (assigned[line.id] ?? []).slice(0, ways);
  return line.qty - parts.reduce((s, n) => s + (n ?? 0), 0);
}

/** Fewer ways drop the units of the parts beyond them. */
export function withWays(assigned: Assignment, ways: number): Assignment {
  return Object.fromEntries(Object.entries(assigned).map(([id, parts]) => [id, parts.slice(0, ways)]));
}

export type ItemPart = { covers: 1; lines: { orderItemId: string; qty: number }[] };

/** One part per part that holds something, its lines in the order's line order. */
export function itemParts(lines: Pick<OrderItemView, 'id'>[], assigned: Assignment, ways: number): ItemPart[] {
  const parts: ItemPart[] = [];
  for (let part = 0; part < ways; part++) {
    const held = lines.flatMap((l) => {
      const qty = assigned[l.id]?.[part] ?? 0;
      return qty > 0 ? [{ orderItemId: l.id, qty }] : [];
    });
    if (held.length > 0) parts.push({ covers: 1, lines: held });
  }
  return parts;
}
