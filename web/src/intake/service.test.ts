import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ExternalOrderView, OrderView } from '../generated/records';
import { intakeBoard, resetIntakeBoard, updateIntakeBoard } from './board';
import type { BridgeClient } from './client';
import { DeliveryApiError } from './errors';
import { mapOrder } from './mapping';
import type { BridgeOrder } from './records';
import { autoAcceptPrep, counterPaid, IntakeService, notReceivedHere, type IntakeDeps, type IntakeSettings, type Toast } from './service';
import type { BridgeSession } from './session';
import type { StreamHandlers } from './stream';
import { ORDER_ID, wireOrder } from '../testing/intake-wire';

type Submitted = { commandId: string; kind: string; payload: Record<string, unknown> };

function row(overrides: Partial<ExternalOrderView> = {}): ExternalOrderView {
  return {
    id: ORDER_ID, platform: 'wolt', displayCode: 'A12', brand: 'main', bridgeVenueId: 'v1', status: 'pending', pickedDeltaMinor: null,
    acceptDeadline: null, scheduledFor: null, readyBy: null, acceptedAt: null, prepTimeMinutes: null, prepLeadMinutes: null, paymentType: 'prepaid',
    customerName: null, customerPhone: null, customerNote: null, deliveredBy: null, deliveryAddress: null, platformBrand: null, isTest: false,
    remake: null, totalMinor: 1340, itemsTotalMinor: 1140, feesMinor: 200, promotions: null as never, localOrderId: null, receivedAt: '2026-03-14T12:00:00Z',
    lastSyncedState: null, stateHistory: [], courierName: null, courierPhone: null, courierEtaAt: null, endReason: null, updatedAt: '2026-03-14T12:00:00Z',
    localOrderNumber: null, orderType: 'delivery', items: [], picking: null, ...overrides,
  };
}

function fakeVenue(settings: Partial<IntakeSettings> = {}, extra: Partial<IntakeDeps> = {}) {
  const submitted: Submitted[] = [];
  const toasts: Toast[] = [];
  const seen = new Set<string>();
  let rows: ExternalOrderView[] = [];
  let local: Partial<OrderView> | null = null;
  const refuse = new Set<string>();
  const bridge = {
    acceptOrder: vi.fn(async (..._args: unknown[]) => ({ order: wireOrder({ state: 'accepted' }) })),
    rejectOrder: vi.fn(async () => ({ order: wireOrder({ state: 'rejected' }) })),
    cancelOrder: vi.fn(async () => ({ order: wireOrder({ state: 'cancelled' }) })),
    getOrder: vi.fn(async () => ({ order: wireOrder({ state: 'accepted' }), serverTime: '2026-03-14T12:00:00Z' })),
    setStatus: vi.fn(async () => ({ order: wireOrder() })),
    signalReadySoon: vi.fn(async () => ({ order: wireOrder() })),
    listVenuePlatforms: vi.fn(async () => ({ platforms: [] })),
    courierProviders: vi.fn(async () => ['wolt-drive']),
    courierBookings: vi.fn(async (_since?: string) => ({ bookings: [], serverTime: '2026-03-14T12:05:00Z' })),
  };
  const streams = new Map<string, StreamHandlers>();
  const deps: IntakeDeps = {
    settings: async () => ({
      enabled: true, baseUrl: 'https://bridge.test', venueMap: [{ bridgeVenueId: 'v1', brands: ['main'], fallbackBrand: 'main' }],
      autoAccept: { enabled: false, prepTimeMinutes: null, listings: null }, venueCurrency: 'EUR', enrolled: true, ...settings,
    }),
    session: () => ({ session: {} as BridgeSession, release: () => undefined }),
    submit: async (commandId, kind, payload) => {
      submitted.push({ commandId, kind, payload: payload as Record<string, unknown> });
      if (refuse.has(kind)) return { status: 'error', error: { kind: 'rejected', rejection: { code: 'INVARIANT', message: `${kind} refused` } } } as never;
      const duplicate = seen.has(commandId);
      seen.add(commandId);
      return { status: 'ok', data: { events: [{ type: kind }] as never, duplicate, bufferedLocalOrderId: null } };
    },
    rows: async () => rows,
    localOrder: async () => local as OrderView | null,
    menus: async () => [],
    toast: (t) => toasts.push(t),
    log: () => undefined,
    randomId: () => 'r1',
    now: () => Date.parse('2026-03-14T12:00:00Z'),
    client: (_base, venueId) => ({ ...bridge, venueId }) as unknown as BridgeClient,
    stream: (client, handlers) => {
      streams.set(client.venueId, handlers);
      return { connect: () => undefined, close: () => undefined };
    },
    ...extra,
  };
  const service = new IntakeService(deps);
  return {
    service, submitted, toasts, bridge,
    setRows: (r: ExternalOrderView[]) => (rows = r),
    setLocal: (o: Partial<OrderView> | null) => (local = o),
    refuse: (kind: string) => refuse.add(kind),
    handlers: (venue = 'v1') => streams.get(venue)!,
    kinds: () => submitted.map((s) => s.kind),
  };
}

