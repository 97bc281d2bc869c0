import { describe, expect, it } from 'vitest';

import type { OrderItemView, OrderView } from '../../generated/records';
import { readCatalog, type CatalogItem } from '../../order/catalog/catalog';
import { readSellingHours } from '../../order/catalog/selling-hours';
import { categoryOf, costFact, packagingNames, paysVat, sellingHoursLines, taxFact, tenthsText } from '../../order/entry/facts';
import { mergeTarget } from './merge';
import { choiceModifiers, firstChoice, lineChoice, modifiersTotal, toggle } from '../../order/entry/modifiers';
import { packagingRound, dineInRemovals, type BrandItems } from './packaging';
import { convertReading } from '../../order/measure/scale';

const items = readCatalog(JSON.stringify({ brands: [{ brand: 'main', sections: [{ id: 's', items: [
  { id: 'soup', name: 'Soup', priceMinor: 450 },
  { id: 'burger', name: { en: 'Burger' }, priceMinor: 800, packagingItems: [{ itemId: 'box', qty: 1 }], modifications: [
    { slug: 'extras', label: 'Extras', type: 'choose-any', defaults: ['pickles'], options: [
      { slug: 'cheese', label: { en: 'Cheese' }, priceDeltaMinor: 150 }, { slug: 'pickles', label: 'Pickles', priceDeltaMinor: 20 }] },
    { slug: 'bread', label: 'Bread', type: 'choose-one', required: true, options: [
      { slug: 'white', label: 'White' }, { slug: 'rye', label: 'Rye', priceDeltaMinor: 50 }] },
  ] },
  { id: 'box', name: 'Box', priceMinor: 30, packagingClass: 'container' },
] }] }] }))[0]!.sections[0]!.items;
const item = (id: string) => items.find((i) => i.id === id) as CatalogItem;
const catalog: BrandItems = new Map([['main', items]]);

let next = 0;
function line(catalogItemId: string, more: Partial<OrderItemView> = {}): OrderItemView {
  next += 1;
  return {
    id: `line-${next}`, orderId: 'o', catalogItemId, brand: 'main', name: catalogItemId, nameI18n: null, qty: 1, qtyMilli: 1000,
    measure: null, priceBasis: 1, unitPriceMinor: 100, lineTotalMinor: 100, course: null, seat: null, status: 'pending', note: null,
    movesStock: false, returnedMilli: 0, firedAt: null, kitchenState: null, ticketPrintFailed: false, toGo: false, source: null,
    vatBp: null, vatRemovedMinor: 0, modifiers: [], ...more,
  };
}
const order = (lines: OrderItemView[], more: Partial<OrderView> = {}) =>
  ({ id: 'o', status: 'open', orderType: 'take_away', brand: 'main', tabName: null, items: lines, tenders: [], discounts: [], ...more }) as OrderView;
const mod = (groupId: string, modifierId: string, kind = 'add') => ({ id: `${groupId}${modifierId}`, groupId, modifierId, name: modifierId, priceDeltaMinor: 0, kind });

describe('merging a tap into a line', () => {
  it('finds only a pending, unmeasured, undiscounted line of the same dish, brand, note, course and modifier set', () => {
    const tap = { catalogItemId: 'burger', brand: 'main', note: null, course: null, modifiers: [{ groupId: 'extras', modifierId: 'cheese' }, { groupId: 'bread', modifierId: 'rye' }] };
    const same = () => line('burger', { note: '', modifiers: [mod('bread', 'rye'), mod('extras', 'cheese')] });
    const cases: [string, OrderItemView, boolean][] = [
      ['same set in another order, empty note equal to none', same(), true],
      ['already fired', { ...same(), status: 'fired' }, false],
      ['measured', { ...same(), measure: 'kg' }, false],
      ['another brand', { ...same(), brand: 'other' }, false],
      ['another note', { ...same(), note: 'no salt' }, false],
      ['another course', { ...same(), course: 2 }, false],
      ['a modifier fewer', { ...same(), modifiers: [mod('extras', 'cheese')] }, false],
      ['another dish', { ...same(), catalogItemId: 'soup' }, false],
    ];
    for (const [what, candidate, merges] of cases) expect(mergeTarget(order([candidate]), tap)?.id ?? null, what).toBe(merges ? candidate.id : null);
    const discounted = same();
    const withDiscount = { ...order([discounted]), discounts: [{ id: 'd', orderItemId: discounted.id, kind: 'percent', value: 10, amountMinor: 10, reason: '' }] };
    expect(mergeTarget(withDiscount, tap)).toBeNull();
  });
});

