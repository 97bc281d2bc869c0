// The feeds on a stand-in bridge whose back office answers per path: where each feed's cursor is
// left after ok, refused and retryable answers, the items loyalty events and holds go up as, the
// money stamp of an unstamped order, the hours days resent, and the loyalty push's quiet wait.
import { afterEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn, type StandIn } from '../testing/bridge';
import { resyncNow } from './sync';
import {
  customerOrderBody, LOYALTY_QUIET_MS, runCustomerOrdersFeed, runCustomersFeed, runLabourFeed, runLoyaltyFeed,
  runPurchasingFeed, shareFeed, startLoyaltyPush,
} from './feeds';

const CAPS = { customers: { version: 1 }, customerOrders: { version: 1 }, loyalty: { version: 1 }, loyaltyLink: { version: 1 }, labour: { version: 1 } };
const STATUS = { paired: true, host: 'bo', loopbackOrigin: null, connectionId: null, connectionName: null, connectionMismatch: null, apiVersion: '2.3.0', capabilities: CAPS, purchasingScope: null };
const SHARED = { 'customers.source': 'backoffice', 'loyalty.source': 'backoffice', 'timeclock.enabled': true };

type Reply = { status: number; body?: unknown };
type Request = { method: string; path: string; body: unknown };

afterEach(() => {
  vi.useRealTimers();
  setTransport(undefined);
});

/**
 * A bridge whose back office answers each request by `answer` (200 {} when it gives nothing) and
 * records it; commands answer from `handlers`.
 */
function venue(handlers: Record<string, (args: Record<string, unknown>) => unknown>, answer: (r: Request) => Reply | undefined = () => undefined,
               settings: Record<string, unknown> = SHARED, store: Record<string, unknown> = {}) {
  const requests: Request[] = [];
  const b = installStandIn({
    backoffice_status: () => STATUS,
    read_settings: (args) => Object.fromEntries((args.keys as string[]).map((k) => [k, settings[k] ?? null])),
    backoffice_request: (args) => {
      const r = { method: String(args.method), path: String(args.path), body: args.body === null ? null : JSON.parse(String(args.body)) };
      requests.push(r);
      const reply = answer(r) ?? { status: 200, body: {} };
      return { status: reply.status, etag: null, body: JSON.stringify(reply.body ?? {}) };
    },
    ...handlers,
  }, store);
  return { b, requests, pushes: () => requests.filter((r) => r.method !== 'GET') };
}

const event = (seq: number, type = 'customer.updated', customerId = `c${seq}`, payload: Record<string, unknown> = {}) => ({
  epoch: 1, seq, eventId: `e${seq}`, commandId: 'cmd', businessDate: '2026-03-01', type, v: 1, orderId: null,
  payload: { customerId, fields: { kind: 'person', displayName: 'Ana' }, ...payload }, createdAt: `2026-03-01T10:00:${String(seq % 60).padStart(2, '0')}Z`,
});

/** An outbox over `events` that answers the page after the cursor, as the back end does. */
const outbox = (events: ReturnType<typeof event>[]) => (args: Record<string, unknown>) =>
  events.filter((e) => e.epoch > Number(args.afterEpoch) || (e.epoch === Number(args.afterEpoch) && e.seq > Number(args.afterSeq))).slice(0, Number(args.limit));

const logged = (b: StandIn) => b.callsOf('plugin:log|log').map((c) => String(c.message));
const noChanges = (r: Request): Reply | undefined => (r.method === 'GET' ? { status: 200, body: { changes: [], cursor: 0 } } : undefined);

