// What a card says of its order besides its answers: how it reaches the customer, and how long is
// left to accept it or to have it ready.
import type { ExternalOrderView } from '../generated/records';
import { cardState, fulfillmentOf } from './lanes';

const MINUTE = 60_000;
export type Fact = { key: string; values?: Record<string, unknown>; late?: boolean };

const FULFILLMENT_KEYS = {
  customer_pickup: 'corvanto.delivery_page.fulfillment_pickup',
  merchant_delivery: 'corvanto.delivery_page.fulfillment_own',
  platform_delivery: 'corvanto.delivery_page.fulfillment_courier',
} as const;

/** When the order is wanted ready: accepted time plus the prep time above 0, else the row's own. */
export function readyBy(row: Pick<ExternalOrderView, 'acceptedAt' | 'prepTimeMinutes' | 'readyBy'>): number | null {
  if (row.acceptedAt && row.prepTimeMinutes && row.prepTimeMinutes > 0) return Date.parse(row.acceptedAt) + row.prepTimeMinutes * MINUTE;
  return row.readyBy ? Date.parse(row.readyBy) : null;
}

function countdown(until: number, now: number): Fact {
  const minutes = Math.ceil((until - now) / MINUTE);
  return minutes >= 0 ? { key: 'corvanto.kds.min_left', values: { minutes } } : { key: 'corvanto.kds.min_over', values: { minutes: -minutes }, late: true };
}

/**
 * The facts in the card's order: the fulfilment line; while pending, the time left to the accept
 * deadline (when there is one); while cooking, the time left to the wanted time or ready-by.
 */
export function cardFacts(row: ExternalOrderView, now: number, deadline: number | null): Fact[] {
  const facts: Fact[] = [{ key: FULFILLMENT_KEYS[fulfillmentOf(row)] }];
  const state = cardState(row);
  if (state === 'pending' && deadline !== null) facts.push(countdown(deadline, now));
  if (state === 'in_preparation') {
    const until = row.scheduledFor ? Date.parse(row.scheduledFor) : readyBy(row);
    if (until !== null) facts.push(countdown(until, now));
  }
  return facts;
}
