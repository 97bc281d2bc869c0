import { describe, expect, it } from 'vitest';
import type { CheckView, OrderItemView, OrderView, TenderView } from '../generated/records';
import en from '../i18n/locales/en.json';
import { checkDoc, giftReceiptText, receiptDoc, refundDoc, returnDoc, vatBreakdown, type DocContext } from './receipt';
import { receiptLink } from './loyalty-rows';
import { layoutThermal, plainAmount, thermalOps, twoColumns, withLinkQr } from './roll';
import { shareOf } from './share';

const t = (key: string, values: Record<string, unknown> = {}) =>
  String(key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], en)).replace(/\{\{(\w+)\}\}/g, (_, k: string) => String(values[k]));
const ctx: DocContext = { t, venueName: 'Corvanto Café', vatRateBp: 0, digits: 2, signature: true, zone: 'UTC' };
const text = (doc: ReturnType<typeof receiptDoc>) => layoutThermal(doc, { formatAmount: (m) => plainAmount(m, 2) }).split('\n');

const item = (id: string, name: string, lineTotalMinor: number, over: Partial<OrderItemView> = {}): OrderItemView => ({
  id, orderId: 'o1', catalogItemId: id, brand: 'corvanto', name, nameI18n: null, qty: 1, qtyMilli: 1000, measure: null, priceBasis: 1,
  unitPriceMinor: lineTotalMinor, lineTotalMinor, course: null, seat: null, status: 'fired', note: null, movesStock: false, returnedMilli: 0,
  firedAt: null, kitchenState: null, ticketPrintFailed: false, toGo: false, source: null, vatBp: null, vatRemovedMinor: 0, modifiers: [], ...over,
});
const tender = (id: string, method: string, amountMinor: number, changeMinor = 0): TenderView => ({
  id, checkId: null, method, methodId: method, platform: null, amountMinor, tipMinor: 0, changeMinor, roundingMinor: 0, refundedMinor: 0,
  refundedRoundingMinor: 0, fiscalReceiptRef: null, fiscalPath: null, terminalReceiptRef: null, createdAt: '2026-12-18T12:00:00Z',
});
const order = (over: Partial<OrderView> = {}): OrderView => ({
  id: '0193f0aa-0000-7000-8000-9d41b2c7a3f8', parentOrderId: null, orderNumberSuffix: null, businessDate: '2026-12-18', orderNumber: 12,
  receiptNumber: 17, receiptSeries: 'A', orderType: 'dine_in', channel: 'pos', brand: null, tableId: null, tabName: null, status: 'closed', source: 'pos',
  platform: null, platformVenueId: null, externalRef: null, openedByStaffId: 's', servedByStaffId: 's', closedByStaffId: 's',
  openedAt: '2026-12-18T11:50:00Z', closedAt: '2026-12-18T12:01:00Z', guestCount: null, note: null, customerNote: null, ageVerifiedAt: null,
  ageVerifiedMethod: null, ageVerifiedMin: null, ageVerifiedByStaffId: null, customerId: null, customerDisplayName: null, vatExempt: false,
  rushAt: null, totalMinor: 1400, paidMinor: 1400, cashDueMinor: 0,
  items: [
    item('soup', 'Soup', 450),
    item('burger', 'Burger', 950, { unitPriceMinor: 800, modifiers: [{ id: 'm', groupId: 'g', modifierId: 'cheese', name: 'Cheese', priceDeltaMinor: 150, kind: 'add' }] }),
    item('gone', 'Voided tea', 300, { status: 'voided' }),
  ],
  discounts: [], charges: [], tenders: [tender('t1', 'card', 400), tender('t2', 'cash', 2000, 1000)], currency: null, currencyDigits: null, ...over,
});