describe('the outbox loop', () => {
  it.each([[100, 2], [99, 1], [200, 3]])('a log of %d events is asked for in %d pages from the last cursor', async (count, pages) => {
    const events = Array.from({ length: count }, (_, i) => event(i + 1));
    const { b, pushes } = venue({ customers_outbox: outbox(events), customers_apply_sync: () => 0 }, noChanges);
    const run = await runCustomersFeed();
    expect(run).toMatchObject({ sent: count });
    const asked = b.callsOf('customers_outbox');
    expect(asked).toHaveLength(pages);
    expect(asked.map((a) => a.limit)).toEqual(Array(pages).fill(100));
    if (pages > 1) expect(asked[1]).toMatchObject({ afterEpoch: 1, afterSeq: 100 });
    expect(b.store.get('sync_customers_pushed')).toBe(`1:${count}`);
    expect(pushes()[0]).toMatchObject({ method: 'PUT', path: '/v2/customers/events/e1', body: { type: 'customer.updated', customerId: 'c1', stamp: events[0]!.createdAt, fields: { displayName: 'Ana' } } });
  });

  it('stops at a retryable answer before that item, passes refused ones, and says once that a guest was erased', async () => {
    const events = [event(1, 'customer.updated', 'gone'), event(2, 'customer.archived', 'gone', { archived: true }), event(3, 'customer.erased', 'x'), event(4)];
    const answers: Record<string, Reply> = {
      '/v2/customers/events/e1': { status: 409, body: { error: { code: 'CUSTOMER_ERASED', message: 'erased at the office' } } },
      '/v2/customers/events/e2': { status: 409, body: { error: { code: 'CUSTOMER_ERASED', message: 'erased at the office' } } },
      '/v2/customers/events/e3': { status: 503, body: { error: { code: 'BUSY' } } },
    };
    const { b, requests } = venue({ customers_outbox: outbox(events) }, (r) => answers[r.path]);
    const run = await runCustomersFeed();
    expect(run).toMatchObject({ sent: 0, refused: 2, waiting: 'BUSY' });
    expect(b.store.get('sync_customers_pushed')).toBe('1:2');
    expect(requests.map((r) => r.path)).toEqual(['/v2/customers/events/e1', '/v2/customers/events/e2', '/v2/customers/events/e3']);
    expect(requests[1]!.body).toEqual({ type: 'customer.archived', customerId: 'gone', stamp: events[1]!.createdAt, archived: true });
    expect(logged(b).filter((l) => l.includes('erased this guest'))).toEqual(['[sync] customers: the backoffice erased this guest; their queued updates are skipped']);

    // The next run starts with the item that waited; the erasure goes up without the fields.
    delete answers['/v2/customers/events/e3'];
    requests.length = 0;
    b.answer({ customers_apply_sync: () => 0 });
    expect(await runCustomersFeed()).toMatchObject({ sent: 2 });
    expect(requests[0]).toMatchObject({ path: '/v2/customers/events/e3', body: { type: 'customer.erased', customerId: 'x', stamp: events[2]!.createdAt } });
    expect(requests[0]!.body).not.toHaveProperty('fields');
  });

  it('a failed outbox read stops the feed with nothing stored', async () => {
    const { b } = venue({ customers_outbox: () => { throw { kind: 'internal', message: 'disk' }; } });
    expect(await runCustomersFeed()).toMatchObject({ error: 'the log could not be read' });
    expect(b.store.has('sync_customers_pushed')).toBe(false);
  });
});

