// Identity numbers by country and kind of customer: a small table of the venues' countries, each
// rule naming the documents the number is printed on and whether a checksum is checked or only the
// form of the number; and the venue's own rules, a pattern the whole number must match.
export type CustomerKind = 'individual' | 'company';

export type NationalRule = {
  country: string;
  kind: CustomerKind;
  /** The documents or registers the number comes from, as their own country names them. */
  documents: string;
  /** What the number looks like, shown beside the field. */
  hint: string;
  /** True when a checksum is verified; false when only the form of the number is. */
  checksum: boolean;
  test(number: string): boolean;
};

const digits = (text: string): number[] => [...text].map(Number);
const weighted = (d: number[], weights: number[]): number => weights.reduce((sum, w, i) => sum + w * (d[i] ?? 0), 0);

// Estonia and Lithuania: two rounds of weights modulo 11, the second when the first gives 10.
function baltic(number: string): boolean {
  if (!/^[1-6]\d{10}$/.test(number)) return false;
  const d = digits(number);
  let check = weighted(d, [1, 2, 3, 4, 5, 6, 7, 8, 9, 1]) % 11;
  if (check === 10) check = weighted(d, [3, 4, 5, 6, 7, 8, 9, 1, 2, 3]) % 11;
  return (check === 10 ? 0 : check) === d[10];
}

function pesel(number: string): boolean {
  if (!/^\d{11}$/.test(number)) return false;
  const d = digits(number);
  return (10 - (weighted(d, [1, 3, 7, 9, 1, 3, 7, 9, 1, 3]) % 10)) % 10 === d[10];
}

function nip(number: string): boolean {
  if (!/^\d{10}$/.test(number)) return false;
  const d = digits(number);
  const check = weighted(d, [6, 5, 7, 2, 3, 4, 5, 6, 7]) % 11;
  return check !== 10 && check === d[9];
}

function turkishId(number: string): boolean {
  if (!/^[1-9]\d{10}$/.test(number)) return false;
  const d = digits(number);
  const odd = (d[0] ?? 0) + (d[2] ?? 0) + (d[4] ?? 0) + (d[6] ?? 0) + (d[8] ?? 0);
  const even = (d[1] ?? 0) + (d[3] ?? 0) + (d[5] ?? 0) + (d[7] ?? 0);
  if ((((odd * 7 - even) % 10) + 10) % 10 !== d[9]) return false;
  return d.slice(0, 10).reduce((a, b) => a + b, 0) % 10 === d[10];
}

function ukrainianTaxNumber(number: string): boolean {
  if (!/^\d{10}$/.test(number)) return false;
  const d = digits(number);
  return (((weighted(d, [-1, 5, 7, 9, 4, 6, 10, 5, 7]) % 11) + 11) % 11) % 10 === d[9];
}

// The register code of Ukrainian companies: its weights depend on the code's range, with a second
// round two higher when the first gives 10.
function edrpou(number: string): boolean {
  if (!/^\d{8}$/.test(number)) return false;
  const d = digits(number);
  const value = Number(number);
  const base = value < 30000000 || value > 60000000 ? [1, 2, 3, 4, 5, 6, 7] : [7, 1, 2, 3, 4, 5, 6];
  let check = weighted(d, base) % 11;
  if (check === 10) check = weighted(d, base.map((w) => w + 2)) % 11;
  return check % 10 === d[7];
}

const DNI_LETTERS = 'TRWAGMYFPDXBNJZSQVHLCKE';
function spanishId(number: string): boolean {
  const m = /^([XYZ]?)(\d{7,8})([A-Z])$/.exec(number);
  if (!m) return false;
  const lead = m[1] === '' ? '' : String('XYZ'.indexOf(m[1] ?? ''));
  const body = lead + (m[2] ?? '');
  if (body.length !== 8) return false;
  return DNI_LETTERS[Number(body) % 23] === m[3];
}

const shape = (pattern: RegExp) => (number: string) => pattern.test(number);

export const NATIONAL_RULES: readonly NationalRule[] = [
  { country: 'GE', kind: 'individual', documents: 'ID card, passport', hint: '11 digits', checksum: false, test: shape(/^\d{11}$/) },
  { country: 'GE', kind: 'company', documents: 'Identification code', hint: '9 digits', checksum: false, test: shape(/^\d{9}$/) },
  { country: 'AM', kind: 'individual', documents: 'Public service number', hint: '10 digits', checksum: false, test: shape(/^\d{10}$/) },
  { country: 'AM', kind: 'company', documents: 'Taxpayer number (TIN)', hint: '8 digits', checksum: false, test: shape(/^\d{8}$/) },
  { country: 'UA', kind: 'individual', documents: 'RNOKPP taxpayer card', hint: '10 digits', checksum: true, test: ukrainianTaxNumber },
  { country: 'UA', kind: 'company', documents: 'EDRPOU register code', hint: '8 digits', checksum: true, test: edrpou },
  { country: 'EE', kind: 'individual', documents: 'Isikukood (ID card, passport)', hint: '11 digits', checksum: true, test: baltic },
  { country: 'EE', kind: 'company', documents: 'Registrikood', hint: '8 digits', checksum: false, test: shape(/^\d{8}$/) },
  { country: 'LT', kind: 'individual', documents: 'Asmens kodas (ID card, passport)', hint: '11 digits', checksum: true, test: baltic },
  { country: 'LT', kind: 'company', documents: 'Įmonės kodas', hint: '9 digits', checksum: false, test: shape(/^\d{9}$/) },
  { country: 'PL', kind: 'individual', documents: 'PESEL', hint: '11 digits', checksum: true, test: pesel },
  { country: 'PL', kind: 'company', documents: 'NIP', hint: '10 digits', checksum: true, test: nip },
  { country: 'TR', kind: 'individual', documents: 'T.C. Kimlik No', hint: '11 digits', checksum: true, test: turkishId },
  { country: 'TR', kind: 'company', documents: 'Vergi Kimlik No', hint: '10 digits', checksum: false, test: shape(/^\d{10}$/) },
  { country: 'ES', kind: 'individual', documents: 'DNI, NIE', hint: '8 digits and a letter', checksum: true, test: spanishId },
  { country: 'ES', kind: 'company', documents: 'CIF / NIF', hint: 'a letter, 7 digits and a check character', checksum: false, test: shape(/^[A-HJNP-SUVW]\d{7}[0-9A-J]$/) },
];

/** The rule of `country` for `kind`, when the table has one. */
export function nationalRule(country: string | null | undefined, kind: CustomerKind): NationalRule | null {
  const code = (country ?? '').toUpperCase();
  return NATIONAL_RULES.find((rule) => rule.country === code && rule.kind === kind) ?? null;
}

/** The number as the rules compare it: white space, dots and dashes between its groups taken out. */
export const compactNumber = (text: string): string => text.replace(/[\s.\-/]+/gu, '').toUpperCase();

/** Why a venue's own pattern cannot be used (the engine's own message), or null when it compiles. */
export function patternError(pattern: string): string | null {
  try {
    new RegExp(`^(?:${pattern})$`, 'u');
    return null;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

/** Whether the whole number, without white space, matches the venue's pattern; false for a pattern that does not compile. */
export function customRuleMatches(pattern: string, number: string): boolean {
  if (patternError(pattern) !== null) return false;
  return new RegExp(`^(?:${pattern})$`, 'u').test(number.replace(/\s+/gu, ''));
}
