import { describe, expect, it } from 'vitest';

import { unit } from '../testing/stock';
import { available, catalogUsage, costShown, cutCounts, displayName, groupRows, inCut, isProduct, itemsByUnit, matchesSearch, partCount, readShelfCatalog, reorderSuggestion, shelfLines, type ShelfLine } from './derive';


const TODAY = '2026-03-01';

describe('shelf figures', () => {
  it('suggests whole packs up to par', () => {
    const u = unit({ unit: 'pc', onHandMilli: 10000, reservedMilli: 3000, reorderMilli: 8000, parMilli: 20000, packMilli: 6000 });
    expect(available(u)).toBe(7000);
    expect(inCut('reorder', u, TODAY)).toBe(true);
    expect(reorderSuggestion(u)).toEqual({ qtyMilli: 18000, packs: 3, packMilli: 6000 });
    expect(reorderSuggestion({ ...u, packMilli: null })).toEqual({ qtyMilli: 13000, packs: null, packMilli: null });
    expect(reorderSuggestion({ ...u, parMilli: 7000 })).toBeNull();
    expect(reorderSuggestion({ ...u, reorderMilli: 6999 })).toBeNull();
  });

  it.each([
    ['never counted', unit({ onHandMilli: null }), ['all', 'uncounted']],
    ['made to order', unit({ onHandMilli: null, mode: 'expanded' }), ['all']],
    ['oversold', unit({ onHandMilli: 1000, reservedMilli: 2000 }), ['all', 'negative']],
    ['at zero', unit({ onHandMilli: 0 }), ['all', 'negative']],
    ['expiring in 30 days', unit({ nextExpiry: '2026-03-31' }), ['all', 'expiring']],
    ['expiring in 31 days', unit({ nextExpiry: '2026-04-01' }), ['all']],
    ['past its date', unit({ nextExpiry: '2026-02-01' }), ['all', 'expiring']],
    ['archived and never counted', unit({ onHandMilli: null, archivedAt: '2026-01-01T00:00:00Z', reorderMilli: 5 }), ['archived']],
  ])('%s falls in the right cuts', (_, u, cuts) => {
    const counts = cutCounts([u], TODAY);
    expect(Object.entries(counts).filter(([, n]) => n > 0).map(([c]) => c)).toEqual(cuts);
    expect(available(unit({ onHandMilli: null }))).toBeNull();
  });
});

const CATALOG = {
  brands: [{
    brand: 'main',
    sections: [{
      title: 'Mains',
      items: [
        { id: 'burger', name: 'Burger', gtin: '4600000000017', stockComponents: [{ unit: 'unit:bun', perMilli: 1000 }, { unit: 'unit:beef', perMilli: 150 }],
          modifications: [{ slug: 'extra', options: [{ slug: 'cheese', label: 'Cheese', stockComponents: [{ unit: 'unit:cheese', perMilli: 20 }] }] }] },
        { id: 'cola', name: { en: 'Cola' } },
      ],
      sections: [{ title: 'Kids', items: [{ id: 'mini', name: 'Mini', stockComponents: [{ unit: 'unit:bun', per: 1 }], modifications: [{ options: [{ slug: 'bun', stockComponents: [{ unit: 'unit:bun', perMilli: 1000 }] }] }] }] }],
    }],
  }],
};

describe('catalog walk', () => {
  const items = readShelfCatalog('main', CATALOG);
  const uses = catalogUsage(items);

  it('reads items depth first with their section, names and codes', () => {
    expect(items.map((i) => [i.id, i.name, i.sectionTitle])).toEqual([['burger', 'Burger', 'Mains'], ['cola', 'Cola', 'Mains'], ['mini', 'Mini', 'Kids']]);
    expect(items[0]?.barcodes).toEqual(['4600000000017']);
    expect(items[2]?.stockComponents).toEqual([{ unit: 'unit:bun', perMilli: 1000 }]);
  });

  it('counts products and distinct parts', () => {
    expect(isProduct(uses.get('item:main:cola'))).toBe(true);
    expect(isProduct(uses.get('item:main:burger'))).toBe(false);
    expect(partCount(uses.get('unit:bun'))).toBe(2);
    expect(partCount(uses.get('unit:cheese'))).toBe(1);
    expect(uses.get('unit:cheese')?.[0]).toMatchObject({ how: 'option', option: 'Cheese', perMilli: 20 });
  });

  it('names a unit by its catalog item, else its own name, id of the item, or its id', () => {
    const byUnit = itemsByUnit(items);
    expect(displayName(unit({ id: 'item:main:cola', name: 'old', catalogItemId: 'cola' }), byUnit)).toBe('Cola');
    expect(displayName(unit({ id: 'item:main:gone', name: null, catalogItemId: 'gone' }), byUnit)).toBe('gone');
    expect(displayName(unit({ id: 'unit:x', name: null }), byUnit)).toBe('unit:x');
  });
});

describe('search and grouping', () => {
  it('finds by name, item id and, with locations on, the location', () => {
    const u = unit({ catalogItemId: 'flour-00', location: 'Rack B3' });
    expect(matchesSearch(u, 'Flour', '  FLO ', false)).toBe(true);
    expect(matchesSearch(u, 'Flour', '00', false)).toBe(true);
    expect(matchesSearch(u, 'Flour', 'Rack', false)).toBe(false);
    expect(matchesSearch(u, 'Flour', 'Rack', true)).toBe(true);
  });

  it('sorts groups by key with the keyless group last, rows in their order', () => {
    const rows = [{ n: 1, k: 'b' }, { n: 2, k: null }, { n: 3, k: 'a' }, { n: 4, k: 'b' }];
    expect(groupRows(rows, 'section', (r) => r.k).map((g) => [g.key, g.rows.map((r) => r.n)])).toEqual([['a', [3]], ['b', [1, 4]], [null, [2]]]);
    expect(groupRows(rows, 'none', (r) => r.k)).toHaveLength(1);
  });

  it('lays the groups out as one table, each heading before its rows', () => {
    const rows = [{ n: 1, k: 'b' }, { n: 2, k: null }, { n: 3, k: 'b' }];
    const line = (l: ShelfLine<{ n: number }>) => (l.kind === 'heading' ? `${l.key ?? '-'} (${l.count})` : l.row.n);
    expect(shelfLines(groupRows(rows, 'section', (r) => r.k), 'section').map(line)).toEqual(['b (2)', 1, 3, '- (1)', 2]);
    expect(shelfLines(groupRows(rows, 'none', (r) => r.k), 'none').map(line)).toEqual([1, 2, 3]);
  });
});

describe('the cost line', () => {
  it.each([
    ['made to order, never priced', unit({ mode: 'expanded', costMilli: null }), 'made_to_order'],
    ['made to order, priced once', unit({ mode: 'expanded', costMilli: 1200 }), 'made_to_order'],
    ['stocked, never priced', unit({ costMilli: null }), 'none'],
    ['stocked, priced', unit({ costMilli: 1200 }), 'known'],
  ])('%s', (_, u, shown) => expect(costShown(u)).toBe(shown));
});