describe('receiptDoc', () => {
  it('prints a paid order with its number, lines, payments and change', () => {
    const lines = text(receiptDoc(order(), {}, 'receipt', null, false, ctx));
    for (const expected of [
      twoColumns('Receipt no.:', 'A17', 48), twoColumns('Order:', '12', 48), twoColumns('Date:', '2026-12-18', 48), twoColumns('Time:', '12:01', 48),
      twoColumns('Burger', '9.50', 48), '  1 x 8.00', twoColumns('  + Cheese', '1.50', 48), twoColumns('Total:', '14.00', 48),
      twoColumns('Card:', '4.00', 48), twoColumns('Cash:', '20.00', 48), twoColumns('Change:', '10.00', 48),
    ])
      expect(lines).toContain(expected);
    expect(lines.join('\n')).not.toMatch(/Voided tea|Amount Due|COPY|Subtotal/);
    expect(lines.join('\n')).toMatch(/SALES RECEIPT[\s\S]*Thank you for your visit![\s\S]*Powered by Corvanto/);
  });

  it('prints a part of an even split once, saying what it is a share of', () => {
    const part = order({
      parentOrderId: 'whole', orderNumber: 201, orderNumberSuffix: 1, totalMinor: 417, paidMinor: 417, tenders: [tender('t1', 'card', 417)],
      items: [
        item('s1', 'Share of #201', 250, { source: 'share', status: 'no_kitchen', vatBp: 2000 }),
        item('s2', 'Share of #201', 167, { source: 'share', status: 'no_kitchen', vatBp: 1000 }),
      ],
    });
    const whole = order({ orderNumber: 201, totalMinor: 1250, items: [item('soup', 'Soup', 450), item('burger', 'Burger', 800, { qty: 2 }), item('tea', 'Tea', 300, { status: 'voided' })] });
    const share = shareOf(part, whole, [{ id: part.id, totalMinor: 417 }, { id: 'p2', totalMinor: 417 }, { id: 'p3', totalMinor: 416 }]);
    const lines = text(receiptDoc(part, {}, 'receipt', null, false, ctx, share));
    expect(lines).toContain(twoColumns('Share of order #201', '4.17', 48));
    expect(lines.filter((l) => l.includes('Share of'))).toHaveLength(1);
    const at = lines.indexOf(twoColumns('Share of order #201', '4.17', 48));
    expect(lines.slice(at + 1, at + 5).map((l) => l.trim())).toEqual(['1 x 4.17', '1 of 3 · even split', '1 x Soup', '2 x Burger']);
    expect(lines.join('\n')).not.toContain('Tea');
  });

  it.each([
    ['nothing paid', 0, '14.00', true],
    ['paid in full', 1400, '0.00', false],
  ])('bill with %s', (_, paidMinor, due, unpaid) => {
    const lines = text(receiptDoc(order({ paidMinor, tenders: [], status: 'open', closedAt: null }), {}, 'bill', '2026-12-18T12:05:00Z', false, ctx));
    expect(lines).toContain(twoColumns('Amount Due:', due, 48));
    expect(lines.some((l) => l.includes('UNPAID'))).toBe(unpaid);
    expect(lines.some((l) => l.includes('BILL — NOT A RECEIPT'))).toBe(true);
  });

  it('shows a comped line at full price, cancelled, and outside the subtotal; a copy says so', () => {
    const o = order({ items: [item('soup', 'Soup', 450), item('pie', 'Pie', 300, { status: 'comped' })], discounts: [{ id: 'd', orderItemId: null, kind: 'amount', value: 50, amountMinor: 50, reason: '' }], totalMinor: 400 });
    const lines = text(receiptDoc(o, {}, 'receipt', null, true, ctx));
    expect(lines).toContain(twoColumns('Pie', '3.00', 48));
    expect(lines).toContain(twoColumns('  Comp (on the house)', '-3.00', 48));
    expect(lines).toContain(twoColumns('Subtotal:', '4.50', 48));
    expect(lines).toContain(twoColumns('Discount:', '-0.50', 48));
    expect(lines.some((l) => l.includes('SALES RECEIPT — COPY'))).toBe(true);
  });

  it('spreads the order discount over the VAT rates, the largest taking the rest', () => {
    const o = order({
      items: [item('a', 'A', 1200, { vatBp: 2000 }), item('b', 'B', 600, { vatBp: 2000 }), item('c', 'C', 500, { vatBp: 1000 })],
      discounts: [{ id: 'd', orderItemId: null, kind: 'amount', value: 230, amountMinor: 230, reason: '' }],
    });
    expect(vatBreakdown(o, 0)).toEqual([
      { bp: 1000, gross: 450, vat: 41, net: 409 },
      { bp: 2000, gross: 1620, vat: 270, net: 1350 },
    ]);
    expect(text(receiptDoc(o, {}, 'receipt', null, false, ctx))).toContain(twoColumns('VAT 20%:', '2.70', 48));
  });
});

