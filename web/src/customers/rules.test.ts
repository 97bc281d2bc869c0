import { describe, expect, it } from 'vitest';

import type { CustomerFields } from '../generated/records';
import { addGroup, removeGroup, renameGroup } from './groups';
import { checkIdentity, cleanFields, confirmsName, formFor, nextLimit, ruleFor, suggestions, type IdShape, type SuggestionRules } from './rules';

const RULES: SuggestionRules = { defaultKind: 'individual', mode: 'warn', shape: {}, venueCountry: 'GE', knownCountry: (code) => ['GE', 'DE', 'GR'].includes(code) };
const offered = (text: string, rules: Partial<SuggestionRules> = {}) => suggestions(text, { ...RULES, ...rules }).map((s) => `${s.kind}:${s.field}`);

describe('quick creation', () => {
  it.each([
    ['ana@example.ge', ['individual:email']],
    ['Nino', ['individual:displayName']],
    ['+995 599 12 34 56', ['individual:phone']],
    ['a b@c', []],
    ['ana@example', []],
    ['ana beridze@example.ge', []],
    // Georgian personal numbers have eleven digits, company codes nine.
    ['010 240 312 34', ['individual:idNumber', 'individual:phone']],
    ['404123456', ['company:idNumber', 'individual:phone']],
    ['DE 123 456 789', ['company:vatNumber']],
    ['EL094259216', ['company:vatNumber']],
    ['QQ123456789', []],
    ['Flat 5 Main Street', []],
    ['Ana Beridze', ['individual:displayName']],
    ['12', []],
  ])('%s offers %j', (text, expected) => {
    expect(offered(text)).toEqual(expected);
  });

  it('offers a number of the form where no rule applies, and a company as the default kind', () => {
    expect(offered('AB-1234/5', { venueCountry: 'FR' })).toEqual(['individual:idNumber', 'company:idNumber']);
    expect(offered('Nino', { defaultKind: 'company' })).toEqual(['company:displayName']);
    expect(suggestions('  Nino  ', RULES)[0]?.seed).toEqual({ displayName: 'Nino' });
  });

  it('offers an identity number a custom rule accepts, with the pattern as its hint', () => {
    const shape: IdShape = { individual: { by: 'custom', pattern: '\\d{11}' }, company: { by: 'none' } };
    expect(offered('010 240 312 34', { shape })[0]).toBe('individual:idNumber');
    expect(offered('1234', { shape })).not.toContain('individual:idNumber');
  });
});

describe('the identity check', () => {
  const custom = { by: 'custom', pattern: '\\d{11}' } as const;
  it.each([
    ['require', '010 240 312 34', 'ok', false, false],
    ['require', '1234', 'mismatch', true, false],
    ['require', '', 'missing', true, false],
    ['warn', '1234', 'mismatch', false, true],
    ['warn', '', 'missing', false, false],
    ['off', '1234', 'ok', false, false],
  ] as const)('%s, %j: %s', (mode, number, state, blocks, warns) => {
    expect(checkIdentity(number, 'individual', custom, mode)).toEqual({ state, blocks, warns, hint: mode === 'off' ? null : '\\d{11}' });
  });

  it('follows the venue rule for its kind, else the customer country; a required number is needed where no rule applies', () => {
    expect(ruleFor('company', { individual: { by: 'none' } }, 'PL')).toEqual({ by: 'country', country: 'PL' });
    expect(checkIdentity('44051401358', 'individual', { by: 'country', country: 'PL' }, 'warn')).toMatchObject({ state: 'mismatch', warns: true, hint: '11 digits' });
    expect(checkIdentity('44051401359', 'individual', { by: 'country', country: 'PL' }, 'require')).toMatchObject({ state: 'ok', blocks: false });
    expect(checkIdentity('', 'individual', { by: 'none' }, 'require').blocks).toBe(true);
    expect(checkIdentity('anything', 'individual', { by: 'none' }, 'require')).toMatchObject({ state: 'ok', blocks: false, hint: null });
    expect(checkIdentity('x', 'individual', { by: 'custom', pattern: '(', hint: 'eleven digits' }, 'warn')).toMatchObject({ state: 'mismatch', hint: 'eleven digits' });
  });
});