const created = (order: BridgeOrder) => ({ type: 'order.created' as const, venueId: 'v1', order, serverTime: '2026-03-14T12:00:00Z' });
const updated = (state: 'cancelled' | 'rejected' | 'completed' | 'accepted', reason?: string) =>
  ({ type: 'order.updated' as const, venueId: 'v1', orderId: ORDER_ID, state, serverTime: '2026-03-14T12:00:00Z', ...(reason ? { reason } : {}) });
const settled = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(0);
};

beforeEach(() => {
  vi.useFakeTimers();
  resetIntakeBoard();
});
afterEach(() => vi.useRealTimers());

describe('orders arriving', () => {
  it('receives an order pushed twice once, as the fixed receive id, and announces it once', async () => {
    const venue = fakeVenue();
    const announced = vi.fn();
    await venue.service.start('master', announced);
    venue.handlers().onEvent!(created(wireOrder()) as never);
    venue.handlers().onEvent!(created(wireOrder()) as never);
    await settled();
    expect(venue.submitted.map((s) => s.commandId)).toEqual([`extord-recv-${ORDER_ID}`, `extord-recv-${ORDER_ID}`]);
    expect(announced).toHaveBeenCalledTimes(1);
    expect(announced).toHaveBeenCalledWith({ platform: 'wolt', displayCode: 'A12', platformBrand: { key: 'wolt-market', name: 'Wolt Market' }, flavour: 'restaurant' });
    venue.service.stop();
  });

  it('refuses a foreign currency and says so once per order', async () => {
    const venue = fakeVenue();
    venue.refuse('external_order.receive');
    await venue.service.start('master');
    const usd = wireOrder({ totals: { itemsTotal: 1140, grandTotal: 1340, currency: ' usd' } });
    venue.handlers().onEvent!(created(usd) as never);
    venue.handlers().onEvent!(created(usd) as never);
    await settled();
    expect(venue.toasts.map((t) => t.title)).toEqual(['Order A12 was refused: it is priced in USD, and this venue books EUR']);
    venue.service.stop();
  });

  it('does not start anywhere but on a master with everything set', async () => {
    const cases: [string, Partial<IntakeSettings>][] = [['terminal', {}], ['master', { enrolled: false }], ['master', { baseUrl: null }], ['master', { venueMap: [] }], ['master', { enabled: false }]];
    for (const [role, settings] of cases) {
      const venue = fakeVenue(settings);
      await venue.service.start(role);
      expect(venue.service.isRunning).toBe(false);
    }
  });
});

describe('auto-accept', () => {
  const mark = { bridgeVenueId: 'v1', platform: 'wolt', delayMinutes: 10, until: '2026-03-14T13:00:00Z' };
  it.each([
    { name: 'a busy listing', order: {}, marks: [mark], prep: 30 },
    { name: 'a busy listing, scheduled', order: { scheduledFor: '2026-03-14T14:00:00Z', isPreOrder: true }, marks: [mark], prep: undefined },
    { name: 'a listing busy no more', order: {}, marks: [{ ...mark, until: '2026-03-14T11:00:00Z' }], prep: 20 },
  ])('$name', async ({ order, marks, prep }) => {
    const venue = fakeVenue({ autoAccept: { enabled: true, prepTimeMinutes: 20, listings: null } }, { busy: async () => marks });
    await venue.service.start('master');
    venue.handlers().onEvent!(created(wireOrder(order)) as never);
    await settled();
    const request = venue.submitted.find((s) => s.kind === 'external_order.request_decision');
    expect(request?.payload).toEqual({ externalOrderId: ORDER_ID, action: 'accept', decisionPoint: 'front', ...(prep === undefined ? {} : { prepTimeMinutes: prep }) });
    venue.service.stop();
  });
});

