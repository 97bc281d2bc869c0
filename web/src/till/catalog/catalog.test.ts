import { describe, expect, it } from 'vitest';

import { activeBrand, brandsOf, readCatalog } from '../../order/catalog/catalog';
import { cardFit, footerNeed, shownAt } from '../../order/entry/card-fit';
import { columnCount } from './CatalogGrid';
import { catalogGroups } from '../../order/entry/groups';
import { readSellingHours, sellingState } from '../../order/catalog/selling-hours';

const brands = readCatalog(JSON.stringify({ brands: [
  { brand: 'pizza', sections: [
    { id: 'mains', title: 'Mains', items: [
      { id: 'p10', name: { en: 'Pizza 10', de: 'Pizza zehn' }, priceMinor: 900 },
      { id: 'p9', name: 'Pizza 9', priceMinor: 800, itemCode: 'SKU-9' },
      { id: 'old', name: 'Old pizza', priceMinor: 1, active: false },
    ], sections: [{ id: 'kids', title: 'Kids', items: [{ id: 'mini', name: 'Ëmmi mini', priceMinor: 500, barcodes: [{ code: '4006381333931' }] }] }] },
    { id: 'drinks', title: 'Drinks', sections: [{ id: 'soft', title: 'Soft', items: [{ id: 'cola', name: 'Cola', priceMinor: 300 }] }] },
    { id: 'empty', title: 'Empty', sections: [{ id: 'none', title: 'None', items: [] }] },
    { id: 'bad', title: 'Bad', items: [{ id: 'no-price', name: 'No price' }, 'junk'] },
  ] },
  { brand: 'sushi', sections: [{ id: 'rolls', title: 'Rolls', items: [{ id: 'r1', name: 'Pizza roll', priceMinor: 700 }] }] },
] }));

const view = (query: Partial<Parameters<typeof catalogGroups>[0]>) =>
  catalogGroups({ brands, active: 'pizza', category: null, query: '', sortByName: false, language: 'en', ...query })
    .map((g) => [g.brand, g.key, g.items.map((i) => i.id)]);

describe('what the grid lists', () => {
  it('flattens the active brand depth first, drops inactive items, empty sections and items that do not read', () => {
    expect(view({})).toEqual([
      [null, 'pizza/mains', ['p10', 'p9']],
      [null, 'pizza/mains/kids', ['mini']],
      [null, 'pizza/drinks/soft', ['cola']],
    ]);
    expect(view({ category: 'drinks' })).toEqual([[null, 'pizza/drinks/soft', ['cola']]]);
  });

  it('searches every brand, the active one first, by any name, item code or barcode', () => {
    expect(view({ query: ' PIZZA ' })).toEqual([['pizza', 'pizza/mains', ['p10', 'p9']], ['sushi', 'sushi/rolls', ['r1']]]);
    expect(view({ query: 'pizza', active: 'sushi' }).map((g) => g[0])).toEqual(['sushi', 'pizza']);
    expect(view({ query: 'zehn' })).toEqual([['pizza', 'pizza/mains', ['p10']]]);
    expect(view({ query: 'sku-9' })).toEqual([['pizza', 'pizza/mains', ['p9']]]);
    expect(view({ query: '4006381333931' })).toEqual([['pizza', 'pizza/mains/kids', ['mini']]]);
    expect(view({ query: 'old pizza' })).toEqual([]);
  });

  it('sorts by name numeric-aware when asked', () => {
    expect(view({ sortByName: true })[0]).toEqual([null, 'pizza/mains', ['p9', 'p10']]);
  });

  it('takes the brand shown before while the venue still has it, else the first, else the default', () => {
    // As the engine read "brands": a name by language and the colour kept, a brand without a name shown by its slug.
    const list = brandsOf([{ slug: 'pizza', name: 'Pizza', color: '#f00' }, { slug: 'sushi', name: null, names: { ka: 'სუში' } }, { slug: 'bar', name: null }]);
    expect(list).toEqual([{ slug: 'pizza', name: 'Pizza', color: '#f00' }, { slug: 'sushi', name: { ka: 'სუში' }, color: null }, { slug: 'bar', name: 'bar', color: null }]);
    expect(activeBrand(list, 'sushi')).toBe('sushi');
    expect(activeBrand(list, 'gone')).toBe('pizza');
    expect(activeBrand([], null)).toBe('corvanto');
  });
});

