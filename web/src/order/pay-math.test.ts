import { describe, expect, it } from 'vitest';

import type { PaymentMethodDef, SurchargeDef } from '../generated/records';
import {
  handBackOf, minorOfText, openEntry, payFigures, pickEntry, quickAmounts, readPaymentOptions, tapQuickAmount, tipsAsked, typeEntry,
  type Owing, type PayEntry, type PayInput, type PaymentOption,
} from './pay-math';

const cash: PaymentOption = { id: 'cash', label: 'Cash', kind: 'cash', enabled: true };
const card: PaymentOption = { id: 'card', label: 'Card', kind: 'card', enabled: true };
const feeCard = (surcharge: PaymentOption['surcharge']): PaymentOption => ({ ...card, surcharge });
const pay = (over: Partial<PayInput>): PayInput => ({
  order: { totalMinor: 1002, paidMinor: 0, cashDueMinor: 1000 },
  option: cash,
  amountText: '',
  tipText: '',
  tipsOn: true,
  digits: 2,
  ...over,
});

describe('pay figures', () => {
  it('rounds a due of 10.02 down to 10.00 for cash and gives change from 20.00', () => {
    const f = payFigures(pay({ amountText: '20.00' }));
    expect([f.due, f.cashDue, f.rounding, f.settle, f.change, f.blocker]).toEqual([1002, 1000, -2, 1000, 1000, null]);
    expect(payFigures(pay({ option: card, amountText: '10.02' })).settle).toBe(1002);
  });

  it('offers the exact amount and the next three notes above it for cash only', () => {
    expect(quickAmounts(1000, 2, true)).toEqual([1000, 2000, 5000, 10000]);
    expect(quickAmounts(450, 2, true)).toEqual([450, 500, 1000, 2000]);
    expect(quickAmounts(9000, 2, true)).toEqual([9000, 10000]);
    expect(quickAmounts(1002, 2, false)).toEqual([1002]);
    expect(quickAmounts(7, 0, true)).toEqual([7, 10, 20, 50]);
  });

  it.each([
    ['2.5 % on 40.00', { basis: 'percent', percentBp: 250 }, 4000, 100],
    ['rounding half up', { basis: 'percent', percentBp: 250 }, 1002, 25],
    ['fixed', { basis: 'fixed', amountMinor: 30 }, 4000, 30],
    ['gate at or above met', { basis: 'fixed', amountMinor: 30, gate: { direction: 'at_or_above', totalMinor: 4000 } }, 4000, 30],
    ['gate at or above missed', { basis: 'fixed', amountMinor: 30, gate: { direction: 'at_or_above', totalMinor: 4001 } }, 4000, 0],
    ['gate below missed', { basis: 'fixed', amountMinor: 30, gate: { direction: 'below', totalMinor: 4000 } }, 4000, 0],
  ] as const)('card fee: %s', (_, surcharge, total, fee) => {
    const f = payFigures(pay({ order: { totalMinor: total, paidMinor: 0, cashDueMinor: total }, option: feeCard(surcharge), amountText: (total / 100).toFixed(2) }));
    expect(f.surcharge).toBe(fee);
    expect(f.amount).toBe(total + fee);
    expect(f.total).toBe(total + fee);
  });

  // A due of 60.00 paid in part by card: the fee is on the part, the gate on the order's total.
  it.each([
    ['2.5 % on a part of 20.00', { basis: 'percent', percentBp: 250 }, '20', 50],
    ['a gate at or above 50.00 met by the order, not the part', { basis: 'percent', percentBp: 250, gate: { direction: 'at_or_above', totalMinor: 5000 } }, '20', 50],
    ['a gate below 50.00 missed by the order, though the part is below', { basis: 'fixed', amountMinor: 30, gate: { direction: 'below', totalMinor: 5000 } }, '20', 0],
    ['a gate below 70.00 met by the order', { basis: 'fixed', amountMinor: 30, gate: { direction: 'below', totalMinor: 7000 } }, '20', 30],
  ] as const)('card fee of a part payment: %s', (_, surcharge, amountText, fee) => {
    const f = payFigures(pay({ order: { totalMinor: 6000, paidMinor: 0, cashDueMinor: 6000 }, option: feeCard(surcharge), amountText }));
    expect([f.surcharge, f.amount, f.blocker]).toEqual([fee, 2000 + fee, null]);
  });

  it('charges no fee while nothing is typed', () => {
    const f = payFigures(pay({ option: feeCard({ basis: 'fixed', amountMinor: 30 }), amountText: '' }));
    expect([f.surcharge, f.amount, f.blocker]).toEqual([0, 0, 'not_positive']);
  });

  it('charges the fee on no more than what is due', () => {
    const f = payFigures(pay({ order: { totalMinor: 4000, paidMinor: 0, cashDueMinor: 4000 }, option: feeCard({ basis: 'percent', percentBp: 1000 }), amountText: '50' }));
    expect([f.surcharge, f.blocker]).toEqual([400, 'overpay_not_cash']);
  });

  it('takes a 2.00 cash tip out of the amount handed over', () => {
    const f = payFigures(pay({ amountText: '12.00', tipText: '2.00' }));
    expect([f.tip, f.amount, f.change, f.total]).toEqual([200, 1000, 0, 1200]);
    expect(payFigures(pay({ amountText: '12.00', tipText: '2.00', tipsOn: false })).tip).toBe(0);
    expect(payFigures(pay({ amountText: '12.00', tipText: '-3' })).tip).toBe(0);
  });

  it('adds a card tip on top of the charge', () => {
    const f = payFigures(pay({ option: card, amountText: '10.02', tipText: '1' }));
    expect([f.amount, f.change, f.total]).toEqual([1002, 0, 1102]);
  });

  it.each([
    ['no option', { option: null, amountText: '5' }, 'not_positive'],
    ['nothing typed', { amountText: '' }, 'not_positive'],
    ['cash all tip', { amountText: '2', tipText: '2' }, 'not_positive'],
    ['card over the due', { option: card, amountText: '10.03' }, 'overpay_not_cash'],
    ['card of exactly the due', { option: card, amountText: '10.02' }, null],
    ['card of exactly what a check leaves', { option: card, check: { amountMinor: 417, paidMinor: 17, cashDueMinor: 400 }, amountText: '4' }, null],
    ['card over what a check leaves', { option: card, check: { amountMinor: 417, paidMinor: 17, cashDueMinor: 400 }, amountText: '4.01' }, 'overpay_not_cash'],
    ['cash of exactly the cash due', { amountText: '10' }, null],
    ['cash over the due', { amountText: '100' }, null],
    ['card part payment', { option: card, amountText: '4' }, null],
  ] as const)('blocker: %s', (_, over, blocker) => {
    expect(payFigures(pay(over)).blocker).toBe(blocker);
  });

  it('pays a check by its own figures', () => {
    const f = payFigures(pay({ check: { amountMinor: 417, paidMinor: 0, cashDueMinor: 415 }, amountText: '5' }));
    expect([f.due, f.settle, f.change]).toEqual([417, 415, 85]);
  });
});