describe('listings', () => {
  const listed = (platform: string, venueType: string) => ({ platform, venueType, enabled: true, capabilities: {}, catalogCapabilities: {} });

  it('publishes each platform\'s one kind, keys sorted, only when it changed, and names new orders by it', async () => {
    const written: string[] = [];
    const cached: unknown[] = [];
    const venue = fakeVenue({}, {
      listingTypes: { read: async () => ({ old: { wolt: 'store' }, v1: { glovo: 'restaurant' } }), write: async (types) => void written.push(JSON.stringify(types)) },
      platformVenues: { load: async () => null, save: async (v) => void cached.push(v) },
    });
    venue.bridge.listVenuePlatforms.mockResolvedValue({ platforms: [listed('wolt', 'store'), listed('bolt', 'store'), listed('bolt', 'restaurant')] } as never);
    const announced = vi.fn();
    await venue.service.start('master', announced);
    await settled();
    expect(written).toEqual(['{"old":{"wolt":"store"},"v1":{"wolt":"store"}}']);
    expect(cached).toEqual([{ v1: { platforms: expect.any(Array), fetchedAt: '2026-03-14T12:00:00.000Z' } }]);
    venue.handlers().onState!('live');
    await settled();
    expect(written).toHaveLength(1);
    venue.handlers().onEvent!(created(wireOrder()) as never);
    await settled();
    expect(announced).toHaveBeenCalledWith(expect.objectContaining({ flavour: 'store' }));
    venue.service.stop();
  });

  it('logs a refused write and tries again at the next refresh', async () => {
    const logged: string[] = [];
    let refuse = true;
    const written: string[] = [];
    const venue = fakeVenue({}, {
      log: (line) => logged.push(line),
      listingTypes: { read: async () => ({}), write: async (types) => {
        if (refuse) throw new Error('not allowed');
        written.push(JSON.stringify(types));
      } },
    });
    venue.bridge.listVenuePlatforms.mockResolvedValue({ platforms: [listed('wolt', 'restaurant')] } as never);
    await venue.service.start('master');
    await settled();
    expect(logged).toEqual(['could not publish listing types: not allowed']);
    refuse = false;
    venue.handlers().onState!('live');
    await settled();
    expect(written).toEqual(['{"v1":{"wolt":"restaurant"}}']);
    venue.service.stop();
  });

  it('tells a catalog publication confirmed once the listing stops polling', async () => {
    const venue = fakeVenue();
    await venue.service.start('master');
    const status = (phase: string) => ({ type: 'sync.status', venueId: 'v1', platform: 'wolt', phase, serverTime: '2026-03-14T12:00:00Z' });
    for (const phase of ['pushing', 'polling', 'idle', 'idle']) venue.handlers().onEvent!(status(phase) as never);
    await settled();
    expect(venue.toasts.map((t) => [t.id, t.title])).toEqual([['catalog-publish:v1/wolt', 'Catalog publication confirmed']]);
    venue.service.stop();
  });
});

describe('the courier cursor', () => {
  it('is read from the device at start, asked from a minute before, and kept after the catch-up', async () => {
    const saved: unknown[] = [];
    const venue = fakeVenue({}, { courierCursors: { load: async () => ({ v1: '2026-03-14T12:00:00Z' }), save: async (v) => void saved.push(v) } });
    await venue.service.start('master');
    venue.handlers().onSnapshot!({ orders: [], serverTime: '2026-03-14T12:05:00Z', unreadable: [] });
    await settled();
    expect(venue.bridge.courierBookings).toHaveBeenCalledWith('2026-03-14T11:59:00.000Z');
    expect(saved).toEqual([{ v1: '2026-03-14T12:05:00Z' }]);
    venue.service.stop();
  });
});