describe('how many columns the grid draws', () => {
  it.each([
    ['cards', 800, 3],
    ['cards', 440, 2],
    // A 1024-wide window beside the rail and the order: two narrower cards rather than one.
    ['cards', 345, 2],
    ['cards', 290, 1],
    ['compact', 345, 2],
    ['list', 900, 1],
  ] as const)('%s over %i px: %i', (view, width, columns) => expect(columnCount(view, width)).toBe(columns));
});

describe('how many chips and glyphs a card shows', () => {
  const footer = (allergens: number, glyphs: string[], age = false) => ({ priceText: '$12.50', scaleText: null, age, allergens, glyphs });

  it('shows all while few, the full set or the narrow one by width, and only the narrow one when even that is too wide', () => {
    expect(shownAt(cardFit(footer(1, ['🌱'])), 5)).toEqual({ chips: Infinity, glyphs: Infinity });
    // 4 + 1.5×3 + 0.25 + 1.125 + 1.1×3 + 0.25 + 1.125 + 0.5×2 + 0.5 = 16.05 em: 17 rem decides.
    const fit = cardFit(footer(5, ['🌱', '🍃', '⭐', '✨']));
    expect(footerNeed(footer(5, ['🌱', '🍃', '⭐', '✨']), { chips: 3, glyphs: 3 })).toBeCloseTo(16.05);
    expect([shownAt(fit, 17), shownAt(fit, 16.9)]).toEqual([{ chips: 3, glyphs: 3 }, { chips: 1, glyphs: 1 }]);
    expect(cardFit(footer(2, ['🌱', '🍃'], true)).full).toEqual({ chips: 2, glyphs: 3 });
    // 5.5 + 2.75 + 4.25 + 11.275 + 0.5×3 + 0.5 = 25.775 em: above 24, always the narrow set.
    const wide = { ...footer(9, ['حلال', '🌶🌶🌶', '🚫🍼', '🚫🌾'], true), priceText: '$1,234.50' };
    expect(shownAt(cardFit(wide), 100)).toEqual({ chips: 1, glyphs: 1 });
  });
});

describe('selling hours', () => {
  const w = (day: number, open: string, close: string) => ({ day, open, close });
  it.each([
    ['no windows: always', [], 2, 600, { sells: true }],
    ['inside a window', [w(2, '11:00', '15:00')], 2, 660, { sells: true }],
    ['the closing minute is out; nothing more today', [w(2, '11:00', '15:00')], 2, 900, { sells: false, fromMinute: null }],
    ['before the window: from its opening', [w(2, '11:00', '15:00'), w(2, '18:00', '22:00')], 2, 960, { sells: false, fromMinute: 1080 }],
    ['another weekday only', [w(3, '11:00', '15:00')], 2, 660, { sells: false, fromMinute: null }],
    ['a window past midnight covers the late evening', [w(2, '22:00', '02:00')], 2, 1400, { sells: true }],
    ['… and the early hours of the same weekday', [w(2, '22:00', '02:00')], 2, 60, { sells: true }],
    ['… but not the middle of the day', [w(2, '22:00', '02:00')], 2, 600, { sells: false, fromMinute: 1320 }],
  ])('%s', (_, windows, weekday, minute, expected) => {
    expect(sellingState(readSellingHours(windows), weekday, minute)).toEqual(expected);
  });

  it('unreadable windows are left out', () => {
    expect(readSellingHours([w(7, '10:00', '11:00'), w(1, '24:00', '11:00'), { day: 1, open: '9:00', close: '10:00' }, w(1, '10:00', '11:00')]))
      .toEqual([{ day: 1, open: 600, close: 660 }]);
  });
});