describe('entering amount and tip', () => {
  // A due of 26.50 in cash; each step is what the cashier does on the pay view.
  const owing: Owing = { order: { totalMinor: 2650, paidMinor: 0, cashDueMinor: 2650 }, option: cash, tipsOn: true, digits: 2 };
  type Step = (e: PayEntry) => PayEntry;
  const note50: Step = (e) => tapQuickAmount(e, owing, 5000, false);
  const exact: Step = (e) => tapQuickAmount(e, owing, 2650, true);
  const tip350: Step = (e) => typeEntry({ ...e, field: 'tip' }, owing, '3.50');
  const typed50: Step = (e) => typeEntry({ ...e, field: 'amount' }, owing, '50');
  const nothing: Step = (e) => e;
  const after = (...steps: Step[]) => {
    const e = steps.reduce((entry, step) => step(entry), openEntry(owing));
    const f = payFigures({ ...owing, amountText: e.amountText, tipText: e.tipText });
    return [f.amount, f.tip, f.change];
  };
  it.each([
    ['the note, then the tip', [note50, tip350], [4650, 350, 2000]],
    ['the tip, then the note', [tip350, note50], [4650, 350, 2000]],
    ['typed 50, then the tip', [typed50, tip350], [4650, 350, 2000]],
    ['the tip, then typed 50', [tip350, typed50], [4650, 350, 2000]],
    // What the view set follows the tip: nothing to hand back.
    ['the tip on the opening amount', [nothing, tip350], [2650, 350, 0]],
    ['exact, then the tip', [exact, tip350], [2650, 350, 0]],
  ] as const)('%s', (_, steps, figures) => {
    expect(after(...steps)).toEqual(figures);
  });

  it('keeps a handed-over note when the option changes, and re-reads an amount the view set', () => {
    const byCard = { ...owing, option: card };
    expect(pickEntry(note50(openEntry(owing)), byCard).amountText).toBe('50.00');
    expect(pickEntry(tip350(openEntry(owing)), byCard).amountText).toBe('26.50');
  });
});

describe('typed amounts', () => {
  it.each([
    ['', 2, 0],
    ['4', 2, 400],
    ['12,5', 2, 1250],
    ['0.035', 2, 4],
    ['.5', 2, 50],
    ['250', 0, 250],
    ['abc', 2, 0],
  ] as const)('%j with %i digits is %i', (text, digits, minor) => {
    expect(minorOfText(text, digits)).toBe(minor);
  });
});

