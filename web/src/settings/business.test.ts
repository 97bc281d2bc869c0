import { describe, expect, it } from 'vitest';

import { addressLine, currencyChangeOf, documentOf, formOf, ibanRemark, newAccount, savedDocument, zoneMismatch } from './business';
import { settingEntry } from '../platform/settings';
import { identityEntries, identityProblems, storedIdentityOf, type VenueIdentity } from './identity';

const chezTest: VenueIdentity = {
  venueName: 'Chez Test', currency: 'EUR', country: 'FR', timezone: 'Europe/Paris', brands: [{ slug: 'house', name: 'House' }], vatRateBp: 1000,
  businessDateRolloverHour: 5, openingHours: [{ day: 4, open: '11:00', close: '15:00' }], legalEntity: { vatPayer: true },
};

describe('the business details form', () => {
  it('an untouched form builds the document it was read from, in the order the tab writes', () => {
    const doc = documentOf(formOf(chezTest));
    expect(doc).toEqual(chezTest);
    expect(Object.keys(doc)).toEqual(['venueName', 'currency', 'country', 'timezone', 'brands', 'vatRateBp', 'businessDateRolloverHour', 'openingHours', 'legalEntity']);
  });

  it('trims and upper-cases what is typed, leaves out what is empty and drops an account with neither bank nor number', () => {
    const form = formOf(chezTest);
    const doc = documentOf({
      ...form, venueName: ' Chez Test ', currency: ' eur ', country: ' ', timezone: '', legalName: ' Test SARL ', phone: ' ', vatPayer: false,
      trading: { ...form.trading, line1: ' 1 rue X ', city: 'Paris', region: 'idf' },
      separateDeliveries: false, deliveries: { ...form.deliveries, line1: 'ignored' },
      accounts: [{ ...newAccount('eur', 'abcdef12-0000'), account: ' FR76 ', label: 'Main' }, newAccount('EUR', '99999999-1')],
    });
    expect(doc).not.toHaveProperty('country');
    expect(doc).not.toHaveProperty('timezone');
    expect(doc.venueName).toBe('Chez Test');
    expect(doc.currency).toBe('EUR');
    expect(doc.legalEntity).toEqual({ name: 'Test SARL', vatPayer: false, paymentAccounts: [{ id: 'abcdef12', label: 'Main', account: 'FR76', currency: 'EUR' }] });
    expect(doc.addresses).toEqual({ trading: { line1: '1 rue X', city: 'Paris', region: 'IDF' } });
  });

  it('an empty name blocks the save', () => {
    expect(identityProblems(documentOf({ ...formOf(chezTest), venueName: '  ' }))).toEqual(['The venue has no name']);
  });

  it('a save keeps the stored brands and VAT rate, and publishes a cleared country as the empty text', () => {
    const stored: VenueIdentity = { ...chezTest, brands: [{ slug: 'bar', name: 'Bar' }], vatRateBp: 2000 };
    const form = { ...formOf(chezTest), country: '' };
    const doc = savedDocument(form, stored);
    expect([doc.brands, doc.vatRateBp]).toEqual([[{ slug: 'bar', name: 'Bar' }], 2000]);
    const written = Object.fromEntries(identityEntries(doc, { 'venue.currency': 'EUR', 'venue.currencyDigits': 2 }).map(([key, value]) => settingEntry(key, value)));
    expect(written['venue.country']).toBe('');
    expect(JSON.parse(written['venue.local'] ?? '')).not.toHaveProperty('country');
    expect(savedDocument(form, null).vatRateBp).toBe(1000);
  });

  it('the legal entity comes back as the engine read it, its other languages kept through a save', () => {
    const read = storedIdentityOf({ 'venue.local': { venueName: 'Chez Test', currency: 'EUR', brands: [], vatRateBp: 0,
      legalEntity: { vatPayer: null, name: 'Test SARL', companyId: null, address: null, phone: null,
        paymentAccounts: [{ id: 'a1', account: 'GB82', label: null, bankName: 'West', currency: null, extra: null }], translations: { ka: { name: 'ტესტი', address: null } } } } });
    expect(read?.legalEntity).toEqual({ name: 'Test SARL', paymentAccounts: [{ id: 'a1', account: 'GB82', bankName: 'West' }], translations: { ka: { name: 'ტესტი', address: null } } });
    expect(read && documentOf(formOf(read)).legalEntity).toEqual({ name: 'Test SARL', vatPayer: true, paymentAccounts: [{ id: 'a1', bankName: 'West', account: 'GB82' }],
      translations: { ka: { name: 'ტესტი', address: null } } });
    expect(storedIdentityOf({ 'venue.local': null })).toBeNull();
  });

});

describe('the currency a save changed', () => {
  it.each<[string, VenueIdentity | null, string, number | null, ReturnType<typeof currencyChangeOf>]>([
    ['GEL to EUR', { ...chezTest, currency: 'GEL' }, 'EUR', 2, { fromCurrency: 'GEL', toCurrency: 'EUR', fromDigits: 2, toDigits: 2 }],
    ['EUR to JPY, the old digits as the engine read them', chezTest, 'jpy', 3, { fromCurrency: 'EUR', toCurrency: 'JPY', fromDigits: 3, toDigits: 0 }],
    ['no old digits read', chezTest, 'KWD', null, { fromCurrency: 'EUR', toCurrency: 'KWD', fromDigits: 2, toDigits: 3 }],
    ['the same code in another case', { ...chezTest, currency: 'eur' }, 'EUR', 2, null],
    ['the first save', null, 'EUR', null, null],
  ])('%s', (_, stored, to, digits, change) => expect(currencyChangeOf(stored, { ...chezTest, currency: to }, digits)).toEqual(change));
});

describe('remarks beside the fields', () => {
  it.each<[string, 'verified' | 'mismatch' | null]>([
    ['GB82 WEST 1234 5698 7654 32', 'verified'],
    ['gb82west12345698765432', 'verified'],
    ['GB82 WEST 1234 5698 7654 33', 'mismatch'],
    ['FR14 2004 1010 0505 0001 3M02 606', 'verified'],
    ['12345678', null],
    ['GB82 WEST', null],
  ])('the account %j', (account, remark) => expect(ibanRemark(account)).toBe(remark));

  it('an address reads as one line', () => {
    const address = { line1: ' 1 rue X ', line2: '', city: 'Paris', postcode: '75001', region: 'idf', instructions: 'Ring twice', phone: '' };
    expect(addressLine(address)).toBe('1 rue X, Paris, 75001, IDF — Ring twice');
    expect(addressLine({ ...address, line1: '', city: '', postcode: '', region: '', instructions: '' })).toBe('');
  });

  it('a zone that is not the country\'s', () => {
    const france = { code: 'FR', name: 'France' };
    expect(zoneMismatch('Europe/Paris', france, ['Europe/Paris'])).toBeNull();
    expect(zoneMismatch('Asia/Tbilisi', france, ['Europe/Paris'])).toBe(
      'Asia/Tbilisi is not a timezone of France, whose timezone is Europe/Paris. Times on this terminal — the trading day, opening hours, receipts and platform ready-by times — are shown in Asia/Tbilisi time.');
    expect(zoneMismatch('Europe/Paris', { code: 'US', name: 'United States' }, ['America/New_York', 'America/Chicago'])).toMatch(/^Europe\/Paris is not one of United States’s timezones\./);
    expect(zoneMismatch('Europe/Paris', france, [])).toBeNull();
  });
});
