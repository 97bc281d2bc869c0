// The bench's reading of a code from its characters: check digits verified, prefixes named, and
// the link fault a wrong layout leaves.
import { describe, expect, it } from 'vitest';

import { compareScan, ean13Modules, identifyCode, urlFault } from './bench';

describe('code identification', () => {
  it.each([
    ['4006381333931', { kind: 'gtin', gtin: { name: 'EAN-13', checkOk: true, prefix: null } }],
    ['4006381333932', { kind: 'gtin', gtin: { name: 'EAN-13', checkOk: false, prefix: null } }],
    ['9780306406157', { kind: 'gtin', gtin: { name: 'EAN-13', checkOk: true, prefix: 'book' } }],
    ['2000000000015', { kind: 'gtin', gtin: { name: 'EAN-13', checkOk: true, prefix: 'restricted' } }],
    ['0012345678905', { kind: 'gtin', gtin: { name: 'EAN-13', checkOk: true, prefix: 'upc' } }],
    ['96385074', { kind: 'gtin', gtin: { name: 'EAN-8', checkOk: true, prefix: null } }],
    ['036000291452', { kind: 'gtin', gtin: { name: 'UPC-A', checkOk: true, prefix: null } }],
    ['10614141000415', { kind: 'gtin', gtin: { name: 'ITF-14', checkOk: true, prefix: null } }],
    ['080442957X', { kind: 'isbn10', valid: true }],
    ['12345', { kind: 'digits', length: 5, addOn: true }],
    ['1234567', { kind: 'digits', length: 7, addOn: false }],
    ['ABC-12 $', { kind: 'code39' }],
    ['abc', { kind: 'text' }],
    [']E04006381333931', { kind: 'aim', symbology: 'EAN-13 or UPC-A', rest: '4006381333931', gtin: { name: 'EAN-13', checkOk: true, prefix: null } }],
    [']C1(01)09506000134352', { kind: 'aim', symbology: 'GS1-128', rest: '(01)09506000134352', gtin: null }],
    [']Q1hello', { kind: 'aim', symbology: 'QR Code', rest: 'hello', gtin: null }],
  ])('%s', (text, found) => expect(identifyCode(text)).toEqual(found));
});

describe('a scanned link', () => {
  it.each([
    ['https://example.invalid/corvanto/handoff/v1?d=eyJ2IjoxfQ', null],
    ['not a link', null],
    // A German layout swaps y and z and moves the punctuation: "Ö" stands where ":" was typed.
    ['httpsÖ//example.invalid', { offending: ['Ö'] }],
    ['https://a b', { offending: [' '] }],
    ['http//example', { offending: [] }],
  ])('%s', (text, fault) => expect(urlFault(text)).toEqual(fault));
});

describe('the self-test comparison', () => {
  it.each([
    ['Ab', 'Ab', { identical: true }],
    ['Åb', 'Ab', { substitutions: [{ expected: 'Å', actual: 'A', count: 1 }], deadKeys: [], dropped: [], added: [] }],
    // "^" then "e" sent, "ê" arrived: the first was a dead key.
    ['a^eb', 'aêb', { substitutions: [], deadKeys: [{ expected: '^', combinedWith: 'e', actual: 'ê', count: 1 }], dropped: [], added: [] }],
    ['y/z', 'z-y', { substitutions: [{ expected: 'y', actual: 'z', count: 1 }, { expected: '/', actual: '-', count: 1 }, { expected: 'z', actual: 'y', count: 1 }], deadKeys: [], dropped: [], added: [] }],
    ['12345', '1235', { substitutions: [], deadKeys: [], dropped: [{ char: '4', count: 1 }], added: [] }],
    ['::', '::::', { substitutions: [], deadKeys: [], dropped: [], added: [{ char: ':', count: 2 }] }],
  ])('%s arriving as %s', (sent, arrived, found) => expect(compareScan(sent, arrived)).toMatchObject(found));

  it('does not compare texts over 1024 characters', () => {
    expect(compareScan('a'.repeat(1025), 'b')).toEqual({ identical: false, tooLong: true, expectedLength: 1025, actualLength: 1 });
  });
});

describe('an EAN-13 symbol', () => {
  it('draws the check-digit-valid code in 95 modules with its guards, and nothing for a wrong one', () => {
    const bits = ean13Modules('4006381333931');
    expect(bits).toHaveLength(95);
    expect(bits?.slice(0, 3)).toBe('101');
    expect(bits?.slice(45, 50)).toBe('01010');
    // First digit 4: parity LGLLGG, so the second digit (0) is in the L set and the third (0) in G.
    expect(bits?.slice(3, 17)).toBe('0001101' + '0100111');
    expect(ean13Modules('036000291452')).toBe(ean13Modules('0036000291452'));
    expect(ean13Modules('4006381333932')).toBeNull();
  });
});
