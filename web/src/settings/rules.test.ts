import { describe, expect, it } from 'vitest';
import { chargeProblems, chargesDocument, newRow, rowsOf, type ChargeRow } from './charges';
import { changeRecord, conversionPlan, conversionRefusal, convertAmount, factorOf, settingsEntries, stepsFrom, totalMoved, type MoneyDocuments } from './currency';
import { settingEntry } from '../platform/settings';
import { feeExample } from './fees';
import { blockedText, leaveGuardText } from './frame';
import { breaksText, durationText, minutesOpen, openingHoursProblems, seedYear } from '../venue/hours';
import { idFrom, moneyText, readMoneyText } from './texts';
import { movesText, offerClosed, reprice, repricedMenus, repricedPriceLists, repricingPlan, vatSteps } from './vat';

const amount = (minor: number) => moneyText(minor, 2);
// The stored texts the conversion's one write sends.
const settingsTexts = (converted: MoneyDocuments) => settingsEntries(converted).map(([key, value]) => settingEntry(key, value));

describe('charges', () => {
  const service: ChargeRow = { ...newRow([]), label: 'Service', value: '10' };

  it.each<[string, string, string[]]>([
    ['12,5', 'is a rate', []],
    ['100', 'is the top', []],
    ['0', 'is nothing', ['"Service" needs a rate between 0 and 100%']],
    ['101', 'is too much', ['"Service" needs a rate between 0 and 100%']],
    ['ten', 'is no number', ['"Service" needs a rate between 0 and 100%']],
  ])('a rate of %j %s', (value, _, problems) => {
    expect(chargeProblems([{ ...service, value }], 2)).toEqual(problems);
  });

  it('the save bar says what blocks the save', () => {
    expect(blockedText(chargeProblems([{ ...service, value: '101' }], 2))).toBe('Can\'t save yet: "Service" needs a rate between 0 and 100%.');
    expect(blockedText([])).toBeNull();
    expect(leaveGuardText('Charges & discounts')).toBe(
      'Charges & discounts has unsaved changes. Save them so every terminal gets them, or discard them.');
  });

  it('names the row and its other problems', () => {
    expect(chargeProblems([{ ...service, label: ' ', channels: [] }, { ...service, basis: 'fixed_per_order', value: '0' }], 2)).toEqual([
      'every row needs a label — it prints on the receipt', '"an unnamed row" needs at least one channel, or remove the row',
      '"Service" needs a positive amount']);
  });

  it('"12,5" is saved as 1250 basis points and the newcomer\'s service charge reads as stored', () => {
    expect(chargesDocument([{ ...service, value: '12,5' }], 2)[0]?.percentBp).toBe(1250);
    expect(JSON.stringify(chargesDocument([service], 2))).toBe(
      '[{"id":"charge","label":"Service","basis":"percent","channels":["dine_in"],"removalRequiresApproval":true,"percentBp":1000,"appliesToFixedCharges":true}]');
  });

  it('a stored charge without a kind stays one; a discount keeps no approval or fixed-charge member', () => {
    const stored = [{ id: 'svc', label: 'Service', basis: 'percent', percentBp: 1000, channels: ['dine_in'] },
      { id: 'happy', label: 'Happy hour', kind: 'discount', basis: 'fixed_per_order', amountMinor: 250, channels: ['takeaway'], removalRequiresApproval: true }];
    const rows = rowsOf(stored, 2);
    expect(rows.map((r) => [r.kind, r.value])).toEqual([['charge', '10'], ['discount', '2.50']]);
    expect(chargesDocument(rows, 2)).toEqual([
      { id: 'svc', label: 'Service', basis: 'percent', channels: ['dine_in'], removalRequiresApproval: true, percentBp: 1000, appliesToFixedCharges: true },
      { id: 'happy', label: 'Happy hour', basis: 'fixed_per_order', channels: ['takeaway'], kind: 'discount', amountMinor: 250 }]);
  });
});