describe('the pull loop', () => {
  it('writes each page of changes, keeps the cursor after each, and asks again while there is more', async () => {
    const pages: Record<string, Reply> = {
      '/v2/customers/changes?cursor=0': { status: 200, body: { cursor: 7, more: true, changes: [
        { kind: 'record', seq: 5, record: { customerId: 'c1', fields: { displayName: 'Ana' }, archived: false } },
        { kind: 'erased', seq: 6, customerId: '' },
        { kind: 'merged', seq: 7, customerId: 'c2', mergedInto: 'c1' },
      ] } },
      '/v2/customers/changes?cursor=7': { status: 200, body: { cursor: 8, more: 'yes', changes: [{ kind: 'erased', seq: 8, customerId: 'c3' }] } },
    };
    const { b, requests } = venue({ customers_outbox: () => [], customers_apply_sync: (args) => (args.changes as unknown[]).length }, (r) => pages[r.path]);
    expect(await runCustomersFeed()).toMatchObject({ received: 3 });
    expect(b.callsOf('customers_apply_sync').map((a) => a.changes)).toEqual([
      [{ kind: 'record', customerId: 'c1', fields: { displayName: 'Ana' }, archived: false, revision: 5 }, { kind: 'merged', customerId: 'c2', mergedInto: 'c1', revision: 7 }],
      [{ kind: 'erased', customerId: 'c3', revision: 8 }],
    ]);
    // `more` counts only when it is exactly true.
    expect(requests.map((r) => r.path)).toEqual(['/v2/customers/changes?cursor=0', '/v2/customers/changes?cursor=7']);
    expect(b.store.get('sync_customers_cursor')).toBe(8);
  });

  it.each([
    [{ status: 200, body: { changes: [], cursor: '3' } }, { error: 'SCHEMA_MISMATCH: the changes page is not one' }],
    [{ status: 503, body: {} }, { waiting: 'HTTP_503' }],
  ])('a page %j stops the feed and keeps the cursor', async (reply, ended) => {
    const { b } = venue({ customers_outbox: () => [], customers_apply_sync: () => 0 }, () => reply);
    expect(await runCustomersFeed()).toMatchObject(ended);
    expect(b.store.has('sync_customers_cursor')).toBe(false);
  });

  it('a page that says there is more without moving on ends the pull', async () => {
    const { requests } = venue({ customers_outbox: () => [], customers_apply_sync: () => 0 },
      () => ({ status: 200, body: { cursor: 0, more: true, changes: [] } }));
    expect(await runCustomersFeed()).toMatchObject({ error: 'SCHEMA_MISMATCH: the changes page does not move on' });
    expect(requests).toHaveLength(1);
  });

  it('a failed write keeps the cursor where it was', async () => {
    const page = { status: 200, body: { cursor: 4, changes: [{ kind: 'erased', seq: 4, customerId: 'c1' }] } };
    const { b } = venue({ customers_outbox: () => [], customers_apply_sync: () => { throw { kind: 'internal', message: 'internal error' }; } }, () => page, SHARED, { sync_customers_cursor: 2 });
    expect(await runCustomersFeed()).toMatchObject({ error: 'the pulled customers could not be written' });
    expect(b.store.get('sync_customers_cursor')).toBe(2);
  });
});

describe('customer orders', () => {
  const summary = (stamp: Record<string, unknown>) => ({
    orderId: 'o1', customerId: 'c1', businessDate: '2026-03-01', closedAt: '2026-03-01T12:00:00Z', channel: 'dine_in', status: 'closed',
    currency: null, currencyDigits: null, totalMinor: 1500, discountMinor: 0, refundedMinor: 0,
    lines: [{ productId: '', name: 'Ramen', quantity: 1250, lineTotalMinor: 1500 }], ...stamp,
  });

  it.each([
    ['an unstamped order of a yen venue without stored digits', {}, { currency: 'JPY', digits: null }, 'JPY', 0],
    ['an unstamped order of a dinar venue', {}, { currency: 'KWD', digits: null }, 'KWD', 3],
    ['an unstamped order with the served digits', {}, { currency: 'JPY', digits: 0 }, 'JPY', 0],
    ['a stamped order', { currency: 'EUR', currencyDigits: 2 }, { currency: 'JPY', digits: 0 }, 'EUR', 2],
  ])('%s goes up in its currency with its digits', (_, stamp, venueMoney, currency, digits) => {
    const body = customerOrderBody(summary(stamp), 1_000_000_007, venueMoney);
    expect(body).toMatchObject({ currency, currencyDigits: digits, revision: 1_000_000_007 });
    expect(body.lines).toEqual([{ productId: null, name: 'Ramen', quantity: 1250, lineTotalMinor: 1500 }]);
  });

  it('sends each due order with its summary, passes one without, and stops at an unreadable one', async () => {
    const due = [1, 2, 3].map((seq) => ({ epoch: 1, seq, orderId: `o${seq}`, revision: 1_000_000_000 + seq }));
    const { b, requests } = venue({
      customer_orders_due: (args) => due.filter((d) => d.seq > Number(args.afterSeq)),
      customer_order_summary: (args) => {
        if (args.orderId === 'o2') return null;
        if (args.orderId === 'o3') throw { kind: 'internal', message: 'disk' };
        return summary({});
      },
    }, undefined, { ...SHARED, 'venue.currency': 'JPY' });
    expect(await runCustomerOrdersFeed()).toMatchObject({ sent: 1, error: 'an order could not be read' });
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({ path: '/v2/customers/orders/o1', body: { currency: 'JPY', currencyDigits: 0, revision: 1_000_000_001 } });
    expect(b.store.get('sync_customer_orders_pushed')).toBe('1:2');
  });
});

