// GS1 codes on packaging: element strings (bracketed, or plain with group separators) and
// Digital Link URLs, read into their application identifiers.
export const DIGITAL_LINK_NAMES: Record<string, string> = {
  gtin: '01', itip: '8006', cpid: '8010', gmn: '8013', gcn: '255', sscc: '00', gdti: '253', ginc: '401', gsin: '402',
  grai: '8003', giai: '8004', party: '417', gln: '414', payto: '8020', glnx: '254', cpv: '22', lot: '10', ser: '21',
};
export const IDENTITY_KEYS = ['01', '8006', '8004', '8003', '8010', '253', '255', '00', '401', '402'] as const;
const GS = '\u001d';

/** The identifier's length by its first two digits; 0 when no identifier starts so. */
export function aiLength(firstTwo: string): number {
  const n = Number(firstTwo);
  if (!/^\d\d$/.test(firstTwo)) return 0;
  if ([0, 1, 2, 10, 11, 12, 13, 15, 16, 17, 20, 21, 22, 30, 37].includes(n) || (n >= 90 && n <= 99)) return 2;
  if ([23, 24, 25, 40, 41, 42, 71].includes(n)) return 3;
  if ((n >= 31 && n <= 36) || [39, 43, 70, 72, 80, 81, 82].includes(n)) return 4;
  return 0;
}

/** The fixed length of the identifier's value; null when it runs to a separator or the end. */
function fixedLength(ai: string): number | null {
  const two = Number(ai.slice(0, 2));
  if (ai === '00') return 18;
  if (two >= 1 && two <= 3) return 14;
  if (two === 4) return 16;
  if (two >= 11 && two <= 19) return 6;
  if (two === 20) return 2;
  if (two >= 31 && two <= 36) return 6;
  if (two === 41) return 13;
  return null;
}

export type Elements = Map<string, string>;

function plain(text: string): Elements | null {
  const out: Elements = new Map();
  let at = 0;
  while (at < text.length) {
    if (text[at] === GS) {
      at += 1;
      continue;
    }
    const length = aiLength(text.slice(at, at + 2));
    if (length === 0 || at + length > text.length) return null;
    const ai = text.slice(at, at + length);
    if (!/^\d+$/.test(ai)) return null;
    at += length;
    const fixed = fixedLength(ai);
    let value: string;
    if (fixed !== null) {
      value = text.slice(at, at + fixed);
      if (value.length !== fixed) return null;
      at += fixed;
    } else {
      const end = text.indexOf(GS, at);
      value = text.slice(at, end < 0 ? text.length : end);
      if (value === '') return null;
      at += value.length;
    }
    if (!out.has(ai)) out.set(ai, value);
  }
  return out;
}

function bracketed(text: string): Elements | null {
  const out: Elements = new Map();
  const pair = /\((\d{2,4})\)([^(]*)/y;
  let at = 0;
  while (at < text.length) {
    pair.lastIndex = at;
    const m = pair.exec(text);
    if (!m || m[2] === undefined || m[1] === undefined || m[2].trim() === '') return null;
    if (!out.has(m[1])) out.set(m[1], m[2]);
    at = pair.lastIndex;
  }
  return out;
}

function digitalLink(text: string): Elements | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  const out: Elements = new Map();
  const keyOf = (k: string) => DIGITAL_LINK_NAMES[k] ?? (/^\d{2,4}$/.test(k) ? k : null);
  const segments = url.pathname.split('/').filter((s) => s !== '').map((s) => {
    try {
      return decodeURIComponent(s);
    } catch {
      return s;
    }
  });
  for (let i = 0; i + 1 < segments.length; ) {
    const key = keyOf(segments[i] ?? '');
    if (key === null) {
      i += 1;
      continue;
    }
    if (!out.has(key)) out.set(key, segments[i + 1] ?? '');
    i += 2;
  }
  if (!IDENTITY_KEYS.some((k) => out.has(k))) return null;
  for (const [k, v] of url.searchParams) {
    const key = keyOf(k);
    if (key !== null && !out.has(key)) out.set(key, v);
  }
  return out;
}

/** The code's identifiers and values, or null when it is no GS1 code. */
export function readGs1(scanned: string): Elements | null {
  const text = scanned.trim();
  if (text === '') return null;
  if (/^https?:\/\//i.test(text)) return digitalLink(text);
  if (text.includes('(')) return bracketed(text);
  // A bare run of digits is most often a plain product barcode (an EAN-13 starting 40 reads as
  // AI 400): it counts as GS1 only when it carries a product's identity.
  if (/^\d/.test(text)) {
    const elements = plain(text);
    return elements && IDENTITY_KEYS.some((k) => elements.has(k)) ? elements : null;
  }
  return null;
}

/** The EAN check digit of the digits before it. */
export function eanCheckDigit(digits: string): number {
  let sum = 0;
  [...digits].reverse().forEach((d, i) => (sum += Number(d) * (i % 2 === 0 ? 3 : 1)));
  return (10 - (sum % 10)) % 10;
}
