import { describe, expect, it } from 'vitest';

import { readCatalogDocument, type CatalogBrand, type CatalogItem, type CatalogSection } from '../order/catalog/catalog';
import { catalog, menu } from './fixtures';
import {
  addToBasket, itemsTotal, kioskCategories, kioskPicks, kioskSuggestion, kioskText, lookupOf, modifierLines,
  packagingLinesFor, prunedBasket, setBasketQty, startingSelection, unitPrice, type BasketLine, type KioskCategory, type KioskMenu, type KioskPick,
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

describe('every menu over one catalog, against the rules read plainly', () => {
  // Two brands; nested sections; an item in two places; a sold-out item and one selling only at
  // breakfast (both still shown: stock and hours bind the upsell only); a section of inactive
  // items alone (empty), one of age-restricted items alone (for the counter), names in languages.
  const source = { brands: [
    { brand: 'a', sections: [
      { id: 'mains', title: { en: 'Mains', de: 'Hauptgerichte' }, items: [
        { id: 'steak', name: { en: 'Steak', de: 'Steak' }, priceMinor: 2000, imageUrl: 'steak.png' },
        { id: 'soup', name: 'Soup', priceMinor: 600, inStock: false },
        { id: 'wine', name: 'Wine', priceMinor: 700, minimumAge: 18 },
      ], sections: [
        { id: 'grill', title: { en: 'Grill' }, items: [
          { id: 'ribs', name: 'Ribs', priceMinor: 1500, imageUrl: 'ribs.png' },
          { id: 'eggs', name: 'Eggs', priceMinor: 500, sellingHours: [{ day: 0, open: '07:00', close: '10:00' }] },
        ], sections: [{ id: 'deep', title: 'Deep', items: [{ id: 'pork', name: 'Pork', priceMinor: 900, imageUrl: 'pork.png' }], sections: [] }] },
        { id: 'retired', title: 'Retired', items: [{ id: 'old', name: 'Old', priceMinor: 1, active: false }], sections: [] },
      ] },
      { id: 'bar', title: 'Bar', items: [{ id: 'beer', name: 'Beer', priceMinor: 500, minimumAge: 18 }, { id: 'cheese', name: 'Cheese', priceMinor: 300, soldBy: 'kg' }], sections: [] },
      { id: 'sides', title: 'Sides', items: [
        { id: 'cup', name: 'Cup', priceMinor: 20, packagingClass: 'cup' },
        { id: 'ribs', name: 'Ribs', priceMinor: 1500, imageUrl: 'ribs.png' },
        { id: 'chips', name: 'Chips', priceMinor: 300 },
      ], sections: [] },
    ] },
    { brand: 'b', sections: [{ id: 'mains', title: 'B mains', items: [{ id: 'steak', name: 'B steak', priceMinor: 1800 }], sections: [] }] },
  ] };
  const doc = readCatalogDocument(source);

  // The rules, read plainly: a section shows unless it or one above it is hidden; an item shows
  // when active, not packaging, not for the counter (age, measure) and not hidden; a pick is a
  // key's first place that shows, named by its top-level section.
  const oracle = (catalog: CatalogBrand[], menu: KioskMenu) => {
    const places: { key: string; brand: string; item: CatalogItem; top: string; visible: boolean }[] = [];
    const kept = (i: CatalogItem) => i.active && !['container', 'cup', 'deposit'].includes(i.packagingClass ?? '');
    const plain = (i: CatalogItem) => kept(i) && i.minimumAge === null && i.soldBy === null;
    const tops: { key: string; brand: string; title: unknown; visible: boolean; groups: [string, string | null, CatalogItem[]][]; withheld: number }[] = [];
    for (const b of catalog) {
      const walk = (s: CatalogSection, top: (typeof tops)[number], visible: boolean, isTop: boolean) => {
        const shows = visible && !menu.hidden.categories.includes(`${b.brand}/${s.id}`);
        const items = s.items.filter((i) => plain(i) && !menu.hidden.items.includes(`${b.brand}/${i.id}`));
        for (const item of s.items) if (plain(item)) places.push({ key: `${b.brand}/${item.id}`, brand: b.brand, item, top: top.key, visible: shows });
        if (shows) {
          top.withheld += s.items.filter((i) => kept(i) && !plain(i) && !menu.hidden.items.includes(`${b.brand}/${i.id}`)).length;
          if (items.length > 0) top.groups.push([s.id, isTop ? null : JSON.stringify(s.title), items]);
        }
        for (const inner of s.sections) walk(inner, top, shows, false);
      };
      for (const s of b.sections) {
        const top = { key: `${b.brand}/${s.id}`, brand: b.brand, title: s.title, visible: !menu.hidden.categories.includes(`${b.brand}/${s.id}`), groups: [], withheld: 0 };
        tops.push(top);
        walk(s, top, true, true);
      }
    }
    const pick = (key: string) => places.find((p) => p.key === key && p.visible && !menu.hidden.items.includes(key));
    const picksOf = (keys: readonly string[]) => keys.flatMap((k) => { const p = pick(k); return p ? [[p.brand, p.item.id, p.top]] : []; });
    const categories: unknown[] = [];
    for (const c of menu.collections) {
      const picks = picksOf(c.items);
      if (picks.length > 0) categories.push([`collection:${c.id}`, pick(c.items.find((k) => pick(k))!)!.item.imageUrl, [], 0, picks]);
    }
    if (!menu.collectionsOnly) {
      for (const t of tops) {
        if (!t.visible || (t.groups.length === 0 && t.withheld === 0)) continue;
        const image = t.groups.flatMap((g) => g[2]).find((i) => i.imageUrl)?.imageUrl ?? null;
        categories.push([t.key, image, t.groups.map(([id, title, items]) => [id, title, items.map((i) => i.id)]), t.withheld, null]);
      }
    }
    return { categories, picks: picksOf(menu.featured) };
  };
  const shapeOf = (categories: readonly KioskCategory[]) => categories.map((c) => [
    c.key, c.imageUrl, c.groups.map((g) => [g.id, g.title === null ? null : JSON.stringify(g.title), g.items.map((i) => i.id)]), c.withheld,
    c.picks?.map((p: KioskPick) => [p.brand, p.item.id, p.category]) ?? null,
  ]);
  const derived = (catalog: CatalogBrand[], menu: KioskMenu) => ({
    categories: shapeOf(kioskCategories(catalog, menu)),
    picks: kioskPicks(catalog, menu).map((p) => [p.brand, p.item.id, p.category]),
  });

  const cases: [string, Partial<KioskMenu>][] = [
    ['nothing hidden', {}],
    ['a hidden item in two places, its picture taken from the next one', { hidden: { categories: [], items: ['a/ribs', 'a/steak'] }, featured: ['a/ribs', 'a/steak', 'b/steak'] }],
    ['a hidden nested section with the one below it', { hidden: { categories: ['a/grill'], items: [] }, featured: ['a/pork', 'a/ribs', 'a/eggs'] }],
    ['a hidden top section, and a key hidden twice', { hidden: { categories: ['a/mains', 'a/nothing'], items: ['a/chips', 'a/chips'] } }],
    ['the counter items hidden: the bar has nothing left', { hidden: { categories: [], items: ['a/beer', 'a/cheese', 'a/wine'] } }],
    ['sold out and breakfast-only items stay', { featured: ['a/soup', 'a/eggs', 'a/cup', 'a/old', 'a/wine'] }],
    ['collections first, an empty one dropped', { collections: [
      { id: 'c1', title: { en: 'Best', fr: 'Meilleur' }, items: ['a/chips', 'a/ribs', 'b/steak'] },
      { id: 'c2', title: { en: 'None' }, items: ['a/old', 'a/cup', 'a/beer'] },
    ], hidden: { categories: ['a/grill'], items: [] } }],
    ['collections only', { collectionsOnly: true, collections: [{ id: 'c', title: { en: 'Only' }, items: ['a/pork', 'a/soup'] }] }],
  ];
  const menus = cases.map(([, over]) => menu(over));

  it.each(cases.map(([name], at) => [name, at] as const))('%s', (_, at) => {
    const fresh = readCatalogDocument(source);
    const answer = derived(fresh, menus[at]!);
    expect(answer.categories.length).toBeGreaterThan(0);
    expect(answer).toEqual(oracle(fresh, menus[at]!));
  });

  it('answers each menu version in turn over the same catalog, nothing left over from the one before', () => {
    // Forward, back and interleaved, with new objects of the same content among them: a version
    // must never be answered with the marks or the answer of another.
    const order = [...menus.keys(), ...[...menus.keys()].reverse(), 3, 1, 3, 1];
    for (const at of order) {
      const m = order.indexOf(at) % 2 === 0 ? menus[at]! : { ...menus[at]!, hidden: { ...menus[at]!.hidden } };
      expect(derived(doc, m)).toEqual(oracle(doc, m));
    }
    // An unchanged menu is answered by the answer worked out for it.
    expect(kioskCategories(doc, menus[6]!)).toBe(kioskCategories(doc, menus[6]!));
  });

  it('reads an answer as its own menu left it, however many versions were answered since', () => {
    // A category's groups and a collection's picks are worked out on their first read, which may
    // come after the next version took over the hiding's marks; a suggestion lays one too.
    const fresh = readCatalogDocument(source);
    const answers = menus.map((m) => kioskCategories(fresh, m));
    kioskSuggestion(fresh, menu({ hidden: { categories: ['a/sides'], items: ['a/steak'] } }), 'checkout', [{ key: 'k', brand: 'a', itemId: 'chips', selection: {}, qty: 1 }], null, { weekday: 0, minute: 600 });
    for (const at of [...menus.keys()].reverse()) expect(shapeOf(answers[at]!)).toEqual(oracle(fresh, menus[at]!).categories);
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
