import { describe, expect, it } from 'vitest';

import type { OfflineOrderView, OrderListRow } from '../generated/records';
import type { PurchaseOrder, PurchaseReceiptView } from '../generated/records';
import { bookingOfDraft, costOfText, countedMilli, expiryOk, receiveEntry, sheetOutcome, sheetStart, usableDraft, handheldLayout, jobCards, ownOrders, packUnitCost, payNotices, priceGroups, sendPlan, startingZoom, takesInboxTap, waitingOrders, type CardFacts, type Job, type Booking, type SheetFacts, type SheetInput, type SheetProblem } from './rules';

const ALL: ReadonlySet<Job> = new Set<Job>(['orders', 'price', 'count', 'receive', 'labels', 'intake']);
const base: CardFacts = { jobs: ['orders', 'price', 'count', 'receive', 'labels', 'intake'], master: false, inventoryOn: false, intakeOn: false, labelsOn: false, permissions: [], built: ALL };

describe('job cards', () => {
  it.each<[string, Partial<CardFacts>, string[]]>([
    ['a terminal without the modules', {}, ['orders', 'price']],
    ['stock jobs need the module and the right', { inventoryOn: true }, ['orders', 'price']],
    ['stock jobs with both', { inventoryOn: true, permissions: ['inventory.write'] }, ['orders', 'price', 'count', 'receive']],
    ['labels need the module and catalog.write', { labelsOn: true, permissions: ['catalog.write'] }, ['orders', 'price', 'labels']],
    ['a master adds the desk pages', { master: true, permissions: ['reports.read'] }, ['orders', 'price', 'register', 'reports', 'settings']],
    ['reports need reports.read', { master: true }, ['orders', 'price', 'register', 'settings']],
    ['only the price job', { jobs: ['price'] }, ['price']],
    ['count only with inventory off', { jobs: ['count'] }, []],
  ])('%s', (_name, change, cards) => {
    expect(jobCards({ ...base, ...change })).toEqual(cards);
  });

  it('offers no card for a job whose view this build lacks', () => {
    expect(jobCards({ ...base, built: new Set<Job>(['orders']), master: true })).toEqual(['orders', 'register', 'settings']);
  });
});

const row = (id: string, staff: string, openedAt: string, status = 'open') => ({ id, servedByStaffId: staff, openedAt, status }) as OrderListRow;
const queued = (localOrderId: string, status: OfflineOrderView['status'], orderId: string | null = null) =>
  ({ localOrderId, status, orderId, items: [{ name: 'Soup', qty: 2, unitPriceMinor: 450, lineTotalMinor: 900, refusal: null }, { name: 'Tea', qty: 1, unitPriceMinor: 300, lineTotalMinor: 300, refusal: { code: 'STALE' } }] }) as unknown as OfflineOrderView;

describe('own orders', () => {
  it('lists the queued ones first, then own open orders newest first', () => {
    const list = ownOrders(
      [queued('q1', 'pending'), queued('q2', 'replayed', 'o9'), queued('q3', 'pending', 'o8')],
      [row('o1', 'ana', '2026-01-01T10:00:00Z'), row('o2', 'ben', '2026-01-01T11:00:00Z'), row('o3', 'ana', '2026-01-01T12:00:00Z'), row('o4', 'ana', '2026-01-01T13:00:00Z', 'closed')],
      'ana',
    );
    expect(list.map((o) => (o.kind === 'queued' ? o.view.localOrderId : o.row.id))).toEqual(['q1', 'o3', 'o1']);
    expect(list[0]).toMatchObject({ count: 2, totalMinor: 900 });
  });
});

describe('starting zoom', () => {
  it.each<[string, { w: number; h: number }[], number, number]>([
    ['a 5-unit table drawn 300 px wide', [{ w: 5, h: 8 }, { w: 10, h: 10 }], 300, 294],
    ['large tables stay at 100', [{ w: 20, h: 20 }], 300, 100],
    ['tiny tables are held at 400', [{ w: 1, h: 1 }], 300, 400],
    ['no tables', [], 300, 100],
    ['no width yet', [{ w: 5, h: 5 }], 0, 100],
  ])('%s', (_name, tables, px, zoom) => {
    expect(startingZoom(tables, 100, px)).toBe(zoom);
  });
});