describe('platform cancels', () => {
  it.each([
    { name: 'pending without reason', status: 'pending', reason: undefined, recorded: 'unaccepted', toast: 'Wolt cancelled order #A12 — not accepted in time' },
    { name: 'pending with a reason', status: 'pending', reason: 'store closed', recorded: 'platform cancelled — store closed', toast: undefined },
    { name: 'accepted', status: 'accepted', reason: undefined, recorded: 'platform cancelled', toast: undefined },
  ])('$name', async ({ status, reason, recorded, toast }) => {
    const venue = fakeVenue();
    venue.setRows([row({ status })]);
    await venue.service.start('master');
    venue.handlers().onEvent!(updated('cancelled', reason) as never);
    await settled();
    expect(venue.submitted.filter((s) => s.kind === 'external_order.cancel').map((s) => s.payload.reason)).toEqual([recorded]);
    expect(venue.toasts.map((t) => [t.title, t.onBoard])).toEqual(toast ? [[toast, true]] : []);
    expect(intakeBoard().unaccepted.map((c) => c.orderId)).toEqual(toast ? [ORDER_ID] : []);
    venue.service.stop();
  });

  it('keeps the newest hundred unaccepted cancels on record', async () => {
    const venue = fakeVenue();
    venue.setRows([row({ status: 'pending' })]);
    const older = Array.from({ length: 100 }, (_, i) => ({ orderId: `old-${i}`, venueId: 'v1', platform: 'wolt', displayCode: null, at: '2026-03-14T10:00:00Z', platformBrand: null }));
    updateIntakeBoard(() => ({ unaccepted: older }));
    await venue.service.start('master');
    venue.handlers().onEvent!(updated('cancelled') as never);
    await settled();
    const kept = intakeBoard().unaccepted.map((c) => c.orderId);
    expect([kept.length, kept[0], kept[kept.length - 1]]).toEqual([100, 'old-1', ORDER_ID]);
    venue.service.stop();
  });

  it('names the marketplace brand, and ignores the echo of a cancel or reject made here', async () => {
    const venue = fakeVenue();
    venue.setRows([row({ platform: 'bolt', platformBrand: { key: 'bm', name: 'Bolt Market' } })]);
    await venue.service.start('master');
    venue.service.venueCancelled.add(ORDER_ID);
    venue.service.acked.add(ORDER_ID);
    venue.handlers().onEvent!(updated('cancelled') as never);
    venue.handlers().onEvent!(updated('rejected') as never);
    await settled();
    expect(venue.kinds()).not.toContain('external_order.cancel');
    venue.service.venueCancelled.clear();
    venue.handlers().onEvent!(updated('cancelled') as never);
    await settled();
    expect(venue.toasts[0]).toMatchObject({ title: 'Bolt Market cancelled order #A12 — not accepted in time', detail: expect.stringContaining('Bolt Market closes the store') });
    venue.service.stop();
  });
});

describe('decisions', () => {
  const decision = { requestId: 'q1', action: 'accept', decisionPoint: 'expo', prepTimeMinutes: 15, reason: null, requestedBy: 'kds', deviceId: 'kds-1', error: null };

  it('takes an accept conflict as success while the bridge says accepted', async () => {
    const venue = fakeVenue();
    venue.bridge.acceptOrder.mockRejectedValueOnce(new DeliveryApiError(409, 'conflict', 'already accepted'));
    venue.setRows([row({ decisionRequest: decision })]);
    await venue.service.start('master');
    venue.submitted.length = 0;
    await expect(venue.service.processDecision(ORDER_ID)).resolves.toBeNull();
    expect(venue.kinds()).toEqual(['external_order.accept', 'external_order.status_sync']);
    expect(venue.submitted[0]?.payload).toEqual({ externalOrderId: ORDER_ID, prepTimeMinutes: 15 });
    expect(venue.bridge.setStatus).toHaveBeenCalledWith(ORDER_ID, 'in_preparation');
    venue.service.stop();
  });

  it('records a conflict while the bridge says otherwise as a failure', async () => {
    const venue = fakeVenue();
    venue.bridge.acceptOrder.mockRejectedValueOnce(new DeliveryApiError(409, 'conflict', 'already rejected'));
    venue.bridge.getOrder.mockResolvedValueOnce({ order: wireOrder({ state: 'rejected' }), serverTime: '2026-03-14T12:00:00Z' });
    venue.setRows([row({ decisionRequest: decision })]);
    await venue.service.start('master');
    venue.submitted.length = 0;
    await venue.service.processDecision(ORDER_ID);
    expect(venue.submitted).toEqual([{ commandId: 'extord-decision-failed-q1', kind: 'external_order.decision_failed', payload: { externalOrderId: ORDER_ID, requestId: 'q1', error: 'already rejected' } }]);
    venue.service.stop();
  });

  it('says the bridge no longer knows an order only when it answers not found', async () => {
    const venue = fakeVenue();
    await venue.service.start('master');
    const cases: [unknown, boolean][] = [
      [new DeliveryApiError(404, 'not_found', 'order not found'), false],
      [new DeliveryApiError(502, 'unknown', 'bad gateway'), true],
      [new Error('offline'), true],
      [null, true],
    ];
    for (const [failure, knows] of cases) {
      if (failure) venue.bridge.getOrder.mockRejectedValueOnce(failure);
      await expect(venue.service.knowsOrder(row())).resolves.toBe(knows);
    }
    // A venue not connected here cannot be asked: nothing is known against the order.
    await expect(venue.service.knowsOrder(row({ bridgeVenueId: 'v9' }))).resolves.toBe(true);
    venue.service.stop();
  });

  it('waits for a mapped venue that is not connected, and fails one no longer mapped here', async () => {
    const venue = fakeVenue({ venueMap: [{ bridgeVenueId: 'v1', brands: ['main'], fallbackBrand: 'main' }] });
    await venue.service.start('master');
    venue.service.stop();
    venue.submitted.length = 0;
    venue.setRows([row({ decisionRequest: decision })]);
    // Stopped: v1 is still mapped but has no connection.
    await venue.service.processDecision(ORDER_ID);
    expect(venue.submitted).toEqual([]);
    venue.setRows([row({ bridgeVenueId: 'v9', decisionRequest: decision })]);
    await venue.service.processDecision(ORDER_ID);
    expect(venue.submitted.map((s) => s.payload.error)).toEqual([notReceivedHere()]);
    expect(venue.bridge.acceptOrder).not.toHaveBeenCalled();
  });
});

