import { describe, expect, it } from 'vitest';

import { countryName, locationText, supplySettings } from './rules';

describe('the supply settings as read', () => {
  it('upper-cases the country and takes what is not stored as off and empty', () => {
    expect(supplySettings({ 'supply.enabled': true, 'supply.city': 'Graz', 'venue.country': ' de ' })).toEqual({ enabled: true, city: 'Graz', country: 'DE' });
    expect(supplySettings({})).toEqual({ enabled: false, city: '', country: '' });
  });
});

describe('where the venue is', () => {
  it.each([
    [{ city: 'Ljubljana', country: 'SI' }, 'Ljubljana, Slovenia'],
    [{ city: '', country: 'DE' }, 'Germany'],
    [{ city: 'Graz', country: '' }, 'Graz'],
    [{ city: 'Graz', country: 'AUT' }, 'Graz, AUT'],
    [{ city: '', country: '' }, null],
  ])('%j is shown as %s', (settings, shown) => expect(locationText(settings, 'en')).toBe(shown));

  it('names only a two-letter code', () => {
    expect(countryName('DE', 'en')).toBe('Germany');
    expect(countryName('DE', 'de')).toBe('Deutschland');
    expect(countryName('AUT', 'en')).toBeNull();
  });
});
