// The pickup board's numbers and how they fit a column: pure, so the board's rules are checked
// without a browser.
import type { KdsTicketView, OrderListRow } from '../generated/records';

export type PickupState = 'preparing' | 'ready';
export type PickupEntry = { orderId: string; orderNumber: number; state: PickupState };
export type PickupLayout = { cols: number; fontPx: number; gapPx: number; shown: number };

type Ticket = Pick<KdsTicketView, 'orderId' | 'status' | 'firedAt' | 'readyAt' | 'orderType' | 'source' | 'orderNumber'>;
type OrderRow = Pick<OrderListRow, 'id' | 'status' | 'closedAt'>;

const at = (text: string) => Date.parse(text);

/** Numbered take-away orders rung up on the tills, oldest first; a collected or expired ready one leaves. */
export function pickupEntries(tickets: readonly Ticket[], orders: readonly OrderRow[], now: number, expiryMinutes: number): PickupEntry[] {
  const byOrder = new Map<string, { orderNumber: number; tickets: Ticket[] }>();
  for (const ticket of tickets) {
    if (ticket.orderNumber === null || ticket.source !== 'pos' || ticket.orderType !== 'take_away') continue;
    const group = byOrder.get(ticket.orderId);
    if (group) group.tickets.push(ticket);
    else byOrder.set(ticket.orderId, { orderNumber: ticket.orderNumber, tickets: [ticket] });
  }
  const rows = new Map(orders.map((row) => [row.id, row]));
  const kept: { entry: PickupEntry; firstFired: number }[] = [];
  for (const [orderId, { orderNumber, tickets: group }] of byOrder) {
    const ready = group.every((ticket) => ticket.status === 'ready');
    if (ready) {
      const readyAt = Math.max(...group.map((ticket) => at(ticket.readyAt ?? ticket.firedAt)));
      const row = rows.get(orderId);
      const collected = row !== undefined && row.status !== 'open' && row.closedAt !== null && at(row.closedAt) >= readyAt;
      if (collected || now - readyAt > expiryMinutes * 60_000) continue;
    }
    kept.push({
      entry: { orderId, orderNumber, state: ready ? 'ready' : 'preparing' },
      firstFired: Math.min(...group.map((ticket) => at(ticket.firedAt))),
    });
  }
  return kept.sort((a, b) => a.firstFired - b.firstFired).map((k) => k.entry);
}

/** How n numbers fit a column W × H px at scale s: the largest digits that fit, else the smallest and a "+n" cell. */
export function pickupLayout(n: number, W: number, H: number, s: number): PickupLayout {
  const m = 28 * s;
  const g = Math.round(Math.min(24, Math.max(12, 0.03 * W)) * Math.max(1, s));
  const innerW = W - 2 * g;
  const innerH = H - 2 * g;
  const digits = (c: number, r: number) =>
    Math.min(80 * s, ((innerW - (c - 1) * g) / c) * 0.28, ((innerH - (r - 1) * g) / r) * 0.55);
  let cols = 2;
  let best = digits(2, Math.max(1, Math.ceil(n / 2)));
  for (let c = 3; c <= n; c++) {
    const size = digits(c, Math.ceil(n / c));
    if (size > best) {
      best = size;
      cols = c;
    }
  }
  if (best >= m) return { cols, fontPx: Math.floor(best), gapPx: g, shown: n };
  const fixedCols = Math.max(1, Math.floor((innerW + g) / (m / 0.28 + g)));
  const rows = Math.max(1, Math.floor((innerH + g) / (m / 0.55 + g)));
  return { cols: fixedCols, fontPx: Math.floor(m), gapPx: g, shown: Math.max(0, fixedCols * rows - 1) };
}

export type PickupTile = { kind: 'number'; entry: PickupEntry } | { kind: 'more'; count: number };

/**
 * The tiles of one column: the ready column keeps its newest numbers with "+n" first, the
 * preparing column its oldest with "+n" last.
 */
export function pickupTiles(entries: readonly PickupEntry[], shown: number, state: PickupState): PickupTile[] {
  const surplus = entries.length - shown;
  const numbers = (list: readonly PickupEntry[]) => list.map((entry): PickupTile => ({ kind: 'number', entry }));
  if (surplus <= 0) return numbers(entries);
  const more: PickupTile = { kind: 'more', count: surplus };
  return state === 'ready' ? [more, ...numbers(entries.slice(surplus))] : [...numbers(entries.slice(0, shown)), more];
}
