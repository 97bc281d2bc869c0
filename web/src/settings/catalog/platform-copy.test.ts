import { describe, expect, it } from 'vitest';

import { mapOntoBrand, withSections } from './platform-copy';

describe('the venue map after a copy into a new brand', () => {
  const other = { bridgeVenueId: 'v2', brands: ['main'], fallbackBrand: 'main' };
  it.each([
    [['main'], ['copy']],
    [[], ['copy']],
    [['main', 'bar'], ['main', 'bar', 'copy']],
  ])('brands %j become %j, the copy their fallback', (brands, after) => {
    const map = [other, { bridgeVenueId: 'v1', brands, fallbackBrand: brands[0] ?? 'main' }];
    expect(mapOntoBrand(map, 'v1', 'wolt', 'copy')).toEqual([other, { bridgeVenueId: 'v1', brands: after, fallbackBrand: 'copy' }]);
  });

  it("takes the listing's own entry over the venue's", () => {
    const map = [{ bridgeVenueId: 'v1', brands: ['main'], fallbackBrand: 'main' }, { bridgeVenueId: 'v1', platform: 'wolt', brands: ['main'], fallbackBrand: 'main' }];
    expect(mapOntoBrand(map, 'v1', 'wolt', 'copy').map((e) => e.brands)).toEqual([['main'], ['copy']]);
  });
});

it("replaces only the brand's sections and keeps what else the document holds", () => {
  const stored = { version: 3, brands: [{ brand: 'main', note: 'kept', sections: [{ id: 'old' }] }, { brand: 'bar', sections: [] }] };
  const sections = [{ id: 'soups', title: { en: 'Soups' }, items: [], sections: [] }];
  expect(withSections(stored, 'main', sections)).toEqual({ version: 3, brands: [{ brand: 'main', note: 'kept', sections }, { brand: 'bar', sections: [] }] });
  expect(withSections(null, 'new', sections)).toEqual({ brands: [{ brand: 'new', sections }] });
});
