import { describe, expect, it } from 'vitest';

import type { PlatformCategory, PlatformItem } from './platform-catalog';
import { readMarkup, seedSections, validGtin, withoutMarkup } from './seeding';

describe('taking a markup off', () => {
  it.each([
    [1250, 25, 1000],
    [125, 25, 100],
    [999, 0, 999],
    [4, 60, 3], // 2.5 rounds up
    [3, 60, 2], // 1.875
    [0, 99, 0],
  ])('%i with markup %i is %i', (minor, markup, house) => {
    expect(withoutMarkup(minor, markup)).toBe(house);
  });

  it.each([['', 0], [' 0 ', 0], ['25', 25], ['99', 99]])('%j reads as %i', (typed, markup) => {
    expect(readMarkup(typed)).toEqual({ markup });
  });
  it.each(['100', '-1', '2.5', 'abc', '1e1'])('%j is refused', (typed) => {
    expect(readMarkup(typed)).toEqual({ problem: true });
  });
});

it.each([['4006381333931', true], ['4006381333932', false], ['96385074', true], ['036000291452', true], ['12345', false]])(
  'GTIN %s valid: %s', (code, valid) => expect(validGtin(code)).toBe(valid));

const item = (over: Partial<PlatformItem>): PlatformItem => ({ sku: 'X', name: 'X', price: 1000, currency: 'EUR', available: true, images: [], categories: [], ...over });

describe('copying a platform catalog', () => {
  const tree: PlatformCategory[] = [
    { id: '1', name: 'Food', nameLocalized: { 'de-DE': 'Essen' } },
    { id: '2', name: 'Burgers', parentId: '1' },
    { id: '3', name: 'Vegan burgers', parentId: '2' },
    { id: '4', name: 'Drinks' },
    { id: '5', name: 'Empty' },
  ];

  const items: PlatformItem[] = [
    item({
      sku: 'A1', name: 'Tofu burger', nameLocalized: { de_DE: 'Tofuburger', 'de-AT': 'Tofulaibchen', fi: '' }, price: 1250, categories: [{ name: 'Vegan burgers' }],
      barcodes: ['4006381333931', '4006381333932'], labels: ['spicy_mild', 'spicy_hot', 'vegan', 'vegan'], images: ['local:abc', 'https://img/x.jpg'],
      optionGroups: [{ name: 'Size', min: 1, max: 1, options: [{ name: 'Large', price: 125 }, { name: 'Small', price: 0 }] }, { name: 'None', options: [] }],
      fees: [{ name: 'Cup', price: 20 }],
    }),
    item({ sku: 'A1', name: 'Second A1' }),
    item({ sku: '  ', name: 'No code' }),
    item({ sku: 'B2', name: 'Cola', price: 250, categories: [{ name: 'Getränke' }], barcodes: [' 4006381333931 '] }),
    item({ sku: 'C3', name: 'Fries', categories: [{ name: 'Essen' }] }),
    item({ sku: 'D4', name: '' }),
  ];

  const { sections, report } = seedSections(items, tree, 25, 'en');

  it('keeps each code and each barcode once and counts what it left out', () => {
    expect(report).toMatchObject({
      items: 4, skippedNoIdentity: 1, duplicateSkus: 1, duplicateBarcodes: 1, invalidBarcodes: 1, withFees: 1, withPhotos: 1, withOptionGroups: 1,
      example: { name: 'Tofu burger', platformMinor: 1250, houseMinor: 1000 },
    });
  });

  it('folds the tree to two levels, drops empty sections and puts the rest under Other', () => {
    const shape = sections.map((s) => [s.id, s.items.map((i) => i.id), s.sections.map((c) => [c.id, c.items.map((i) => i.id)])]);
    expect(shape).toEqual([
      ['food', ['C3'], [['burgers', ['A1']]]],
      ['getr-nke', ['B2'], []],
      ['other', ['D4'], []],
    ]);
    expect(report).toMatchObject({ sections: 3, subsections: 1 });
    expect(sections[0]!.title).toEqual({ de: 'Essen', en: 'Food' });
  });

  it('writes the item in the catalog form, prices without the markup', () => {
    const burger = sections[0]!.sections[0]!.items[0]!;
    expect(burger).toEqual({
      id: 'A1', name: { de: 'Tofuburger', en: 'Tofu burger' }, priceMinor: 1000, imageUrl: 'https://img/x.jpg', spiceLevel: 3, tags: ['vegan'],
      barcodes: ['4006381333931'],
      modifications: [{
        slug: 'size', label: { en: 'Size' }, type: 'choose-one', required: true,
        options: [{ slug: 'large', label: { en: 'Large' }, priceDeltaMinor: 100 }, { slug: 'small', label: { en: 'Small' } }],
      }],
    });
    expect(sections[2]!.items[0]!.name).toEqual({ en: 'D4' });
  });
});
