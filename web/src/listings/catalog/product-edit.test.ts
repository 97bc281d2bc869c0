import { describe, expect, it } from 'vitest';

import type { PlatformItem } from './platform-catalog';
import { catalogLanguages, formOf, productLanguages, translationMark, upsertOf, venueItemOf, withPicked, type ProductForm, type VenueItem } from './product-edit';

const item = (over: Partial<PlatformItem> = {}): PlatformItem => ({
  sku: 'W-SOUP', name: 'Tomato soup', price: 1250, currency: 'EUR', available: false, images: [], categories: [{ name: 'Soups' }],
  nameLocalized: { 'de-DE': 'Tomatensuppe', fi: 'Tomaattikeitto' }, descriptionLocalized: { fi: 'Kuuma' }, ...over,
});
const parse = (typed: string) => (/^\d+(\.\d{1,2})?$/.test(typed.trim()) ? Math.round(Number(typed) * 100) : undefined);

describe('the languages of a product on the platform', () => {
  it.each([
    ['its own, then the venue\'s not yet carried by base', ['de', 'en', 'FI'], ['de-DE', 'fi', 'en']],
    ['without venue languages, its own', [], ['de-DE', 'fi']],
  ])('%s', (_name, venue, languages) => {
    expect(productLanguages(item(), venue)).toEqual(languages);
  });

  it('offers the tags the catalog holds, sorted', () => {
    expect(catalogLanguages([item(), item({ nameLocalized: undefined, descriptionLocalized: undefined, categories: [{ name: 'S', nameLocalized: { ar: 'ش' } }] })],
      [{ id: '1', name: 'Soups', nameLocalized: { 'sv-SE': 'Soppor' } }])).toEqual(['ar', 'de-DE', 'fi', 'sv-SE']);
  });
});

describe('the one upsertItem a save sends', () => {
  const form = (patch: Partial<ProductForm> = {}): ProductForm => ({ ...formOf(item(), ['de-DE', 'fi', 'en'], 2), ...patch });

  it('sends the product sellable, its translations set or removed, and leaves option groups alone unless asked', () => {
    const f = form({ description: '  Hot  ', translations: { 'de-DE': { name: '', description: '' }, fi: { name: 'Keitto', description: 'Kuuma' }, en: { name: 'Soup', description: '' } } });
    expect(upsertOf(f, item(), 'EUR', parse)).toEqual({ op: 'upsertItem', item: {
      sku: 'W-SOUP', name: 'Tomato soup', basePrice: 1250, currency: 'EUR', available: true, categoryPath: ['Soups'],
      nameLocalized: { fi: 'Keitto', en: 'Soup' }, description: 'Hot', descriptionLocalized: { fi: 'Kuuma' },
    } });
  });

  it('leaves the maps out when no language keeps any text', () => {
    const empty = { name: '', description: '' };
    const sent = upsertOf(form({ translations: { 'de-DE': empty, fi: empty } }), item(), 'EUR', parse)!.item;
    expect(['nameLocalized', 'description', 'descriptionLocalized'].filter((k) => k in sent)).toEqual([]);
  });

  it('writes option groups: exactly one is 1..1, else 0..the option count, an unreadable charge 0', () => {
    const groups = [
      { name: 'Bread', exactlyOne: true, options: [{ name: 'Rye', code: 'rye', extra: '0.50' }] },
      { name: 'Extras', exactlyOne: false, options: [{ name: 'Cheese', code: 'ch', extra: 'lots' }, { name: 'Ham', code: 'ham', extra: '1' }] },
    ];
    expect(upsertOf(form({ groups }), item(), 'EUR', parse)!.item.modifierGroups).toEqual([
      { id: 'Bread', name: 'Bread', min: 1, max: 1, options: [{ sku: 'rye', name: 'Rye', price: 50 }] },
      { id: 'Extras', name: 'Extras', min: 0, max: 2, options: [{ sku: 'ch', name: 'Cheese', price: 0 }, { sku: 'ham', name: 'Ham', price: 100 }] },
    ]);
    expect(upsertOf(form({ groups: [] }), item(), 'EUR', parse)!.item.modifierGroups).toEqual([]);
  });

  it.each([
    ['no name', { name: '  ' }], ['no price', { price: '' }], ['a price below 0', { price: '-1' }], ['no category', { category: '' }], ['no code', { sku: ' ' }],
  ])('cannot be sent with %s', (_name, patch) => {
    expect(upsertOf(form(patch), item(), 'EUR', (typed) => (typed.trim() === '' ? undefined : Number(typed) * 100))).toBeNull();
  });
});

describe('a new product on the platform', () => {
  const soup: VenueItem = { id: 'soup', name: { fi: 'Keitto', en: 'Soup' }, priceMinor: 1250 };

  it('takes a picked catalog item\'s id as its code, its name and its price, and always sends its option groups', () => {
    const blank = formOf(null, ['fi'], 2);
    const picked = withPicked({ ...blank, category: 'Soups' }, soup, 2);
    expect(upsertOf(picked, null, 'EUR', parse)).toEqual({ op: 'upsertItem', item: {
      sku: 'soup', name: 'Soup', basePrice: 1250, currency: 'EUR', available: true, categoryPath: ['Soups'], modifierGroups: [],
    } });
    // In a currency without decimals the copied price keeps its value.
    expect(withPicked(blank, { ...soup, priceMinor: 1250 }, 0).price).toBe('1250');
  });

  it('cannot be sent before a code is picked or typed', () => {
    expect(upsertOf({ ...formOf(null, [], 2), name: 'Soup', price: '1', category: 'Soups' }, null, 'EUR', parse)).toBeNull();
  });
});

describe('how a platform translation stands against the venue\'s catalog item', () => {
  const venue: VenueItem = { id: 'soup', name: { en: 'Soup', de: 'Suppe', fi: '' }, priceMinor: 500 };
  it.each([
    ['the venue\'s own, by the same tag', 'en', 'Soup', 'yours'],
    ['the venue\'s own, by base language and with spaces', 'de-DE', ' Suppe ', 'yours'],
    ['changed on the platform', 'de', 'Tomatensuppe', 'changed'],
    ['one the venue does not have', 'sv', 'Soppa', 'platform'],
    ['one the venue left empty', 'fi', 'Keitto', 'platform'],
    ['no name in that language on the platform', 'en', undefined, null],
  ] as const)('%s', (_name, tag, theirs, mark) => {
    expect(translationMark(theirs, venue, tag)).toBe(mark);
  });

  it('has nothing to compare with an item the venue names in one plain text, or without an item', () => {
    expect(translationMark('Soup', { ...venue, name: 'Soup' }, 'en')).toBe('platform');
    expect(translationMark('Soup', undefined, 'en')).toBeNull();
  });

  it('finds the catalog item by the mapping first, else by the code being its id', () => {
    const items: VenueItem[] = [venue, { id: 'W-CAKE', name: 'Cake', priceMinor: 1 }, { id: 'W-SOUP', name: 'Other', priceMinor: 1 }];
    const mappings = new Map([['W-SOUP', 'soup'], ['W-CAKE', 'cake-of-another-brand']]);
    expect(venueItemOf('W-SOUP', mappings, items)?.id).toBe('soup');
    // Mapped to an item this brand does not hold: the code itself still names one.
    expect(venueItemOf('W-CAKE', mappings, items)?.name).toBe('Cake');
    expect(venueItemOf('W-TEA', mappings, items)).toBeUndefined();
    expect(venueItemOf('W-SOUP', mappings, null)).toBeUndefined();
  });
});
