// The machine-readable zone of passports (two lines of 44, "TD3") and identity cards (three lines
// of 30, "TD1") as ICAO 9303 lays them out. Every check digit is verified: a scanner or an OCR
// misreading one character must be refused, not turned into a stranger's number.
import type { CustomerFieldsInput } from '../generated/records';
import { alpha2OfNationality } from './nationality';

export type IdDocumentFormat = 'td1' | 'td3';

export type IdDocument = {
  format: IdDocumentFormat;
  /** "passport" or "id_card": what the screens name the document. */
  label: 'passport' | 'id_card';
  /** The kind of customer a document is the holder of: always a person. */
  kind: 'individual';
  issuer: string;
  documentNumber: string;
  /** The personal number the zone carries, when it carries one. */
  personalNumber: string | null;
  /** The number a customer is found and kept by: the personal number, else the document number. */
  number: string;
  surname: string;
  givenNames: string;
  /** "Given Names Surname" as a person writes it. */
  name: string;
  /** ISO date; null when the zone leaves it unknown. */
  birthDate: string | null;
  /** The nationality's three-letter code as printed. */
  nationality: string;
  /** The nationality's two-letter country, when known. */
  country: string | null;
  /** What a new customer starts from. */
  fields: CustomerFieldsInput;
};

export type IdDocumentRead = { ok: true; document: IdDocument } | { ok: false; reason: 'shape' | 'check' };

const LINE = /^[A-Z0-9<]+$/;

function charValue(c: string): number {
  if (c === '<') return 0;
  const code = c.charCodeAt(0);
  return code <= 57 ? code - 48 : code - 55;
}

/** The ICAO check digit of `text`: weights 7, 3, 1 over the characters' values, modulo 10. */
export function checkDigit(text: string): string {
  const weights = [7, 3, 1];
  let sum = 0;
  for (let i = 0; i < text.length; i += 1) sum += charValue(text[i] ?? '<') * (weights[i % 3] ?? 1);
  return String(sum % 10);
}

// A field whose check digit is "<" is only allowed to be empty (an unused personal number).
function checks(field: string, digit: string | undefined): boolean {
  if (digit === '<') return /^<*$/.test(field);
  return digit === checkDigit(field);
}

const fill = (text: string): string => text.replace(/<+$/, '').replace(/</g, ' ').trim();

