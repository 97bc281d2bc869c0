import { describe, expect, it } from 'vitest';

import { tabNameShown } from './platforms';

describe('an order tab name as shown', () => {
  it.each([
    ['the engine form of a platform order', 'wolt #C3', 'wolt', 'Wolt #C3'],
    ['a platform order without a code', 'ubereats', 'ubereats', 'Uber Eats'],
    ['a name a person typed', 'wolt regulars', 'wolt', 'wolt regulars'],
    ['an order of no platform', 'wolt #C3', null, 'wolt #C3'],
    ['an unknown platform', 'acme #7', 'acme', 'acme #7'],
  ])('%s', (_, tab, platform, shown) => {
    expect(tabNameShown(tab, platform)).toBe(shown);
  });
});
