// The rules behind the board's buttons, apart from the screen: what Accept does for an order and
// which prep times its dialog offers, how a rejection is worded to the platform, what Mark ready
// has to do with the order's kitchen tickets, when a ready pickup counts as not collected, and when
// an order the bridge does not know may leave the board.
import type { ExternalOrderView, KdsTicketView, OrderTicketView } from '../generated/records';
import { DEFAULT_NOT_COLLECTED_MINUTES } from '../platform/intake-link';
import { cardState, fulfillmentOf } from './lanes';

const MINUTE = 60_000;

/** The longest prep time each platform takes with an accept; Infinity where it sets none. */
const PREP_MAX: Record<string, number> = { wolt: 25, bolt: 40, ubereats: Infinity };
const PREP_PRESETS = [10, 15, 30] as const;
const PREP_START = 15;

export type PrepChoice = { max: number; presets: number[] };

/** The prep-time dialog Accept opens first, or null when the order is accepted at once without one. */
export function prepChoice(row: Pick<ExternalOrderView, 'platform' | 'scheduledFor'>): PrepChoice | null {
  if (row.scheduledFor) return null;
  const max = Object.prototype.hasOwnProperty.call(PREP_MAX, row.platform) ? PREP_MAX[row.platform]! : null;
  if (max === null) return null;
  return { max, presets: PREP_PRESETS.filter((p) => p <= max) };
}

/** A typed prep time kept between 1 and the platform's longest, in whole minutes; null for no number. */
export function keptPrep(typed: string | number, max: number): number | null {
  const value = typeof typed === 'number' ? typed : Number(typed.trim());
  if ((typeof typed === 'string' && typed.trim() === '') || !Number.isFinite(value)) return null;
  return Math.min(max, Math.max(1, Math.round(value)));
}

/** A −5 or +5 step from the typed value (15 when none), kept within bounds. */
export function steppedPrep(typed: string, delta: number, max: number): number {
  return keptPrep((keptPrep(typed, max) ?? PREP_START) + delta, max)!;
}

/** An answer already on its way to the platform: Accept and Reject wait for it. */
export function decisionOpen(row: Pick<ExternalOrderView, 'decisionRequest'>): boolean {
  return !!row.decisionRequest && !row.decisionRequest.error;
}

/** The reasons offered for a rejection, sent as these English words whatever the screen's language. */
export const REJECT_REASONS = [
  { sent: 'Out of stock', key: 'corvanto.kds.incoming.reason_stock' },
  { sent: 'Too busy right now', key: 'corvanto.kds.incoming.reason_busy' },
  { sent: 'Closing soon', key: 'corvanto.kds.incoming.reason_closing' },
] as const;

/** The notice under the reasons: Bolt's by name, any other platform's in general words. */
export function rejectNoticeKey(platform: string): string {
  return platform === 'bolt' ? 'corvanto.kds.incoming.reject_bolt' : 'corvanto.delivery_page.reject_notice';
}

/** The reasons offered for cancelling an accepted order, sent in English like the rejections. */
export const CANCEL_REASONS = [
  { sent: 'Customer called to cancel', key: 'corvanto.delivery_page.reason_customer' },
  ...REJECT_REASONS,
] as const;

/**
 * Whether "Cancel order…" is offered: an accepted row the platform lets the venue cancel, not
 * handed over yet, with no cancel already on its way.
 */
export function cancellable(row: Pick<ExternalOrderView, 'status' | 'lastSyncedState' | 'cancelRequest'>, canCancelAfterAccept: boolean): boolean {
  if (row.status !== 'accepted' || !canCancelAfterAccept) return false;
  if (row.lastSyncedState === 'picked_up' || row.lastSyncedState === 'completed') return false;
  return !row.cancelRequest || !!row.cancelRequest.error;
}

export type ReadyPlan =
  | { kind: 'no_local' }
  | { kind: 'no_tickets' }
  | { kind: 'all_ready' }
  | { kind: 'bump'; ticketIds: string[] };

const done = (status: string) => status === 'ready' || status === 'served';

/**
 * What Mark ready does: bump every open ticket of the local order (the intake host then tells the
 * platform), tell the platform at once when all are ready already, or refuse when none went out.
 */
export function readyPlan(localOrderId: string | null, tickets: readonly Pick<OrderTicketView, 'status'>[],
  kitchen: readonly Pick<KdsTicketView, 'id' | 'orderId' | 'status'>[]): ReadyPlan {
  if (!localOrderId) return { kind: 'no_local' };
  if (tickets.length === 0) return { kind: 'no_tickets' };
  if (tickets.every((t) => done(t.status))) return { kind: 'all_ready' };
  return { kind: 'bump', ticketIds: kitchen.filter((t) => t.orderId === localOrderId && !done(t.status)).map((t) => t.id) };
}

export const readyCommandId = (externalId: string, ticketId: string) => `extord-ready-${externalId}-${ticketId}`;
export const discardCommandId = (externalId: string) => `extord-discard-${externalId}`;
export const DISCARD_REASON = 'discarded — service does not know this order';

type Pickup = Pick<ExternalOrderView, 'paymentType' | 'orderType' | 'deliveredBy'>;

/** Paid in cash at the counter on collection: the till takes the payment, not the platform. */
export function paysAtCounter(row: Pickup): boolean {
  return row.paymentType === 'cash_on_delivery' && fulfillmentOf(row) === 'customer_pickup';
}

/** "intake.notCollectedAfterMinutes": the default unless a number of minutes not below 0. */
export function notCollectedMinutes(setting: unknown): number {
  return typeof setting === 'number' && Number.isFinite(setting) && setting >= 0 ? setting : DEFAULT_NOT_COLLECTED_MINUTES;
}

/** A pickup the platform has known as ready for at least the venue's minutes, with nobody come. */
export function notCollectedDue(row: Pickup & Pick<ExternalOrderView, 'status' | 'lastSyncedState' | 'stateHistory' | 'updatedAt'>,
  minutes: number, now: number): boolean {
  if (cardState(row) !== 'ready' || fulfillmentOf(row) !== 'customer_pickup') return false;
  const readyAt = [...row.stateHistory].reverse().find((s) => s.state === 'ready')?.at ?? row.updatedAt;
  return now - Date.parse(readyAt) >= minutes * MINUTE;
}
