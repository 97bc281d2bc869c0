import { describe, expect, it } from 'vitest';

import { compareWithPlatform, nothingChanges, stayingCount, type MenuItem } from './compare';
import { asListed, blockedItems, readMenuSources, toPlatformItems, withStock, type ConvertInputs, type MenuSource, type PlatformItem } from './convert';
import { canonicalJson, cyrb53, fingerprint, hashOf } from './hash';
import { itemLabels } from './labels';
import { preparePhoto, livesOnTerminal, type PhotoTools } from './photos';
import { driftSince, publishedRecord, readLastPublished } from './record';

const inputs = (over: Partial<ConvertInputs> = {}): ConvertInputs => ({ venueCurrency: 'EUR', priceList: null, excludedLabels: [], packagingOn: false, tax: null, ...over });

// A catalog document of one brand; items given as the catalog tab writes them.
function sources(items: Record<string, unknown>[], more: Record<string, unknown>[] = []): MenuSource[] {
  return readMenuSources({
    brands: [{ brand: 'b', sections: [{ id: 's1', title: { en: 'Mains' }, items, sections: [{ id: 's2', title: {}, items: more }] }] }],
  }, 'b');
}
const item = (id: string, over: Record<string, unknown> = {}) => ({ id, name: { en: id }, priceMinor: 1000, ...over });

describe('hash', () => {
  it.each([
    ['the empty text', '', 'wvjl67o803'],
    ['the text group of an item named only "Burger"', canonicalJson(['Burger', undefined, undefined, undefined]), 'gsse81yluj'],
    ['the price group of 800 EUR without a unit', canonicalJson([800, 'EUR', undefined]), '23jkku8fv6e'],
  ])('%s', (_what, text, hash) => expect(cyrb53(text)).toBe(hash));

  it('writes objects with their present keys sorted, whatever the order they were built in', () => {
    expect(canonicalJson({ b: 1, a: [null, undefined], c: undefined })).toBe('{"a":[null,u],"b":1}');
    expect(hashOf({ x: 1, y: { q: 'a', p: 2 } })).toBe(hashOf({ y: { p: 2, q: 'a' }, x: 1 }));
  });
});

describe('labels', () => {
  it.each([
    ['GF, medium spice, 18+', ['GF'], 2, 18, ['spicy_medium', 'gluten_free', 'alcohol']],
    ['a spice level replaces the plain tag', [' Spicy ', 'vegan'], 3, null, ['spicy_hot', 'vegan']],
    ['the plain tag stays without a level', ['spicy'], null, null, ['spicy']],
    ['tobacco at 18 is not alcohol', ['tobacco'], null, 18, ['tobacco']],
    ['under 18 adds nothing; unknown and grade tags give nothing', ['spicy_hot', 'alcohol', 'organic'], 1, 16, ['spicy_mild']],
  ])('%s', (_what, tags, spice, age, labels) => expect(itemLabels(tags, spice, age)).toEqual(labels));
});