describe('loyalty', () => {
  const hold = (state: string, backofficeHold = false) => ({
    holdId: 'h', customerId: 'c1', programId: 'p', cost: 40, state, businessDate: '2026-03-01', orderId: 'o1', backofficeHold, createdAt: '2026-03-01T12:00:00Z',
  });

  it('a member who leaves with 40 forfeited goes up as an entry of −40, then the leaving', async () => {
    const left = event(1, 'loyalty.member_left', 'c1', { programId: 'p', entryId: 'x1', forfeited: 40, reason: 'asked', staffId: 's', businessDate: '2026-03-01' });
    const earned = event(2, 'loyalty.earned', 'c1', { programId: 'p', entryId: 'x2', orderId: 'o9', units: 45, businessDate: '2026-03-01' });
    const { pushes } = venue({ loyalty_outbox: outbox([left, earned]), loyalty_settled_holds: () => [], loyalty_apply_sync: () => 0 }, noChanges);
    expect(await runLoyaltyFeed()).toMatchObject({ sent: 3 });
    expect(pushes().map((r) => [r.path, r.body])).toEqual([
      ['/v2/loyalty/entries/x1', { kind: 'expired', customerId: 'c1', programId: 'p', stamp: left.createdAt, units: -40, businessDate: '2026-03-01' }],
      ['/v2/loyalty/members/e1', { type: 'left', customerId: 'c1', programId: 'p', stamp: left.createdAt }],
      ['/v2/loyalty/entries/x2', { kind: 'earned', customerId: 'c1', programId: 'p', stamp: earned.createdAt, units: 45, businessDate: '2026-03-01', orderRef: 'o9' }],
    ]);
  });

  it('a hold redeemed, released and redeemed again goes up as "h", "h:1" and "h:2", each once', async () => {
    let state = 'redeemed';
    const { pushes } = venue({ loyalty_outbox: () => [], loyalty_settled_holds: () => [hold(state)], loyalty_apply_sync: () => 0 }, noChanges);
    for (const next of ['redeemed', 'released', 'released', 'redeemed']) {
      state = next;
      await runLoyaltyFeed();
    }
    expect(pushes().map((r) => [r.path, (r.body as { kind: string; units: number }).kind, (r.body as { units: number }).units])).toEqual([
      ['/v2/loyalty/entries/h', 'redeemed', -40],
      ['/v2/loyalty/entries/h%3A1', 'released', 40],
      ['/v2/loyalty/entries/h%3A2', 'redeemed', -40],
    ]);
    expect(pushes()[0]!.body).toEqual({ kind: 'redeemed', customerId: 'c1', programId: 'p', stamp: '2026-03-01T12:00:00Z', units: -40, businessDate: '2026-03-01', orderRef: 'o1' });
  });

  it('a back-office hold released before anything went up is released there once and never sent as an entry', async () => {
    let busy = true;
    const { pushes } = venue({ loyalty_outbox: () => [], loyalty_settled_holds: () => [hold('released', true)], loyalty_apply_sync: () => 0 },
      (r) => (r.method === 'DELETE' && busy ? { status: 503 } : noChanges(r)));
    expect(await runLoyaltyFeed()).toMatchObject({ waiting: 'HTTP_503' });
    busy = false;
    await runLoyaltyFeed();
    await runLoyaltyFeed();
    expect(pushes().map((r) => `${r.method} ${r.path}`)).toEqual(['DELETE /v2/loyalty/holds/h', 'DELETE /v2/loyalty/holds/h']);
  });

  it('pulls members and entries with the office\'s seq as their revision', async () => {
    const page = { status: 200, body: { cursor: 3, changes: [
      { kind: 'member', seq: 2, member: { customerId: 'c1', programId: 'p', enrolledAt: '2026-03-01T09:00:00Z' } },
      { kind: 'entry', seq: 3, entry: { id: 'x', customerId: 'c1', programId: 'p', kind: 'earned', units: 45, businessDate: '2026-03-01', originVenue: 'A' } },
      { kind: 'entry', seq: 4, entry: { id: 'y', customerId: 'c1', programId: 'p', kind: 'earned', units: 4.5, businessDate: '2026-03-01' } },
    ] } };
    const { b } = venue({ loyalty_outbox: () => [], loyalty_settled_holds: () => [], loyalty_apply_sync: () => 2 }, (r) => (r.method === 'GET' ? page : undefined));
    expect(await runLoyaltyFeed()).toMatchObject({ received: 2 });
    expect(b.callsOf('loyalty_apply_sync')[0]!.changes).toEqual([
      { kind: 'member', customerId: 'c1', programId: 'p', code: null, enrolledAt: '2026-03-01T09:00:00Z', leftAt: null, originVenue: null, revision: 2 },
      { kind: 'entry', entryId: 'x', customerId: 'c1', programId: 'p', entryKind: 'earned', units: 45, businessDate: '2026-03-01', originVenue: 'A', revision: 3 },
    ]);
    expect(b.store.get('sync_loyalty_cursor')).toBe(3);
  });

  it('pushes 5 s after the last loyalty event, each event restarting the wait, and only while loyalty is shared', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const settings: Record<string, unknown> = { ...SHARED };
    const { b } = venue({ loyalty_outbox: () => [], loyalty_settled_holds: () => [], loyalty_apply_sync: () => 0 }, noChanges, settings);
    const stop = startLoyaltyPush();
    const earned = () => deliver('corvanto://event', event(1, 'loyalty.earned'));
    earned();
    await vi.advanceTimersByTimeAsync(3_000);
    earned();
    await vi.advanceTimersByTimeAsync(LOYALTY_QUIET_MS - 1);
    expect(b.callsOf('loyalty_outbox')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(b.callsOf('loyalty_outbox')).toHaveLength(1);
    // An event of another kind does not start it; with loyalty taken back it does not run.
    deliver('corvanto://event', event(2, 'loyalty.member_code_set'));
    await vi.advanceTimersByTimeAsync(LOYALTY_QUIET_MS);
    settings['loyalty.source'] = 'local';
    earned();
    await vi.advanceTimersByTimeAsync(LOYALTY_QUIET_MS);
    expect(b.callsOf('loyalty_outbox')).toHaveLength(1);
    stop();
  });
});

