import { describe, expect, it } from 'vitest';

import { menuBrand, productsLine } from './platform-rows';

const items = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `p${i}`, price: 100 }));
const mappings = (n: number) => ({ mappings: [...Array.from({ length: n }, (_, i) => ({ externalItemId: `p${i}`, posVariantId: `v${i}` })), { externalItemId: 7 }] });

describe('a listing row’s products', () => {
  it.each([
    ['the whole menu read', { items: items(3), truncated: false }, mappings(2), { key: 'products', listed: '3', mapped: '2' }],
    ['a menu read that stopped at its page limit', { items: items(2000), truncated: true }, mappings(0), { key: 'products', listed: '2000+', mapped: '0' }],
    ['the mappings unreadable', { items: items(1), truncated: false }, null, { key: 'products', listed: '1', mapped: '—' }],
    ['the menu unreadable', null, mappings(4), { key: 'mappings_stored', mapped: 4 }],
    ['nothing readable', null, null, null],
  ])('with %s', (_name, menu, stored, line) => expect(productsLine(menu, stored)).toEqual(line));

  it('are published from the venue’s fallback brand, else its first', () => {
    expect([menuBrand({ brands: ['a', 'b'], fallbackBrand: 'b' }), menuBrand({ brands: ['a'], fallbackBrand: '' }), menuBrand({ brands: [], fallbackBrand: '' })]).toEqual(['b', 'a', null]);
  });
});