describe('conversion', () => {
  it('publishes a list in another currency only for the items it prices, moving surcharges only where the list does not price', () => {
    const priceList = { id: 'usd', currency: 'USD', prices: { a: 1100 }, adjustBp: 1000 };
    const option = { slug: 'size', type: 'choose-one', required: true, options: [{ slug: 'big', label: { en: 'Big' }, priceDeltaMinor: 105 }] };
    const items = sources([item('a', { modifications: [option] }), item('b', { modifications: [option] })]);
    const out = toPlatformItems(items, inputs({ priceList }));
    expect(out.map((i) => [i.sku, i.basePrice, i.currency])).toEqual([['a', 1100, 'USD']]);
    expect(out[0]?.modifierGroups?.[0]).toMatchObject({ min: 1, max: 1, options: [{ sku: 'big', price: 105 }] });
    const same = toPlatformItems(items, inputs({ priceList: { ...priceList, currency: null } }));
    expect(same.map((i) => [i.sku, i.basePrice, i.modifierGroups?.[0]?.options[0]?.price])).toEqual([['a', 1100, 105], ['b', 1100, 116]]);
  });

  it('turns a cup sold twice with a drink into a fee and leaves the cup and inactive items off', () => {
    const items = sources([
      item('cola', { packagingItems: [{ itemId: 'cup', qty: 2 }, { itemId: 'lid' }] }),
      item('cup', { name: { en: 'Cup', de: 'Becher' }, priceMinor: 25, packagingClass: 'cup' }),
      item('lid', { priceMinor: 5, packagingClass: 'container' }),
      item('old', { active: false }),
    ]);
    const out = toPlatformItems(items, inputs({ packagingOn: true }));
    expect(out.map((i) => i.sku)).toEqual(['cola']);
    expect(out[0]?.fees).toEqual([
      { id: 'cup', sku: 'cup', name: 'Cup', nameLocalized: { 'en-US': 'Cup', 'de-DE': 'Becher' }, class: 'cup', amountMinor: 25, multiplier: 2 },
      { id: 'lid', sku: 'lid', name: 'lid', nameLocalized: { 'en-US': 'lid' }, class: 'container', amountMinor: 5 },
    ]);
    expect(toPlatformItems(items, inputs()).map((i) => [i.sku, i.fees])).toEqual([['cola', undefined], ['cup', undefined], ['lid', undefined]]);
  });

  it.each([
    ['per piece, 2,700 on hand less 500 reserved', null, 2700, { stockQuantity: 2 }],
    ['by the kilogram, 1,250 available', 'kg', 1250, { stockQuantity: 1250, stockUnit: 'g', sellingUnit: 'kg' }],
    ['by the gram, 1,250 available', 'g', 1250, { stockQuantity: 1, stockUnit: 'g', sellingUnit: 'g' }],
    ['by the litre, none left', 'l', 300, { stockQuantity: 0, stockUnit: 'ml', sellingUnit: 'l' }],
  ])('stock %s', (_what, soldBy, onHand, expected) => {
    const reserved = soldBy === null ? 500 : soldBy === 'l' ? 900 : 0;
    const stocked = withStock(sources([item('x', soldBy ? { soldBy } : {})]), 'b', [{ id: 'item:b:x', onHandMilli: onHand, reservedMilli: reserved }]);
    const [out] = toPlatformItems(stocked, inputs());
    expect({ stockQuantity: out?.stockQuantity, stockUnit: out?.stockUnit, sellingUnit: out?.sellingUnit }).toEqual({ stockUnit: undefined, sellingUnit: undefined, ...expected });
  });

  it('gives every field its platform form', () => {
    const items = sources([], [item('x', {
      name: { de: 'Wurst', en: '' }, description: { en: 'Hot' }, barcodes: [{ code: '4006381333932', kind: 'gtin' }, { code: '4006381333931', kind: 'ean' }, { code: '4006381333931', kind: 'gtin' }],
      tags: ['vegan'], sellingHours: [{ day: 1, open: '10:00', close: '14:00' }, { day: 9, open: '10:00', close: '11:00' }],
      promotionPercent: 10, noDiscounts: true, taxRate: 'food', imageUrl: 'https://cdn.example/x.jpg', inStock: false,
    })]);
    const tax = { rates: [{ id: 'std', bp: 2000 }, { id: 'food', bp: 1000, toGoBp: 700 }], defaultRateId: 'std' };
    expect(toPlatformItems(items, inputs({ tax, excludedLabels: ['vegetarian'] }))[0]).toEqual({
      sku: 'x', name: 'Wurst', basePrice: 1000, currency: 'EUR', available: false, categoryPath: ['s2'], posRef: { variantId: 'x' },
      gtin: '4006381333931', imageUrl: 'https://cdn.example/x.jpg', nameLocalized: { 'de-DE': 'Wurst' }, description: 'Hot',
      descriptionLocalized: { 'en-US': 'Hot' }, labels: ['vegan'], sellingHours: [{ day: 1, open: '10:00', close: '14:00' }],
      promotionPercent: 10, noDiscounts: true, taxRatePercent: 7,
    });
    expect(toPlatformItems(items, inputs({ tax, excludedLabels: ['vegan'] }))[0]?.labels).toBeUndefined();
  });

  it('previews the listing rules: exclusions, overrides, a markup rounded halves upward', () => {
    const items = toPlatformItems(sources([item('a', { priceMinor: 250 }), item('b'), item('c')]), inputs());
    const listed = asListed(items, { excludedSkus: ['c'], itemOverrides: { b: 999 }, markupPercent: 10, nameOverrides: { a: 'A!' } });
    expect(listed.map((i) => [i.sku, i.publishedPrice, i.publishedName, i.basePrice])).toEqual([['a', 275, 'A!', 250], ['b', 999, 'b', 1000]]);
  });

  it('blocks items a listing cannot take, merging reasons', () => {
    const option = { slug: 'g', options: [{ slug: 'o' }] };
    const all = sources([
      item('opts', { modifications: [option], sellingHours: [{ day: 0, open: '09:00', close: '10:00' }] }),
      item('rope', { soldBy: 'm' }),
      item('plain'),
    ]);
    const out = toPlatformItems(all, inputs());
    expect([...blockedItems(out, all, { supportsOptionGroups: false, supportsSellingHours: false })]).toEqual([
      ['opts', ['option_groups', 'selling_hours']], ['rope', ['measure']],
    ]);
    expect([...blockedItems(out, all, {})]).toEqual([['rope', ['measure']]]);
  });
});

