import { describe, expect, it } from 'vitest';

import type { OrderItemView, OrderView, PrintOp } from '../generated/records';
import { bagSlipOps, changeTicketOps, kitchenTicketOps, logoOps, routeLink, rushTicketOps, type DeliveryBlock } from './kitchen';

const line = (id: string, name: string, over: Partial<OrderItemView> = {}): OrderItemView => ({
  id, orderId: 'o1', catalogItemId: id, brand: 'corvanto', name, nameI18n: null, qty: 2, qtyMilli: 2000, measure: null, priceBasis: 1,
  unitPriceMinor: 700, lineTotalMinor: 1400, course: null, seat: null, status: 'fired', note: null, movesStock: false, returnedMilli: 0,
  firedAt: '2026-12-19T18:40:00Z', kitchenState: 'new', ticketPrintFailed: false, toGo: false, source: null, vatBp: null, vatRemovedMinor: 0, modifiers: [], ...over,
});
const order = (over: Partial<OrderView> = {}): OrderView => ({
  id: '0193f0aa-0000-7000-8000-9d41b2c7a3f8', parentOrderId: null, orderNumberSuffix: null, businessDate: '2026-12-19', orderNumber: 57, receiptNumber: null,
  receiptSeries: null, orderType: 'dine_in', channel: 'dine_in', brand: null, tableId: '12', tabName: null, status: 'open', source: 'pos', platform: null,
  platformVenueId: null, externalRef: null, openedByStaffId: 's', servedByStaffId: 's', closedByStaffId: null, openedAt: '2026-12-19T18:00:00Z',
  closedAt: null, guestCount: null, note: 'allergy', customerNote: null, ageVerifiedAt: null, ageVerifiedMethod: null, ageVerifiedMin: null,
  ageVerifiedByStaffId: null, customerId: null, customerDisplayName: null, vatExempt: false, rushAt: null, totalMinor: 0, paidMinor: 0, cashDueMinor: 0,
  items: [
    line('b', 'Burger', { modifiers: [{ id: 'm1', groupId: 'g', modifierId: 'onion', name: 'Onion', priceDeltaMinor: 0, kind: 'remove' }, { id: 'm2', groupId: 'g', modifierId: 'bacon', name: 'Bacon', priceDeltaMinor: 100, kind: 'add' }], note: 'well done', seat: 2 }),
    line('f', 'Fries', { kitchenState: 'served' }),
    line('s', 'Salad', { firedAt: null }),
  ],
  discounts: [], charges: [], tenders: [], currency: null, currencyDigits: null, ...over,
});
const texts = (ops: PrintOp[]) => ops.flatMap((o) => (o.op === 'text' ? [[o.text.trim(), o.bold ?? false, o.size ?? null]] : []));

describe('kitchen tickets', () => {
  it('shows the table large, the order below, each line with its modifiers, note, seat and start time', () => {
    const ops = kitchenTicketOps({ stationName: 'Grill', order: order(), lineIds: ['b'], course: 2, courseName: 'Mains', holds: new Map([['b', 15]]), firedAt: '2026-12-19T18:40:00Z', zone: 'UTC' });
    expect(texts(ops)).toEqual([
      ['Grill', true, null],
      ['-'.repeat(48), false, null],
      ['12', true, [2, 2]],
      ['57  dine_in  18:40', false, null],
      ['>> COURSE 2 - Mains', true, [1, 2]],
      ['!! ALLERGY', true, [1, 2]],
      ['-'.repeat(48), false, null],
      ['2 x Burger', true, [1, 2]],
      ['NO ONION', true, [1, 2]],
      ['+ Bacon', false, [1, 2]],
      ['** well done', true, [1, 2]],
      ['seat 2', false, null],
      ['START 18:55', true, [1, 2]],
    ]);
    expect(ops.slice(-2)).toEqual([{ op: 'feed', lines: 4 }, { op: 'cut' }]);
  });

  it('shows a counter order by its label, once, and folds for the head', () => {
    const ops = kitchenTicketOps({ stationName: 'Grïll', order: order({ tableId: null, note: null, orderNumber: null }), lineIds: ['b'], course: null, courseName: null, holds: new Map(), firedAt: '2026-12-19T18:40:00Z', zone: 'UTC', encoding: 'ascii', buzzer: true });
    expect(ops[0]).toEqual({ op: 'raw', bytes: [27, 66, 2, 2] });
    const lines = texts(ops).map(([text]) => text);
    expect(lines.slice(0, 4)).toEqual(['Grill', '-'.repeat(48), '#C7A3F8', 'dine_in  18:40']);
  });

  it('tells a change and a rush apart from a new order', () => {
    const change = texts(changeTicketOps({ order: order(), stationName: 'Grill', at: '2026-12-19T18:50:00Z', from: 'take_away', to: 'dine_in', zone: 'UTC' })).map(([t]) => t);
    expect(change).toEqual(expect.arrayContaining(['CHANGE - NOT A NEW ORDER', '57', 'TAKE-AWAY -> DINE-IN', 'Grill  18:50', 'PLATE THESE', '2 x Burger', '2 x Fries']));
    expect(change).not.toContain('2 x Salad');
    const nothingFired = order({ items: [line('s', 'Salad', { firedAt: null })] });
    expect(texts(changeTicketOps({ order: nothingFired, stationName: 'Grill', at: '2026-12-19T18:50:00Z', from: 'dine_in', to: 'take_away', zone: 'UTC' })).map(([t]) => t)).not.toContain('PACK THESE');
    const rush = texts(rushTicketOps({ order: order(), stationName: 'Grill', at: '2026-12-19T18:50:00Z', zone: 'UTC' })).map(([t]) => t);
    expect(rush).toEqual(expect.arrayContaining(['RUSH - NOT A NEW ORDER', 'DO THESE NEXT', '2 x Burger']));
    expect(rush).not.toContain('2 x Fries');
  });
});

