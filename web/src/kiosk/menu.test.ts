import { describe, expect, it } from 'vitest';

import { readCatalogDocument } from '../order/catalog/catalog';
import { catalog, menu } from './fixtures';
import {
  addToBasket, itemsTotal, kioskCategories, kioskPicks, kioskSuggestion, kioskText, lookupOf, modifierLines,
  packagingLinesFor, prunedBasket, setBasketQty, startingSelection, unitPrice, type BasketLine,
} from './menu';

const keys = () => {
  let n = 0;
  return () => `k${++n}`;
};
const lookup = lookupOf(catalog());
const burger = lookup('main', 'burger')!;
const line = (itemId: string, qty: number, selection: Record<string, string[]> = {}): BasketLine => ({ key: itemId, brand: 'main', itemId, selection, qty });

describe('the basket', () => {
  it.each([
    ['the same options merge into one line', [[{ size: ['large'] }, 1], [{ size: ['large'] }, 1]], [2]],
    ['options in another order are still the same line', [[{ extras: ['onion', 'cheese'] }, 1], [{ extras: ['cheese', 'onion'] }, 1]], [2]],
    ['another option is another line', [[{ size: ['large'] }, 1], [{ size: ['regular'] }, 1]], [1, 1]],
    ['a line stops at 99', [[{}, 98], [{}, 5]], [99]],
    ['a quantity is floored and at least 1', [[{}, 0.4], [{}, 2.9]], [3]],
  ] as const)('%s', (_, adds, quantities) => {
    let basket: BasketLine[] = [];
    const next = keys();
    for (const [selection, qty] of adds) basket = addToBasket(basket, 'main', 'burger', { ...selection } as Record<string, string[]>, qty, next);
    expect(basket.map((l) => l.qty)).toEqual(quantities);
  });

  it('sets a quantity, at most 99, and removes the line at 0', () => {
    const basket = [line('burger', 1), line('water', 2)];
    expect(setBasketQty(basket, 'water', 150).map((l) => l.qty)).toEqual([1, 99]);
    expect(setBasketQty(basket, 'water', 0).map((l) => l.key)).toEqual(['burger']);
  });

  it('starts a sheet with the defaults, a required choose-one on its first option', () => {
    expect(startingSelection(burger.modifications)).toEqual({ size: ['regular'], extras: ['cheese', 'onion'] });
  });

  it('turns an included option left out into a removal and an extra into an addition', () => {
    const lines = modifierLines(burger.modifications, { size: ['large'], extras: ['cheese', 'bacon'] }, (l) => (typeof l === 'string' ? l : l.en ?? ''));
    expect(lines).toEqual([
      { groupId: 'size', modifierId: 'large', name: 'Large', priceDeltaMinor: 400, kind: 'add' },
      { groupId: 'extras', modifierId: 'onion', name: 'Onion', priceDeltaMinor: 0, kind: 'remove' },
      { groupId: 'extras', modifierId: 'bacon', name: 'Bacon', priceDeltaMinor: 150, kind: 'add' },
    ]);
    // Every line counts its difference, a removal too; an included option kept costs nothing more.
    expect(unitPrice(burger, { size: ['large'], extras: ['onion'] })).toBe(800 + 400 + 100);
    expect(unitPrice(burger, { size: ['large'], extras: ['cheese', 'onion'] })).toBe(1200);
  });

  it('adds one box per burger to a take-away and counts it in the total', () => {
    const basket = [line('burger', 2, { size: ['large'], extras: ['cheese', 'onion'] }), line('water', 1)];
    const packaging = packagingLinesFor(basket, lookup);
    expect(packaging).toEqual([{ brand: 'main', item: 'box', qty: 2 }]);
    expect(itemsTotal(basket, lookup, packaging)).toBe(2 * 1200 + 300 + 2 * 50);
    // A line whose item left the catalog counts for nothing and is pruned.
    const gone = [...basket, line('gone', 3)];
    expect(itemsTotal(gone, lookup, [])).toBe(2700);
    expect(prunedBasket(gone, lookup)).toHaveLength(2);
    expect(prunedBasket(basket, lookup)).toBe(basket);
  });
});

