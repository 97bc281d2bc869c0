import { describe, expect, it } from 'vitest';

import { readCatalog } from './catalog';
import { adjustedPrice, formatMeasure, listPrice, measuredTotal, parseMeasure, pricedItem, readPriceLists } from './pricing';

const [burger] = readCatalog(JSON.stringify({ brands: [{ brand: 'main', sections: [{ id: 's', items: [
  { id: 'burger', name: 'Burger', priceMinor: 800, modifications: [{ slug: 'extras', type: 'choose-any', options: [
    { slug: 'cheese', label: 'Cheese', priceDeltaMinor: 150 }, { slug: 'no-bun', label: 'No bun', priceDeltaMinor: -100 },
  ] }] },
] }] }] }))[0]!.sections[0]!.items;

describe('list prices', () => {
  it('price an item by its own list price, else by the adjustment, half up and never below zero', () => {
    const cases: [string, number, Record<string, number>, number, number][] = [
      ['+10 % of 4.55 is 5.005, rounded up', 455, {}, 1000, 501],
      ['+10 % of 4.50', 450, {}, 1000, 495],
      ['−10 % of 4.55 is 4.095, rounded up', 455, {}, -1000, 410],
      ['a cut beyond 100 % stops at zero', 455, {}, -12000, 0],
      ['the list price wins over the adjustment', 455, { soup: 380 }, 1000, 380],
      ['no adjustment keeps the catalog price', 455, {}, 0, 455],
    ];
    for (const [what, price, prices, adjustBp, expected] of cases) {
      expect(listPrice({ id: 'soup', priceMinor: price }, { id: 'l', name: 'L', prices, adjustBp }), what).toBe(expected);
    }
    expect(adjustedPrice(455, 1000)).toBe(501);
  });

  it('adjust option deltas only for items priced by the adjustment, a lowering option counting zero', () => {
    const deltas = (prices: Record<string, number>) =>
      pricedItem(burger!, { id: 'l', name: 'L', prices, adjustBp: 1000 }).modifications[0]!.options.map((o) => o.priceDeltaMinor);
    expect(deltas({})).toEqual([165, 0]);
    expect(deltas({ burger: 900 })).toEqual([150, -100]);
    expect(pricedItem(burger!, null)).toBe(burger);
  });

  it('take the lists as the engine read them, a list without a name or an adjustment named by its id and unadjusted', () => {
    expect(readPriceLists({ version: 'v1', lists: [{ id: 'happy', currency: null, adjustBp: 1000, prices: { soup: 380 } }, { id: 'plain', currency: null, adjustBp: null }] })).toEqual({
      version: 'v1',
      lists: [{ id: 'happy', name: 'happy', prices: { soup: 380 }, adjustBp: 1000 }, { id: 'plain', name: 'plain', prices: {}, adjustBp: 0 }],
    });
    expect(readPriceLists(null)).toEqual({ version: null, lists: [] });
  });
});

describe('measured amounts', () => {
  it('cost thousandths of the unit half up, over the price basis', () => {
    const cases: [number, number, number, number][] = [
      [1234, 1000, 1, 1234],
      [1500, 999, 1, 1499], // 1498.5 rounds up
      [250, 450, 100, 1], // 0.25 g of an item priced per 100 g: 1.125 → 1
      [333, 3, 1, 1], // 0.999 → 1
    ];
    for (const [milli, price, basis, expected] of cases) expect(measuredTotal(milli, price, basis), `${milli}×${price}/${basis}`).toBe(expected);
  });

  it('read typed amounts with up to three decimals and write them without trailing zeros', () => {
    const typed: [string, number | null][] = [['1.234', 1234], ['1,5', 1500], ['0.250', 250], ['.5', 500], ['2', 2000], ['1.2345', null], ['', null], ['.', null], ['-1', null], ['1e3', null]];
    for (const [text, milli] of typed) expect(parseMeasure(text), text).toBe(milli);
    expect([1234, 1500, 250, 2000, 1].map(formatMeasure)).toEqual(['1.234', '1.5', '0.25', '2', '0.001']);
  });
});