describe('tickets in the ticket language', () => {
  const ticket = (language: string | undefined, encoding: 'ascii' | 'utf8' = 'utf8') =>
    kitchenTicketOps({ stationName: 'Grill', order: order(), lineIds: ['b'], course: 2, courseName: null, holds: new Map([['b', 15]]), firedAt: '2026-12-19T18:40:00Z', zone: 'UTC', encoding, ...(language ? { language } : {}) });
  const change = (language: string | undefined, encoding: 'ascii' | 'utf8' = 'utf8') =>
    texts(changeTicketOps({ order: order(), stationName: 'Grill', at: '2026-12-19T18:50:00Z', zone: 'UTC', from: 'take_away', to: 'dine_in', encoding, ...(language ? { language } : {}) })).map((t) => t[0]);
  it.each([
    // language, course line, removed ingredient, start line, heading, type line, list heading
    ['de', '>> GANG 2', 'OHNE ONION', 'START 18:55', 'ÄNDERUNG - KEINE NEUE BESTELLUNG', 'ZUM MITNEHMEN -> IM HAUS', 'ANRICHTEN'],
    ['fr-CA', '>> SERVICE 2', 'SANS ONION', 'DÉBUT 18:55', 'CHANGEMENT - PAS UNE NOUVELLE COMMANDE', 'À EMPORTER -> SUR PLACE', 'À DRESSER'],
    ['xx', '>> COURSE 2', 'NO ONION', 'START 18:55', 'CHANGE - NOT A NEW ORDER', 'TAKE-AWAY -> DINE-IN', 'PLATE THESE'],
    [undefined, '>> COURSE 2', 'NO ONION', 'START 18:55', 'CHANGE - NOT A NEW ORDER', 'TAKE-AWAY -> DINE-IN', 'PLATE THESE'],
  ])('%s', (language, course, no, start, heading, types, list) => {
    const words = texts(ticket(language)).map((t) => t[0]);
    expect(words).toEqual(expect.arrayContaining([course, no, start]));
    expect(change(language)).toEqual(expect.arrayContaining([heading, types, list]));
  });
  it('folds the words for the printer, and names the dish in the ticket language', () => {
    expect(change('de', 'ascii')).toContain('ANDERUNG - KEINE NEUE BESTELLUNG');
    const named = order({ items: [line('b', 'Burger', { nameI18n: JSON.stringify({ de: 'Hamburger' }) })] });
    const ops = kitchenTicketOps({ stationName: 'Grill', order: named, lineIds: ['b'], course: null, courseName: null, holds: new Map(), firedAt: '2026-12-19T18:40:00Z', zone: 'UTC', language: 'de' });
    expect(texts(ops).map((t) => t[0])).toContain('2 x Hamburger');
    expect(texts(rushTicketOps({ order: order(), stationName: 'Grill', at: '2026-12-19T18:50:00Z', zone: 'UTC', language: 'it', encoding: 'utf8' })).map((t) => t[0])).toEqual(expect.arrayContaining(['URGENTE - NON È UN NUOVO ORDINE', 'PRIMA QUESTI']));
  });
});

