// What a tap on the till's number pad does to the typed text. The pad, the PIN entry and the
// physical keyboard all go through this one rule so that they never disagree.

export type KeypadKey = '0' | '1' | '2' | '3' | '4' | '5' | '6' | '7' | '8' | '9' | 'del' | 'clear' | 'dot';

export type KeypadRules = {
  /** Whether a decimal point may be typed at all. */
  decimals?: boolean;
  maxDecimals?: number;
  maxLength?: number;
  separator?: string;
};

export const DIGITS: readonly KeypadKey[] = ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9'];

export function typeKey(value: string, key: KeypadKey, rules: KeypadRules = {}): string {
  const { decimals = false, maxDecimals = 2, maxLength = 12, separator = '.' } = rules;
  switch (key) {
    case 'del':
      return value.slice(0, -1);
    case 'clear':
      return '';
    case 'dot':
      if (!decimals || maxDecimals === 0 || value.includes(separator)) return value;
      return value === '' || value === '0' ? `0${separator}` : value + separator;
    default: {
      const at = value.indexOf(separator);
      if (at >= 0 && value.length - at - 1 >= maxDecimals) return value;
      if (value === '0') return key;
      if (value.length >= maxLength) return value;
      return value + key;
    }
  }
}

/** The pad key a physical key stands for, or null when the pad does not take it. */
export function keyOfKeyboard(key: string): KeypadKey | null {
  const digit = DIGITS.find((d) => d === key);
  if (digit !== undefined) return digit;
  if (key === '.' || key === ',') return 'dot';
  if (key === 'Backspace') return 'del';
  if (key === 'Delete') return 'clear';
  return null;
}