describe('refund hand-back', () => {
  const step5 = { enabled: true, incrementMinor: 5 };
  it.each([
    ['0.03 in cash rounds up to 0.05', 3, 100, true, step5, { handBack: 5, state: 'fine', rounding: 2 }],
    ['0.02 in cash rounds to nothing', 2, 100, true, step5, { handBack: 0, state: 'nothing', rounding: -2 }],
    ['1.23 in cash rounds to 1.25', 123, 200, true, step5, { handBack: 125, state: 'fine', rounding: 2 }],
    ['rounding beyond what the payment can give', 98, 99, true, step5, { handBack: 100, state: 'over', rounding: 2 }],
    ['all the payment can give', 100, 100, true, step5, { handBack: 100, state: 'fine', rounding: 0 }],
    ['a card is never rounded', 3, 100, false, step5, { handBack: 3, state: 'fine', rounding: 0 }],
    ['rounding off', 3, 100, true, { enabled: false, incrementMinor: 5 }, { handBack: 3, state: 'fine', rounding: 0 }],
  ] as const)('%s', (_, amount, refundable, isCash, rounding, expected) => {
    expect(handBackOf(amount, refundable, isCash, rounding)).toEqual(expected);
  });
});

describe('settings', () => {
  const method = (m: Pick<PaymentMethodDef, 'id'> & Partial<PaymentMethodDef>): PaymentMethodDef => ({ surcharge: null, logo: null, terminalId: null, ...m });
  const fee = (f: Partial<SurchargeDef>): SurchargeDef => ({ gate: null, basis: 'percent', percentBp: null, amountMinor: null, label: null, ...f });

  it('takes the options the engine read, dropping unknown kinds and fees that charge nothing', () => {
    const options = readPaymentOptions([
      method({ id: 'cash', label: 'Cash', kind: 'cash', surcharge: fee({ basis: 'fixed', amountMinor: 5 }) }),
      method({ id: 'amex', label: 'Amex', kind: 'card', surcharge: fee({ percentBp: 0 }), terminalId: ' t1 ', logo: ' ' }),
      method({ id: 'visa', kind: 'card', enabled: false, surcharge: fee({ percentBp: 250, gate: { direction: 'sideways', totalMinor: 1 } }) }),
      method({ id: 'gift', label: 'Gift', kind: 'voucher' }),
      method({ id: '', label: 'Blank', kind: 'card' }),
    ]);
    expect(options).toEqual([
      { id: 'cash', label: 'Cash', kind: 'cash', enabled: true },
      { id: 'amex', label: 'Amex', kind: 'card', enabled: true, terminalId: 't1' },
      { id: 'visa', label: 'visa', kind: 'card', enabled: false },
    ]);
    for (const methods of [null, undefined, [], [method({ id: 'x', kind: 'voucher' })]]) expect(readPaymentOptions(methods).map((o) => o.id)).toEqual(['cash', 'card']);
    expect(readPaymentOptions(null, { cash: 'Bargeld', card: 'Karte' }).map((o) => o.label)).toEqual(['Bargeld', 'Karte']);
  });

  it.each([
    ['1 basis point', { basis: 'percent', percentBp: 1 }, { basis: 'percent', percentBp: 1 }],
    ['100 %', { basis: 'percent', percentBp: 10000 }, { basis: 'percent', percentBp: 10000 }],
    ['over 100 %', { basis: 'percent', percentBp: 10001 }, undefined],
    ['a fixed 0', { basis: 'fixed', amountMinor: 0 }, undefined],
    ['a fixed 0.01', { basis: 'fixed', amountMinor: 1 }, { basis: 'fixed', amountMinor: 1 }],
    ['a gate at 0', { basis: 'fixed', amountMinor: 5, gate: { direction: 'below', totalMinor: 0 } }, { basis: 'fixed', amountMinor: 5, gate: { direction: 'below', totalMinor: 0 } }],
    ['a gate below 0 is ignored', { basis: 'fixed', amountMinor: 5, gate: { direction: 'below', totalMinor: -1 } }, { basis: 'fixed', amountMinor: 5 }],
  ] as const)('a card fee of %s', (_, surcharge, read) => {
    expect(readPaymentOptions([method({ id: 'card', kind: 'card', surcharge: fee(surcharge) })])[0]?.surcharge).toEqual(read);
  });

  it.each([
    [null, true],
    [{ enabled: false }, false],
    [{ enabled: true }, true],
  ])('tips from the engine\'s %j: %s', (tips, on) => {
    expect(tipsAsked(tips)).toBe(on);
  });
});
