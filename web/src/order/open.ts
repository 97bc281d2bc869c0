// Opening an order: what the open command carries, and which order (or offline marker) its answer names.
import type { CommandPayloads, SubmitOutcome } from '../generated/records';
import type { Submit } from '../staff/commands';

type Open = CommandPayloads['order.open'];
export type OpenPayload = { orderType: Open['orderType']; channel: Open['channel']; brand: string; tableId?: string; tabName?: string; guestCount?: number };

export function openedBy(outcome: SubmitOutcome | null): { queued: string } | { opened: string } | null {
  if (!outcome) return null;
  if (outcome.bufferedLocalOrderId) return { queued: outcome.bufferedLocalOrderId };
  const orderId = outcome.events[0]?.orderId;
  return typeof orderId === 'string' ? { opened: orderId } : null;
}

/** What follows a successful open on the master (the address of a delivery, say). */
export type AfterOpen = (orderId: string, submit: Submit) => Promise<unknown>;