describe('checkDoc and giftReceiptText', () => {
  it('prints a split check with its place among the checks and what is still due', () => {
    const check: CheckView = { id: 'c2', orderId: 'o1', kind: 'even', amountMinor: 467, paidMinor: 0, cashDueMinor: 465, covers: null, seq: 2, lines: [{ orderItemId: 'soup', qty: 1, amountMinor: 450 }], customerId: null, customerDisplayName: null };
    const lines = text(checkDoc(order({ status: 'open' }), check, { n: 2, of: 3 }, {}, 'bill', '2026-12-18T12:05:00Z', ctx));
    expect(lines).toContain(twoColumns('Check:', 'Check 2 of 3', 48));
    expect(lines).toContain(twoColumns('Share of charges:', '0.17', 48));
    expect(lines).toContain(twoColumns('Total:', '4.67', 48));
    expect(lines.some((l) => l.includes('Due now'))).toBe(true);
  });

  it('lists what was bought without a single amount', () => {
    const gift = giftReceiptText(order(), {}, ctx);
    expect(gift).toContain('GIFT RECEIPT');
    expect(gift).toContain('1 x Burger\n  + Cheese');
    expect(gift).not.toMatch(/\d\.\d\d|Voided/);
  });
});

describe('the loyalty rows', () => {
  const blocks = [{
    row: { programId: 'club', programName: 'Bonus Club', unit: 'points' as const, unitLabel: null, earned: 14, redeemed: 50, balanceAfter: 84 },
    expiring: { units: 20, on: '2027-01-31' },
  }];
  const rows = ['Bonus Club: points', 'Earned on this order: 14', 'Redeemed on this order: 50', 'Balance after: 84', 'Expiring on 31.01.2027: 20'];
  const squeezed = (lines: string[]) => lines.map((l) => l.replace(/\s+/g, ' ').trim());

  it('close the payments of a receipt, the expiry dated as the receipt dates', () => {
    const lines = squeezed(text(receiptDoc(order({ customerId: 'ana' }), { dateFormat: 'DD.MM.YYYY' }, 'receipt', null, false, ctx, null, blocks)));
    const at = lines.indexOf('Change: 10.00');
    expect(at).toBeGreaterThan(0);
    expect(lines.slice(at + 1, at + 1 + rows.length)).toEqual(rows);
  });

  it("end with the member's link, and on the roll its QR code comes last before the cut", () => {
    const linked = [{ ...blocks[0]!, link: 'https://points.test/m/ana' }];
    const laid = text(receiptDoc(order({ customerId: 'ana' }), {}, 'receipt', null, false, ctx, null, linked));
    const at = laid.findIndex((l) => l.includes('Your balance and history:'));
    expect(at).toBeGreaterThan(laid.findIndex((l) => l.includes('Balance after')));
    expect(laid.slice(at, at + 3).map((l) => l.trim())).toEqual(['Your balance and history:', '', 'https://points.test/m/ana']);
    for (const [paper, module] of [['80mm', 6], ['57mm', 4]] as const) {
      const ops = withLinkQr(thermalOps(laid.join('\n'), 3), receiptLink(linked), paper);
      expect(ops.slice(-4)).toEqual([{ op: 'feed', lines: 1 }, { op: 'qrCode', data: 'https://points.test/m/ana', size: module }, { op: 'feed', lines: 3 }, { op: 'cut' }]);
    }
    expect(withLinkQr(thermalOps('x'), receiptLink(blocks))).toEqual(thermalOps('x'));
    expect(text(receiptDoc(order({ customerId: 'ana' }), {}, 'receipt', null, false, ctx, null, blocks)).join('\n')).not.toContain('Your balance');
  });

  it('are left off a bill, whatever was read', () => {
    const linked = [{ ...blocks[0]!, link: 'https://points.test/m/ana' }];
    const lines = squeezed(text(receiptDoc(order({ status: 'open' }), {}, 'bill', '2026-12-18T12:05:00Z', false, ctx, null, linked)));
    expect(lines.join('\n')).not.toMatch(/Bonus Club|Balance after|Earned on|points\.test/);
  });

  it('close a paid split check, which prints no erased name', () => {
    const check: CheckView = {
      id: 'c1', orderId: 'o1', kind: 'even', amountMinor: 450, paidMinor: 450, cashDueMinor: 450, covers: null, seq: 1, lines: [{ orderItemId: 'soup', qty: 1, amountMinor: 450 }],
      customerId: 'gone', customerDisplayName: '\u2205',
    };
    const paid = order({ tenders: [{ ...order().tenders[0]!, checkId: 'c1', amountMinor: 450 }] });
    const lines = squeezed(text(checkDoc(paid, check, { n: 1, of: 2 }, { dateFormat: 'DD.MM.YYYY' }, 'receipt', '2026-12-18T12:05:00Z', ctx, blocks)));
    expect(lines.join('\n')).toContain(rows.join('\n'));
    expect(lines.join('\n')).not.toMatch(/\u2205|Customer:/);
    const named = squeezed(text(checkDoc(paid, { ...check, customerDisplayName: 'Ana Beridze' }, { n: 1, of: 2 }, {}, 'receipt', '2026-12-18T12:05:00Z', ctx)));
    expect(named).toContain('Customer: Ana Beridze');
  });
});

