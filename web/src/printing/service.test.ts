// The print service's routing with stand-ins for the printers and the back end: what each device
// prints, once, and what it reports when a kitchen printer is off.
import { afterEach, describe, expect, it } from 'vitest';

import type { CommandPayloads, Event, OrderDeliveryView, OrderItemView, OrderView, PrintOp } from '../generated/records';
import { printsForCloser, type PrintDevice } from './choice';
import { printConfigOf, type PrintConfig, type PrinterRecord } from './config';
import { missStore } from './misses';
import { templateSetOf } from '../documents/profiles';
import { startPrintService, type PrintServiceDeps } from './service';

const NOW = Date.parse('2026-12-19T18:40:00Z');

const line = (id: string, name: string): OrderItemView => ({
  id, orderId: 'o1', catalogItemId: id, brand: 'corvanto', name, nameI18n: null, qty: 1, qtyMilli: 1000, measure: null, priceBasis: 1,
  unitPriceMinor: 700, lineTotalMinor: 700, course: null, seat: null, status: 'fired', note: null, movesStock: false, returnedMilli: 0,
  firedAt: null, kitchenState: null, ticketPrintFailed: false, toGo: false, source: null, vatBp: null, vatRemovedMinor: 0, modifiers: [],
});
const order = (over: Partial<OrderView> = {}): OrderView => ({
  id: 'o1', parentOrderId: null, orderNumberSuffix: null, businessDate: '2026-12-19', orderNumber: 12, receiptNumber: 3, receiptSeries: null,
  orderType: 'dine_in', channel: 'pos', brand: null, tableId: 'T4', tabName: null, status: 'closed', source: 'pos', platform: null,
  platformVenueId: null, externalRef: null, openedByStaffId: 's', servedByStaffId: 's', closedByStaffId: 's', openedAt: '2026-12-19T18:00:00Z',
  closedAt: '2026-12-19T18:39:00Z', guestCount: null, note: null, customerNote: null, ageVerifiedAt: null, ageVerifiedMethod: null,
  ageVerifiedMin: null, ageVerifiedByStaffId: null, customerId: null, customerDisplayName: null, vatExempt: false, rushAt: null,
  totalMinor: 1400, paidMinor: 1400, cashDueMinor: 0, items: [line('burger', 'Burger'), line('fries', 'Fries')], discounts: [], charges: [],
  tenders: [], currency: null, currencyDigits: null, ...over,
});

const printer = (id: string, over: Partial<PrinterRecord> = {}): PrinterRecord => ({ id, name: id, transport: 'network', address: `${id}.lan`, roles: ['receipt'], ...over });

let serial = 0;
const event = <T extends Event['type']>(type: T, payload: Extract<Event, { type: T }>['payload'], over: Partial<Event> = {}): Event =>
  ({ epoch: 1, seq: (serial += 1), eventId: `e${serial}`, commandId: `c${serial}`, type, v: 1, businessDate: '2026-12-19', orderId: 'o1', payload, createdAt: new Date(NOW - 1000).toISOString(), ...over }) as Event;

type Sent = { host: string; ops: PrintOp[] };