describe('settlement', () => {
  it('settles a completed order a reconnect snapshot reports, once', async () => {
    const venue = fakeVenue();
    venue.setRows([row({ status: 'accepted', localOrderId: 'lo1', lastSyncedState: 'in_preparation' })]);
    venue.setLocal({ id: 'lo1', status: 'open', paidMinor: 0, totalMinor: 1340 });
    await venue.service.start('master');
    venue.handlers().onSnapshot!({ orders: [wireOrder({ state: 'completed' })], serverTime: '2026-03-14T12:00:00Z', unreadable: [] });
    await settled();
    expect(venue.kinds()).toEqual(['external_order.status_sync', 'tender.apply', 'order.close']);
    expect(venue.submitted[1]).toEqual({ commandId: `extord-tender-${ORDER_ID}`, kind: 'tender.apply', payload: { orderId: 'lo1', method: 'platform', platform: 'wolt', amountMinor: 1340 } });
    // The core has it as completed now: a second snapshot does nothing.
    venue.setRows([row({ status: 'accepted', localOrderId: 'lo1', lastSyncedState: 'completed' })]);
    venue.handlers().onSnapshot!({ orders: [wireOrder({ state: 'completed' })], serverTime: '2026-03-14T12:00:00Z', unreadable: [] });
    await settled();
    expect(venue.submitted).toHaveLength(3);
    venue.service.stop();
  });

  it('leaves a counter-paid pickup open until its payment is taken', async () => {
    const venue = fakeVenue();
    const pickup = row({ status: 'accepted', localOrderId: 'lo1', paymentType: 'cash_on_delivery', orderType: 'take_away' });
    venue.setRows([pickup]);
    venue.setLocal({ id: 'lo1', status: 'open', paidMinor: 0, totalMinor: 1340 });
    await venue.service.start('master');
    await expect(venue.service.markPickedUp(pickup)).rejects.toThrow(counterPaid());
    expect(venue.bridge.setStatus).not.toHaveBeenCalled();
    await venue.service.settle(ORDER_ID, 'completed');
    expect(venue.kinds()).not.toContain('tender.apply');
    expect(venue.toasts.map((t) => t.title)).toEqual(['Order A12 is paid at the counter — it stays open until the payment is taken']);
    venue.service.stop();
  });
});

