import { describe, expect, it, vi } from 'vitest';
import type { BridgeClient } from './client';
import { book, catchUpCouriers, COURIER_PAGE, courierCommandId, type CourierDeps } from './couriers';
import { DeliveryApiError } from './errors';
import type { Booking } from './records';

const booking = (n: number, overrides: Partial<Booking> = {}): Booking => ({
  id: `b${n}`, venueId: 'v1', provider: 'wolt-drive', posRef: `o${n}`, status: 'booked',
  createdAt: '2026-03-14T12:00:00Z', updatedAt: new Date(Date.parse('2026-03-14T12:00:00Z') + n * 1000).toISOString(), ...overrides,
});

function deps(cursor: string | null = null) {
  const submitted: { commandId: string; kind: string; payload: unknown }[] = [];
  const cursors = new Map<string, string>(cursor ? [['v1', cursor]] : []);
  const d: CourierDeps = {
    submit: async (commandId, kind, payload) => {
      submitted.push({ commandId, kind, payload });
      return { status: 'ok', data: { events: [], duplicate: false, bufferedLocalOrderId: null } };
    },
    now: () => 1_000,
    cursors: { get: (v) => cursors.get(v) ?? null, set: (v, at) => void cursors.set(v, at) },
  };
  return { d, submitted, cursors };
}

describe('courier bookings', () => {
  it('records no refusal for a second booking answered already_booked, and passes the booking found on', async () => {
    const { d, submitted } = deps();
    const client = {
      bookCourier: vi.fn(async () => {
        throw new DeliveryApiError(409, 'fulfillment_refused', 'already', 'already_booked');
      }),
      courierBookings: vi.fn(async () => ({ bookings: [booking(1)], serverTime: '2026-03-14T12:10:00Z' })),
    } as unknown as BridgeClient;
    await expect(book(d, client, 'wolt-drive', { posRef: 'o1' })).resolves.toEqual({ kind: 'pending' });
    expect(submitted).toEqual([{ commandId: courierCommandId(booking(1)), kind: 'order.courier_update', payload: { orderId: 'o1', status: 'booked' } }]);
  });

  it('records another 4xx as a refusal with its reason, and a transport failure as pending', async () => {
    const { d, submitted } = deps();
    const refusing = { bookCourier: async () => { throw new DeliveryApiError(400, 'fulfillment_refused', 'no', 'outside_delivery_area'); } } as unknown as BridgeClient;
    await expect(book(d, refusing, 'p', { posRef: 'o2' })).resolves.toMatchObject({ kind: 'refused', reason: 'outside_delivery_area' });
    const down = { bookCourier: async () => { throw new DeliveryApiError(502, 'unknown', 'HTTP 502'); } } as unknown as BridgeClient;
    await expect(book(d, down, 'p', { posRef: 'o3' })).resolves.toEqual({ kind: 'pending' });
    // Too many requests is "not now", never a refusal of the booking.
    const busy = { bookCourier: async () => { throw new DeliveryApiError(429, 'unknown', 'slow down'); } } as unknown as BridgeClient;
    await expect(book(d, busy, 'p', { posRef: 'o4' })).resolves.toEqual({ kind: 'pending' });
    expect(submitted.map((s) => [s.commandId, s.payload])).toEqual([
      ['courier-refused-o2-1000', { orderId: 'o2', status: 'refused', reason: 'outside_delivery_area' }],
      ['courier-pending-o3-1000', { orderId: 'o3', status: 'pending' }],
      ['courier-pending-o4-1000', { orderId: 'o4', status: 'pending' }],
    ]);
  });

  it('reads a second page from the 200th booking when 200 changed since the cursor', async () => {
    const { d, submitted, cursors } = deps('2026-03-14T11:00:00.000Z');
    const full = Array.from({ length: COURIER_PAGE }, (_, i) => booking(i + 1));
    const calls: (string | undefined)[] = [];
    const client = {
      venueId: 'v1',
      courierProviders: async () => ['wolt-drive'],
      courierBookings: async (since?: string) => {
        calls.push(since);
        return calls.length === 1 ? { bookings: full, serverTime: '2026-03-14T12:30:00Z' } : { bookings: [booking(500)], serverTime: '2026-03-14T12:31:00Z' };
      },
    } as unknown as BridgeClient;
    await catchUpCouriers(d, client);
    expect(calls).toEqual(['2026-03-14T10:59:00.000Z', full[COURIER_PAGE - 1]!.updatedAt]);
    expect(submitted).toHaveLength(COURIER_PAGE + 1);
    expect(cursors.get('v1')).toBe('2026-03-14T12:31:00Z');
  });
});
