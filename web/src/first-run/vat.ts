import { translate } from '../i18n/i18n';
// The VAT rate as typed in percent: blank is no answer, 0 to 100 is stored in basis points.
export type VatReading = { ok: true; bp: number | null } | { ok: false; problem: string };

const vatProblem = () => translate('corvanto.first_run_apply.vat_percentage');

/**
 * The percent times 100, rounded half up to a whole number, worked out on the digits so that no
 * binary fraction moves a boundary ("1.005" is 101 basis points, not 100).
 */
export function readVatPercent(typed: string): VatReading {
  const text = typed.trim().replace(',', '.');
  if (text === '') return { ok: true, bp: null };
  const match = /^(\d{1,3})(?:\.(\d*))?$/.exec(text);
  if (!match) return { ok: false, problem: vatProblem() };
  const whole = Number(match[1]);
  const digits = match[2] ?? '';
  if (whole > 100 || (whole === 100 && /[1-9]/.test(digits))) return { ok: false, problem: vatProblem() };
  const fraction = digits.padEnd(3, '0');
  const bp = whole * 100 + Number(fraction.slice(0, 2)) + (Number(fraction[2]) >= 5 ? 1 : 0);
  return { ok: true, bp };
}

/** Whether the venue is a VAT payer follows the rate until it is ticked by hand. */
export function vatPayerOf(bp: number | null, tickedByHand: boolean | null): boolean {
  return tickedByHand ?? (bp !== null && bp > 0);
}