describe('texts', () => {
  it.each<[string, number, number | null]>([
    ['12,50', 2, 1250], [' 3 ', 2, 300], ['-1.5', 2, -150], ['.5', 2, 50], ['1.234', 2, null], ['', 2, null], ['-', 2, null], ['.', 2, null],
    ['5', 0, 5], ['5.0', 0, null], ['1e3', 2, null], ['90071992547409.92', 2, null],
  ])('money %j with %i decimals', (typed, digits, minor) => {
    expect(readMoneyText(typed, digits)).toBe(minor);
  });
  it('ids are made from a word and made free', () => {
    expect(idFrom('Happy Hour!', [])).toBe('happy-hour');
    expect(idFrom('charge', ['charge', 'charge-2'])).toBe('charge-3');
    expect(idFrom('***', [])).toBe('item');
  });
});

describe('the card fee', () => {
  const card = { id: 'card', label: 'Card' };
  it.each<[string, Parameters<typeof feeExample>[1], string]>([
    ['two percent', { basis: 'percent', percentBp: 200 }, 'A 50.00 bill paid in full on “Card” is charged 51.00 — 1.00 of it the fee.'],
    ['fixed', { basis: 'fixed', amountMinor: 50 }, 'A 50.00 bill paid in full on “Card” is charged 50.50 — 0.50 of it the fee.'],
    ['nothing', { basis: 'percent', percentBp: 0 }, 'This fee comes to nothing as configured — check the rate or amount above.'],
    ['gated', { basis: 'percent', percentBp: 200, gate: { direction: 'at_or_above', totalMinor: 2000 } },
      'A 20.00 bill paid in full on “Card” is charged 20.40 — 0.40 of it the fee. Orders under 20.00 carry no fee.'],
    ['below a small total', { basis: 'percent', percentBp: 200, gate: { direction: 'below', totalMinor: 10 } },
      'A 1.00 bill paid in full on “Card” is charged 1.02 — 0.02 of it the fee. Orders of 0.10 or more carry no fee.'],
  ])('%s', (_, surcharge, sentence) => {
    expect(feeExample(card, surcharge, amount)).toBe(sentence);
  });
});

describe('VAT repricing', () => {
  const menu = { sections: [{ id: 's', items: [{ id: 'soup', name: { en: 'Soup' }, priceMinor: 1000, modifications: [{ options: [{ slug: 'x', priceDeltaMinor: 100 }] }] }],
    sections: [{ id: 'sub', items: [{ id: 'wine', name: 'Wine', priceMinor: 2000, taxRate: 'own' }], sections: [] }] }] };
  const before = { rates: [{ id: 'standard', name: 'Standard', bp: 1000 }, { id: 'own', name: 'Own', bp: 2000 }], defaultId: 'standard' };
  const after = { rates: [{ id: 'standard', name: 'Standard', bp: 2000 }, { id: 'own', name: 'Own', bp: 2000 }], defaultId: 'standard' };

  it.each<[number, number, number, number]>([[1000, 1000, 2000, 1091], [1000, 1800, 2000, 1017], [1000, 2000, 0, 833], [1000, 1800, 1800, 1000]])(
    '%i from %i to %i is %i', (price, from, to, repriced) => expect(reprice(price, from, to)).toBe(repriced));

  it('an item without its own rate follows the default from 10 to 20 %', () => {
    const plan = repricingPlan([{ brand: 'house', menu }], before, after);
    expect(plan.lines).toEqual([{ itemId: 'soup', brand: 'house', name: 'Soup', fromBp: 1000, toBp: 2000, fromMinor: 1000, toMinor: 1091 }]);
    expect(movesText(plan)).toBe('1 item moves from 10% to 20%.');
    const [repriced] = repricedMenus([{ brand: 'house', menu }], plan);
    expect(JSON.stringify(repriced?.menu)).toContain('"priceMinor":1091');
    expect(JSON.stringify(repriced?.menu)).toContain('"priceDeltaMinor":109');
    expect(menu.sections[0]?.items[0]?.priceMinor).toBe(1000);
    const lists = { lists: [{ id: 'a', prices: { soup: 1500 } }, { id: 'b', currency: 'USD', prices: { soup: 1500 } }] };
    expect(repricedPriceLists(lists, plan)).toEqual({ lists: [{ id: 'a', prices: { soup: 1636 } }, { id: 'b', currency: 'USD', prices: { soup: 1500 } }] });
    expect(repricedPriceLists({ lists: [{ id: 'b', currency: 'USD', prices: { soup: 1 } }] }, plan)).toBeNull();
  });

  it('a retry after a refused rates write does not reprice again', () => {
    expect(vatSteps(true, null)).toEqual(['catalog', 'rates']);
    expect(vatSteps(true, 'rates')).toEqual(['rates']);
    expect(vatSteps(false, null)).toEqual(['rates']);
    expect(offerClosed()).toBe('Nothing saved: the question about prices was closed. Save again to answer it.');
  });
});