const line = (status: string, course: number | null) => ({ status, course });
describe('send plan', () => {
  it.each<[string, { status: string; course: number | null }[], boolean, number | null, unknown]>([
    ['courses 2 and 3 pending send 2', [line('pending', 3), line('pending', 2), line('fired', 1)], true, 2, { label: 'course', course: 2, payload: { orderId: 'o', courses: [2], withUncoursed: true } }],
    ['no course chosen with an uncoursed line', [line('pending', null), line('pending', 2)], true, null, { label: 'uncoursed', payload: { orderId: 'o', courses: [], withUncoursed: true } }],
    ['uncoursed lines but a course chosen', [line('pending', null), line('pending', 2)], true, 1, { label: 'course', course: 2, payload: { orderId: 'o', courses: [2], withUncoursed: true } }],
    ['coursing off', [line('pending', 2)], false, null, { label: 'all', payload: { orderId: 'o' } }],
    ['coursing on, nothing coursed', [line('pending', null)], true, 1, { label: 'all', payload: { orderId: 'o' } }],
  ])('%s', (_name, items, coursing, chosen, plan) => {
    expect(sendPlan({ id: 'o', items: items as never }, coursing, chosen)).toEqual(plan);
  });
});

describe('layout', () => {
  it.each<[string, string | null, boolean, string[], boolean | null, boolean, boolean]>([
    ['a wide master', 'master', false, ['orders'], null, false, false],
    ['a narrow master', 'master', true, ['orders'], null, false, true],
    ['a wide terminal without orders', 'terminal', false, ['price'], null, false, true],
    ['a narrow terminal', 'terminal', true, ['orders'], null, false, true],
    ['a kitchen display never', 'kds', true, [], null, false, false],
    ['unsaved settings keep the wide layout', 'master', true, ['orders'], false, true, false],
    ['unsaved settings keep the handheld', 'master', false, ['orders'], true, true, true],
    ['saved again, the width rules', 'master', true, ['orders'], false, false, true],
  ])('%s', (_name, role, narrow, jobs, inForce, unsaved, handheld) => {
    expect(handheldLayout(role, narrow, jobs, inForce, unsaved)).toBe(handheld);
  });
});

describe('price groups', () => {
  it.each<[string, { type: string; priceMinor: number }[], unknown]>([
    ['one price for all three', [{ type: 'dine_in', priceMinor: 450 }, { type: 'take_away', priceMinor: 450 }, { type: 'delivery', priceMinor: 450 }], [{ types: ['dine_in', 'take_away', 'delivery'], priceMinor: 450 }]],
    ['a take-away list', [{ type: 'dine_in', priceMinor: 450 }, { type: 'take_away', priceMinor: 400 }, { type: 'delivery', priceMinor: 450 }], [{ types: ['dine_in', 'delivery'], priceMinor: 450 }, { types: ['take_away'], priceMinor: 400 }]],
  ])('%s', (_name, prices, groups) => {
    expect(priceGroups(prices)).toEqual(groups);
  });
});

describe('counted quantity', () => {
  it.each<[string, string, string, number | null, number | null | 'bad']>([
    ['2 packs of 6 and 3 loose', '3', '2', 6000, 15000],
    ['packs only', '', '2', 6000, 12000],
    ['a measured amount', '1.25', '', null, 1250],
    ['a comma for the point', '0,5', '', null, 500],
    ['both empty', '', '', 6000, null],
    ['negative', '-2', '', null, 'bad'],
    ['two points', '1.5.0', '', null, 'bad'],
    ['four decimals', '1.2345', '', null, 'bad'],
    ['part of a pack', '', '1.5', 6000, 'bad'],
    ['a letter', 'x', '', null, 'bad'],
  ])('%s', (_name, loose, packs, packMilli, milli) => {
    expect(countedMilli(loose, packs, packMilli)).toBe(milli);
  });
});

describe('receiving', () => {
  it.each<[number, number, number]>([
    [500, 6000, 83],
    [100, 3000, 33],
    [500, 4000, 125],
    [5, 2000, 3],
  ])('a pack cost of %i for %i thousandths is %i a unit', (pack, packMilli, unit) => {
    expect(packUnitCost(pack, packMilli)).toBe(unit);
  });

  it.each<[string, boolean]>([
    ['', true],
    ['2025-02-28', true],
    ['2024-02-29', true],
    ['2025-02-30', false],
    ['2025-13-01', false],
    ['28.02.2025', false],
  ])('expiry %j is %s', (text, ok) => {
    expect(expiryOk(text)).toBe(ok);
  });
});

