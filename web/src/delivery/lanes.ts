// The Online orders board's card states and lanes, from the rows of the platform orders: which
// lane a row stands in, when an accepted pre-order is still held back from the kitchen, the
// accepted lane's title by the venue's kinds of listing, the board's filters and the history.
import type { ExternalOrderView } from '../generated/records';

export type CardState = 'pending' | 'in_preparation' | 'ready' | 'picked_up' | 'completed' | 'rejected' | 'cancelled';
export type Lane = 'new' | 'inProgress' | 'ready' | 'done';
export type Fulfillment = 'customer_pickup' | 'merchant_delivery' | 'platform_delivery';
type Row = Pick<ExternalOrderView, 'status' | 'lastSyncedState' | 'orderType' | 'deliveredBy'>;

const MINUTE = 60_000;
export const DEFAULT_PREP_MINUTES = 15;

export function cardState(row: Pick<ExternalOrderView, 'status' | 'lastSyncedState'>): CardState {
  if (row.status === 'pending') return 'pending';
  if (row.status === 'accepted') {
    const synced = row.lastSyncedState;
    return synced === 'ready' || synced === 'picked_up' || synced === 'completed' ? synced : 'in_preparation';
  }
  return row.status === 'rejected' ? 'rejected' : 'cancelled';
}

export function fulfillmentOf(row: Pick<ExternalOrderView, 'orderType' | 'deliveredBy'>): Fulfillment {
  if (row.orderType === 'take_away') return 'customer_pickup';
  return row.deliveredBy === 'venue' ? 'merchant_delivery' : 'platform_delivery';
}

/** A picked-up order of the venue's own delivery still waits for its handover at the door. */
export function laneOf(row: Row): Lane {
  const state = cardState(row);
  if (state === 'pending') return 'new';
  if (state === 'in_preparation') return 'inProgress';
  if (state === 'ready' || (state === 'picked_up' && fulfillmentOf(row) === 'merchant_delivery')) return 'ready';
  return 'done';
}

/** The prep time the venue counts from: the auto-accept's when a whole number above 0, else 15. */
export function defaultPrep(autoAcceptPrep: unknown): number {
  return typeof autoAcceptPrep === 'number' && Number.isInteger(autoAcceptPrep) && autoAcceptPrep > 0 ? autoAcceptPrep : DEFAULT_PREP_MINUTES;
}

/** When the kitchen starts an accepted pre-order, in epoch milliseconds; null for an order for now. */
export function kitchenStart(row: Pick<ExternalOrderView, 'scheduledFor' | 'prepLeadMinutes'>, prep: number): number | null {
  if (!row.scheduledFor) return null;
  return Date.parse(row.scheduledFor) - (row.prepLeadMinutes ?? prep) * MINUTE;
}

/** An accepted pre-order not yet ready whose kitchen start lies ahead stands in the scheduled lane. */
export function isScheduled(row: Row & Pick<ExternalOrderView, 'scheduledFor' | 'prepLeadMinutes'>, now: number, prep: number): boolean {
  if (row.status !== 'accepted' || cardState(row) !== 'in_preparation') return false;
  const start = kitchenStart(row, prep);
  return start !== null && start > now;
}

/** The accepted lane's title: by the kitchen, by the counter's packing when every listing is a store, or both. */
export function acceptedTitleKey(kinds: readonly ('store' | 'restaurant')[]): string {
  if (kinds.length > 0 && kinds.every((k) => k === 'store')) return 'corvanto.delivery_page.lane_packed';
  if (kinds.includes('store') && kinds.includes('restaurant')) return 'corvanto.delivery_page.lane_preparing';
  return 'corvanto.delivery_page.lane_kitchen';
}

export type BoardFilter = { search: string; platform: string | null };

/** The board's rows: the finished ones left out, then the search and the platform chip. */
export function boardRows<R extends ExternalOrderView>(rows: readonly R[], filter: BoardFilter): { shown: R[]; total: number } {
  const open = rows.filter((r) => laneOf(r) !== 'done');
  const needle = filter.search.trim().toLowerCase();
  const shown = open.filter((r) => (filter.platform === null || r.platform === filter.platform) && (needle === '' || [
    r.displayCode, r.id, r.customerName, r.localOrderNumber,
  ].some((v) => v !== null && v !== undefined && String(v).toLowerCase().includes(needle))));
  return { shown, total: open.length };
}

/** When a finished order ended: the last history entry in its state, else its last change. */
export function endedAt(row: ExternalOrderView): string {
  const state = cardState(row);
  const last = [...row.stateHistory].reverse().find((s) => s.state === state);
  return last?.at ?? row.updatedAt;
}

/** The finished orders, newest first. */
export function historyRows<R extends ExternalOrderView>(rows: readonly R[]): R[] {
  return rows.filter((r) => laneOf(r) === 'done').sort((a, b) => Date.parse(endedAt(b)) - Date.parse(endedAt(a)));
}