function titleCase(text: string): string {
  return text
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w !== '')
    .map((w) => w.replace(/(^|[-'])(\p{L})/gu, (_m, sep: string, letter: string) => sep + letter.toUpperCase()))
    .join(' ');
}

function names(zone: string): { surname: string; givenNames: string } {
  const [surname = '', ...rest] = zone.split('<<');
  return { surname: titleCase(fill(surname)), givenNames: titleCase(fill(rest.join(' '))) };
}

// YYMMDD as a birth date: a year that would lie in the future belongs to the century before.
function birthDate(text: string, today: Date): string | null {
  if (!/^\d{6}$/.test(text)) return null;
  const yy = Number(text.slice(0, 2));
  const month = Number(text.slice(2, 4));
  const day = Number(text.slice(4, 6));
  if (month < 1 || month > 12 || day < 1 || day > 31) return null;
  let year = 2000 + yy;
  const iso = (y: number) => `${y}-${text.slice(2, 4)}-${text.slice(4, 6)}`;
  if (iso(year) > today.toISOString().slice(0, 10)) year -= 100;
  const date = new Date(`${iso(year)}T00:00:00Z`);
  if (Number.isNaN(date.getTime()) || date.getUTCDate() !== day) return null;
  return iso(year);
}

/** The zone's lines from what a scanner typed: line by line, or as one run of 88 or 90 characters. */
export function zoneLines(text: string): string[] | null {
  const lines = text
    .toUpperCase()
    .split(/[\r\n]+/)
    .map((line) => line.replace(/\s+/g, ''))
    .filter((line) => line !== '');
  if (lines.length === 1) {
    const run = lines[0] ?? '';
    if (run.length === 88) return [run.slice(0, 44), run.slice(44)];
    if (run.length === 90) return [run.slice(0, 30), run.slice(30, 60), run.slice(60)];
  }
  if (lines.length === 2 && lines.every((l) => l.length === 44)) return lines;
  if (lines.length === 3 && lines.every((l) => l.length === 30)) return lines;
  return null;
}

function document(
  format: IdDocumentFormat,
  parts: { code: string; issuer: string; documentNumber: string; personalNumber: string; nameZone: string; birth: string; nationality: string },
  today: Date,
): IdDocument {
  const { surname, givenNames } = names(parts.nameZone);
  const personalNumber = parts.personalNumber === '' ? null : parts.personalNumber;
  const number = personalNumber ?? parts.documentNumber;
  const name = [givenNames, surname].filter((s) => s !== '').join(' ');
  const born = birthDate(parts.birth, today);
  const country = alpha2OfNationality(parts.nationality);
  const fields: CustomerFieldsInput = { kind: 'individual', displayName: name, idNumber: number };
  if (born) fields.birthDate = born;
  if (country) fields.country = country;
  if (surname !== '' || givenNames !== '') fields.legalName = name;
  return {
    format,
    label: parts.code.startsWith('P') ? 'passport' : 'id_card',
    kind: 'individual',
    issuer: parts.issuer,
    documentNumber: parts.documentNumber,
    personalNumber,
    number,
    surname,
    givenNames,
    name,
    birthDate: born,
    nationality: parts.nationality,
    country,
    fields,
  };
}

function readTd3([one, two]: string[], today: Date): IdDocumentRead {
  if (!one || !two || !one.startsWith('P')) return { ok: false, reason: 'shape' };
  const documentNumber = two.slice(0, 9);
  const birth = two.slice(13, 19);
  const expiry = two.slice(21, 27);
  const personal = two.slice(28, 42);
  const composite = two.slice(0, 10) + two.slice(13, 20) + two.slice(21, 43);
  const valid =
    checks(documentNumber, two[9]) &&
    checks(birth, two[19]) &&
    checks(expiry, two[27]) &&
    checks(personal, two[42]) &&
    checks(composite, two[43]);
  if (!valid) return { ok: false, reason: 'check' };
  return {
    ok: true,
    document: document(
      'td3',
      { code: one.slice(0, 2), issuer: fill(one.slice(2, 5)), documentNumber: fill(documentNumber), personalNumber: fill(personal), nameZone: one.slice(5), birth, nationality: fill(two.slice(10, 13)) },
      today,
    ),
  };
}

function readTd1([one, two, three]: string[], today: Date): IdDocumentRead {
  if (!one || !two || !three || !/^[ACI]/.test(one)) return { ok: false, reason: 'shape' };
  let documentNumber = one.slice(5, 14);
  let optional = one.slice(15, 30);
  let numberValid: boolean;
  if (one[14] === '<' && /^[0-9A-Z]/.test(optional)) {
    // A number longer than nine characters runs on into the optional data, its check digit last.
    const run = /^([0-9A-Z]+)(\d)(<.*|)$/.exec(optional);
    if (!run) return { ok: false, reason: 'check' };
    documentNumber += run[1] ?? '';
    numberValid = checkDigit(documentNumber) === run[2];
    optional = '';
  } else {
    numberValid = checks(documentNumber, one[14]);
  }
  const birth = two.slice(0, 6);
  const expiry = two.slice(8, 14);
  const composite = one.slice(5, 30) + two.slice(0, 7) + two.slice(8, 15) + two.slice(18, 29);
  const valid = numberValid && checks(birth, two[6]) && checks(expiry, two[14]) && checks(composite, two[29]);
  if (!valid) return { ok: false, reason: 'check' };
  return {
    ok: true,
    document: document(
      'td1',
      { code: one.slice(0, 2), issuer: fill(one.slice(2, 5)), documentNumber: fill(documentNumber), personalNumber: fill(optional), nameZone: three, birth, nationality: fill(two.slice(15, 18)) },
      today,
    ),
  };
}

/** Reads a document's machine-readable zone; a zone of the wrong shape or with a wrong check digit is refused. */
export function readIdDocument(text: string, today: Date = new Date()): IdDocumentRead {
  const lines = zoneLines(text);
  if (!lines || !lines.every((line) => LINE.test(line))) return { ok: false, reason: 'shape' };
  return lines.length === 2 ? readTd3(lines, today) : readTd1(lines, today);
}