describe('the saved delivery', () => {
  const units = new Set(['item:corvanto:soup', 'flour']);
  const line = { key: 'item:corvanto:soup', milli: 15000, packMilli: 6000, costMinor: 500, lot: 'L1', expiresAt: '2027-01-31' };
  const draft = { v: 1, staffId: 'ana', orderId: null, reference: 'Tuesday', lines: [line] };
  it.each<[string, unknown, string | null]>([
    ['her own, whole', draft, 'ana'],
    ['another staff member\'s', draft, 'ben'],
    ['nobody signed in', draft, null],
    ['another version', { ...draft, v: 2 }, 'ana'],
    ['against a purchase order with purchasing off', { ...draft, orderId: 'po-1' }, 'ana'],
    ['no lines', { ...draft, lines: [] }, 'ana'],
    ['a unit gone', { ...draft, lines: [{ ...line, key: 'gone' }] }, 'ana'],
    ['a quantity of 0', { ...draft, lines: [{ ...line, milli: 0 }] }, 'ana'],
    ['a cost that is no whole number', { ...draft, lines: [{ ...line, costMinor: 4.5 }] }, 'ana'],
    ['a negative cost', { ...draft, lines: [{ ...line, costMinor: -1 }] }, 'ana'],
    ['a lot that is no text', { ...draft, lines: [{ ...line, lot: 7 }] }, 'ana'],
    ['not an object', 'receive', 'ana'],
  ])('%s', (name, raw, staff) => {
    const usable = usableDraft(raw, staff, units, null);
    if (name === 'her own, whole') expect(usable).toEqual(draft);
    else expect(usable).toBeNull();
  });

  it('keeps optional fields left out as none', () => {
    expect(usableDraft({ v: 1, staffId: 'ana', lines: [{ key: 'flour', milli: 2500 }] }, 'ana', units, null)).toEqual({ v: 1, staffId: 'ana', orderId: null, reference: '', lines: [{ key: 'flour', milli: 2500, packMilli: null, costMinor: null, lot: null, expiresAt: null }] });
  });

  it('comes back as it was booked, unless the unit\'s pack changed since', () => {
    expect(bookingOfDraft(line, 6000)).toEqual({ milli: 15000, packMilli: 6000, costMinor: 500, lot: 'L1', expiresAt: '2027-01-31' });
    // A cost per pack means nothing for another pack: the amount stays, in units, and the cost is typed again.
    expect(bookingOfDraft(line, 12000)).toEqual({ milli: 15000, packMilli: null, costMinor: null, lot: 'L1', expiresAt: '2027-01-31' });
    expect(bookingOfDraft({ ...line, packMilli: null, costMinor: 99 }, 12000)).toMatchObject({ packMilli: null, costMinor: 99 });
  });

  it.each<[string, number, number | null]>([
    ['5.00', 2, 500],
    ['5', 2, 500],
    ['0', 2, 0],
    ['5.001', 2, null],
    ['-1', 2, null],
    ['abc', 2, null],
    ['', 2, null],
    ['1200', 0, 1200],
  ])('the cost %s with %i decimals is %s', (typed, digits, minor) => {
    expect(costOfText(typed, digits)).toBe(minor);
  });
});