function harness(config: Partial<PrintConfig>, device: PrintDevice = { role: 'master', deviceId: null, training: false }, orderOver: Partial<OrderView> = {}, tickets?: { station: string; status: string; firedAt: string; readyAt: null; servedAt: string | null }[], delivery: OrderDeliveryView | Error | null = null) {
  const sent: Sent[] = [];
  const drawers: string[] = [];
  const records: { kind: string; payload: unknown }[] = [];
  const errors: string[] = [];
  const successes: string[] = [];
  const down = new Set<string>();
  const training = { now: device.training };
  const stickers: { printer: string; labels: string[] }[] = [];
  const pages: string[] = [];
  const orderReads: string[] = [];
  const full: PrintConfig = { ...printConfigOf({ printers: [], drawer: null, stations: [], receipt: null, 'documents.kitchen': null, 'documents.bagSlip': null, 'coursing.names': null }), ...config };
  const host = (p: PrinterRecord) => (p.transport === 'network' ? p.address ?? '' : p.transport);
  const deps: PrintServiceDeps = {
    device,
    loadConfig: async () => full,
    getOrder: async (id) => (orderReads.push(id), id === 'o1' ? order(orderOver) : null),
    getOrderTickets: async () => tickets ?? [
      { station: 'grill', status: 'new', firedAt: '2026-12-19T18:30:00Z', readyAt: null, servedAt: null },
      { station: 'bar', status: 'served', firedAt: '2026-12-19T18:30:00Z', readyAt: null, servedAt: '2026-12-19T18:35:00Z' },
    ],
    getDelivery: async (id) => {
      if (delivery instanceof Error) throw delivery;
      return id === 'o1' ? delivery : null;
    },
    kitchenMisses: async () => [],
    printOps: async (p, ops) => {
      if (down.has(host(p))) return 'IO error: Connection refused';
      sent.push({ host: host(p), ops });
      return null;
    },
    openDrawer: async (p) => {
      drawers.push(host(p));
      return null;
    },
    formatAmount: (minor) => (minor / 100).toFixed(2),
    composeReturn: async (_order, facts) => [{ op: 'text', text: `return ${facts.lines.length} ${facts.reason}` }, { op: 'cut' }],
    composeRefund: async (_order, refund, p) => [{ op: 'text', text: `refund ${refund.amountMinor} ${refund.method} ${refund.platform ?? '-'} ${refund.reason} on ${p.id}` }, { op: 'cut' }],
    composeReceipt: async (o, p, variant) => [{ op: 'text', text: `${variant} ${o.receiptNumber} on ${p.id}` }, { op: 'cut' }],
    record: async <K extends keyof CommandPayloads>(kind: K, payload: CommandPayloads[K]) => {
      records.push({ kind, payload });
    },
    staffId: () => 'wes',
    inTraining: async () => training.now,
    showError: (text) => errors.push(text),
    showSuccess: (text) => successes.push(text),
    log: () => undefined,
    now: () => NOW,
    language: () => 'en',
    printPage: async (o, p, variant) => (pages.push(`${variant} ${o.receiptNumber} on ${p.id}`), null),
    printItemLabels: async (p, specs) => (stickers.push({ printer: p.id, labels: specs.map((x) => `${x.n}/${x.m} ${x.dish}`) }), null),
    exportImage: async (url) => (url === 'images://logo' ? '/spool/logo.img' : null),
  };
  const service = startPrintService(deps);
  return { service, sent, drawers, records, errors, successes, down, training, stickers, pages, orderReads };
}

afterEach(() => missStore.clear());

