// VAT numbers are checked by their shape only: the two-letter prefix and the form of what follows
// as each country writes it. No register is asked and no checksum is computed, so a number of the
// right shape may still not exist.
const SHAPES: Record<string, RegExp> = {
  AT: /^U\d{8}$/, BE: /^[01]\d{9}$/, BG: /^\d{9,10}$/, CY: /^\d{8}[A-Z]$/, CZ: /^\d{8,10}$/, DE: /^\d{9}$/,
  DK: /^\d{8}$/, EE: /^\d{9}$/, EL: /^\d{9}$/, ES: /^[A-Z0-9]\d{7}[A-Z0-9]$/, FI: /^\d{8}$/,
  FR: /^[A-HJ-NP-Z0-9]{2}\d{9}$/, HR: /^\d{11}$/, HU: /^\d{8}$/, IE: /^(\d{7}[A-W][A-I]?|\d[A-Z+*]\d{5}[A-W])$/,
  IT: /^\d{11}$/, LT: /^(\d{9}|\d{12})$/, LU: /^\d{8}$/, LV: /^\d{11}$/, MT: /^\d{8}$/, NL: /^\d{9}B\d{2}$/,
  PL: /^\d{10}$/, PT: /^\d{9}$/, RO: /^\d{2,10}$/, SE: /^\d{12}$/, SI: /^\d{8}$/, SK: /^\d{10}$/,
  GB: /^(\d{9}|\d{12}|GD\d{3}|HA\d{3})$/, XI: /^(\d{9}|\d{12}|GD\d{3}|HA\d{3})$/, CH: /^E\d{9}(MWST|TVA|IVA)?$/,
  NO: /^\d{9}(MVA)?$/, GE: /^\d{9}$/, AM: /^\d{8}$/, UA: /^\d{10,12}$/, TR: /^\d{10}$/,
};

// Greece writes "EL" and Northern Ireland "XI" before the number; the form keeps countries.
const COUNTRY_OF_PREFIX: Record<string, string> = { EL: 'GR', XI: 'GB' };

/** ok: the prefix is known and the rest has its country's shape; mismatch: a known prefix with another shape; unknown: no prefix this table knows. */
export type VatCheck = { state: 'ok' | 'mismatch' | 'unknown'; country: string | null };

/** The number without the spaces, dots and dashes it is often typed with, upper-cased. */
export const compactVat = (text: string): string => text.replace(/[\s.\-]+/g, '').toUpperCase();

export function checkVatNumber(text: string): VatCheck {
  const compact = compactVat(text);
  const prefix = compact.slice(0, 2);
  const shape = /^[A-Z]{2}$/.test(prefix) ? SHAPES[prefix] : undefined;
  if (!shape) return { state: 'unknown', country: null };
  return { state: shape.test(compact.slice(2)) ? 'ok' : 'mismatch', country: COUNTRY_OF_PREFIX[prefix] ?? prefix };
}
