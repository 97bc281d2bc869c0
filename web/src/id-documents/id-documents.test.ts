import { describe, expect, it } from 'vitest';

import { checkDigit, checkVatNumber, customRuleMatches, mrzCollector, nationalRule, patternError, readIdDocument, compactNumber } from './index';

const TODAY = new Date('2026-06-01T12:00:00Z');

// The specimens ICAO 9303 prints, with their own check digits.
const PASSPORT = ['P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<', 'L898902C36UTO7408122F1204159ZE184226B<<<<<10'];
const CARD = ['I<UTOD231458907<<<<<<<<<<<<<<<', '7408122F1204159UTO<<<<<<<<<<<6', 'ERIKSSON<<ANNA<MARIA<<<<<<<<<<'];

const pad = (text: string, width: number) => text.padEnd(width, '<');

// A Georgian identity card as the zone lays one out: a nine-character document number and the
// eleven-digit personal number in the first optional field.
function georgianCard(personal: string, surname: string, given: string, birth: string): string[] {
  const number = '13ID45678';
  const one = pad(`IDGEO${number}${checkDigit(number)}${personal}`, 30);
  const expiry = '310101';
  const twoHead = `${birth}${checkDigit(birth)}M${expiry}${checkDigit(expiry)}GEO`;
  const optional2 = pad('', 11);
  const composite = one.slice(5, 30) + twoHead.slice(0, 7) + twoHead.slice(8, 15) + optional2;
  return [one, `${twoHead}${optional2}${checkDigit(composite)}`, pad(`${surname}<<${given}`, 30)];
}

describe('readIdDocument', () => {
  it('reads the passport and card specimens, their check digits computed as printed', () => {
    expect(checkDigit('L898902C3')).toBe('6');
    expect(checkDigit('D23145890')).toBe('7');
    const passport = readIdDocument(PASSPORT.join('\n'), TODAY);
    expect(passport).toMatchObject({ ok: true, document: { format: 'td3', label: 'passport', kind: 'individual', documentNumber: 'L898902C3', personalNumber: 'ZE184226B', number: 'ZE184226B', name: 'Anna Maria Eriksson', birthDate: '1974-08-12', nationality: 'UTO', country: null } });
    const card = readIdDocument(CARD.join('\n'), TODAY);
    expect(card).toMatchObject({ ok: true, document: { format: 'td1', label: 'id_card', documentNumber: 'D23145890', personalNumber: null, number: 'D23145890', surname: 'Eriksson', givenNames: 'Anna Maria' } });
    // As one run, lower case or with spaces, as some scanners type it.
    expect(readIdDocument(PASSPORT.join(''), TODAY).ok).toBe(true);
    expect(readIdDocument(` ${CARD.join('').toLowerCase()} `, TODAY).ok).toBe(true);
  });

  it('takes the personal number of a Georgian card and seeds a new customer from it', () => {
    const read = readIdDocument(georgianCard('01024031234', 'BERIDZE', 'ANA', '950314').join('\r\n'), TODAY);
    expect(read.ok).toBe(true);
    if (!read.ok) return;
    expect(read.document.number).toBe('01024031234');
    expect(read.document.fields).toEqual({ kind: 'individual', displayName: 'Ana Beridze', legalName: 'Ana Beridze', idNumber: '01024031234', birthDate: '1995-03-14', country: 'GE' });
    // A birth year that would lie ahead belongs to the century before; this year's stays in it.
    const young = readIdDocument(georgianCard('01024031234', 'BERIDZE', 'ANA', '100101').join('\n'), TODAY);
    expect(young.ok && young.document.birthDate).toBe('2010-01-01');
    const old = readIdDocument(georgianCard('01024031234', 'BERIDZE', 'ANA', '300101').join('\n'), TODAY);
    expect(old.ok && old.document.birthDate).toBe('1930-01-01');
  });

  it('refuses a misread character wherever it falls, and zones of the wrong shape', () => {
    const misreads = [
      [PASSPORT[0], PASSPORT[1]?.replace('L898902C3', 'L898902C8')], // document number
      [PASSPORT[0], PASSPORT[1]?.replace('740812', '740813')], // birth date
      [PASSPORT[0], PASSPORT[1]?.replace('120415', '120416')], // expiry
      [PASSPORT[0], PASSPORT[1]?.replace('ZE184226B', 'ZE184228B')], // personal number
      [PASSPORT[0], `${PASSPORT[1]?.slice(0, 43)}1`], // composite only
      [CARD[0]?.replace('D23145890', 'D23145391'), CARD[1], CARD[2]],
      [CARD[0], CARD[1]?.replace('UTO<<<<<<<<<<<6', 'UTO<<<<<<<<<<<5'), CARD[2]],
    ];
    for (const lines of misreads) expect(readIdDocument(lines.join('\n'), TODAY)).toEqual({ ok: false, reason: 'check' });
    for (const text of ['', 'hello', PASSPORT[1] ?? '', `${PASSPORT[0]}\n${CARD[1]}`, PASSPORT.join('\n').replace('P<UTO', 'P-UTO'), `${CARD[1]}\n${CARD[0]}\n${CARD[2]}`])
      expect(readIdDocument(text, TODAY)).toEqual({ ok: false, reason: 'shape' });
  });
});