describe('purchasing', () => {
  const supplier = (ownerScope: string | null) => ({ id: 'sup', revision: 1, name: 'Mill', email: '', phone: '', address: '', archived: false, ownerScope });
  const request = (seq: number, ownerScope: string | null) => ({
    epoch: 1, seq, kind: 'request', id: `po${seq}`, at: '2026-03-01T09:00:00Z', businessDate: '2026-03-01', receipt: null, receiptId: null, staffId: 's1', staffName: null,
    order: { id: `po${seq}`, supplier: supplier(ownerScope), note: 'asap', currency: 'EUR', currencyDigits: 2, lines: [{ id: 'l1', stockUnitId: 'flour', name: 'Flour', qtyMilli: 5000, measure: null }] },
  });
  const receipt = { epoch: 1, seq: 3, kind: 'receipt', id: 'rc1', at: '2026-03-02T09:00:00Z', businessDate: '2026-03-02', order: null, receiptId: null, staffId: 's1', staffName: 'Ana',
    receipt: { receiveId: 'rc1', purchaseOrderId: 'po1', purchaseRevision: 4, currency: 'EUR', currencyDigits: 2, reference: null, lines: [{ purchaseLineId: 'l1', delivery: { qtyMilli: 5000 } }] } };

  it('sends requests and receipts of its scope, acknowledges what was taken, and waits on a receipt answer that is not one', async () => {
    let receiptAnswer: Reply = { status: 200, body: { ok: true } };
    const { b, pushes } = venue({
      purchasing_outbox: (args) => [request(1, 'bo/org'), request(2, 'other/org'), receipt].filter((i) => i.seq > Number(args.afterSeq)),
      purchasing_acknowledge: () => 1,
      purchasing_apply_sync: () => 0,
    }, (r) => (r.path.startsWith('/v2/purchasing/requests/po2') ? { status: 422, body: { error: { code: 'UNKNOWN_SUPPLIER' } } }
      : r.path.startsWith('/v2/purchasing/receipts/') ? receiptAnswer : noChanges(r)));
    expect(await runPurchasingFeed('bo/org')).toMatchObject({ sent: 1, refused: 1, waiting: 'SCHEMA_MISMATCH: the receipt answer is not one' });
    expect(pushes()[0]!.body).toMatchObject({ supplierId: 'sup', supplierName: 'Mill', staffName: '', submittedAt: '2026-03-01T09:00:00Z',
      lines: [{ id: 'l1', stockUnitId: 'flour', qtyMilli: 5000, supplierSku: null, packMilli: null, unitCostMinor: null, packCostMinor: null }] });
    expect(pushes()[1]!.body).toMatchObject({ supplierId: null });
    expect(logged(b)).toContain('[sync] purchasing: the backoffice refused request po2: UNKNOWN_SUPPLIER');
    expect(b.store.get('sync_purchasing_pushed:bo/org')).toBe('1:2');

    receiptAnswer = { status: 200, body: { needsReconciliation: true, reasons: ['short', 3] } };
    await runPurchasingFeed('bo/org');
    expect(pushes()[pushes().length - 1]!.body).toMatchObject({ purchaseOrderId: 'po1', purchaseOrderRevision: 4, lines: [{ purchaseLineId: 'l1', stockUnitId: '', qtyMilli: 5000, packCostMinor: null }] });
    expect(b.callsOf('purchasing_acknowledge').map((a) => a.acks)).toEqual([
      [{ kind: 'request', requestId: 'po1' }],
      [{ kind: 'receipt', receiveId: 'rc1', needsReconciliation: true, reasons: ['short'] }],
    ]);
    expect(b.store.get('sync_purchasing_pushed:bo/org')).toBe('1:3');
  });
});

