// The scanning test bench's reading of a code from its characters alone: the symbology a
// scanner's AIM prefix names, GTIN lengths with their check digit, ISBN-10, and the URL fault a
// wrong keyboard layout or output encoding leaves in a scanned link.
import { eanCheckDigit } from './gs1';

export type CodeFinding =
  | { kind: 'aim'; symbology: string; rest: string; gtin: GtinFinding | null }
  | { kind: 'gtin'; gtin: GtinFinding }
  | { kind: 'isbn10'; valid: true }
  | { kind: 'digits'; length: number; addOn: boolean }
  | { kind: 'code39' }
  | { kind: 'text' };

export type GtinFinding = { name: 'EAN-8' | 'UPC-A' | 'EAN-13' | 'ITF-14'; checkOk: boolean; prefix: 'book' | 'periodical' | 'restricted' | 'upc' | null };

// ISO/IEC 15424 identifiers by their symbology letter and modifier.
const AIM: Readonly<Record<string, string>> = {
  A: 'Code 39', C: 'Code 128', E: 'EAN-13 or UPC-A', F: 'Codabar', G: 'Code 93', I: 'Interleaved 2 of 5', L: 'PDF417',
  Q: 'QR Code', d: 'Data Matrix', e: 'GS1 DataBar', z: 'Aztec Code',
};
const AIM_EXACT: Readonly<Record<string, string>> = {
  C1: 'GS1-128', E4: 'EAN-8', E0: 'EAN-13 or UPC-A', E1: 'UPC-E', I1: 'ITF-14', Q3: 'GS1 QR Code', d2: 'GS1 Data Matrix',
};

function gtin(digits: string): GtinFinding | null {
  const names: Readonly<Record<number, GtinFinding['name']>> = { 8: 'EAN-8', 12: 'UPC-A', 13: 'EAN-13', 14: 'ITF-14' };
  const name = names[digits.length];
  if (!name || !/^\d+$/.test(digits)) return null;
  const checkOk = eanCheckDigit(digits.slice(0, -1)) === Number(digits.charAt(digits.length - 1));
  let prefix: GtinFinding['prefix'] = null;
  if (digits.length === 13) {
    if (digits.startsWith('978') || digits.startsWith('979')) prefix = 'book';
    else if (digits.startsWith('977')) prefix = 'periodical';
    else if (digits.startsWith('02') || /^2\d/.test(digits)) prefix = 'restricted';
    else if (digits.startsWith('0')) prefix = 'upc';
  }
  return { name, checkOk, prefix };
}

function isbn10(text: string): boolean {
  if (!/^\d{9}[\dX]$/.test(text)) return false;
  const sum = [...text].reduce((s, c, i) => s + (c === 'X' ? 10 : Number(c)) * (10 - i), 0);
  return sum % 11 === 0;
}

export function identifyCode(text: string): CodeFinding {
  if (/^\][A-Za-z]./.test(text)) {
    const id = text.slice(1, 3);
    const rest = text.slice(3);
    return { kind: 'aim', symbology: AIM_EXACT[id] ?? AIM[id.charAt(0)] ?? `AIM ${id}`, rest, gtin: gtin(rest) };
  }
  const found = gtin(text);
  if (found) return { kind: 'gtin', gtin: found };
  if (isbn10(text)) return { kind: 'isbn10', valid: true };
  if (/^\d+$/.test(text)) return { kind: 'digits', length: text.length, addOn: text.length === 2 || text.length === 5 };
  if (/^[0-9A-Z\-. $/+%]+$/.test(text)) return { kind: 'code39' };
  return { kind: 'text' };
}

const URL_CHARS = /[A-Za-z0-9\-._~:/?#[\]@!$&'()*+,;=%]/;

/** For a scanned link: null when it is sound (or no link), else the characters outside URL punctuation (none: the shape is wrong). */
export function urlFault(text: string): { offending: string[] } | null {
  if (!text.startsWith('http')) return null;
  const offending = [...new Set([...text].filter((c) => !URL_CHARS.test(c)))];
  const shaped = /^https?:\/\/\S+$/.test(text.trim());
  return offending.length === 0 && shaped ? null : { offending };
}
