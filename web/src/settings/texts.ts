// The small text rules every settings tab shares: ids for new elements, money and percent texts.

/** An id made from a word: lower-case, runs of other characters as "-", at most 48, "-2", "-3"… when taken. */
export function idFrom(word: string, taken: readonly string[], fallback = 'item'): string {
  const base = word.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 48) || fallback;
  if (!taken.includes(base)) return base;
  for (let n = 2; ; n++) if (!taken.includes(`${base}-${n}`)) return `${base}-${n}`;
}

/**
 * Minor units from a money text in a currency of `digits` decimals: trimmed, the first comma read
 * as the point, an optional minus and at most `digits` decimals; none for anything else.
 */
export function readMoneyText(typed: string, digits: number): number | null {
  const text = typed.trim().replace(',', '.');
  const pattern = digits > 0 ? new RegExp(`^(-?)(\\d*)(?:\\.(\\d{0,${digits}}))?$`) : /^(-?)(\d*)()$/;
  const match = pattern.exec(text);
  if (!match) return null;
  const whole = match[2] ?? '';
  const fraction = match[3] ?? '';
  if (whole === '' && fraction === '') return null;
  const minor = Number(whole || '0') * 10 ** digits + Number(fraction.padEnd(digits, '0') || '0');
  if (!Number.isSafeInteger(minor)) return null;
  return match[1] === '-' ? -minor : minor;
}

/** Minor units as a money text with the screen's decimal separator. */
export function moneyText(minor: number, digits: number, separator = '.'): string {
  const sign = minor < 0 ? '-' : '';
  const magnitude = Math.abs(minor);
  if (digits === 0) return `${sign}${magnitude}`;
  const scale = 10 ** digits;
  return `${sign}${Math.floor(magnitude / scale)}${separator}${String(magnitude % scale).padStart(digits, '0')}`;
}

/** A typed percentage as a number, the first comma read as the point; none when it is not one. */
export function readPercent(typed: string): number | null {
  const text = typed.trim().replace(',', '.');
  if (!/^-?(\d+\.?\d*|\.\d+)$/.test(text)) return null;
  return Number(text);
}

/** Basis points from a percentage, rounded to the nearest whole number. */
export function basisPoints(percent: number): number {
  return Math.round(Number((percent * 100).toPrecision(12)));
}

/** Basis points written plainly as a percent: 1800 is "18", 950 is "9.5". */
export function percentText(bp: number): string {
  return String(bp / 100);
}
