import { describe, expect, it } from 'vitest';

import type { ExternalItem, ExternalOrderPickingView } from '../generated/records';
import { readCatalogDocument, brandItems } from '../order/catalog/catalog';
import { bagTotals, claimOf, pickUpdate, pictureOf, replacementChoices, weighedAmounts, withCount, withReplacement, withUnavailable } from './picking';

const soup: ExternalItem = { externalId: 'soup', name: 'Soup', qty: 2, unitPriceMinor: 400, modifiers: [{ name: 'bread', priceDeltaMinor: 50 }] };
const cheese: ExternalItem = { externalId: 'cheese', name: 'Cheese', qty: 1, unitPriceMinor: 1200, measure: { quantityMilli: 500, unit: 'kg' } };
const milk: ExternalItem = { externalId: 'milk', name: 'Milk', qty: 3, unitPriceMinor: 150 };
const items = [soup, cheese, milk];
const oat = { forExternalId: 'milk', sku: 'oat', name: 'Oat drink', qty: 2, unitPriceMinor: 220, catalogItemId: 'oat' };

describe('the bag against the order', () => {
  const empty = pictureOf(null);
  it.each([
    ['nothing packed', empty, 0],
    ['all packed', withCount(withCount(withCount(empty, soup, 2), cheese, 1, 500), milk, 3), 900 + 1200 + 450],
    ['a count above the ordered kept at the ordered', withCount(empty, soup, 5), 900],
    ['a weighed line by its packed share', withCount(empty, cheese, 1, 400), 960],
    ['a weighed line over its amount counts the ordered', withCount(empty, cheese, 1, 650), 1200],
    ['an unavailable line with its replacement', { ...withUnavailable(withCount(empty, milk, 3), 'milk', true), replacements: [oat] }, 440],
    ['a replacement of a line back in stock is not counted', { ...empty, replacements: [oat] }, 0],
  ])('%s', (_case, picture, bag) => {
    expect(bagTotals(items, picture)).toEqual({ bag, was: 900 + 1200 + 450 });
  });

  it('sends the whole picture, and a line back in stock drops its replacements', () => {
    let p = withCount(pictureOf(null), soup, 1);
    p = withUnavailable(p, 'milk', true);
    p = { ...p, replacements: [oat] };
    expect(pickUpdate('e1', p)).toEqual({ externalOrderId: 'e1', packed: [{ externalId: 'soup', count: 1 }], unavailable: ['milk'], replacements: [oat] });
    p = withCount(withUnavailable(p, 'milk', false), soup, 2);
    expect(pickUpdate('e1', p)).toEqual({ externalOrderId: 'e1', packed: [{ externalId: 'soup', count: 2 }], unavailable: [], replacements: [] });
  });
});

describe('a weighed line’s ordered and packed amounts', () => {
  const empty = pictureOf(null);
  it.each([
    ['not weighed yet', empty, { ordered: 500, packed: null, unit: 'kg' }],
    ['weighed', withCount(empty, cheese, 1, 430), { ordered: 500, packed: 430, unit: 'kg' }],
    ['weighed, then found unavailable', withUnavailable(withCount(empty, cheese, 1, 430), 'cheese', true), { ordered: 500, packed: null, unit: 'kg' }],
  ])('%s', (_case, picture, amounts) => expect(weighedAmounts(cheese, picture)).toEqual(amounts));

  it('is none for a line sold by the piece', () => expect(weighedAmounts(soup, withCount(empty, soup, 1))).toBeNull());
});

describe('the picking claim', () => {
  const held = (deviceId: string | null): ExternalOrderPickingView => ({
    pickerStaffId: deviceId ? 'nino' : null, pickerDeviceId: deviceId, claimedAt: null, packed: [], unavailable: [], replacements: [], updatedAt: '',
  });
  it.each([
    [null, { kind: 'free' }],
    [held(null), { kind: 'free' }],
    [held('till-1'), { kind: 'mine' }],
    [held('till-2'), { kind: 'other', staffId: 'nino', deviceId: 'till-2' }],
  ])('%j', (picking, claim) => expect(claimOf(picking, 'till-1')).toEqual(claim));
});

describe('replacing an unavailable line', () => {
  const catalog = (items: unknown[]) => brandItems(readCatalogDocument({ brands: [{ brand: 'b', sections: [{ id: 's', items }] }] })[0]);

  it('offers at most 40, found by any of the names', () => {
    const many = catalog(Array.from({ length: 45 }, (_, i) => ({ id: `i${i}`, name: { en: `Oat ${i}`, de: `Hafer ${i}` }, priceMinor: 100 })));
    expect(replacementChoices(many, '')).toHaveLength(40);
    expect(replacementChoices(many, 'hafer 4').map((i) => i.id)).toEqual(['i4', 'i40', 'i41', 'i42', 'i43', 'i44']);
  });

  it('keeps one replacement a line, at least one of it, named by its id when it has no code', () => {
    const [oatItem, soyItem] = catalog([{ id: 'oat', name: 'Oat drink', priceMinor: 220 }, { id: 'soy', name: { de: 'Sojadrink', en: 'Soy drink' }, priceMinor: 250 }]);
    let p = withReplacement(withUnavailable(pictureOf(null), 'milk', true), milk, oatItem!, 0);
    p = withReplacement(p, milk, soyItem!, 2);
    expect(p.replacements).toEqual([{ forExternalId: 'milk', sku: 'soy', name: 'Soy drink', qty: 2, unitPriceMinor: 250, catalogItemId: 'soy' }]);
    expect(withReplacement(pictureOf(null), milk, oatItem!, 0).replacements[0]?.qty).toBe(1);
  });
});
