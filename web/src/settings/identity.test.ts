import { describe, expect, it } from 'vitest';
import { settingEntry } from '../platform/settings';
import {
  brandSlug, currencyDigits, currencyOfCountry, effectiveIdentity, identityEntries, identityOfKeys, identityProblems, type VenueIdentity,
} from './identity';

describe('the venue identity', () => {
  const chezTest: VenueIdentity = { venueName: 'Chez Test', currency: 'EUR', country: 'FR', timezone: 'Europe/Paris', brands: [{ slug: 'house', name: 'House' }],
    vatRateBp: 1000, openingHours: [{ day: 0, open: '09:00', close: '22:00' }], legalEntity: { vatPayer: true } };
  it.each<[Partial<VenueIdentity>, string[]]>([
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

describe('the venue identity as the engine reads it', () => {
  const chezTest: VenueIdentity = { venueName: 'Chez Test', currency: 'EUR', country: 'FR', timezone: 'Europe/Paris', brands: [{ slug: 'house', name: 'House' }],
    vatRateBp: 1000, openingHours: [{ day: 0, open: '09:00', close: '22:00' }], legalEntity: { vatPayer: true } };
  const texts = (entries: ReturnType<typeof identityEntries>) => Object.fromEntries(entries.map(([key, value]) => settingEntry(key, value)));

  it('publishing is one typed write of the document and its keys, in their order, the texts as before', () => {
    const entries = identityEntries(chezTest, {});
    expect(entries.map(([key]) => key)).toEqual(['venue.local', 'venue.name', 'venue.timezone', 'venue.currency', 'venue.currencyDigits',
      'venue.country', 'venue.vatRateBp', 'venue.legalEntity', 'venue.addresses', 'businessDate.rolloverHour', 'openingHours', 'brands',
      'channels', 'dayparts']);
    const written = texts(entries);
    expect(written).toMatchObject({ 'venue.name': 'Chez Test', 'venue.vatRateBp': '1000', 'venue.timezone': 'Europe/Paris', 'venue.currencyDigits': '2',
      brands: '[{"slug":"house","name":"House"}]', 'venue.addresses': '', 'businessDate.rolloverHour': '6', 'venue.legalEntity': '{"vatPayer":true}' });
    expect(JSON.parse(written['venue.local'] ?? '')).toEqual(chezTest);
    // A document stored with nothing unset as null: null members are the same as none.
    expect(texts(identityEntries({ ...chezTest, timezone: null, country: null, channels: null, businessDateRolloverHour: null }, {})))
      .toMatchObject({ 'venue.timezone': 'UTC', 'venue.country': '', 'businessDate.rolloverHour': '6', channels: '["dine_in","takeaway","delivery","bar","other"]' });
  });

  it('the same currency keeps its digits and mark; a new one rewrites both', () => {
    const same = texts(identityEntries(chezTest, { 'venue.currency': 'EUR', 'venue.currencyDigits': 2, locale: { currency: { mark: '€' } } }));
    expect(same).not.toHaveProperty('venue.currencyDigits');
    expect(same).not.toHaveProperty('locale');
    const pound = texts(identityEntries({ ...chezTest, currency: 'GBP' }, { 'venue.currency': 'EUR', 'venue.currencyDigits': 2,
      locale: { weekStart: 'mon', currency: { currencyStyle: 'symbol', mark: 'EUR€', symbolPosition: 'after' } } }));
    expect(JSON.parse(pound.locale ?? '')).toEqual({ weekStart: 'mon', currency: { currencyStyle: 'symbol', symbolPosition: 'after' } });
  });

  it('composes from the keys as the engine answered them', () => {
    expect(identityOfKeys({})).toEqual({ venueName: '', currency: 'USD', brands: [{ slug: 'house', name: 'House' }], vatRateBp: 0 });
    // The engine always answers a roll-over hour (its default 6 for one it cannot read), and a brand
    // stored as a bare text as that slug with no name, where the page dropped it.
    const composed = identityOfKeys({ 'businessDate.rolloverHour': 6, brands: [{ slug: 'bar', name: null }], openingHours: [], 'venue.addresses': {},
      'venue.legalEntity': { vatPayer: false, name: null, companyId: 'C1', address: null, phone: null, paymentAccounts: [], translations: {} } });
    expect(composed).toEqual({ venueName: '', currency: 'USD', brands: [{ slug: 'bar', name: '' }], vatRateBp: 0, businessDateRolloverHour: 6,
      legalEntity: { vatPayer: false, companyId: 'C1' } });
    const { legalEntity: _none, ...withoutLegal } = chezTest;
    expect(effectiveIdentity({ 'venue.local': { ...chezTest, legalEntity: null }, 'venue.name': 'Elsewhere' })).toEqual(withoutLegal);
  });
});
