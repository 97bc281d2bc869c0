import { describe, expect, it } from 'vitest';

import type { MenuItem } from './compare';
import type { PlatformItem, PriceList } from './convert';
import {
  checkPhotos, labelRows, languagesPatch, platformCategories, priceListState, selectableLists, withBinding, withLabel,
} from './settings';

const item = (sku: string, imageUrl?: string): PlatformItem => ({
  sku, name: sku.toUpperCase(), basePrice: 100, currency: 'EUR', available: true, categoryPath: ['Mains'], ...(imageUrl ? { imageUrl } : {}),
});
const onPlatform = (sku: string, images: string[] = [], categories: string[] = []): MenuItem => ({
  sku, name: sku, price: 100, images, categories: categories.map((name) => ({ name })),
});

describe('photo check', () => {
  const items = [item('burger', 'local:abc'), item('fries', 'https://cdn.example.com/f.jpg'), item('soup', 'local:def'), item('water')];

  it('says there is nothing to compare when the platform served no items', () => {
    expect(checkPhotos(items, [], new Map())).toEqual({ kind: 'nothing_served' });
  });

  it('counts only the items with photos, an arrival being an item of that code with an image', () => {
    const all = [onPlatform('burger', ['u1']), onPlatform('fries', ['u2']), onPlatform('soup', ['u3']), onPlatform('water')];
    expect(checkPhotos(items, all, new Map())).toEqual({ kind: 'all_arrived', count: 3 });
  });

  it('names the missing photos, and of those the ones the platform can never fetch', () => {
    const some = [onPlatform('burger'), onPlatform('fries'), onPlatform('soup', ['u3'])];
    expect(checkPhotos(items, some, new Map())).toEqual({
      kind: 'some_missing', arrived: 1, total: 3, missing: ['BURGER', 'FRIES'], cannotArrive: ['BURGER'],
    });
  });

  it('goes by the address handed over on this visit, which the platform can fetch', () => {
    const none = [onPlatform('burger'), onPlatform('fries'), onPlatform('soup')];
    const check = checkPhotos(items, none, new Map([['local:abc', 'https://bridge.example.com/photos/1']]));
    expect(check).toMatchObject({ kind: 'some_missing', cannotArrive: ['SOUP'] });
  });
});

describe('languages a listing takes', () => {
  const venue = ['en', 'de', 'fr'];
  it.each([
    ['turning one off from all on lists the others', null, 'de', false, ['en', 'fr']],
    ['turning the last one back on sends null', ['en', 'fr'], 'de', true, null],
    ['a listing tag of the same base language counts as taken', ['en-US', 'de-DE'], 'fr', false, ['en', 'de']],
    ['the base language stays on though the listing leaves it out', ['de'], 'fr', true, null],
    ['turning one on keeps what was off', ['en'], 'fr', true, ['en', 'fr']],
  ] as const)('%s', (_what, listing, language, on, patch) => {
    expect(languagesPatch(venue, listing, language, on)).toEqual(patch);
  });
});

describe('price list', () => {
  const lists: PriceList[] = [
    { id: 'eur', name: 'Delivery' }, { id: 'sek', name: 'Swedish', currency: 'SEK' }, { id: 'usd', name: 'Dollars', currency: 'USD' },
    { id: 'own', name: 'Own', currency: 'EUR' },
  ];
  it.each([
    ['the venue currency only', null, null, ['eur', 'own']],
    ['and the platform currency', 'SEK', null, ['eur', 'sek', 'own']],
    ['and the bound list whatever its currency', null, 'usd', ['eur', 'usd', 'own']],
  ] as const)('offers lists in %s', (_what, platformCurrency, bound, ids) => {
    expect(selectableLists(lists, 'EUR', platformCurrency, bound).map((l) => l.id)).toEqual(ids);
  });

  it.each([
    ['a markup without a list blocks the chooser', null, null, 10, true, [{ kind: 'markup_blocks', percent: 10 }]],
    ['a markup with a list warns it applies on top', lists[0]!, 'eur', 10, false, [{ kind: 'markup_on_top', percent: 10 }, { kind: 'hint_same_currency' }]],
    ['a bound list that is gone warns base prices publish', null, 'gone', undefined, false, [{ kind: 'missing_list' }]],
    ['a list in another currency says items it lacks are left off', lists[1]!, 'sek', 0, false, [{ kind: 'hint_other_currency', currency: 'SEK' }]],
    ['base prices and no markup say nothing', null, null, undefined, false, []],
  ] as const)('%s', (_what, list, bound, markup, disabled, notes) => {
    expect(priceListState(list, bound, markup, 'EUR')).toEqual({ disabled, notes });
  });

  it('binds the listing, keeps the other listings, and removes the entry for base prices', () => {
    const bound = withBinding({ 'v::glovo': 'x' }, 'v::wolt', 'eur');
    expect(bound).toEqual({ 'v::glovo': 'x', 'v::wolt': 'eur' });
    expect(withBinding(bound, 'v::wolt', null)).toEqual({ 'v::glovo': 'x' });
    expect(withBinding('not an object', 'v::wolt', 'eur')).toEqual({ 'v::wolt': 'eur' });
  });
});

describe('labels on a listing', () => {
  it('is on only where the platform has a tag and the label is not kept off', () => {
    const rows = labelRows({ vegan: 'VG', halal: 'H' }, ['halal']);
    expect(rows.filter((r) => r.tag !== null || r.on)).toEqual([{ slug: 'vegan', tag: 'VG', on: true }, { slug: 'halal', tag: 'H', on: false }]);
    expect(rows).toHaveLength(23);
  });

  it('keeps the excluded list in label order, and removes the entry when nothing is kept off', () => {
    const off = withLabel({ 'v::glovo': ['vegan'] }, 'v::wolt', ['halal'], 'vegan', false);
    expect(off).toEqual({ document: { 'v::glovo': ['vegan'], 'v::wolt': ['vegan', 'halal'] }, excluded: ['vegan', 'halal'] });
    const back = withLabel(off.document, 'v::wolt', ['halal'], 'halal', true);
    expect(back).toEqual({ document: { 'v::glovo': ['vegan'] }, excluded: [] });
  });
});

describe('categories of a menu edited in place', () => {
  it('counts items per category name, adds the empty categories the platform lists, and sorts by name', () => {
    const items = [onPlatform('a', [], ['Mains']), onPlatform('b', [], ['Mains', 'Burgers']), onPlatform('c', [], ['Drinks'])];
    const tree = { categories: [{ id: '1', name: 'Mains' }, { id: '2', name: 'Desserts' }, { id: '3', name: '  ' }, { id: '4' }] };
    expect(platformCategories(items, tree)).toEqual([
      { name: 'Burgers', items: 1 }, { name: 'Desserts', items: 0 }, { name: 'Drinks', items: 1 }, { name: 'Mains', items: 2 },
    ]);
  });

  it('lists the items\' categories alone when the platform lists none', () => {
    expect(platformCategories([onPlatform('a', [], ['Mains', 'Mains'])], null)).toEqual([{ name: 'Mains', items: 1 }]);
  });
});