describe('what the kiosk shows', () => {
  const shape = (m = menu()) => kioskCategories(catalog(), m).map((c) => [c.key, c.groups.map((g) => [g.id, g.items.map((i) => i.id)]), c.withheld]);

  it('leaves out inactive and packaging items and counts the age-restricted for the counter', () => {
    expect(shape()).toEqual([
      ['main/food', [['food', ['burger']], ['sides', ['fries']]], 1],
      ['main/drinks', [['drinks', ['water']]], 0],
      ['main/sweets', [['sweets', ['cake']]], 0],
    ]);
  });

  it('hides a section with everything below it, and a hidden item wherever it is', () => {
    expect(shape(menu({ hidden: { categories: ['main/sides', 'main/sweets'], items: ['main/water'] } }))).toEqual([
      ['main/food', [['food', ['burger']]], 1],
    ]);
  });

  it('puts collections first, drops one without shown picks, and with collections only shows nothing else', () => {
    const collections = [
      { id: 'lunch', title: { en: 'Lunch' }, items: ['main/fries', 'main/burger', 'main/box'] },
      { id: 'empty', title: { en: 'Empty' }, items: ['main/old'] },
    ];
    const cats = kioskCategories(catalog(), menu({ collections, collectionsOnly: true }));
    expect(cats.map((c) => [c.key, c.imageUrl, c.picks?.map((p) => [p.item.id, p.category])])).toEqual([
      ['collection:lunch', 'img/fries.jpg', [['fries', 'main/food'], ['burger', 'main/food']]],
    ]);
    expect(kioskCategories(catalog(), menu({ collections: [collections[1]!], collectionsOnly: true }))).toEqual([]);
  });

  it('answers each menu on its own over the same catalog: a hidden item comes back, and so does its picture', () => {
    const same = catalog();
    const food = (m: ReturnType<typeof menu>) => kioskCategories(same, m).find((c) => c.key === 'main/food');
    const hidingFries = food(menu({ hidden: { categories: [], items: ['main/fries'] } }));
    expect([hidingFries?.imageUrl, hidingFries?.groups.map((g) => g.id)]).toEqual([null, ['food']]);
    const plain = food(menu());
    expect([plain?.imageUrl, plain?.groups.map((g) => g.id)]).toEqual(['img/fries.jpg', ['food', 'sides']]);
  });

  it('takes an item sitting in two sections from the first one shown, and a picture from the next pictured item', () => {
    const doc = readCatalogDocument({ brands: [{ brand: 'b', sections: [
      { id: 'hot', title: 'Hot', items: [{ id: 'tea', name: 'Tea', priceMinor: 200 }], sections: [] },
      { id: 'all', title: 'All', items: [{ id: 'a', name: 'A', priceMinor: 1, imageUrl: 'a.png' }, { id: 'b', name: 'B', priceMinor: 1, imageUrl: 'b.png' }, { id: 'tea', name: 'Tea', priceMinor: 200 }], sections: [] },
    ] }] });
    const m = menu({ featured: ['b/tea'], hidden: { categories: ['b/hot'], items: ['b/a'] } });
    expect(kioskPicks(doc, m).map((p) => p.category)).toEqual(['b/all']);
    expect(kioskCategories(doc, m).map((c) => [c.key, c.imageUrl, c.groups[0]?.items.map((i) => i.id)])).toEqual([['b/all', 'b.png', ['b', 'tea']]]);
  });

  it('keeps the featured picks that are shown, in their order', () => {
    const picks = kioskPicks(catalog(), menu({ featured: ['main/water', 'main/beer', 'main/burger', 'main/nothing'] }));
    expect(picks.map((p) => p.item.id)).toEqual(['water', 'burger']);
  });

  it('leaves out a pick hidden by itself or by a category above it, and names a nested pick by its top category', () => {
    const featured = ['main/fries', 'main/water', 'main/cake'];
    expect(kioskPicks(catalog(), menu({ featured })).map((p) => [p.item.id, p.category])).toEqual([['fries', 'main/food'], ['water', 'main/drinks'], ['cake', 'main/sweets']]);
    const hidden = { categories: ['main/sides'], items: ['main/cake'] };
    expect(kioskPicks(catalog(), menu({ featured, hidden })).map((p) => p.item.id)).toEqual(['water']);
    expect(kioskPicks(catalog(), menu({ featured, hidden: { categories: ['main/food'], items: [] } })).map((p) => p.item.id)).toEqual(['water', 'cake']);
  });

  it.each([
    ['the tag itself', { en: 'Water', de: 'Wasser' }, 'de', 'Wasser'],
    ['its primary subtag', { 'de-AT': 'Wasser' }, 'de', 'Wasser'],
    ['the base language', { fr: 'Eau', en: 'Water' }, 'de', 'Eau'],
    ['English after the base', { ka: 'წყალი', en: 'Water' }, 'de', 'Water'],
    ['the first non-blank entry', { ka: '  ', it: ' Acqua ' }, 'de', 'Acqua'],
  ])('reads a name in %s', (_, text, tag, shown) => {
    expect(kioskText(text, tag, 'fr')).toBe(shown);
  });
});

describe('upsell questions', () => {
  const clock = { weekday: 0, minute: 600 };
  it('skips a rule whose offer is all in the basket and asks the next one', () => {
    const suggestions = [
      { whenCategory: null, offer: ['main/water'], timing: 'checkout', title: {} as Record<string, string> },
      { whenCategory: 'main/food', offer: ['main/water', 'main/cake', 'main/beer'], timing: 'checkout', title: { en: 'Dessert?' } },
    ];
    const found = kioskSuggestion(catalog(), menu({ suggestions }), 'checkout', [line('burger', 1), line('water', 1)], null, clock);
    expect(found?.rule.title).toEqual({ en: 'Dessert?' });
    expect(found?.picks.map((p) => p.item.id)).toEqual(['cake']);
    expect(kioskSuggestion(catalog(), menu({ suggestions }), 'after_add', [line('burger', 1)], line('burger', 1), clock)).toBeNull();
    expect(kioskSuggestion(catalog(), menu({ suggestions }), 'checkout', [], null, clock)).toBeNull();
  });
});
