// The arithmetic behind the adjustment dialogs: reason chips from the venue setting, discount
// values as the master wants them, and a guest's age on the venue's calendar.
import type { SettingsRead } from '../../generated/records';
import { chipsOf } from '../../order/note-chips';

export type ReasonKind = 'void' | 'comp' | 'discount' | 'refund';
export type ReasonChip = { key: string } | { text: string };

const BUILT_IN = new Set([
  'guest_changed_mind', 'entered_by_mistake', 'sold_out', 'long_wait', 'duplicate', 'complaint',
  'on_the_house', 'staff_meal', 'regular_guest', 'staff', 'promotion', 'wrong_item', 'charged_twice',
]);

export const DEFAULT_REASONS: Record<ReasonKind, string[]> = {
  void: ['guest_changed_mind', 'entered_by_mistake', 'sold_out', 'long_wait', 'duplicate'],
  comp: ['complaint', 'long_wait', 'on_the_house', 'staff_meal'],
  discount: ['regular_guest', 'staff', 'promotion', 'complaint'],
  refund: ['complaint', 'wrong_item', 'charged_twice', 'guest_changed_mind'],
};

/** The chips of one kind from "orders.reasonBlocks" as the engine read it; a kind not stored gives the defaults. */
export function reasonChips(setting: SettingsRead['orders.reasonBlocks'] | undefined, kind: ReasonKind): ReasonChip[] {
  return chipsOf(setting?.[kind], [...BUILT_IN]) ?? DEFAULT_REASONS[kind].map((key) => ({ key }));
}

/** A percentage has two decimals of its own, whatever the currency's: 12.25 % is 1225 basis points. */
export const PERCENT_DECIMALS = 2;

/** What a typed amount keeps: digits and the first "." or ",", with at most `digits` decimals. */
export function cleanDecimal(typed: string, digits: number): string {
  let out = '';
  let separator = -1;
  for (const ch of typed) {
    if (ch >= '0' && ch <= '9') {
      if (separator >= 0 && out.length - separator > digits) continue;
      out += ch;
    } else if ((ch === '.' || ch === ',') && separator < 0 && digits > 0) {
      separator = out.length;
      out += ch;
    }
  }
  return out;
}

/** The typed number times 10^scale, rounded half up; null when the text holds no number. */
function scaled(text: string, scale: number): number | null {
  const match = /^(\d*)(?:[.,](\d*))?$/.exec(text.trim());
  if (!match) return null;
  const whole = match[1] ?? '';
  const fraction = match[2] ?? '';
  if (whole === '' && fraction === '') return null;
  const value = BigInt(whole || '0') * 10n ** BigInt(fraction.length) + BigInt(fraction || '0');
  const divisor = 10n ** BigInt(fraction.length);
  const result = (value * 10n ** BigInt(scale) * 2n + divisor) / (divisor * 2n);
  const number = Number(result);
  return Number.isSafeInteger(number) ? number : null;
}

/**
 * What the discount field keeps as typed. An amount stops at the currency's decimals; a percentage
 * keeps every decimal typed, so that one it cannot read exactly is refused where it was typed
 * rather than quietly cut.
 */
export function cleanDiscount(typed: string, kind: 'percent' | 'amount', digits: number): string {
  return cleanDecimal(typed, kind === 'percent' ? Number.MAX_SAFE_INTEGER : digits);
}

/** A percentage typed with more decimals than basis points hold. */
export function percentTooPrecise(text: string): boolean {
  const fraction = /[.,](\d*)/.exec(text)?.[1] ?? '';
  return fraction.length > PERCENT_DECIMALS;
}

/** Percent in basis points, an amount in minor units; null for what must not be sent. */
export function discountValue(typed: string, kind: 'percent' | 'amount', digits: number): number | null {
  const text = cleanDiscount(typed, kind, digits);
  if (kind === 'percent' && percentTooPrecise(text)) return null;
  const value = scaled(text, kind === 'percent' ? PERCENT_DECIMALS : digits);
  return value !== null && value > 0 ? value : null;
}

/** Whole years from a birth date ("YYYY-MM-DD") to `today`, the venue's calendar date. */
export function ageOn(birthDate: string, today: string): number | null {
  const calendar = /^(\d{4})-(\d{2})-(\d{2})$/;
  const born = calendar.exec(birthDate);
  const now = calendar.exec(today);
  if (!born || !now) return null;
  // Month and day as one number compare like the calendar: 0229 falls after 0228.
  const years = Number(now[1]) - Number(born[1]);
  const hadBirthday = Number(`${now[2]}${now[3]}`) >= Number(`${born[2]}${born[3]}`);
  return years - (hadBirthday ? 0 : 1);
}
