import { describe, expect, it } from 'vitest';

import { likeNames, mappingView, nameLikeness, reconcileItems, reportToApply, type CatalogProduct, type PlatformProduct } from './mapping';

const platform = (sku: string, name: string, price: number | null, barcodes: string[] = []): PlatformProduct => ({ sku, name, price, currency: 'EUR', barcodes });
const catalog = (id: string, name: string, priceMinor: number, extra: Partial<CatalogProduct> = {}): CatalogProduct => ({
  id, name, priceMinor, section: 'Mains', barcodes: [], active: true, available: true, ...extra,
});

// On the platform: a cola carrying the catalog's barcode, a soup whose SKU is the catalog id, a
// burger named exactly as the catalog's but with its own SKU, and an old special mapped long ago.
const PLATFORM = [platform('p-cola', 'Cola 0.5', 300, ['4001']), platform('soup', 'Soup of the day', 550), platform('p-burger', 'Burger', 900), platform('p-old', 'Old special', 700)];
const CATALOG = [catalog('cola', 'Cola', 300, { barcodes: ['4001'] }), catalog('soup', 'Soup', 500), catalog('burger', 'Burger', 900), catalog('fries', 'Fries', 350), catalog('gone', 'Gone', 100, { active: false })];
const MAPPINGS = [{ externalItemId: 'p-old', posVariantId: 'retired' }, { externalItemId: 'p-missing', posVariantId: 'fries' }];
// The bridge matched all three, the burger by its name.
const REPORT = {
  matched: [
    { externalItemId: 'p-cola', posVariantId: 'cola', by: 'gtin' },
    { externalItemId: 'soup', posVariantId: 'soup', by: 'sku', platformName: 'Soup of the day' },
    { externalItemId: 'p-burger', posVariantId: 'burger', by: 'name', score: 1 },
  ],
  unmatched: [],
};

describe('the mapping view', () => {
  const view = mappingView(PLATFORM, CATALOG, MAPPINGS, REPORT, 'EUR');

  it('suggests by barcode or identical SKU, never by name, and applies only those', () => {
    expect(view.suggested).toEqual([
      { externalItemId: 'p-cola', posVariantId: 'cola', by: 'barcode', platformName: 'Cola 0.5' },
      { externalItemId: 'soup', posVariantId: 'soup', by: 'sku', platformName: 'Soup of the day' },
    ]);
    expect(reportToApply(REPORT, view.suggested)).toEqual({ matched: REPORT.matched.slice(0, 2), unmatched: [] });
    // The same-named burger stays for the manager to choose, with its likeness shown.
    expect(view.unmappedPlatform.map((p) => p.sku)).toEqual(['p-burger']);
    expect(likeNames('Burger', CATALOG).map((c) => [c.product.id, c.pct])).toEqual([['burger', 100]]);
  });

  it('does not take a report\'s match that holds on nothing here, or one for a product already mapped', () => {
    const odd = { matched: [{ externalItemId: 'p-cola', posVariantId: 'soup', by: 'gtin' }, { externalItemId: 'p-old', posVariantId: 'cola' }] };
    expect(mappingView(PLATFORM, CATALOG, MAPPINGS, odd, 'EUR').suggested).toEqual([]);
  });

  it('marks the side of a mapping that vanished, and lists the catalog items the platform lacks', () => {
    expect(view.mapped.map((m) => [m.externalItemId, m.platform !== null, m.catalog !== null])).toEqual([['p-old', true, false], ['p-missing', false, true]]);
    // Fries is mapped (to a product the platform no longer has); the inactive item is not offered.
    expect(view.catalogOnly.map((c) => c.id)).toEqual(['burger']);
  });

  it('reports a mapped pair\'s differing price, not one in another currency', () => {
    const mapped = [{ externalItemId: 'soup', posVariantId: 'soup' }, { externalItemId: 'p-cola', posVariantId: 'cola' }];
    expect(mappingView(PLATFORM, CATALOG, mapped, null, 'EUR').priceDifferences).toEqual([{ sku: 'soup', platform: 550, pos: 500 }]);
    const inSek = [{ ...PLATFORM[1]!, currency: 'SEK' }];
    expect(mappingView(inSek, CATALOG, mapped, null, 'EUR').priceDifferences).toEqual([]);
  });
});

describe('the reconciliation\'s catalog', () => {
  it('sends the active items with their section, id as SKU and first barcode', () => {
    expect(reconcileItems(CATALOG.slice(0, 1).concat(CATALOG.slice(4)), 'EUR')).toEqual([
      { sku: 'cola', name: 'Cola', basePrice: 300, currency: 'EUR', available: true, categoryPath: ['Mains'], posRef: { variantId: 'cola' }, gtin: '4001' },
    ]);
  });
});

describe('name likeness', () => {
  it.each([['Burger', 'burger', 100], ['Crème brûlée', 'Creme Brulee', 100], ['Cola 0.5', 'Cola', 75], ['Soup', 'Fries', 0], ['', 'Soup', 0]])('%s ~ %s is %d%%', (a, b, pct) => {
    expect(nameLikeness(a, b)).toBe(pct);
  });
});
