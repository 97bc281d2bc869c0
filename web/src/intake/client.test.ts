import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BridgeClient, retryDelayMs } from './client';
import { DeliveryApiError, errorFromAnswer, isAuthFailure, isOutOfScope } from './errors';
import { bridgeOrder } from './records';
import { BridgeSession } from './session';
import { run } from './validate';
import { answer, ORDER_ID, recordingFetch, wireOrder, wireSession } from '../testing/intake-wire';

const BASE = 'https://bridge.test/';

describe('the operations', () => {
  const order = wireOrder();
  const cases: { name: string; call: (c: BridgeClient) => Promise<unknown>; method: string; path: string; body?: unknown; reply: unknown }[] = [
    { name: 'accept with a prep time', call: (c) => c.acceptOrder(ORDER_ID, 15), method: 'POST', path: `/delivery/orders/${ORDER_ID}/accept`, body: { prepTimeMinutes: 15 }, reply: { order } },
    { name: 'accept without one', call: (c) => c.acceptOrder(ORDER_ID), method: 'POST', path: `/delivery/orders/${ORDER_ID}/accept`, body: {}, reply: { order } },
    { name: 'reject', call: (c) => c.rejectOrder(ORDER_ID, 'closed'), method: 'POST', path: `/delivery/orders/${ORDER_ID}/reject`, body: { reason: 'closed' }, reply: { order } },
    { name: 'status with picked lines', call: (c) => c.setStatus(ORDER_ID, 'ready', [{ externalId: 'l1', amount: 1 }]), method: 'POST', path: `/delivery/orders/${ORDER_ID}/status`, body: { state: 'ready', picked: [{ externalId: 'l1', amount: 1 }] }, reply: { order } },
    { name: 'ready soon', call: (c) => c.signalReadySoon(ORDER_ID), method: 'POST', path: `/delivery/orders/${ORDER_ID}/ready-soon`, body: {}, reply: { order } },
    { name: 'orders changed since', call: (c) => c.listOrdersUpdatedSince('2026-03-14T12:00:00Z', 'pending'), method: 'GET', path: '/delivery/orders?venueId=v%201&updatedSince=2026-03-14T12%3A00%3A00Z&state=pending', reply: { orders: [order], serverTime: '2026-03-14T12:00:00Z' } },
    { name: 'a menu page', call: (c) => c.getPlatformMenu('wolt', 2, 50), method: 'GET', path: '/delivery/venues/v%201/platforms/wolt/menu?page=2&pageSize=50', reply: { items: [], page: 2, totalPages: 3 } },
    { name: 'a mapping', call: (c) => c.putMenuMapping('wolt', 'x/1', 'soup'), method: 'PUT', path: '/delivery/venues/v%201/platforms/wolt/mappings/x%2F1', body: { posVariantId: 'soup' }, reply: { stored: true } },
    { name: 'a courier booking', call: (c) => c.bookCourier('wolt-drive', { posRef: 'o1' }), method: 'POST', path: '/delivery/fulfillment/bookings', body: { venueId: 'v 1', provider: 'wolt-drive', posRef: 'o1' }, reply: { outcome: 'booked', booking: { id: 'b1', venueId: 'v 1', provider: 'wolt-drive', posRef: 'o1', status: 'booked', createdAt: '2026-03-14T12:00:00Z', updatedAt: '2026-03-14T12:00:00Z' } } },
    { name: 'a courier cancel', call: (c) => c.cancelCourier('b1', 'gone'), method: 'POST', path: '/delivery/fulfillment/bookings/b1/cancel', body: { venueId: 'v 1', reason: 'gone' }, reply: { booking: { id: 'b1', venueId: 'v 1', provider: 'p', posRef: 'o1', status: 'cancelled', createdAt: '2026-03-14T12:00:00Z', updatedAt: '2026-03-14T12:01:00Z' } } },
  ];
  it.each(cases)('$name', async ({ call, method, path, body, reply }) => {
    const { fetch, sent } = recordingFetch(() => answer(200, reply));
    await call(new BridgeClient(BASE, 'v 1', { fetch }));
    expect(sent).toEqual([expect.objectContaining({ method, url: `https://bridge.test${path}`, body })]);
    if (body !== undefined) expect(sent[0]?.headers['content-type']).toBe('application/json');
  });

  it('carries the session as a bearer token', async () => {
    const session = new BridgeSession(BASE, { obtain: async () => ({ session: wireSession('tok-9', '2099-01-01T00:00:00Z') }) });
    const { fetch, sent } = recordingFetch(() => answer(200, { orders: [], serverTime: '2026-03-14T12:00:00Z' }));
    await new BridgeClient(BASE, 'v1', { fetch, session }).listOrders();
    expect(sent[0]?.headers.authorization).toBe('Bearer tok-9');
    session.close();
  });

  it('refuses an answer that does not fit its record', async () => {
    const { fetch } = recordingFetch(() => answer(200, { order: { id: 'not-a-uuid' } }));
    await expect(new BridgeClient(BASE, 'v1', { fetch }).acceptOrder(ORDER_ID)).rejects.toMatchObject({ name: 'DeliveryApiError', code: 'unknown', status: 200 });
  });

  it('hears no couriers from a bridge without them', async () => {
    for (const status of [404, 501]) {
      const { fetch } = recordingFetch(() => answer(status, { error: 'no', code: 'not_found' }));
      await expect(new BridgeClient(BASE, 'v1', { fetch }).courierProviders()).resolves.toEqual([]);
    }
    const { fetch } = recordingFetch(() => answer(500, { error: 'down', code: 'internal' }));
    await expect(new BridgeClient(BASE, 'v1', { fetch }).courierProviders()).rejects.toMatchObject({ code: 'internal' });
  });
});