describe('a delivery line\'s sheet', () => {
  const booking = (milli: number, packMilli: number | null, costMinor: number | null = null): Booking => ({ milli, packMilli, costMinor, lot: null, expiresAt: null });
  it.each<[string, Booking | null, number | null, number | null, Partial<SheetInput>]>([
    ['an order line of whole packs starts at what it expects, in packs', null, 12000, 6000, { inPacks: true, qty: '2' }],
    ['no whole number of packs starts in units', null, 9000, 6000, { inPacks: false, qty: '9' }],
    ['a measured line in units', null, 1250, null, { inPacks: false, qty: '1.25' }],
    ['what is booked comes before what is expected', booking(6000, 6000, 500), 12000, 6000, { inPacks: true, qty: '1', cost: '5.00' }],
    ['booked in units', booking(1500, null, 99), 12000, 6000, { inPacks: false, qty: '1.5', cost: '0.99' }],
    ['without an order a pack line starts empty, in packs', null, null, 6000, { inPacks: true, qty: '' }],
  ])('%s', (_name, booked, expected, pack, start) => {
    expect(sheetStart(booked, expected, pack, 2)).toMatchObject(start);
  });

  const facts: SheetFacts = { packMilli: 6000, expectedMilli: 6000, withCost: true, asksLot: true, asksExpiry: true, digits: 2 };
  const typed = (qty: string, patch: Partial<SheetInput> = {}): SheetInput => ({ qty, inPacks: true, cost: '', lot: '', expiry: '', ...patch });
  it.each<[string, SheetInput, Partial<SheetFacts>, SheetProblem | null, Booking | null]>([
    ['one pack at 5.00', typed('1', { cost: '5.00' }), {}, null, booking(6000, 6000, 500)],
    ['two packs against six expected', typed('2'), {}, 'over', null],
    ['seven units against six expected', typed('7', { inPacks: false }), {}, 'over', null],
    ['a whole number of packs only', typed('1.5'), {}, 'qty', null],
    ['a negative quantity', typed('-2', { inPacks: false }), {}, 'qty', null],
    ['two decimal points', typed('1.5.0', { inPacks: false }), {}, 'qty', null],
    ['nothing typed', typed(''), {}, 'qty', null],
    ['0 takes the line off', typed('0'), {}, null, null],
    ['the 30th of February', typed('1', { expiry: '2025-02-30' }), {}, 'expiry', null],
    ['an expiry not asked for is neither checked nor booked', typed('1', { expiry: '2025-02-30' }), { asksExpiry: false }, null, booking(6000, 6000)],
    ['a cost with too many decimals', typed('1', { cost: '5.001' }), {}, 'cost', null],
    ['a cost where costs do not apply is left out', typed('1', { cost: 'abc' }), { withCost: false }, null, booking(6000, 6000)],
    ['a lot trimmed', typed('1', { lot: ' L7 ' }), {}, null, { ...booking(6000, 6000), lot: 'L7' }],
    ['units without an order, a pack unit or not', typed('3.5', { inPacks: false }), { expectedMilli: null, packMilli: null }, null, booking(3500, null)],
  ])('%s', (_name, input, over, problem, booked) => {
    const outcome = sheetOutcome(input, { ...facts, ...over });
    expect(outcome.problem).toBe(problem);
    expect(outcome.booking).toEqual(booked);
  });

  it('sends a pack cost with the cost of each unit, a cost in units as it is', () => {
    expect(receiveEntry({ stockUnitId: 'soup' }, { ...booking(6000, 6000, 500), lot: 'L7', expiresAt: '2027-01-31' }))
      .toEqual({ stockUnitId: 'soup', qtyMilli: 6000, packMilli: 6000, packCostMinor: 500, unitCostMinor: 83, lot: 'L7', expiresAt: '2027-01-31' });
    expect(receiveEntry({ brand: 'b', catalogItemId: 'soup' }, booking(2500, null, 120))).toEqual({ brand: 'b', catalogItemId: 'soup', qtyMilli: 2500, unitCostMinor: 120 });
    expect(receiveEntry({ stockUnitId: 'soup' }, booking(1000, null))).toEqual({ stockUnitId: 'soup', qtyMilli: 1000 });
  });
});

const po = (id: string, status: PurchaseOrder['status'], lines: [string, number][]) =>
  ({ id, revision: 2, status, supplier: { name: 'Mill & Co' }, reference: 'PO-7', lines: lines.map(([lineId, qtyMilli]) => ({ id: lineId, stockUnitId: `unit-${lineId}`, name: lineId, qtyMilli, packMilli: null })) }) as unknown as PurchaseOrder;
const receipt = (orderId: string, reversed: boolean, lines: [string, number][]) =>
  ({ reversed, receipt: { purchaseOrderId: orderId, lines: lines.map(([purchaseLineId, qtyMilli]) => ({ purchaseLineId, delivery: { qtyMilli } })) } }) as unknown as PurchaseReceiptView;

