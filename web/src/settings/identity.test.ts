import { describe, expect, it } from 'vitest';
import { brandSlug, composeIdentity, currencyDigits, currencyOfCountry, identityProblems, publishEntries, type LocalVenue } from './identity';

const keys = (stored: Record<string, string>) => (key: string) => stored[key] ?? null;

describe('the venue identity', () => {
  it('a venue with no keys composes to the defaults and nothing else', () => {
    expect(composeIdentity(keys({}))).toEqual({ venueName: '', currency: 'USD', brands: [{ slug: 'house', name: 'House' }], vatRateBp: 0 });
  });
  it.each<[string, number | undefined]>([[' 5 ', 5], ['24', undefined], ['5.5', undefined], ['x', undefined], ['0', 0]])(
    'a roll-over hour of %j', (stored, hour) => expect(composeIdentity(keys({ 'businessDate.rolloverHour': stored })).businessDateRolloverHour).toBe(hour));
  it('an empty opening-hours list is left out', () => {
    expect(composeIdentity(keys({ openingHours: '[]' }))).not.toHaveProperty('openingHours');
  });

  const chezTest: LocalVenue = { venueName: 'Chez Test', currency: 'EUR', country: 'FR', timezone: 'Europe/Paris', brands: [{ slug: 'house', name: 'House' }],
    vatRateBp: 1000, openingHours: [{ day: 0, open: '09:00', close: '22:00' }], legalEntity: { vatPayer: true } };

  it('publishing is one write of the document and its keys, in their order', () => {
    const entries = publishEntries(chezTest, { currency: null, currencyDigits: null, locale: null });
    expect(entries.map(([key]) => key)).toEqual(['venue.local', 'venue.name', 'venue.timezone', 'venue.currency', 'venue.currencyDigits',
      'venue.country', 'venue.vatRateBp', 'venue.legalEntity', 'venue.addresses', 'businessDate.rolloverHour', 'openingHours', 'brands',
      'channels', 'dayparts']);
    const written = Object.fromEntries(entries);
    expect(written).toMatchObject({ 'venue.name': 'Chez Test', 'venue.vatRateBp': '1000', 'venue.timezone': 'Europe/Paris', 'venue.currencyDigits': '2',
      brands: '[{"slug":"house","name":"House"}]', 'venue.addresses': '', 'businessDate.rolloverHour': '6', 'venue.legalEntity': '{"vatPayer":true}' });
    expect(JSON.parse(written['venue.local'] ?? '')).toEqual(chezTest);
  });
  it('a new currency rewrites its digits and drops the old currency mark', () => {
    const same = Object.fromEntries(publishEntries(chezTest, { currency: 'EUR', currencyDigits: '2', locale: { currency: { mark: '€' } } }));
    expect(same).not.toHaveProperty('venue.currencyDigits');
    expect(same).not.toHaveProperty('locale');
    // An older document's `currencyMark` is no member the engine reads: nothing to drop.
    const yen = Object.fromEntries(publishEntries({ ...chezTest, currency: 'JPY' }, { currency: 'EUR', currencyDigits: '2', locale: { weekStart: 'mon' } }));
    expect(yen['venue.currencyDigits']).toBe('0');
    expect(yen).not.toHaveProperty('locale');
    const styled = Object.fromEntries(publishEntries({ ...chezTest, currency: 'GBP' }, { currency: 'EUR', currencyDigits: '2',
      locale: { weekStart: 'mon', currency: { currencyStyle: 'symbol', mark: 'EUR€', symbolPosition: 'after' } } }));
    expect(JSON.parse(styled.locale ?? '')).toEqual({ weekStart: 'mon', currency: { currencyStyle: 'symbol', symbolPosition: 'after' } });
  });
  it.each<[Partial<LocalVenue>, string[]]>([
    [{}, []],
    [{ venueName: ' ' }, ['The venue has no name']],
    [{ currency: 'usd' }, ['The currency must be a three-letter ISO 4217 code, e.g. USD']],
    [{ currency: 'XYZ' }, ['“XYZ” is not a currency this system recognises']],
    [{ vatRateBp: 10001 }, ['The VAT rate must be between 0% and 100%']],
    [{ brands: [] }, ['The venue needs at least one brand']],
    [{ brands: [{ slug: 'a', name: 'A' }, { slug: 'a', name: 'B' }, { slug: 'b', name: ' ' }, { slug: '', name: 'C' }] },
      ['Two brands share the id “a”', 'Brand “b”: the brand has no name', 'A brand has no id']],
  ])('problems of %j', (change, problems) => expect(identityProblems({ ...chezTest, ...change })).toEqual(problems));
  it('brand slugs and a country\'s currency', () => {
    expect(brandSlug('Café Noir!', [])).toBe('caf-noir');
    expect(brandSlug('!!!', [{ slug: 'brand', name: 'x' }])).toBe('brand-2');
    expect([currencyOfCountry(' fr '), currencyOfCountry('GE'), currencyOfCountry('ZZ')]).toEqual(['EUR', 'GEL', null]);
    expect([currencyDigits('EUR'), currencyDigits('JPY'), currencyDigits('KWD')]).toEqual([2, 0, 3]);
  });
});