describe('the venue’s own delivery', () => {
  it('tells the platform picked up when the courier leaves, then completed on delivery, and settles the order', async () => {
    const venue = fakeVenue();
    const own = row({ status: 'accepted', localOrderId: 'lo1', lastSyncedState: 'ready', deliveredBy: 'venue' });
    venue.setRows([own]);
    venue.setLocal({ id: 'lo1', status: 'open', paidMinor: 0, totalMinor: 1340 });
    await venue.service.start('master');
    await venue.service.markOutForDelivery(own);
    expect(venue.bridge.setStatus.mock.calls).toEqual([[ORDER_ID, 'picked_up']]);
    expect(venue.submitted.map((s) => [s.kind, s.payload])).toEqual([['external_order.status_sync', { externalOrderId: ORDER_ID, state: 'picked_up' }]]);
    await venue.service.markDelivered(own);
    expect(venue.bridge.setStatus.mock.calls).toEqual([[ORDER_ID, 'picked_up'], [ORDER_ID, 'completed']]);
    expect(venue.kinds()).toEqual(['external_order.status_sync', 'external_order.status_sync', 'tender.apply', 'order.close']);
    venue.service.stop();
  });
});

describe('the mapping', () => {
  it('splits packaging into lines, resolves brands and renames the fields', () => {
    const payload = mapOrder(wireOrder({ fulfillment: 'customer_pickup', isTest: false, promotions: null }), 'v1', {
      fallbackBrand: 'main', brands: new Set(['main', 'grill']), brandIndex: new Map([['soup', 'grill'], ['bag', 'main']]), packaging: new Set(['bag']),
    });
    expect(payload).toMatchObject({ externalOrderId: ORDER_ID, bridgeVenueId: 'v1', orderType: 'take_away', channel: 'takeaway', totalMinor: 1340, itemsTotalMinor: 1140, feesMinor: 200, currency: 'EUR', promotions: null });
    expect(payload).not.toHaveProperty('isTest');
    expect(payload).not.toHaveProperty('brand');
    expect(payload.items).toEqual([
      { externalId: 'l1', brand: 'grill', catalogItemId: 'soup', name: 'Soup', qty: 2, unitPriceMinor: 500, note: 'no salt',
        modifiers: [{ name: 'Chili', priceDeltaMinor: 50, priceDeltaOriginalMinor: 60 }] },
      { externalId: 'l1/bag', brand: 'main', catalogItemId: 'bag', name: 'Bag', qty: 2, unitPriceMinor: 20, modifiers: [] },
    ]);
  });
});

describe('pre-order reminders', () => {
  it.each([
    { at: '2026-03-14T11:39:00Z', chimes: [], title: null },
    { at: '2026-03-14T11:40:00Z', chimes: ['pendingReminder'], title: /^Pre-order A12 — start now, wanted / },
    { at: '2026-03-14T12:01:00Z', chimes: ['overdueReminder'], title: /^Pre-order A12 is past its wanted time/ },
  ])('a 12:00 pre-order with a 20-minute lead, looked at $at', async ({ at, chimes, title }) => {
    const venue = fakeVenue();
    const heard: string[] = [];
    const service = new IntakeService({ ...(venue.service as unknown as { deps: IntakeDeps }).deps, now: () => Date.parse(at), chime: (e) => heard.push(e) });
    const { updateIntakeBoard } = await import('./board');
    updateIntakeBoard(() => ({ rows: [row({ status: 'accepted', scheduledFor: '2026-03-14T12:00:00Z', prepLeadMinutes: 20, lastSyncedState: 'in_preparation' })] }));
    service.remindPreOrders();
    service.remindPreOrders();
    expect(heard).toEqual(chimes);
    expect(venue.toasts.map((t) => t.title)).toEqual(title ? [expect.stringMatching(title)] : []);
  });
});

describe('the prep time auto-accept gives', () => {
  it.each([
    [{ enabled: true, prepTimeMinutes: null, listings: null }, 15],
    [{ enabled: true, prepTimeMinutes: 20, listings: null }, 20],
    [{ enabled: false, prepTimeMinutes: 20, listings: { 'v1::wolt': { enabled: true, prepTimeMinutes: 12 } } }, 12],
    [{ enabled: true, prepTimeMinutes: 20, listings: { 'v1::wolt': { enabled: false } } }, null],
    [{ enabled: true, prepTimeMinutes: 20, listings: { 'v1::bolt': { enabled: false } } }, 20],
  ])('%j: %s', (autoAccept, prep) => expect(autoAcceptPrep(autoAccept, 'v1', 'wolt')).toBe(prep));
});