describe('the error form', () => {
  it.each([
    { status: 409, body: { error: 'already accepted', code: 'conflict' }, want: { code: 'conflict', message: 'already accepted' } },
    { status: 400, body: { error: 'bad', code: 'fulfillment_refused', reason: 'already_booked' }, want: { code: 'fulfillment_refused', reason: 'already_booked' } },
    { status: 418, body: { error: 'teapot', code: 'brewing' }, want: { code: 'unknown', message: 'teapot' } },
    { status: 502, body: undefined, want: { code: 'unknown', message: 'HTTP 502' } },
    { status: 500, body: { error: '' }, want: { code: 'unknown', message: 'HTTP 500' } },
  ])('$status $body', ({ status, body, want }) => {
    const error = errorFromAnswer(status, body);
    expect(error).toBeInstanceOf(DeliveryApiError);
    expect(error).toMatchObject({ status, ...want });
  });

  it.each([
    { error: new DeliveryApiError(403, 'venue_out_of_scope', 'x'), scope: true, auth: false },
    { error: new DeliveryApiError(401, 'unauthorized', 'session is scoped to another venue'), scope: true, auth: false },
    { error: new DeliveryApiError(401, 'unauthorized', 'unauthorized'), scope: false, auth: true },
    { error: new DeliveryApiError(403, 'forbidden', 'x'), scope: false, auth: false },
  ])('out of scope $scope, refused $auth: $error.status $error.message', ({ error, scope, auth }) => {
    expect(isOutOfScope(error)).toBe(scope);
    expect(isAuthFailure(error)).toBe(auth);
  });
});

describe('a 429', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    { retryAfter: '120', waits: 30_000 },
    { retryAfter: undefined, waits: 1_000 },
    { retryAfter: 'soon', waits: 1_000 },
    { retryAfter: '-3', waits: 1_000 },
    { retryAfter: '4', waits: 4_000 },
  ])('with retry-after $retryAfter waits $waits ms, once', async ({ retryAfter, waits }) => {
    expect(retryDelayMs(retryAfter ?? null)).toBe(waits);
    const { fetch, sent } = recordingFetch((_, i) =>
      i === 0 ? answer(429, { error: 'slow down' }, retryAfter ? { 'retry-after': retryAfter } : {}) : answer(200, { ok: true, service: 'delivery' }));
    const done = new BridgeClient(BASE, 'v1', { fetch }).health();
    await vi.advanceTimersByTimeAsync(waits - 1);
    expect(sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await expect(done).resolves.toMatchObject({ ok: true });
    expect(sent).toHaveLength(2);
  });

  it('a second 429 is an error', async () => {
    const { fetch, sent } = recordingFetch(() => answer(429, { error: 'slow down' }, { 'retry-after': '2' }));
    const done = new BridgeClient(BASE, 'v1', { fetch }).health();
    const seen = expect(done).rejects.toMatchObject({ status: 429, message: 'slow down' });
    await vi.advanceTimersByTimeAsync(2_000);
    await seen;
    expect(sent).toHaveLength(2);
  });
});

describe('the snapshot and the order check', () => {
  it('reports an order that fails its check and keeps the rest', async () => {
    const good = wireOrder();
    const bad = wireOrder({ id: '0190f5a2-7c1e-7b3a-9d4e-000000000002', platform: 'bolt', totals: { itemsTotal: 1, grandTotal: 1 } });
    const { fetch } = recordingFetch(() => answer(200, { orders: [bad, good], serverTime: '2026-03-14T12:00:00Z' }));
    const snapshot = await new BridgeClient(BASE, 'v1', { fetch }).fetchSnapshot();
    expect(snapshot.orders.map((o) => o.id)).toEqual([ORDER_ID]);
    expect(snapshot.unreadable).toEqual([{ source: 'snapshot', index: 0, orderId: bad.id, platform: 'bolt', issues: [{ path: 'totals.currency', code: 'invalid_type', message: 'expected text' }] }]);
  });

  it.each([
    { change: {}, ok: true },
    { change: { promotions: null }, ok: true },
    { change: { promotions: [{ name: 'Two for one', discountMinor: 100, lines: [{ externalId: 'l1', discountMinor: 100 }] }] }, ok: true },
    { change: { acceptDeadline: undefined, displayCode: undefined }, ok: true },
    { change: { id: 'wolt-1' }, ok: false, path: 'id' },
    { change: { platform: 'justeat' }, ok: false, path: 'platform' },
    { change: { state: 'lost' }, ok: false, path: 'state' },
    { change: { placedAt: 'yesterday' }, ok: false, path: 'placedAt' },
    { change: { paymentType: 'card' }, ok: false, path: 'paymentType' },
    { change: { items: [{ ...wireOrder().items[0]!, quantity: 0 }] }, ok: false, path: 'items[0].quantity' },
    { change: { items: [{ ...wireOrder().items[0]!, unitPrice: 1.5 }] }, ok: false, path: 'items[0].unitPrice' },
    { change: { items: [{ ...wireOrder().items[0]!, mappedVariantId: undefined }] }, ok: false, path: 'items[0].mappedVariantId' },
    { change: { promotions: [{ discountMinor: -1 }] }, ok: false, path: 'promotions[0].discountMinor' },
    { change: { picked: [{ externalId: '', amount: 1 }] }, ok: false, path: 'picked[0].externalId' },
  ])('an order with $change is readable: $ok', ({ change, ok, path }) => {
    const checked = run(bridgeOrder, wireOrder(change));
    expect(checked.ok).toBe(ok);
    if (!checked.ok) expect(checked.issues.map((i) => i.path)).toEqual([path]);
  });
});