describe('the refund receipt', () => {
  it('says what went back, how and why, without lines', () => {
    const lines = text(refundDoc(order(), { method: 'platform', platform: 'Wolt', amountMinor: 450, reason: 'cold soup', at: '2026-12-18T12:30:00Z' }, {}, ctx));
    expect(lines.map((l) => l.trim())).toContain('REFUND');
    expect(lines).toContain(twoColumns('Reason:', 'cold soup', 48));
    expect(lines).toContain(twoColumns('Refunded:', '4.50', 48));
    expect(lines).toContain(twoColumns('Back to Platform (Wolt):', '4.50', 48));
    expect(lines.filter((l) => l.startsWith('  1 x'))).toEqual([]);
  });
});

describe('the return slip', () => {
  it('prices each returned line at what it was paid, order discounts spread, and says where the money went', () => {
    const sold = order({
      items: [item('soup', 'Soup', 450, { qty: 3, qtyMilli: 3000, unitPriceMinor: 150 }), item('cheese', 'Cheese', 1000, { measure: 'kg', qtyMilli: 500, unitPriceMinor: 2000 })],
      discounts: [{ id: 'd', orderItemId: null, kind: 'amount', value: 145, amountMinor: 145, reason: 'regular' }],
    });
    const lines = text(returnDoc(sold, { lines: [{ orderItemId: 'soup', qtyMilli: 2000 }, { orderItemId: 'cheese', qtyMilli: 250 }], refunds: [{ method: 'cash', amountMinor: 750 }], reason: 'spilt', at: '2026-12-18T12:30:00Z' }, {}, ctx));
    expect(lines.map((l) => l.trim())).toContain('RETURN');
    // Paid: soup 450 − 45 = 405, cheese 1000 − 100 = 900; two of three soups 270, half the cheese 450.
    expect(lines).toContain(twoColumns('Soup', '2.70', 48));
    expect(lines).toContain('  2 x 1.35');
    expect(lines).toContain(twoColumns('Cheese 0.25 kg', '4.50', 48));
    expect(lines).toContain(twoColumns('Goods returned:', '7.20', 48));
    expect(lines).toContain(twoColumns('Back to Cash:', '7.50', 48));
  });
});
