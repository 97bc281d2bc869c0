// Courier bookings for the venue's own deliveries, through the courier venue's connection: each
// booking the service sees becomes "order.courier_update" under an id made of what it says, so a
// booking seen twice (stream and catch-up) is recorded once.
import type { Envelope } from '../generated/bindings';
import type { SubmitOutcome } from '../generated/records';
import type { BridgeClient } from './client';
import { DeliveryApiError } from './errors';
import { answerRetried } from '../platform/http-answers';
import type { Booking, Quote } from './records';

export const COURIER_PAGE = 200;
const MOST_PAGES = 20;
const PASSED_ON: readonly string[] = ['pending', 'booked', 'courier_assigned', 'at_pickup', 'picked_up', 'en_route', 'at_dropoff', 'delivered', 'not_delivered', 'cancelled', 'refused'];

export type CourierDeps = {
  submit: (commandId: string, kind: string, payload: unknown) => Promise<Envelope<SubmitOutcome>>;
  now: () => number;
  cursors: { get: (venueId: string) => string | null; set: (venueId: string, serverTime: string) => void };
};

export type BookOutcome = { kind: 'booked'; booking: Booking } | { kind: 'pending' } | { kind: 'refused'; reason: string; message: string };

export function courierCommandId(b: Booking): string {
  return `courier-${[b.id, b.posRef, b.status, b.providerRef ?? '', b.trackingUrl ?? '', b.fee ? String(b.fee.amountMinor) : ''].join('|')}`;
}

/** One booking passed on to the core; `unknown` is not. */
export async function passOn(deps: CourierDeps, b: Booking): Promise<void> {
  if (!PASSED_ON.includes(b.status)) return;
  await deps.submit(courierCommandId(b), 'order.courier_update', {
    orderId: b.posRef, status: b.status,
    ...(b.providerRef ? { providerRef: b.providerRef } : {}),
    ...(b.trackingUrl ? { trackingUrl: b.trackingUrl } : {}),
    ...(b.fee ? { feeMinor: b.fee.amountMinor, feeCurrency: b.fee.currency } : {}),
  });
}

export async function book(deps: CourierDeps, client: BridgeClient, provider: string, request: Record<string, unknown> & { posRef: string }): Promise<BookOutcome> {
  try {
    const answer = await client.bookCourier(provider, request);
    await passOn(deps, answer.booking);
    return answer.outcome === 'booked' ? { kind: 'booked', booking: answer.booking } : { kind: 'pending' };
  } catch (failure) {
    if (failure instanceof DeliveryApiError && failure.reason === 'already_booked') {
      const found = await client.courierBookings().then((a) => a.bookings.find((b) => b.posRef === request.posRef), () => undefined);
      if (found) await passOn(deps, found);
      return { kind: 'pending' };
    }
    if (failure instanceof DeliveryApiError && !answerRetried(failure.status)) {
      const reason = failure.reason ?? failure.code;
      await deps.submit(`courier-refused-${request.posRef}-${deps.now()}`, 'order.courier_update', { orderId: request.posRef, status: 'refused', reason });
      return { kind: 'refused', reason, message: failure.message };
    }
    await deps.submit(`courier-pending-${request.posRef}-${deps.now()}`, 'order.courier_update', { orderId: request.posRef, status: 'pending' });
    return { kind: 'pending' };
  }
}

export async function cancel(deps: CourierDeps, client: BridgeClient, bookingId: string, reason = 'Cancelled by the venue'): Promise<void> {
  await passOn(deps, await client.cancelCourier(bookingId, reason));
}

/** After each snapshot of the courier venue: what changed since the cursor, page by page. Failures end it quietly. */
export async function catchUpCouriers(deps: CourierDeps, client: BridgeClient): Promise<void> {
  try {
    if ((await client.courierProviders()).length === 0) return;
    const cursor = deps.cursors.get(client.venueId);
    let since = cursor ? new Date(Date.parse(cursor) - 60_000).toISOString() : undefined;
    for (let page = 0; page < MOST_PAGES; page++) {
      const answer = await client.courierBookings(since);
      for (const b of answer.bookings) await passOn(deps, b);
      const last = answer.bookings[answer.bookings.length - 1];
      if (answer.bookings.length < COURIER_PAGE || !cursor || !last) {
        deps.cursors.set(client.venueId, answer.serverTime);
        return;
      }
      since = last.updatedAt;
    }
  } catch {
    // The next snapshot tries again.
  }
}

/** What the delivery panel may ask of the master's courier venue. */
export type CourierLink = {
  providers(): Promise<string[]>;
  quote(provider: string, request: Record<string, unknown>): Promise<Quote>;
  book(provider: string, request: Record<string, unknown> & { posRef: string }): Promise<BookOutcome>;
  /** Cancels the order's live booking; false when the bridge knows none. */
  cancel(orderId: string, reason?: string): Promise<boolean>;
};

let current: () => CourierLink | null = () => null;

/** The running intake's courier link, set by its host; none while it is not running. */
export function courierLink(): CourierLink | null {
  return current();
}

export function setCourierLink(find: () => CourierLink | null): void {
  current = find;
}

/** The link over one connection of the courier venue. */
export function linkOver(deps: CourierDeps, client: BridgeClient): CourierLink {
  return {
    providers: () => client.courierProviders(),
    quote: (provider, request) => client.quoteCourier(provider, request),
    book: (provider, request) => book(deps, client, provider, request),
    cancel: async (orderId, reason) => {
      const live = (await client.courierBookings()).bookings.find((b) => b.posRef === orderId && !['cancelled', 'delivered', 'not_delivered'].includes(b.status));
      if (!live) return false;
      await cancel(deps, client, live.id, reason);
      return true;
    },
  };
}