describe('currency conversion', () => {
  const gelToEur = { fromCurrency: 'GEL', toCurrency: 'EUR', fromDigits: 2, toDigits: 2 };

  it.each<[string, { numerator: number; denominator: number } | null]>([
    ['2.9', { numerator: 10, denominator: 29 }], ['2,5', { numerator: 10, denominator: 25 }], [' 3 ', { numerator: 1, denominator: 3 }],
    ['0.01', { numerator: 100, denominator: 1 }], ['0', null], ['', null], ['-2', null], ['abc', null], ['0.000', null],
  ])('the rate %j', (typed, factor) => expect(factorOf(typed)).toEqual(factor));

  it.each<[number, string, typeof gelToEur, number]>([
    [1000, '2.9', gelToEur, 345], [5, '2.9', gelToEur, 2], [-1000, '2.9', gelToEur, -345],
    [8550, '0.01', { fromCurrency: 'USD', toCurrency: 'XAF', fromDigits: 2, toDigits: 0 }, 8550],
    [Number.MAX_SAFE_INTEGER, '1', gelToEur, Number.MAX_SAFE_INTEGER],
  ])('%i at %s', (minor, rate, change, converted) => expect(convertAmount(minor, factorOf(rate)!, change)).toBe(converted));

  const read: MoneyDocuments = {
    menus: [{ brand: 'house', menu: { sections: [{ id: 's', items: [{ id: 'bread', name: 'Bread', priceMinor: 1000, costMinor: 5 }], sections: [] }] } }],
    priceLists: { lists: [{ id: 'a', prices: { bread: 900 } }, { id: 'usd', currency: 'USD', prices: { bread: 1 } }] },
    charges: [{ id: 'svc', label: 'Service', basis: 'percent', percentBp: 1000 }, { id: 'cover', label: 'Cover', basis: 'fixed_per_guest', amountMinor: 290 }],
    paymentMethods: [{ id: 'card', label: 'Card', kind: 'card', enabled: true, surcharge: { basis: 'fixed', amountMinor: 29 } }],
    thresholds: { void: 2900, comp: 0, discount: null },
    cashRounding: { enabled: true, incrementMinor: 1 },
  };

  it('plans every amount once from what was read, and leaves what was read as it was', () => {
    const plan = conversionPlan(read, factorOf('2.9')!, gelToEur);
    expect(plan.counts).toEqual({ prices: 1, costs: 1, optionDeltas: 0, listRows: 1, charges: 1, surcharges: 1, thresholds: 1, rounding: 0 });
    expect(totalMoved(plan.counts)).toBe(6);
    expect(plan.examples).toEqual([{ name: 'Bread', fromMinor: 1000, toMinor: 345 }]);
    expect(plan.converted.priceLists).toEqual({ lists: [{ id: 'a', prices: { bread: 310 } }, { id: 'usd', currency: 'USD', prices: { bread: 1 } }] });
    expect(plan.converted.cashRounding).toEqual({ enabled: true, incrementMinor: 1 });
    // No discount threshold was read (the engine asks for no approval), so none is written.
    expect(Object.fromEntries(settingsTexts(plan.converted))).toEqual({
      charges: '[{"id":"svc","label":"Service","basis":"percent","percentBp":1000},{"id":"cover","label":"Cover","basis":"fixed_per_guest","amountMinor":100}]',
      'payments.methods': '[{"id":"card","label":"Card","kind":"card","enabled":true,"surcharge":{"basis":"fixed","amountMinor":10}}]',
      'approvals.voidThresholdMinor': '1000', 'approvals.compThresholdMinor': '0',
      'payments.cashRounding': '{"enabled":true,"incrementMinor":1}' });
    expect(read.charges).toEqual([{ id: 'svc', label: 'Service', basis: 'percent', percentBp: 1000 }, { id: 'cover', label: 'Cover', basis: 'fixed_per_guest', amountMinor: 290 }]);
    expect(changeRecord(gelToEur, '2026-12-19T10:00:00.000Z', factorOf('2.9'))).toEqual({
      at: '2026-12-19T10:00:00.000Z', ...gelToEur, rate: { numerator: 10, denominator: 29 } });
    expect(changeRecord(gelToEur, 'now', null)).not.toHaveProperty('rate');
  });

  it('leaves charges the engine could not read as stored rather than writing none over them', () => {
    const entries = Object.fromEntries(settingsTexts(conversionPlan({ ...read, charges: null }, factorOf('2.9')!, gelToEur).converted));
    expect(entries).not.toHaveProperty('charges');
    expect(entries).toHaveProperty('payments.methods');
  });

  it('"Try again" goes on from the step that failed, so the charges are converted once', () => {
    expect(stepsFrom(null, true)).toEqual(['settings', 'priceLists', 'catalog', 'record']);
    expect(stepsFrom('priceLists', true)).toEqual(['priceLists', 'catalog', 'record']);
    expect(stepsFrom('catalog', false)).toEqual(['settings', 'priceLists', 'record']);
    expect(stepsFrom('record', false)).toEqual(['record']);
  });

  it('converting names the first permission missing', () => {
    expect(conversionRefusal(new Set(['venue.write']))).toBe('Converting the numbers needs someone who may sales.write');
    expect(conversionRefusal(new Set(['venue.write', 'sales.write']))).toBe('Converting the numbers needs someone who may catalog.write');
    expect(conversionRefusal(new Set(['venue.write', 'sales.write', 'catalog.write']))).toBeNull();
  });
});