describe('option choices', () => {
  const burger = item('burger');

  it('start from the defaults, or the first option of a required choose-one group', () => {
    expect(firstChoice(burger)).toEqual({ extras: ['pickles'], bread: ['white'] });
  });

  it('send an addition for a chosen extra and a removal for an included option left out', () => {
    let choice = toggle(firstChoice(burger), burger.modifications[0]!, 'cheese');
    // A choose-one group has nothing included: its chosen option is always sent.
    expect(choiceModifiers(burger, choice, 'en')).toEqual([
      { groupId: 'extras', modifierId: 'cheese', name: 'Cheese', priceDeltaMinor: 150, kind: 'add' },
      { groupId: 'bread', modifierId: 'white', name: 'White', priceDeltaMinor: 0, kind: 'add' },
    ]);
    expect(modifiersTotal(800, choiceModifiers(burger, choice, 'en'))).toBe(950);
    choice = toggle(toggle(choice, burger.modifications[0]!, 'pickles'), burger.modifications[1]!, 'rye');
    expect(choiceModifiers(burger, choice, 'en').map((m) => [m.modifierId, m.kind])).toEqual([['cheese', 'add'], ['pickles', 'remove'], ['rye', 'add']]);
  });

  it('read a line back into the choice it was made from', () => {
    expect(lineChoice(burger, { modifiers: [mod('extras', 'pickles', 'remove'), mod('extras', 'cheese')] })).toEqual({ extras: ['cheese'], bread: ['white'] });
  });
});

describe('packaging rounds', () => {
  it('keep one box line per dish count on a take-away order, and leave hand-changed boxes alone', () => {
    const [a, b] = [line('burger', { qty: 2 }), line('soup')];
    expect(packagingRound(order([a, b]), catalog, new Set())).toEqual([{ kind: 'add', item: item('box'), brand: 'main', qty: 2 }]);
    const box = line('box', { qty: 2, status: 'no_kitchen' });
    expect(packagingRound(order([{ ...a, qty: 1 }, box]), catalog, new Set())).toEqual([{ kind: 'set', lineId: box.id, qty: 1 }]);
    expect(packagingRound(order([{ ...a, status: 'voided' }, box]), catalog, new Set())).toEqual([{ kind: 'remove', lineId: box.id }]);
    expect(packagingRound(order([a]), catalog, new Set(['box']))).toEqual([]);
    expect(packagingRound(order([a, box]), catalog, new Set())).toEqual([]);
  });

  it('take automatic boxes off an order turned dine-in before it was paid', () => {
    const box = line('box', { status: 'no_kitchen' });
    expect(dineInRemovals(order([line('burger'), box], { orderType: 'dine_in' }), catalog, new Set())).toEqual([{ kind: 'remove', lineId: box.id }]);
    expect(dineInRemovals(order([box], { orderType: 'dine_in' }), catalog, new Set(['box']))).toEqual([]);
  });
});

describe('scale readings', () => {
  it('convert exactly or not at all', () => {
    const cases: [string, number, string, number | null][] = [
      ['g', 1_234_000, 'kg', 1234], // 1,234 g of a per-kg item is 1.234
      ['g', 1000, 'jin', 2], // 1 g is 0.002 jin exactly
      ['g', 100, 'jin', null], // 0.1 g is 0.0002 jin: no whole thousandth of a jin
      ['g', 500_000, 'jin', 1000],
      ['kg', 1500, 'g', 1_500_000],
      ['kg', 1500, 'jin', 3000],
      ['mg', 2_000_000, 'g', 2000],
      ['lb', 500, 'oz', 8000],
      ['oz', 8000, 'lb', 500],
      ['oz', 1, 'lb', null],
      ['g', 1000, 'lb', null],
      ['ct', 1000, 'g', null],
    ];
    for (const [unit, value, soldBy, expected] of cases) expect(convertReading(unit, value, soldBy), `${value} ${unit} → ${soldBy}`).toBe(expected);
  });
});

