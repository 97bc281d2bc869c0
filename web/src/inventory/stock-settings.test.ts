import { describe, expect, it } from 'vitest';

import { tickField, withPlace } from './stock-settings';

describe('stock settings lists', () => {
  it('adds a place once, trimmed, and never a blank one', () => {
    let places: string[] = [];
    for (const typed of ['Fridge 2', ' Rack B3 ', 'Fridge 2', '   ']) places = withPlace(places, typed) ?? places;
    expect(places).toEqual(['Fridge 2', 'Rack B3']);
  });

  it('writes the ticked fields in their fixed order, dropping what it does not know', () => {
    expect(tickField(['expiry', 'colour'], 'cost', true)).toEqual(['cost', 'expiry']);
    expect(tickField(['cost', 'lot'], 'cost', false)).toEqual(['lot']);
  });
});