describe('the automatic receipt and the drawer', () => {
  it('prints a cash sale once on the closing till, kicks the drawer on cash only and records both', async () => {
    const h = harness({ printers: [printer('till')], drawer: { printerId: 'till', kickOn: ['cash_tender'] } });
    const closed = event('order.closed', { totalMinor: 1400, closedByStaffId: 's', closedOnMaster: true });
    h.service.heard(event('tender.applied', { tenderId: 't1', method: 'cash', amountMinor: 2000, tipMinor: 0, changeMinor: 600, appliedByStaffId: 's' }));
    h.service.heard(event('tender.applied', { tenderId: 't2', method: 'card', amountMinor: 100, tipMinor: 0, changeMinor: 0, appliedByStaffId: 's' }));
    h.service.heard(closed);
    h.service.heard(closed);
    await h.service.idle();
    expect(h.sent).toEqual([{ host: 'till.lan', ops: [{ op: 'text', text: 'receipt 3 on till' }, { op: 'cut' }] }]);
    expect(h.drawers).toEqual(['till.lan']);
    expect(h.records).toEqual([
      { kind: 'drawer.record_open', payload: { trigger: 'cash_tender' } },
      { kind: 'receipt.record_print', payload: { orderId: 'o1', kind: 'original' } },
    ]);
  });

  it('reads and prints a close\'s receipt only after the turn that heard it, once for each close, in turn', async () => {
    const h = harness({ printers: [printer('till')] });
    await h.service.idle();
    const first = event('order.closed', { totalMinor: 1400, closedByStaffId: 's', closedOnMaster: true });
    h.service.heard(first);
    h.service.heard(event('ticket.fired', { ticketId: 'k1', station: 'grill', course: null, orderItemIds: ['l1'], firedByStaffId: 's' }));
    h.service.heard(event('order.closed', { totalMinor: 1400, closedByStaffId: 's', closedOnMaster: true }));
    h.service.heard(first);
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
    expect(h.orderReads).toEqual([]);
    await h.service.idle();
    expect(h.sent.map((s) => s.ops[0])).toEqual([{ op: 'text', text: 'receipt 3 on till' }, { op: 'text', text: 'receipt 3 on till' }]);
    expect(h.records.filter((r) => r.kind === 'receipt.record_print')).toHaveLength(2);
  });

  it('prints no receipt on close where the venue switched that off, and still kicks the drawer', async () => {
    const h = harness({ printers: [printer('till')], drawer: { printerId: 'till', kickOn: ['cash_tender'] }, printOnClose: false });
    h.service.heard(event('tender.applied', { tenderId: 't1', method: 'cash', amountMinor: 2000, tipMinor: 0, changeMinor: 600, appliedByStaffId: 's' }));
    h.service.heard(event('order.closed', { totalMinor: 1400, closedByStaffId: 's', closedOnMaster: true }));
    await h.service.idle();
    expect(h.sent).toEqual([]);
    expect(h.drawers).toEqual(['till.lan']);
    expect(h.records).toEqual([{ kind: 'drawer.record_open', payload: { trigger: 'cash_tender' } }]);
  });

  it('prints nothing for an event older than ten minutes and opens no drawer once training began', async () => {
    const h = harness({ printers: [printer('till')], drawer: { printerId: 'till' } });
    h.training.now = true;
    h.service.heard(event('order.closed', { totalMinor: 1400, closedByStaffId: 's' }, { createdAt: new Date(NOW - 600_001).toISOString() }));
    h.service.heard(event('tender.applied', { tenderId: 't1', method: 'cash', amountMinor: 2000, tipMinor: 0, changeMinor: 600, appliedByStaffId: 's' }));
    await h.service.idle();
    expect(h.sent).toEqual([]);
    expect(h.drawers).toEqual([]);
    expect(h.records).toEqual([]);
  });
});

describe('page receipts', () => {
  it('print on the closing device\'s document printer instead of the roll when the order\'s template is a page', async () => {
    const office = printer('office', { transport: 'document', address: '' });
    const closed = event('order.closed', { totalMinor: 1400, closedByStaffId: 's', closedOnMaster: true });
    const pageDefault = templateSetOf({ page: 'page' }, [], []);
    const h = harness({ printers: [printer('till'), office], templates: pageDefault });
    h.service.heard(closed);
    await h.service.idle();
    expect([h.pages, h.sent]).toEqual([['receipt 3 on office'], []]);
    expect(h.records).toEqual([{ kind: 'receipt.record_print', payload: { orderId: 'o1', kind: 'original' } }]);
    const elsewhere = harness({ printers: [printer('till'), office], templates: pageDefault }, { role: 'terminal', deviceId: 'd2', training: false });
    elsewhere.service.heard(closed);
    await elsewhere.service.idle();
    expect(elsewhere.pages).toEqual([]);
    const roll = harness({ printers: [printer('till'), office] });
    roll.service.heard(closed);
    await roll.service.idle();
    expect([roll.pages, roll.sent.map((s) => s.host)]).toEqual([[], ['till.lan']]);
    // A roll default with a page profile for one brand: that brand's orders print on pages, others on the roll.
    const byBrand = templateSetOf({}, [{ id: 'office', name: 'Office', page: 'page' }], [{ match: { brand: 'deli' }, profileId: 'office' }]);
    for (const [brand, pages, hosts] of [['deli', ['receipt 3 on office'], []], ['grill', [], ['till.lan']]] as const) {
      const b = harness({ printers: [printer('till'), office], templates: byBrand }, undefined, { brand });
      b.service.heard(closed);
      await b.service.idle();
      expect([b.pages, b.sent.map((s) => s.host)]).toEqual([pages, hosts]);
    }
  });
});