describe('hours worked', () => {
  const hours = (date: string, minutes: number) => ({ businessDate: date, staffId: 's1', staffName: 'Ana', closedMinutes: minutes, open: false, openMinutes: 0 });

  it('sends the history once, then only changed window days, and a day emptied inside the window as []', async () => {
    let rows = [hours('2025-11-02', 60), hours('2026-02-27', 120), hours('2026-02-28', 30)];
    const { b, pushes } = venue({
      get_business_date: () => '2026-03-01',
      report_hours: () => rows,
      report_tips_by_day: () => [{ businessDate: '2026-02-28', staffId: 's1', currency: 'EUR', tipsMinor: 250 }],
      labour_shifts: () => [{ shiftId: 'sh', staffId: 's1', staffName: 'Ana', businessDate: '2026-02-28', clockedInAt: '2026-02-28T09:00:00Z', clockedOutAt: '2026-02-28T09:30:00Z', reasons: [{ kind: 'corrected', reason: 'x'.repeat(2100), at: '2026-02-28T10:00:00Z' }] }],
      get_staff: () => [],
    });
    await runLabourFeed(() => 42);
    expect(pushes().map((r) => r.path)).toEqual(['/v2/labour/days/2025-11-02', '/v2/labour/days/2026-02-27', '/v2/labour/days/2026-02-28']);
    const day = pushes()[2]!.body as { revision: number; rows: { tips: unknown; shifts: { reasons: { reason: string }[] }[] }[] };
    expect(day.revision).toBe(42);
    expect(day.rows[0]).toMatchObject({ staffId: 's1', staffName: 'Ana', minutes: 30, openShift: false, tips: [{ currency: 'EUR', amountMinor: 250 }] });
    expect(day.rows[0]!.shifts[0]!.reasons[0]!.reason).toHaveLength(2000);
    expect(b.store.get('sync_labour_history')).toBe('done');

    rows = [hours('2025-11-02', 60), hours('2026-02-28', 30)];
    const before = pushes().length;
    await runLabourFeed(() => 43);
    expect(pushes().slice(before).map((r) => [r.path, (r.body as { rows: unknown[] }).rows])).toEqual([['/v2/labour/days/2026-02-27', []]]);
    await runLabourFeed(() => 44);
    expect(pushes().slice(before)).toHaveLength(1);
  });
});