describe('orders waiting for goods', () => {
  const orders = [po('a', 'issued', [['flour', 10000], ['salt', 2000]]), po('b', 'issued', [['flour', 5000]]), po('c', 'draft', [['flour', 1000]]), po('d', 'closed', [['flour', 1000]])];
  it.each<[string, PurchaseReceiptView[], [string, [string, number][]][]]>([
    ['nothing received yet: only issued orders', [], [['a', [['flour', 10000], ['salt', 2000]]], ['b', [['flour', 5000]]]]],
    ['a part delivered leaves the rest', [receipt('a', false, [['flour', 4000]]), receipt('a', false, [['flour', 1000]])], [['a', [['flour', 5000], ['salt', 2000]]], ['b', [['flour', 5000]]]]],
    ['a line delivered in full drops out', [receipt('a', false, [['salt', 2000]])], [['a', [['flour', 10000]]], ['b', [['flour', 5000]]]]],
    ['an order delivered in full is not waiting', [receipt('b', false, [['flour', 5000]])], [['a', [['flour', 10000], ['salt', 2000]]]]],
    ['a reversed receipt delivered nothing', [receipt('b', true, [['flour', 5000]])], [['a', [['flour', 10000], ['salt', 2000]]], ['b', [['flour', 5000]]]]],
    ['another order\'s receipt counts only there', [receipt('b', false, [['flour', 3000]])], [['a', [['flour', 10000], ['salt', 2000]]], ['b', [['flour', 2000]]]]],
  ])('%s', (_name, receipts, expected) => {
    const got = waitingOrders({ orders, receipts });
    expect(got.map((w) => [w.order.id, w.lines.map((l) => [l.line.id, l.expectedMilli])])).toEqual(expected);
  });
});

describe('a saved delivery against an order', () => {
  const waiting = waitingOrders({ orders: [po('po-1', 'issued', [['flour', 10000], ['salt', 2000]])], receipts: [receipt('po-1', false, [['salt', 2000]])] });
  const line = { key: 'flour', milli: 6000, packMilli: null, costMinor: null, lot: null, expiresAt: null };
  const draft = { v: 1, staffId: 'ana', orderId: 'po-1', reference: '', lines: [line] };
  it.each<[string, unknown, boolean]>([
    ['its order still waits for the line', draft, true],
    ['no order waits under that id', { ...draft, orderId: 'po-9' }, false],
    ['a line the order no longer expects', { ...draft, lines: [{ ...line, key: 'salt' }] }, false],
    ['keyed by the unit instead of the line', { ...draft, lines: [{ ...line, key: 'unit-flour' }] }, false],
    ['an order id that is no text', { ...draft, orderId: 7 }, false],
  ])('%s', (_name, raw, usable) => {
    const got = usableDraft(raw, 'ana', new Set(['unit-flour', 'unit-salt']), waiting);
    expect(got === null ? null : got.orderId).toBe(usable ? 'po-1' : null);
  });

  it('is never offered while purchasing is off', () => {
    expect(usableDraft(draft, 'ana', new Set(['unit-flour']), null)).toBeNull();
  });
});

describe('pay notices', () => {
  it.each<[string, 'open' | 'closed' | 'unread' | null, boolean, string[]]>([
    ['open and live says nothing', 'open', true, []],
    ['not read yet says nothing', null, true, []],
    ['closed', 'closed', true, ['alert:corvanto.handheld.register_closed']],
    ['unreadable while live', 'unread', true, ['status:corvanto.handheld.register_unread']],
    ['unreadable while offline says only offline', 'unread', false, ['alert:corvanto.handheld.pay_offline']],
    ['offline with the register open', 'open', false, ['alert:corvanto.handheld.pay_offline']],
  ])('%s', (_name, register, live, notices) => {
    expect(payNotices(register, live).map((n) => `${n.tone}:${n.key}`)).toEqual(notices);
  });
});

describe('a tapped new-order notification', () => {
  it.each([
    ['home', true], ['where', true], ['order', true], ['price', true], ['labels', true], ['intake', true],
    ['count', false], ['receive', false],
  ])('from the %s view opens the inbox: %s', (view, opens) => {
    expect(takesInboxTap(view)).toBe(opens);
  });
});