describe('the form', () => {
  const stored: CustomerFields = { kind: 'company', displayName: 'Beridze LLC', vatTreatment: 'standard', country: null, phone: '555' };
  const defaults = { defaultKind: 'individual', venueCountry: 'GE' } as const;

  it('starts from the stored record, else the seed, else the defaults', () => {
    expect(formFor(stored, { kind: 'individual', phone: '1' }, defaults)).toMatchObject({ kind: 'company', displayName: 'Beridze LLC', country: '', phone: '555', vatTreatment: 'standard' });
    expect(formFor(null, { kind: 'company', country: 'DE', vatNumber: 'DE123' }, defaults)).toMatchObject({ kind: 'company', country: 'DE', vatNumber: 'DE123', displayName: '' });
    expect(formFor(null, null, defaults)).toMatchObject({ kind: 'individual', country: 'GE', vatTreatment: 'standard', email: '' });
    expect(formFor({ ...stored, kind: 'robot', vatTreatment: 'exempt' }, null, { defaultKind: 'company', venueCountry: null })).toMatchObject({ kind: 'company', vatTreatment: 'exempt' });
  });

  it('sends the name trimmed, leaves blank members out and a standard customer without a VAT treatment', () => {
    const form = { ...formFor(null, null, defaults), displayName: '  Ana  ', phone: '   ', email: ' ana@example.ge ', vatExemptBasis: 'diplomat' };
    expect(cleanFields(form)).toEqual({ kind: 'individual', displayName: 'Ana', email: 'ana@example.ge', country: 'GE' });
    expect(cleanFields({ ...form, vatTreatment: 'exempt' })).toEqual({ kind: 'individual', displayName: 'Ana', email: 'ana@example.ge', country: 'GE', vatTreatment: 'exempt', vatExemptBasis: 'diplomat' });
  });
});

describe('the erasure confirmation', () => {
  it.each([
    ['ana   beridze', 'Ana Beridze', true],
    ['  ANA BERIDZE ', 'Ana Beridze', true],
    ['Ana Berdz', 'Ana Beridze', false],
    ['Ana Beridz', 'Ana Beridze', false],
    ['', '', false],
    ['   ', ' ', false],
    // Stored with a combining accent, typed precomposed.
    ['José', 'Jose\u0301', true],
  ])('%j against %j: %s', (typed, name, ok) => expect(confirmsName(typed, name)).toBe(ok));
});

describe('paging and groups', () => {
  it('shows 50, then 100, then the rest', () => {
    expect(nextLimit(50, 120)).toBe(100);
    expect(nextLimit(100, 120)).toBe(120);
    expect(nextLimit(120, 120)).toBe(120);
  });

  it('adds, renames and removes groups by the trimmed name, refusing blank and long names', () => {
    const groups = [{ id: 'vip', name: 'VIP' }];
    expect(addGroup(groups, '  Staff ', 'g2')).toEqual([...groups, { id: 'g2', name: 'Staff' }]);
    expect(addGroup(groups, '   ')).toBe('blank');
    expect(addGroup(groups, 'x'.repeat(61))).toBe('too_long');
    expect(addGroup(groups, 'x'.repeat(60), 'g3')).toEqual([...groups, { id: 'g3', name: 'x'.repeat(60) }]);
    const made = addGroup([], 'A');
    expect(typeof made !== 'string' && made[0]?.id).toMatch(/^[0-9a-f-]{36}$/u);
    expect(renameGroup(groups, 'vip', '   ')).toBeNull();
    expect(renameGroup(groups, 'vip', ' VIP ')).toBeNull();
    expect(renameGroup(groups, 'vip', ' Gold ')).toEqual([{ id: 'vip', name: 'Gold' }]);
    expect(removeGroup(groups, 'vip')).toEqual([]);
  });
});
