// What a card says of its order besides its answers: how it reaches the customer, how old it is,
// how long is left to accept it or to have it ready, whether it remakes an earlier order, and what
// the platform refunds of a basket packed short.
import { actionAge } from '../format/ages';
import { formatTimeOnly } from '../format/dates';
import { formatMoney } from '../format/money';
import type { ExternalDeliveryAddress, ExternalItem, ExternalOrderStateStamp, ExternalOrderView, KdsTicketView } from '../generated/records';
import { acceptDeadline } from '../listings/host';
import { platformCapabilities } from '../platform/capabilities';
import type { AcceptWindows } from '../platform/intake-link';
import { platformLabel } from '../platform/platforms';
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

/** When a pending order must be answered by; none on a platform that never times an order out. */
export function answerDeadline(row: ExternalOrderView, windows: AcceptWindows): number | null {
  return platformCapabilities(row.platform).hasAcceptTimeout ? acceptDeadline(row, windows) : null;
}

function countdown(until: number, now: number): Fact {
  const minutes = Math.ceil((until - now) / MINUTE);
  return minutes >= 0 ? { key: 'corvanto.kds.min_left', values: { minutes } } : { key: 'corvanto.kds.min_over', values: { minutes: -minutes }, late: true };
}

/** Where the platform's courier is, for an order waiting at the pass. */
function courierFact(row: Pick<ExternalOrderView, 'courierName' | 'courierPhone' | 'courierEtaAt'>, now: number): Fact {
  if (row.courierEtaAt && Date.parse(row.courierEtaAt) > now) return { key: 'corvanto.delivery_page.courier_arriving', values: { time: formatTimeOnly(row.courierEtaAt) } };
  if (row.courierName || row.courierPhone || row.courierEtaAt) return { key: 'corvanto.delivery_page.courier_on_way' };
  return { key: 'corvanto.delivery_page.courier_waiting' };
}

/**
 * The facts in the card's order: the fulfilment line and the order's age; while pending, the time
 * left to the accept deadline (when there is one); while cooking, the time left to the wanted time
 * or ready-by; once ready, where the platform's courier is; a remake, at the venue's cost when the venue was at fault; a store order where the
 * venue also cooks; the refund of a basket packed short.
 */
export function cardFacts(row: ExternalOrderView, now: number, deadline: number | null, storeAmongKitchens = false): Fact[] {
  const facts: Fact[] = [{ key: FULFILLMENT_KEYS[fulfillmentOf(row)] }];
  const age = actionAge(now - Date.parse(row.receivedAt));
  if (age) facts.push(age);
  const state = cardState(row);
  if (state === 'pending' && deadline !== null) facts.push(countdown(deadline, now));
  if (state === 'in_preparation') {
    const until = row.scheduledFor ? Date.parse(row.scheduledFor) : readyBy(row);
    if (until !== null) facts.push(countdown(until, now));
  }
  if (state === 'ready' && fulfillmentOf(row) === 'platform_delivery') facts.push(courierFact(row, now));
  if (row.remake) {
    facts.push(row.remake.fault === 'venue'
      ? { key: 'corvanto.delivery_page.remake_at_cost', values: { platform: platformLabel(row.platform, row.platformBrand) } }
      : { key: 'corvanto.delivery_page.remake' });
  }
  if (storeAmongKitchens) facts.push({ key: 'corvanto.delivery_page.store_order' });
  if (row.pickedDeltaMinor !== null && row.pickedDeltaMinor < 0) {
    facts.push({ key: 'corvanto.delivery_page.picked_refund', values: { amount: formatMoney(-row.pickedDeltaMinor), bag: formatMoney(row.totalMinor) } });
  }
  return facts;
}

/**
 * The order's steps with their times: the platform's own history when the row carries one, else
 * what the row's times tell (received, accepted, and where it stands now once past cooking).
 */
export function timeline(row: Pick<ExternalOrderView, 'stateHistory' | 'receivedAt' | 'acceptedAt' | 'updatedAt' | 'status' | 'lastSyncedState'>): ExternalOrderStateStamp[] {
  // A state the platform reported again (a status synced twice) is one step, at its first time.
  if (row.stateHistory.length > 0) return row.stateHistory.filter((step, i, all) => i === 0 || all[i - 1]!.state !== step.state);
  const steps: ExternalOrderStateStamp[] = [{ state: 'pending', at: row.receivedAt }];
  if (row.acceptedAt) steps.push({ state: 'in_preparation', at: row.acceptedAt });
  const state = cardState(row);
  if (state !== 'pending' && state !== 'in_preparation') steps.push({ state, at: row.updatedAt });
  return steps;
}

export type PriceDifference = { name: string; charged: number; expected: number };

/**
 * The lines the platform priced otherwise than this venue's catalog: one unit with its options as
 * charged against the same at the catalog's prices. A line the platform sent no catalog price
 * for is taken to agree, since the bridge sends one only where they differ.
 */
export function priceDifferences(items: readonly Pick<ExternalItem, 'name' | 'unitPriceMinor' | 'unitPriceExpectedMinor' | 'modifiers'>[]): PriceDifference[] {
  return items.flatMap((item) => {
    const modifiers = item.modifiers ?? [];
    const charged = item.unitPriceMinor + modifiers.reduce((sum, m) => sum + (m.priceDeltaMinor ?? 0), 0);
    const expected = (item.unitPriceExpectedMinor ?? item.unitPriceMinor)
      + modifiers.reduce((sum, m) => sum + (m.priceDeltaExpectedMinor ?? m.priceDeltaMinor ?? 0), 0);
    return charged === expected ? [] : [{ name: item.name, charged, expected }];
  });
}

/** Where the venue's own courier takes the order: the platform's one line, else the parts it gave. */
export function addressLine(address: ExternalDeliveryAddress | null): string | null {
  if (!address) return null;
  if (address.formatted?.trim()) return address.formatted.trim();
  const parts = [address.street, address.apartment, address.postcode, address.city].map((p) => p?.trim()).filter((p): p is string => !!p);
  return parts.length > 0 ? parts.join(', ') : null;
}

/** The kitchen's tickets grouped by their local order. */
export function ticketsByOrder(tickets: readonly KdsTicketView[]): Map<string, KdsTicketView[]> {
  const out = new Map<string, KdsTicketView[]>();
  for (const ticket of tickets) out.set(ticket.orderId, [...(out.get(ticket.orderId) ?? []), ticket]);
  return out;
}

export type StationProgress = { station: string; items: { name: string; qty: number; state: string }[] };

/** Each station's items and where each stands in the kitchen, for a card's progress line. */
export function kitchenProgress(tickets: readonly Pick<KdsTicketView, 'station' | 'items'>[]): StationProgress[] {
  return tickets.map((ticket) => ({ station: ticket.station, items: ticket.items.map((i) => ({ name: i.name, qty: i.qty, state: i.kitchenState })) }));
}