const platformItem = (sku: string, over: Partial<PlatformItem> = {}): PlatformItem => ({ sku, name: sku, basePrice: 100, currency: 'EUR', available: true, categoryPath: ['Mains'], ...over });

describe('drift since the last publication', () => {
  const before = [platformItem('a'), platformItem('b'), platformItem('c')];
  const record = publishedRecord(before, ['z'], '2026-01-01T10:00:00.000Z');
  const reread = readLastPublished(JSON.parse(JSON.stringify({ 'v/wolt': record })), 'v/wolt');

  it('reads back what it stored, and nothing from an entry without its time', () => {
    expect(reread).toEqual(record);
    expect(readLastPublished({ 'v/wolt': { items: {} } }, 'v/wolt')).toBeNull();
  });

  it.each([
    ['nothing', before, { added: [], removed: [], changed: [], reordered: false }],
    ['a refused item is not new', [...before, platformItem('z')], { added: [], removed: [], changed: [], reordered: false }],
    ['new, removed and changed', [platformItem('a', { basePrice: 90, imageUrl: 'x' }), platformItem('c'), platformItem('n')],
      { added: ['n'], removed: ['b'], changed: [['a', ['price', 'photo']]], reordered: false }],
    ['reordered', [before[2]!, before[0]!, before[1]!], { added: [], removed: [], changed: [], reordered: true }],
    ['a removal alone does not reorder', [before[0]!, before[2]!], { added: [], removed: ['b'], changed: [], reordered: false }],
  ])('%s', (_what, now, expected) => {
    const drift = driftSince(now, reread!);
    expect(drift && { ...drift, changed: [...drift.changed] }).toEqual(expected);
  });
});