describe('refund receipts', () => {
  it('print on the receipt printer unless the receipt settings say not to', async () => {
    const refund = event('refund.applied', { refundId: 'r1', originalTenderId: 't1', method: 'cash', amountMinor: 450, reason: 'cold soup', refundedByStaffId: 's' });
    const h = harness({ printers: [printer('till')] });
    h.service.heard(refund);
    await h.service.idle();
    expect(h.sent.map((s) => s.ops[0])).toEqual([{ op: 'text', text: 'refund 450 cash - cold soup on till' }]);
    h.service.heard(event('return.applied', { returnId: 'x1', lines: [{ orderItemId: 'fries', qtyMilli: 1000, restock: false, restocked: [] }], refunds: [], reason: 'wrong order', saleBusinessDate: '2026-12-19', windowDays: 30, beyondWindow: false, returnedByStaffId: 's' }));
    await h.service.idle();
    expect(h.sent.map((s) => s.ops[0])[1]).toEqual({ op: 'text', text: 'return 1 wrong order' });
    const off = harness({ printers: [printer('till')], printRefund: false });
    off.service.heard(refund);
    await off.service.idle();
    expect(off.sent).toEqual([]);
  });
});

describe('the closing-device rule', () => {
  const master: PrintDevice = { role: 'master', deviceId: null, training: false };
  const t = (id: string): PrintDevice => ({ role: 'terminal', deviceId: id, training: false });
  it.each([
    ['the closer drives its own printer', [printer('m'), printer('p2', { ownerDeviceId: 't2' })], { deviceId: 't2', onMaster: false }, [false, false, true, false]],
    ['a terminal without one: the master prints', [printer('m'), printer('p2', { ownerDeviceId: 't2' })], { deviceId: 't1', onMaster: false }, [true, false, false, false]],
    ['no master printer: the smallest device id prints', [printer('p3', { ownerDeviceId: 't3' }), printer('p2', { ownerDeviceId: 't2' })], { deviceId: 't1', onMaster: false }, [false, false, true, false]],
    ['the master closes with its own', [printer('m'), printer('p2', { ownerDeviceId: 't2' })], { deviceId: null, onMaster: true }, [true, false, false, false]],
    ['an event that names no device', [printer('m')], null, [true, true, true, true]],
    ['a printer without an address does not count', [printer('m'), printer('p1', { ownerDeviceId: 't1', address: '' })], { deviceId: 't1', onMaster: false }, [true, false, false, false]],
  ] as const)('%s', (_, printers, closer, prints) => {
    const config = { ...printConfigOf({ printers: [], drawer: null, stations: [], receipt: null, 'documents.kitchen': null, 'documents.bagSlip': null, 'coursing.names': null }), printers: [...printers] };
    expect([master, t('t1'), t('t2'), t('t3')].map((d) => printsForCloser(config, d, closer))).toEqual(prints);
  });
});