describe('mrzCollector', () => {
  it('joins the lines a wedge scanner types one Enter at a time, and starts over on anything else', () => {
    const collector = mrzCollector(() => TODAY);
    expect(collector.push(CARD[0] ?? '')).toBeNull();
    expect(collector.push(CARD[1] ?? '')).toBeNull();
    expect(collector.push(CARD[2] ?? '')).toMatchObject({ ok: true, document: { number: 'D23145890' } });
    // Something typed between the lines: the zone starts over.
    expect(collector.push(PASSPORT[0] ?? '')).toBeNull();
    expect(collector.push('4006381333931')).toBeNull();
    expect(collector.push(PASSPORT[1] ?? '')).toBeNull();
    // A stray zone-like line before the zone's first one is dropped.
    expect(collector.push(PASSPORT[1] ?? '')).toBeNull();
    expect(collector.push(PASSPORT[0] ?? '')).toBeNull();
    expect(collector.push(PASSPORT[1] ?? '')).toMatchObject({ ok: true, document: { format: 'td3' } });
    // A whole zone with a misread answers the refusal, and the next zone reads.
    expect(collector.push(PASSPORT[0] ?? '')).toBeNull();
    expect(collector.push(PASSPORT[1]?.replace('740812', '740813') ?? '')).toEqual({ ok: false, reason: 'check' });
    expect(collector.push(PASSPORT.join(''))).toMatchObject({ ok: true });
  });
});

describe('national and custom identity rules', () => {
  it.each([
    ['GE', 'individual', '010 240 312 34', true],
    ['GE', 'individual', '0102403123', false],
    ['GE', 'company', '404 123 456', true],
    ['EE', 'individual', '37605030299', true],
    ['EE', 'individual', '37605030298', false],
    ['LT', 'individual', '33309240064', true],
    ['PL', 'individual', '44051401359', true],
    ['PL', 'individual', '44051401358', false],
    ['PL', 'company', '526-000-12-46', true],
    ['PL', 'company', '5260001247', false],
    ['TR', 'individual', '10000000146', true],
    ['TR', 'individual', '10000000147', false],
    ['ES', 'individual', '12345678Z', true],
    ['ES', 'individual', '12345678A', false],
    ['ES', 'individual', 'X1234567L', true],
    ['UA', 'individual', '3184710691', true],
    ['UA', 'individual', '3184710692', false],
    ['UA', 'company', '32855961', true],
    ['UA', 'company', '32855962', false],
    ['AM', 'company', '02500052', true],
  ] as const)('%s %s %s: %s', (country, kind, number, ok) => {
    const rule = nationalRule(country, kind);
    expect(rule).not.toBeNull();
    expect(rule?.test(compactNumber(number))).toBe(ok);
  });

  it('has no rule for a country not in the table, and a venue pattern matches the whole number without spaces', () => {
    expect(nationalRule('FR', 'individual')).toBeNull();
    expect(nationalRule('ge', 'individual')?.country).toBe('GE');
    expect(customRuleMatches('\\d{11}', '010 240 312 34')).toBe(true);
    expect(customRuleMatches('\\d{11}', '010240312345')).toBe(false);
    expect(customRuleMatches('\\d{4}|AB', 'AB12')).toBe(false);
    expect(customRuleMatches('\\p{Lu}{2}\\d+', 'ÄB 12')).toBe(true);
    expect(patternError('\\d{11}')).toBeNull();
    expect(patternError('(\\d')).not.toBeNull();
    expect(customRuleMatches('(\\d', '1')).toBe(false);
  });
});

describe('checkVatNumber', () => {
  it.each([
    ['DE 123 456 789', 'ok', 'DE'],
    ['de123456789', 'ok', 'DE'],
    ['EL 094259216', 'ok', 'GR'],
    ['NL123456789B01', 'ok', 'NL'],
    ['GE 404123456', 'ok', 'GE'],
    ['DE12345678', 'mismatch', 'DE'],
    ['ATU1234567', 'mismatch', 'AT'],
    ['QQ123456789', 'unknown', null],
    ['123456789', 'unknown', null],
  ] as const)('%s: %s', (text, state, country) => {
    expect(checkVatNumber(text)).toEqual({ state, country });
  });
});
