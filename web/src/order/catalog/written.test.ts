import { describe, expect, it } from 'vitest';

import { brandItems, localised, readCatalog } from './catalog';
import { inNameOrder, noteWrittenMenu, takeWrittenMenu } from './written';

// As the page writes it: members in the order the editor built them.
const written = {
  brands: [{ brand: 'house', sections: [{ title: { fr: 'Plats', de: 'Speisen' }, id: 'food', items: [
    { priceMinor: 450, name: { fr: 'Soupe', de: 'Suppe' }, id: 'soup', modifications: [{ slug: 'x', options: [{ slug: 'big', label: { it: 'Grande', es: 'Grande+' }, priceDeltaMinor: 50 }] }] },
  ] }] }],
};

describe('a menu this window wrote', () => {
  it('reads as the master stores it, members in name order, so the language shown first is the same', () => {
    // The master's text of the same menu, every object's members sorted.
    const stored = JSON.stringify(inNameOrder(written));
    expect(stored.indexOf('"de"')).toBeLessThan(stored.indexOf('"fr"'));
    noteWrittenMenu('house', 'local-1', JSON.stringify(written));
    const mine = takeWrittenMenu('house', 'local-1');
    expect(mine).toEqual(readCatalog(stored));
    const soup = brandItems(mine?.[0])[0]!;
    expect(localised(soup.name, 'en')).toBe('Suppe');
    expect(localised(soup.modifications[0]!.options[0]!.label, 'en')).toBe('Grande+');
  });

  it('is taken only for its own brand and etag, once, and the last write of a brand counts', () => {
    noteWrittenMenu('house', 'local-1', JSON.stringify(written));
    noteWrittenMenu('house', 'local-2', JSON.stringify({ brands: [] }));
    expect(takeWrittenMenu('house', 'local-1')).toBeNull();
    expect(takeWrittenMenu('bar', 'local-2')).toBeNull();
    expect(takeWrittenMenu('house', 'local-2')).toEqual([]);
    expect(takeWrittenMenu('house', 'local-2')).toBeNull();
    // Text that does not parse leaves nothing to take: the till reads the menu instead.
    noteWrittenMenu('house', 'local-3', '{');
    expect(takeWrittenMenu('house', 'local-3')).toBeNull();
  });
});
