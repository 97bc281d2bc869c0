import { describe, expect, it } from 'vitest';
import { allocate, paidPerLine, refundableTotal, returnHandBack, suggestedRefund } from './return-math';

const line = (id: string, lineTotalMinor: number, status = 'fired') => ({ id, lineTotalMinor, status });
const tender = (id: string, method: string, amountMinor: number, createdAt: string, changeMinor = 0, refundedMinor = 0) => ({ id, method, amountMinor, changeMinor, refundedMinor, createdAt });

describe('paid per line', () => {
  it.each([
    ['a 1.00 order discount over 6.00 and 4.00', [line('a', 600), line('b', 400)], [{ orderItemId: null, amountMinor: 100 }], { a: 540, b: 360 }],
    ['the rounding settled on the first largest line', [line('a', 100), line('b', 100), line('c', 100)], [{ orderItemId: null, amountMinor: 100 }], { a: 66, b: 67, c: 67 }],
    ['halves of a share round up', [line('a', 100), line('b', 300)], [{ orderItemId: null, amountMinor: 2 }], { a: 99, b: 299 }],
    ['own discounts first, not below 0', [line('a', 600), line('b', 400)], [{ orderItemId: 'b', amountMinor: 500 }, { orderItemId: null, amountMinor: 60 }], { a: 540, b: 0 }],
    ['an order discount larger than the lines', [line('a', 300)], [{ orderItemId: null, amountMinor: 900 }], { a: 0 }],
    ['voided and comped lines take no share', [line('a', 600), line('v', 400, 'voided'), line('c', 400, 'comped')], [{ orderItemId: null, amountMinor: 100 }], { a: 500 }],
  ])('%s', (_, lines, discounts, paid) => {
    expect(Object.fromEntries(paidPerLine(lines, discounts))).toEqual(paid);
  });

  it('suggests the paid value of what comes back, by the share of the quantity', () => {
    const paid = new Map([['a', 540], ['b', 1001]]);
    expect(suggestedRefund(paid, [{ orderItemId: 'a', qtyMilli: 1000, soldMilli: 1000 }])).toBe(540);
    expect(suggestedRefund(paid, [{ orderItemId: 'b', qtyMilli: 1000, soldMilli: 2000 }, { orderItemId: 'a', qtyMilli: 0, soldMilli: 1000 }])).toBe(501);
  });
});

describe('allocation over the payments', () => {
  const card = tender('card', 'card', 500, '2026-12-18T10:00:00Z');
  it.each([
    ['newest first: cash 5.40 then card 0.60', 600, [card, tender('cash', 'cash', 540, '2026-12-18T10:01:00Z')], [['cash', 540], ['card', 60]], 0],
    ['cash 4.00 then card 1.40 from 5.40', 540, [card, tender('cash', 'cash', 400, '2026-12-18T10:01:00Z')], [['cash', 400], ['card', 140]], 0],
    ['change and earlier refunds are not refundable', 600, [card, tender('cash', 'cash', 2000, '2026-12-18T10:01:00Z', 1500, 100)], [['cash', 400], ['card', 200]], 0],
    ['platform payments are skipped and the rest is short', 900, [card, tender('p', 'platform', 800, '2026-12-18T10:02:00Z')], [['card', 500]], 400],
    // Nothing of 0.00 is sent: neither a payment the amount no longer reaches nor one refunded in full.
    ['the newest payment covers it all', 300, [card, tender('cash', 'cash', 540, '2026-12-18T10:01:00Z')], [['cash', 300]], 0],
    ['a payment refunded in full is passed over', 300, [card, tender('cash', 'cash', 540, '2026-12-18T10:01:00Z', 0, 540)], [['card', 300]], 0],
  ] as const)('%s', (_, amount, payments, refunds, short) => {
    const a = allocate(amount, payments);
    expect(a.refunds.map((r) => [r.originalTenderId, r.amountMinor])).toEqual(refunds);
    expect(a.short).toBe(short);
  });

  it('counts only what non-platform payments can give back', () => {
    expect(refundableTotal([card, tender('p', 'platform', 800, 'x'), tender('c', 'cash', 1000, 'y', 200, 300)])).toBe(1000);
  });

  it.each([
    ['1.23 cash rounds up to 1.25', 123, { total: 125, impossible: false }],
    ['the whole 5.00 cash payment', 500, { total: 500, impossible: false }],
    ['0.02 cash rounds to nothing', 2, { total: 0, impossible: true }],
  ])('cash hand-back at a 0.05 step: %s', (_, amount, expected) => {
    const a = allocate(amount, [tender('c', 'cash', 500, 'x')]);
    expect(returnHandBack(a, { enabled: true, incrementMinor: 5 })).toEqual(expected);
  });

  it('blocks a cash hand-back that rounds beyond its payment', () => {
    const a = allocate(98, [tender('c', 'cash', 98, 'x')]);
    expect(returnHandBack(a, { enabled: true, incrementMinor: 5 })).toEqual({ total: 100, impossible: true });
  });
});
