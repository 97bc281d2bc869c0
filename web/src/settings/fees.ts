import { translate } from '../i18n/i18n';
// A payment option's fee and the worked example its editor shows.
export type Surcharge = {
  label?: string;
  basis: 'percent' | 'fixed';
  percentBp?: number;
  amountMinor?: number;
  gate?: { direction: 'at_or_above' | 'below'; totalMinor: number };
};

/** The fee on a bill paid in full: a percentage rounds half up, a fixed fee is its amount. */
export function feeOn(billMinor: number, surcharge: Surcharge): number {
  if (surcharge.basis === 'fixed') return surcharge.amountMinor ?? 0;
  return Math.floor((billMinor * (surcharge.percentBp ?? 0) + 5000) / 10000);
}

/** What the fee prints as: its own label, else the option's name (or id) and " fee". */
export function feeName(option: { id: string; label: string }, surcharge: Surcharge): string {
  return surcharge.label?.trim() || `${option.label.trim() || option.id} fee`;
}

/**
 * "A 50.00 bill paid in full on “Card” is charged 51.00 — 1.00 of it the fee.", on the gate's
 * total (at least 100) or 5000, with the gate's sentence after it.
 */
export function feeExample(option: { id: string; label: string }, surcharge: Surcharge, amount: (minor: number) => string): string {
  const bill = surcharge.gate ? Math.max(100, surcharge.gate.totalMinor) : 5000;
  const fee = feeOn(bill, surcharge);
  const name = option.label.trim() || option.id;
  const sentence =
    fee === 0
      ? translate('corvanto.fees_rules.nothing')
      : translate('corvanto.fees_rules.example', { bill: amount(bill), name, total: amount(bill + fee), fee: amount(fee) });
  if (!surcharge.gate) return sentence;
  const gate = amount(surcharge.gate.totalMinor);
  return surcharge.gate.direction === 'at_or_above'
    ? translate('corvanto.fees_rules.under_gate', { sentence, gate })
    : translate('corvanto.fees_rules.over_gate', { sentence, gate });
}