describe('kitchen tickets', () => {
  const grill = printer('grill', { roles: ['kitchen'] });
  const fire = (over: Partial<Event> = {}) => event('ticket.fired', { ticketId: 'k1', station: 'grill', orderItemIds: ['burger'], firedByStaffId: 's', course: null, holds: [{ orderItemId: 'burger', minutes: 15 }] }, over);

  it('prints the copies asked, at most three, and never for a station on screen', async () => {
    const h = harness({ printers: [grill], stations: [{ id: 'grill', name: 'Grill', printerId: 'grill' }, { id: 'pass', printerId: 'grill', output: 'screen' }], kitchen: { copies: 5 } });
    h.service.heard(fire({ createdAt: '2026-12-19T18:40:00Z' }));
    h.service.heard(event('ticket.fired', { ticketId: 'k2', station: 'pass', orderItemIds: ['fries'], firedByStaffId: 's' }));
    await h.service.idle();
    expect(h.sent).toHaveLength(3);
    expect(h.sent[1]).toEqual(h.sent[0]);
    const texts = h.sent[0]!.ops.flatMap((o) => (o.op === 'text' ? [o.text.trim()] : []));
    expect(texts).toContain('1 x Burger');
    expect(texts).toContain('START 18:55');
    expect(texts).not.toContain('1 x Fries');
  });

  it('prints a change ticket on the stations with a ticket still to serve', async () => {
    const bar = printer('bar', { roles: ['kitchen'] });
    const h = harness({ printers: [grill, bar], stations: [{ id: 'bar', printerId: 'bar' }, { id: 'grill', name: 'Grill', printerId: 'grill' }] });
    h.service.heard(event('order.type_changed', { from: 'take_away', to: 'dine_in', channel: 'dine_in', chargesAdded: [], chargesDropped: [], lines: [], changedByStaffId: 's' }));
    h.service.heard(event('order.rush_set', { rush: false, setByStaffId: 's' }));
    await h.service.idle();
    expect(h.sent.map((s) => s.host)).toEqual(['grill.lan']);
    const texts = h.sent[0]!.ops.flatMap((o) => (o.op === 'text' ? [o.text.trim()] : []));
    expect(texts).toEqual(expect.arrayContaining(['CHANGE - NOT A NEW ORDER', 'TAKE-AWAY -> DINE-IN']));
  });

  it('prints the first ticket after a start in the kitchen language\'s table, as every later one', async () => {
    // Danish's table says "TAKE AWAY" where the built-in words say "TAG MED": a ticket printed
    // before the table landed read differently from the next one.
    const h = harness({ printers: [grill], stations: [{ id: 'grill', name: 'Grill', printerId: 'grill' }], kitchen: { locale: 'da' } });
    h.service.heard(event('order.type_changed', { from: 'take_away', to: 'dine_in', channel: 'dine_in', chargesAdded: [], chargesDropped: [], lines: [], changedByStaffId: 's' }));
    await h.service.idle();
    const texts = h.sent[0]!.ops.flatMap((o) => (o.op === 'text' ? [o.text.trim()] : []));
    expect(texts).toEqual(expect.arrayContaining(['AENDRING - IKKE EN NY BESTILLING', 'TAKE AWAY -> SPIS HER']));
  });

  it('prints one bag slip for a take-away order fired at two stations at once, on the first station', async () => {
    const at = new Date(NOW - 1000).toISOString();
    const fired = [{ station: 'grill', status: 'new', firedAt: at, readyAt: null, servedAt: null }, { station: 'bar', status: 'new', firedAt: at, readyAt: null, servedAt: null }];
    const h = harness({ printers: [printer('till')], stations: [{ id: 'bar', output: 'screen' }, { id: 'grill', output: 'screen' }], bagSlip: { enabled: true, printOn: 'auto' } },
      undefined, { orderType: 'take_away', tableId: null }, fired);
    for (const station of ['grill', 'bar']) h.service.heard(event('ticket.fired', { ticketId: `k-${station}`, station, orderItemIds: ['burger'], firedByStaffId: 's' }, { createdAt: at }));
    await h.service.idle();
    expect(h.sent).toHaveLength(1);
    const texts = h.sent[0]!.ops.flatMap((o) => (o.op === 'text' ? [o.text.trim()] : []));
    expect(texts).toEqual(expect.arrayContaining(['BAG SLIP', '12', 'ITEMS: 2', '1 x Burger', '1 x Fries']));

    const dineIn = harness({ printers: [printer('till')], stations: [{ id: 'bar', output: 'screen' }], bagSlip: { enabled: true, printOn: 'auto' } }, undefined, {}, fired);
    dineIn.service.heard(event('ticket.fired', { ticketId: 'k-bar', station: 'bar', orderItemIds: ['burger'], firedByStaffId: 's' }, { createdAt: at }));
    await dineIn.service.idle();
    expect(dineIn.sent).toEqual([]);
  });

  it('puts the own delivery on the slip: where to, phone, driver, cash to collect until delivered, and the route', async () => {
    const at = new Date(NOW - 1000).toISOString();
    const fired = [{ station: 'bar', status: 'new', firedAt: at, readyAt: null, servedAt: null }];
    const record: OrderDeliveryView = {
      orderId: 'o1', address: { formatted: 'Rustaveli Ave 12\n0108 Tbilisi', apartment: '4', accessCode: '1234', coordinates: { lat: 41.7, lng: 44.8 } },
      contactName: 'Nino', contactPhone: '+995 555 1234', customerId: null, dispatchedAt: at, driverStaffId: 'd1', driverName: 'Gio',
      deliveredAt: null, carrierName: null, trackingNumber: null, courier: null,
    };
    const slipOf = async (over: Partial<OrderView>, read: OrderDeliveryView | Error | null) => {
      const h = harness({ printers: [printer('till')], stations: [{ id: 'bar', output: 'screen' }], bagSlip: { enabled: true, printOn: 'auto' } },
        undefined, { orderType: 'delivery', tableId: null, ...over }, fired, read);
      h.service.heard(event('ticket.fired', { ticketId: 'k-bar', station: 'bar', orderItemIds: ['burger'], firedByStaffId: 's' }, { createdAt: at }));
      await h.service.idle();
      expect(h.sent).toHaveLength(1);
      const ops = h.sent[0]!.ops;
      return { texts: ops.flatMap((o) => (o.op === 'text' ? [o.text.trim()] : [])), codes: ops.flatMap((o) => (o.op === 'qrCode' ? [o.data] : [])) };
    };

    const open = await slipOf({ cashDueMinor: 2450, paidMinor: 0 }, record);
    const to = open.texts.indexOf('DELIVER TO');
    expect(to).toBeGreaterThan(0);
    expect(open.texts.slice(to + 1, to + 7)).toEqual(['Rustaveli Ave 12', '0108 Tbilisi', 'Apt 4', 'Door code: 1234', 'Phone: +995 555 1234', 'Driver: Gio']);
    expect(open.texts).toContain('COLLECT: 24.50');
    expect(open.codes).toEqual(['https://www.google.com/maps/search/?api=1&query=41.7%2C44.8']);

    const delivered = await slipOf({ cashDueMinor: 0, paidMinor: 1400 }, { ...record, deliveredAt: at });
    expect(delivered.texts).toContain('PAID');
    expect(delivered.texts.some((t) => t.startsWith('COLLECT'))).toBe(false);

    // No record, or one that cannot be read: the slip still prints, without the block.
    for (const read of [null, new Error('master away')]) {
      const bare = await slipOf({}, read);
      expect(bare.texts).toContain('BAG SLIP');
      expect(bare.texts).not.toContain('DELIVER TO');
      expect(bare.codes).toEqual([]);
    }
  });

  it('prints the bag slip in its language with its logo and the venue lines switched on; the ticket in the kitchen language', async () => {
    const at = new Date(NOW - 1000).toISOString();
    const fired = [{ station: 'grill', status: 'new', firedAt: at, readyAt: null, servedAt: null }];
    const grillPrinter = printer('grill', { roles: ['kitchen'] });
    const h = harness({
      printers: [printer('till'), grillPrinter], stations: [{ id: 'grill', printerId: 'grill' }], kitchen: { locale: 'de' },
      bagSlip: { enabled: true, printOn: 'auto', locale: 'fr', logo: 'images://logo', venueNameLine: true, addressLine: true, phoneLine: false },
      venue: { name: 'Bistro', address: 'Main Street 5', phone: '555', addressIn: { fr: 'Rue Principale 5' } },
    }, undefined, { orderType: 'take_away', tableId: null }, fired);
    h.service.heard(event('ticket.fired', { ticketId: 'k-grill', station: 'grill', orderItemIds: ['burger'], firedByStaffId: 's', course: 1 }, { createdAt: at }));
    await h.service.idle();
    const [ticket, slip] = h.sent;
    expect(ticket!.host).toBe('grill.lan');
    expect(ticket!.ops.flatMap((o) => (o.op === 'text' ? [o.text.trim()] : []))).toContain('>> GANG 1');
    expect(slip!.host).toBe('till.lan');
    expect(slip!.ops[1]).toEqual({ op: 'image', path: '/spool/logo.img', maxWidth: 512 });
    expect(slip!.ops.flatMap((o) => (o.op === 'text' ? [o.text.trim()] : [])).slice(0, 4)).toEqual(['BON DE SAC', 'Bistro', 'Rue Principale 5', '-'.repeat(48)]);
  });

  it('prints the item labels of a station that asks for them, on its label printer driven here', async () => {
    const labelPrinter = printer('cups', { roles: [], label: { language: 'tspl', widthMm: 50, heightMm: 30, gapMm: 3, dpi: 203 } });
    const coffees: Partial<OrderView> = { items: [{ ...line('burger', 'Burger'), qty: 3 }] };
    const run = async (config: Partial<PrintConfig>, device?: PrintDevice) => {
      const h = harness(config, device, coffees);
      h.service.heard(fire());
      await h.service.idle();
      return h.stickers;
    };
    const stations = (printerId: string, auto = true) => [{ id: 'grill', output: 'screen' as const, itemLabels: { auto, printerId } }];
    expect(await run({ printers: [labelPrinter], stations: stations('cups') })).toEqual([{ printer: 'cups', labels: ['1/3 Burger', '2/3 Burger', '3/3 Burger'] }]);
    expect(await run({ printers: [labelPrinter], stations: stations('cups', false) })).toEqual([]);
    expect(await run({ printers: [printer('cups')], stations: stations('cups') })).toEqual([]);
    expect(await run({ printers: [{ ...labelPrinter, ownerDeviceId: 'bar-tablet' }], stations: stations('cups') })).toEqual([]);
  });

  it('reports a ticket that did not print once, keeps its notice, and prints it again', async () => {
    const h = harness({ printers: [grill], stations: [{ id: 'grill', printerId: 'grill' }] });
    h.down.add('grill.lan');
    h.service.heard(fire());
    await h.service.idle();
    expect(h.records).toEqual([{ kind: 'ticket.report_print', payload: { ticketId: 'k1', printed: false, printer: 'grill' } }]);
    expect(missStore.list().map((m) => [m.ticketId, m.order, m.where, m.printer])).toEqual([['k1', '12', 'T4', 'grill']]);
    missStore.list()[0]!.retry();
    await h.service.idle();
    expect(h.records).toHaveLength(1);
    expect(missStore.list()).toHaveLength(1);
    h.down.delete('grill.lan');
    missStore.list()[0]!.retry();
    await h.service.idle();
    expect(h.sent).toHaveLength(1);
    expect(h.records.slice(1)).toEqual([{ kind: 'ticket.report_print', payload: { ticketId: 'k1', printed: true } }]);
    expect(h.successes).toEqual(['The kitchen ticket for order 12 printed.']);
    expect(missStore.list()).toEqual([]);
  });

  it('drops a miss notice once the ticket printed elsewhere, from the kitchen screen say', async () => {
    const h = harness({ printers: [grill], stations: [{ id: 'grill', printerId: 'grill' }] });
    h.down.add('grill.lan');
    h.service.heard(fire());
    await h.service.idle();
    expect(missStore.list()).toHaveLength(1);
    h.service.heard(event('ticket.print_recovered', { ticketId: 'k1' }));
    await h.service.idle();
    expect(missStore.list()).toEqual([]);
  });

  it('reports a ticket too old to print on the station printer this device drives, and the kitchen may have it', async () => {
    const h = harness({ printers: [grill], stations: [{ id: 'grill', printerId: 'grill' }] });
    h.service.heard(fire({ createdAt: new Date(NOW - 700_000).toISOString() }));
    await h.service.idle();
    expect(h.sent).toEqual([]);
    expect(h.records).toEqual([{ kind: 'ticket.report_print', payload: { ticketId: 'k1', printed: false, printer: 'grill' } }]);
    missStore.list()[0]!.handled();
    await h.service.idle();
    expect(h.records[1]).toEqual({ kind: 'ticket.report_print', payload: { ticketId: 'k1', printed: false, handled: true } });
    expect(missStore.list()).toEqual([]);

    const elsewhere = harness({ printers: [{ ...grill, ownerDeviceId: 't9' }], stations: [{ id: 'grill', printerId: 'grill' }] });
    elsewhere.service.heard(fire({ createdAt: new Date(NOW - 700_000).toISOString() }));
    await elsewhere.service.idle();
    expect(elsewhere.records).toEqual([]);
  });
});