describe('hours', () => {
  const friday = [{ day: 4, open: '11:00', close: '15:00' }, { day: 4, open: '18:00', close: '23:00' }];
  it.each<[string, { day: number; open: string; close: string }[], number, string, string | null]>([
    ['lunch and dinner', friday, 4, '9h open', 'closed 15:00–18:00'],
    ['past midnight', [{ day: 4, open: '18:00', close: '02:00' }], 4, '8h open', null],
    ['three sittings', [{ day: 0, open: '08:00', close: '10:00' }, { day: 0, open: '12:00', close: '14:30' }, { day: 0, open: '19:00', close: '22:00' }],
      0, '7h 30m open', 'closed 10:00–12:00, 14:30–19:00'],
    ['all day', [{ day: 1, open: '00:00', close: '23:59' }, { day: 1, open: '23:59', close: '00:00' }], 1, '24h open', null],
    ['another day', friday, 3, '0m open', null],
  ])('%s', (_, ranges, day, duration, breaks) => {
    expect(durationText(minutesOpen(ranges, day))).toBe(duration);
    expect(breaksText(ranges, day)).toBe(breaks);
  });

  it('problems of the week', () => {
    expect(openingHoursProblems([{ day: 7, open: '09:00', close: '10:00' }])).toEqual([
      'An opening range names a day that is not a weekday', 'Opening hours need at least one day the venue is open']);
    expect(openingHoursProblems([])).toEqual([]);
    expect(openingHoursProblems(friday)).toEqual([]);
  });

  it('adding a year twice adds nothing the second time and keeps a name edited by hand', () => {
    const calendar = [{ date: '2026-05-01 00:00:00', name: 'Fête du Travail', type: 'public' }, { date: '2026-12-25', name: 'Noël', type: 'public' },
      { date: '2026-02-14', name: 'Saint-Valentin', type: 'observance' }, { date: '2027-01-01', name: 'Nouvel An', type: 'public' }];
    const first = seedYear([{ date: '2026-12-25', name: 'Christmas', closed: true }], calendar, '2026', ['public']);
    expect(first.message).toBe('Added 1 date for 2026 — 1 already on the list.');
    expect(first.list).toEqual([{ date: '2026-05-01', name: 'Fête du Travail' }, { date: '2026-12-25', name: 'Christmas', closed: true }]);
    expect(seedYear(first.list, calendar, '2026', ['public']).message).toBe('Nothing to add — every 2026 date is already on the list.');
  });
});
