// What an order's detail derives from the order and its events: which acts it offers, what a
// payment can still give back, the kitchen time, and when the tip dialog may be confirmed.
import { parseMoney } from '../format/money';
import type { OrderEventView, OrderItemView, OrderView } from '../generated/records';
import { refundableOf } from '../documents/return-math';
import { loggedEvent } from '../platform/client';


export const wasReopened = (events: readonly Pick<OrderEventView, 'eventType'>[]) => events.some((e) => e.eventType === 'order.reopened');

const live = (line: Pick<OrderItemView, 'status'>) => line.status !== 'voided' && line.status !== 'comped';
const anyReturned = (order: Pick<OrderView, 'items'>) => order.items.some((line) => line.returnedMilli > 0);
const fromPlatform = (order: Pick<OrderView, 'platform' | 'source'>) => order.platform !== null;

export type OrderActs = {
  openInTill: boolean;
  writeOff: boolean;
  reopen: boolean;
  receipt: boolean;
  returnItems: boolean;
  /** A bag goes out with it: take-away and delivery, never a table's order. */
  bagSlip: boolean;
};

export function orderActs(order: OrderView): OrderActs {
  const open = order.status === 'open';
  const closed = order.status === 'closed';
  const takesBack = order.items.some((line) => live(line) && line.returnedMilli < line.qtyMilli);
  const paidBack = order.tenders.some((tender) => tender.method !== 'platform' && refundableOf(tender) > 0);
  return {
    openInTill: open && !fromPlatform(order),
    writeOff: open && !fromPlatform(order) && order.totalMinor - order.paidMinor > 0,
    reopen: closed && !anyReturned(order),
    receipt: !open,
    returnItems: closed && takesBack && paidBack,
    bagSlip: !open && order.orderType !== 'dine_in',
  };
}

function instant(iso: string): number {
  return Date.parse(iso);
}

/** From the first ticket fired to the last bump to "ready", in milliseconds; null until both. */
export function kitchenTimeMs(events: readonly OrderEventView[]): number | null {
  const fired = events.find((e) => e.eventType === 'ticket.fired');
  const readies = events.filter((e) => {
    const event = loggedEvent(e.eventType, e.payload);
    return (event?.type === 'ticket.bumped' || event?.type === 'ticket.item_bumped') && event.payload.to === 'ready';
  });
  const ready = readies[readies.length - 1];
  if (!fired || !ready) return null;
  const ms = instant(ready.createdAt) - instant(fired.createdAt);
  return Number.isNaN(ms) || ms < 0 ? null : ms;
}

/** h:mm:ss, or m:ss under an hour. */
export function formatDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const [h, m, s] = [Math.floor(total / 3600), Math.floor((total % 3600) / 60), total % 60];
  const two = (n: number) => String(n).padStart(2, '0');
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

export type TipCheck = { amountMinor: number | null; lower: boolean; confirmable: boolean };

/** A typed new tip total against the current one: lowering needs a reason, and so a manager. */
export function checkTip(typed: string, currentMinor: number, reason: string): TipCheck {
  const amountMinor = typed.trim() === '' ? null : (parseMoney(typed.trim()) ?? null);
  const valid = amountMinor !== null && amountMinor >= 0 && amountMinor !== currentMinor;
  const lower = amountMinor !== null && amountMinor < currentMinor;
  return { amountMinor, lower, confirmable: valid && (!lower || reason.trim() !== '') };
}
