// The order history as the ordering service recorded it: which order each bridge order became
// on this terminal, and the filters, order and day groups of the list.
import type { ExternalOrderView } from '../../generated/records';
import type { BridgeOrder, OrderState } from '../../intake/records';

export type TillLink =
  | { kind: 'number'; number: string; orderId: string }
  | { kind: 'opened'; orderId: string }
  | { kind: 'accepted_without_order' }
  | { kind: 'not_accepted' };

type RowFacts = Pick<ExternalOrderView, 'id' | 'status' | 'localOrderId' | 'localOrderNumber'>;

/** The terminal's own row for a bridge order, as a link; null when the terminal never recorded it. */
export function tillLink(row: RowFacts | undefined): TillLink | null {
  if (!row) return null;
  if (row.localOrderId && row.localOrderNumber) return { kind: 'number', number: row.localOrderNumber, orderId: row.localOrderId };
  if (row.localOrderId) return { kind: 'opened', orderId: row.localOrderId };
  if (row.status === 'accepted') return { kind: 'accepted_without_order' };
  return { kind: 'not_accepted' };
}

/** The marketplace brand an order came through: its name, else its key; null without one. */
export function brandBadge(brand: { key: string; name?: string | null } | null | undefined): string | null {
  if (!brand) return null;
  return brand.name?.trim() || brand.key;
}

export type HistoryFilter = { platform?: string; state: OrderState | 'all'; search: string; from?: string; to?: string };

/** Local midnight of a calendar day, in milliseconds. */
const localDayStart = (date: string) => {
  const [y, m, d] = date.split('-').map(Number);
  return new Date(y!, m! - 1, d!).getTime();
};

export function filterOrders(orders: readonly BridgeOrder[], filter: HistoryFilter): BridgeOrder[] {
  const needle = filter.search.trim().toLowerCase();
  const start = filter.from ? localDayStart(filter.from) : -Infinity;
  // Up to 23:59:59.999 of the last day.
  const end = filter.to ? localDayStart(filter.to) + 86_400_000 - 1 : Infinity;
  const kept = orders.filter((o) => {
    if (filter.platform && o.platform !== filter.platform) return false;
    if (filter.state !== 'all' && o.state !== filter.state) return false;
    const placed = Date.parse(o.placedAt);
    if (placed < start || placed > end) return false;
    if (needle === '') return true;
    return [o.externalId, o.displayCode, o.customer.name, o.customer.phone].some((v) => v?.toLowerCase().includes(needle));
  });
  return kept.sort((a, b) => Date.parse(b.placedAt) - Date.parse(a.placedAt));
}

const localDate = (ms: number) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

export type DayGroup = { date: string; when: 'today' | 'yesterday' | 'other'; orders: BridgeOrder[] };

/** Consecutive orders of one local day under one heading. */
export function groupByDay(orders: readonly BridgeOrder[], now: number): DayGroup[] {
  const today = localDate(now);
  const yesterday = localDate(localDayStart(today) - 12 * 3_600_000);
  const groups: DayGroup[] = [];
  for (const o of orders) {
    const date = localDate(Date.parse(o.placedAt));
    const last = groups[groups.length - 1];
    if (last && last.date === date) last.orders.push(o);
    else groups.push({ date, when: date === today ? 'today' : date === yesterday ? 'yesterday' : 'other', orders: [o] });
  }
  return groups;
}

/** "★ 4/5", with " LOW" at 40 % of the scale or below. */
export function reviewText(review: BridgeOrder['review']): string | null {
  if (!review || typeof review.rating !== 'number') return null;
  const scale = typeof review.maxRating === 'number' && review.maxRating > 0 ? review.maxRating : null;
  const low = scale !== null && review.rating / scale <= 0.4;
  return `★ ${review.rating}${scale !== null ? `/${scale}` : ''}${low ? ' LOW' : ''}${review.comment ? ' 💬' : ''}`;
}

/**
 * Every venue's orders, read side by side and joined in venue order. Where reads fail, the first
 * failing venue in that order fails the whole read, named when there are several to tell apart.
 */
export async function readVenueOrders(venues: readonly string[], read: (venue: string) => Promise<readonly BridgeOrder[]>): Promise<BridgeOrder[]> {
  const answers = await Promise.allSettled(venues.map((v) => read(v)));
  const out: BridgeOrder[] = [];
  answers.forEach((answer, i) => {
    if (answer.status === 'rejected') {
      const message = answer.reason instanceof Error ? answer.reason.message : String(answer.reason);
      throw new Error(venues.length > 1 ? `${venues[i]}: ${message}` : message);
    }
    out.push(...answer.value);
  });
  return out;
}

const ENDED: readonly OrderState[] = ['rejected', 'cancelled', 'failed'];

/** Why an ended order ended, as the bridge gave it: who rejected it, or the reason; null otherwise. */
export function endReason(order: Pick<BridgeOrder, 'state' | 'stateReason'>): { byVenue: boolean; reason: string } | null {
  const reason = order.stateReason?.trim();
  if (!reason || !ENDED.includes(order.state)) return null;
  return { byVenue: order.state === 'rejected', reason };
}

/** A calendar day "YYYY-MM-DD" as the local instant of its noon, which no clock change moves to another day. */
export function dayAnchor(date: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12).getTime() : null;
}

export type RangePreset = 'today' | 'yesterday' | 'last7' | 'last30' | 'month' | 'all' | 'custom';
export const RANGE_PRESETS: readonly RangePreset[] = ['today', 'yesterday', 'last7', 'last30', 'month', 'all', 'custom'];

const DAY = /^\d{4}-\d{2}-\d{2}$/;

function localDay(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/**
 * The first and last day of a range (local calendar days); nothing for "all". A range that ends
 * today runs on to now: before the day's rollover the business date is still yesterday's, and an
 * order placed after midnight belongs in it all the same. A custom range needs both days, the
 * first not after the last; null while it has not.
 */
export function rangeDays(preset: RangePreset, today: number, custom: { from: string; to: string }): { from?: string; to?: string } | null {
  const back = (days: number) => localDay(today - days * 86_400_000);
  switch (preset) {
    case 'today': return { from: back(0) };
    case 'yesterday': return { from: back(1), to: back(1) };
    case 'last7': return { from: back(6) };
    case 'last30': return { from: back(29) };
    case 'month': return { from: `${back(0).slice(0, 8)}01` };
    case 'all': return {};
    case 'custom':
      return DAY.test(custom.from) && DAY.test(custom.to) && custom.from <= custom.to ? { from: custom.from, to: custom.to } : null;
  }
}