describe('the chain', () => {
  it.each([
    ['a pull that took the configuration', { ok: true, stagesMs: { config: 3 } }, ['customers_outbox', 'customer_orders_due', 'loyalty_outbox', 'get_business_date']],
    ['a pull whose menus failed after the configuration', { ok: false, error: 'catalog: HTTP_503', stagesMs: { config: 3 } }, ['customers_outbox', 'customer_orders_due', 'loyalty_outbox', 'get_business_date']],
    ['a pull that could not read the configuration', { ok: false, error: 'config: HTTP_503', stagesMs: {} }, []],
  ])('%s starts the feeds in their order', async (_, summary, asked) => {
    const feeds = ['customers_outbox', 'customer_orders_due', 'loyalty_outbox', 'get_business_date'];
    const { b } = venue({
      backoffice_resync: () => summary,
      customers_outbox: () => [], customer_orders_due: () => [], loyalty_outbox: () => [], loyalty_settled_holds: () => [],
      customers_apply_sync: () => 0, loyalty_apply_sync: () => 0,
      get_business_date: () => '2026-03-01', report_hours: () => [], report_tips_by_day: () => [], labour_shifts: () => [], get_staff: () => [],
    }, noChanges, SHARED, { sync_shelf_labels_sent: { key: 'k', at: 1 } });
    await resyncNow();
    await vi.waitFor(() => expect(b.calls.map((c) => c.cmd).filter((c) => feeds.includes(c))).toEqual(asked));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(b.calls.map((c) => c.cmd).filter((c) => feeds.includes(c))).toEqual(asked);
    expect(b.store.has('sync_shelf_labels_sent')).toBe(asked.length === 0);
  });
});

describe('switching a feed on', () => {
  it('customers: saves the source, offers the whole history again, and says when the office could not be reached', async () => {
    const { b } = venue({ set_venue_config_as: () => [], customers_outbox: outbox([event(1)]) }, () => ({ status: 503 }), SHARED,
      { sync_customers_pushed: '1:1', sync_customers_cursor: 9, sync_customer_orders_pushed: '1:1' });
    const shared = await shareFeed('customers', true, 's1');
    expect(b.callsOf('set_venue_config_as')).toEqual([{ actorStaffId: 's1', entries: [['customers.source', 'backoffice']] }]);
    expect(b.callsOf('customers_outbox')[0]).toMatchObject({ afterEpoch: 0, afterSeq: 0 });
    expect(shared).toMatchObject({ saved: true, run: { waiting: 'HTTP_503' } });
    expect(['sync_customers_cursor', 'sync_customer_orders_pushed'].map((k) => b.store.has(k))).toEqual([false, false]);
  });

  it('turning customers off takes loyalty back too, and a refused save is told', async () => {
    const { b } = venue({ set_venue_config_as: () => [] });
    expect(await shareFeed('customers', false, 's1')).toEqual({ saved: true });
    expect(b.callsOf('set_venue_config_as')[0]!.entries).toEqual([['customers.source', 'local'], ['loyalty.source', 'local']]);
    b.answer({ set_venue_config_as: () => { throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'needs settings.write' } }; } });
    expect(await shareFeed('loyalty', true, 's1')).toMatchObject({ saved: false, reason: 'save_failed' });
    expect(await shareFeed('purchasing', true, 's1')).toEqual({ saved: false, reason: 'no_scope' });
  });
});