describe('the bag slip', () => {
  const format = (minor: number) => (minor / 100).toFixed(2);
  const delivery: DeliveryBlock = {
    company: 'Acme Ltd', street: 'Main Street 5', line2: 'Back house', postcode: '10115', city: 'Berlin', country: 'Germany',
    apt: '4', floor: '2', entrance: null, building: 'B', doorCode: '1234', instructions: 'Ring twice', noContact: true,
    phone: '+49 30 1234', driver: 'Tom', open: true,
  };
  const slip = (over: Partial<Parameters<typeof bagSlipOps>[0]> = {}, orderOver: Partial<OrderView> = {}) =>
    bagSlipOps({ order: order({ orderType: 'delivery', tableId: null, note: null, cashDueMinor: 2350, ...orderOver }), at: '2026-12-19T18:40:00Z', zone: 'UTC', encoding: 'utf8', formatAmount: format, delivery, ...over });

  it('says where a delivery of the venue goes, what the driver collects, and codes the route', () => {
    const ops = slip();
    const lines = texts(ops).map((t) => t[0]);
    const from = lines.indexOf('DELIVER TO');
    expect(lines.slice(from, from + 12)).toEqual([
      'DELIVER TO', 'Acme Ltd', 'Main Street 5', 'Back house', '10115 Berlin', 'Germany', 'Apt 4 · Floor 2 · Building B', 'Door code: 1234',
      '\u201cRing twice\u201d', 'Leave it at the door \u2014 no contact', 'Phone: +49 30 1234', 'Driver: Tom',
    ]);
    expect(texts(ops).find((t) => t[0] === 'COLLECT: 23.50')).toEqual(['COLLECT: 23.50', true, [1, 2]]);
    const qr = ops.find((o) => o.op === 'qrCode');
    expect(qr).toEqual({ op: 'qrCode', data: 'https://www.google.com/maps/search/?api=1&query=Main%20Street%205%2C%2010115%2C%20Berlin%2C%20Germany', size: 6 });
    expect(lines[lines.length - 2]).toBe('Scan for the route');
    // Paid already, or delivered: nothing to collect.
    expect(texts(slip({ delivery: { ...delivery, open: false } })).map((t) => t[0])).toContain('PAID');
    expect(texts(slip({}, { cashDueMinor: 0 })).map((t) => t[0])).not.toContain('COLLECT: 0.00');
  });

  it.each([
    ['coordinates first', { latitude: 52.52, longitude: 13.405 }, 'https://www.google.com/maps/search/?api=1&query=52.52%2C13.405'],
    ['else the formatted address', { formattedLines: ['Main Street 5', '10115 Berlin'] }, 'https://www.google.com/maps/search/?api=1&query=Main%20Street%205%2C%2010115%20Berlin'],
    ['nowhere to go', { street: null, postcode: null, city: null, country: null }, null],
  ])('the route link: %s', (_case, over, link) => {
    expect(routeLink({ ...delivery, ...over })).toBe(link);
  });

  it('a platform order or a take-away has no delivery block; the logo prints first, centred', () => {
    const platform = texts(slip({}, { source: 'platform', tabName: 'Wolt #A12' })).map((t) => t[0]);
    expect(platform).not.toContain('DELIVER TO');
    expect(platform.slice(0, 3)).toEqual(['BAG SLIP', '-'.repeat(48), 'WOLT']);
    const ops = slip({ logo: logoOps('/spool/logo.img', '57mm'), paperWidth: '57mm', language: 'de' }, { orderType: 'take_away' });
    expect(ops.slice(0, 4)).toEqual([
      { op: 'raw', bytes: [0x1b, 0x61, 0x01] }, { op: 'image', path: '/spool/logo.img', maxWidth: 384 }, { op: 'raw', bytes: [0x1b, 0x61, 0x00] },
      { op: 'text', text: centred32('TÜTENZETTEL'), bold: true },
    ]);
    expect(ops.some((o) => o.op === 'qrCode')).toBe(false);
  });
});

const centred32 = (text: string) => ' '.repeat(Math.floor((32 - text.length) / 2)) + text;