describe('product facts', () => {
  const rates = [{ id: 'std', name: 'Standard', bp: 2000, toGoBp: null }, { id: 'food', name: 'Food', bp: 900, toGoBp: 550 }, { id: 'flat', bp: 700, toGoBp: 700 }];
  it.each([
    ['the item names its rate', 'food', 'std', true, { kind: 'rate', name: 'Food', percent: '9', toGoPercent: '5.5' }],
    ['none named: the default', null, 'std', true, { kind: 'rate', name: 'Standard', percent: '20', toGoPercent: null }],
    ['a to-go rate equal to the rate is not a split; an unnamed rate goes by its id', 'flat', null, true, { kind: 'rate', name: 'flat', percent: '7', toGoPercent: null }],
    ['a rate the venue does not have', 'gone', 'std', true, null],
    ['a venue that is not a VAT payer charges none', 'food', 'std', false, { kind: 'none' }],
  ])('%s', (_, itemRate, defaultId, payer, expected) => {
    expect(taxFact(itemRate, rates, defaultId, payer)).toEqual(expected);
  });

  it('only an explicit vatPayer false makes a non-payer', () => {
    expect([paysVat(null), paysVat({ vatPayer: null }), paysVat({ vatPayer: true }), paysVat({ vatPayer: false })]).toEqual([true, true, true, false]);
  });

  it('the category is the top-level section holding the item at any depth, in its own brand', () => {
    const brands = readCatalog(JSON.stringify({ brands: [
      { brand: 'a', sections: [{ id: 'food', title: 'Food', items: [], sections: [{ id: 'kids', title: 'Kids', items: [{ id: 'mini', name: 'Mini', priceMinor: 1 }] }] }] },
      { brand: 'b', sections: [{ id: 'other', title: 'Other', items: [{ id: 'mini', name: 'Mini', priceMinor: 1 }] }] },
    ] }));
    expect([categoryOf(brands, 'a', 'mini'), categoryOf(brands, 'b', 'mini'), categoryOf(brands, 'a', 'none')]).toEqual(['Food', 'Other', null]);
  });

  it.each([
    ['a costed item', 800, 300, { costMinor: 300, marginMinor: 500, marginTenths: 625 }, '62.5'],
    ['a third rounds to tenths', 300, 200, { costMinor: 200, marginMinor: 100, marginTenths: 333 }, '33.3'],
    ['sold below cost: the share is negative and rounds away from zero', 400, 402, { costMinor: 402, marginMinor: -2, marginTenths: -5 }, '-0.5'],
    ['a whole share has no decimal', 1000, 500, { costMinor: 500, marginMinor: 500, marginTenths: 500 }, '50'],
    ['a cost of 0 is a cost', 250, 0, { costMinor: 0, marginMinor: 250, marginTenths: 1000 }, '100'],
    ['a free item has a margin but no share', 0, 120, { costMinor: 120, marginMinor: -120, marginTenths: null }, null],
  ])('cost and margin: %s', (_, price, cost, expected, percent) => {
    const fact = costFact(price, cost);
    expect(fact).toEqual(expected);
    expect(fact?.marginTenths == null ? null : tenthsText(fact.marginTenths)).toBe(percent);
  });

  it('an item without a cost has no cost facts, and a cost of the wrong shape reads as none', () => {
    const [item] = readCatalog(JSON.stringify({ brands: [{ brand: 'a', sections: [{ id: 's', items: [
      { id: 'tea', name: 'Tea', priceMinor: 300, costMinor: -5, netWeightGrams: 0, grossWeightGrams: 12.5, volumeMl: 250 },
    ] }] }] }))[0]!.sections[0]!.items;
    expect(costFact(item!.priceMinor, item!.costMinor)).toBeNull();
    expect([item!.netWeightGrams, item!.grossWeightGrams, item!.volumeMl]).toEqual([null, null, 250]);
  });

  it('packaging is named by the brand\'s item, by its id when the brand has none of that id', () => {
    const items = readCatalog(JSON.stringify({ brands: [{ brand: 'a', sections: [{ id: 's', items: [
      { id: 'burger', name: 'Burger', priceMinor: 800, packagingItems: [{ itemId: 'box', qty: 2 }, { itemId: 'gone' }] },
      { id: 'box', name: { en: 'Box', de: 'Schachtel' }, priceMinor: 20 },
    ] }] }] }))[0]!.sections[0]!.items;
    expect(packagingNames(items[0]!, items, (i) => (typeof i.name === 'string' ? i.name : i.name.de!))).toEqual(['2 × Schachtel', '1 × gone']);
  });

  it('selling hours read Monday first, as the windows were given', () => {
    expect(sellingHoursLines(readSellingHours([{ day: 4, open: '18:00', close: '02:00' }, { day: 0, open: '11:00', close: '15:00' }]), 'en'))
      .toEqual(['Mon 11:00–15:00', 'Fri 18:00–02:00']);
  });
});