describe('comparison with the platform', () => {
  const menu = (over: Partial<MenuItem> & { sku?: string }): MenuItem => ({ name: over.sku ?? 'x', price: 100, ...over });

  it('sorts each difference into its list and counts the rest as staying', () => {
    const items = asListed([
      platformItem('same'), platformItem('new'), platformItem('renamed', { name: 'New name' }), platformItem('dearer', { basePrice: 120 }),
      platformItem('badged', { labels: ['vegan', 'halal'] }), platformItem('cup', { fees: [{ id: 'c', sku: 'c', name: 'Cup', class: 'cup', amountMinor: 25, multiplier: 2 }] }),
      platformItem('hours', { sellingHours: [{ day: 1, open: '10:00', close: '11:00' }] }),
    ], {});
    const platform = [
      menu({ sku: 'same' }), menu({ sku: 'renamed' }), menu({ sku: 'dearer' }), menu({ sku: 'badged', labels: ['vegan'] }),
      menu({ sku: 'cup', fees: [{ name: 'c', price: 25 }] }), menu({ sku: 'hours' }), menu({ sku: 'gone' }), menu({ name: 'No code' }),
    ];
    const record = publishedRecord([platformItem('hours'), platformItem('same', { imageUrl: 'old' })], [], 'then');
    const drift = driftSince(items, record);
    const review = compareWithPlatform(items, platform, { vegan: 'VG' }, record, drift);
    expect(review.added).toEqual([{ sku: 'new', name: 'new', price: 100 }]);
    expect(review.renamed).toEqual([{ sku: 'renamed', from: 'renamed', to: 'New name' }]);
    expect(review.repriced).toEqual([{ sku: 'dearer', name: 'dearer', from: 100, to: 120 }]);
    expect(review.relabelled).toEqual([]);
    expect(review.fees).toEqual([{ sku: 'cup', name: 'cup', from: 'c:25:1', to: 'c:25:2', source: 'platform' }]);
    expect(review.hours).toEqual([{ sku: 'hours', name: 'hours', from: 0, to: 1 }]);
    expect(review.removed.map((r) => r.name)).toEqual(['gone', 'No code']);
    expect(review.more).toEqual([{ sku: 'same', name: 'same', groups: ['photo'] }]);
    expect([review.unchanged, stayingCount(review), nothingChanges(review)]).toEqual([2, 1, false]);
    // Without labelTags every label counts.
    expect(compareWithPlatform(items, platform, null, null, null).relabelled).toEqual([{ sku: 'badged', name: 'badged', from: ['vegan'], to: ['halal', 'vegan'] }]);
  });

  it('compares promotions with the platform when it reads them back, else with the last publish', () => {
    const items = asListed([platformItem('p', { promotionPercent: 20 })], {});
    const last = publishedRecord([platformItem('p', { promotionPercent: 10 })], [], 'then');
    expect(compareWithPlatform(items, [menu({ sku: 'p', promotionPercent: 20 })], null, last, null).promotions).toEqual([]);
    expect(compareWithPlatform(items, [menu({ sku: 'p' })], null, last, null).promotions)
      .toEqual([{ sku: 'p', name: 'p', from: { percent: 10, noDiscounts: false }, to: { percent: 20, noDiscounts: false }, source: 'last' }]);
    expect(nothingChanges(compareWithPlatform(items, [menu({ sku: 'p' })], null, null, null))).toBe(true);
  });
});

describe('photos', () => {
  it.each([
    ['https://cdn.example/a.jpg', false], ['http://cdn.example/a.jpg', false], ['https://shop.invalid/a.jpg', true],
    ['http://localhost:8080/a.png', true], ['https://pos.local/a.png', true], ['http://127.0.0.2/a.png', true],
    ['local:3f2a', true], ['data:image/png;base64,AA==', true], ['not an address', true], ['ftp://cdn.example/a.jpg', true],
  ])('%s lives on this terminal: %s', (address, local) => expect(livesOnTerminal(address)).toBe(local));

  const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0];
  const WEBP = [0x52, 0x49, 0x46, 0x46, 0, 0, 0, 0, 0x57, 0x45, 0x42, 0x50];
  const GIF = [0x47, 0x49, 0x46, 0x38, 0x39, 0x61];
  const dataOf = (bytes: number[], type: string) => `data:${type};base64,${btoa(String.fromCharCode(...bytes))}`;
  const tools: PhotoTools = {
    fetchStored: async (address) => (address === 'local:png' ? Uint8Array.from(PNG) : null),
    redrawAsPng: async () => Uint8Array.from(PNG),
    measure: async () => ({ width: 1200, height: 800 }),
  };

  it.each([
    ['WebP at a data address becomes PNG', dataOf(WEBP, 'image/webp'), 'image/png'],
    ['a GIF cannot leave', dataOf(GIF, 'image/gif'), null],
    ['the gallery picture comes from the image store', 'local:png', 'image/png'],
    ['one the store does not hold cannot leave', 'local:other', null],
    ['a type named wrongly is read from the bytes', dataOf(GIF, 'image/png'), null],
  ])('%s', async (_what, address, type) => {
    expect((await preparePhoto(address, tools))?.type ?? null).toBe(type);
  });
});

it('fingerprints the same items the same, and the layout follows the order', () => {
  const a = [platformItem('a'), platformItem('b')];
  expect(fingerprint(a)).toEqual(fingerprint(JSON.parse(JSON.stringify(a))));
  expect(fingerprint(a).layout).not.toBe(fingerprint([a[1]!, a[0]!]).layout);
});
