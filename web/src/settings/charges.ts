// The "Charges & discounts" tab: the stored charges as rows, what blocks a save, and the document
// a save writes.
import type { ChargeDefInput } from '../generated/records';
import { basisPoints, idFrom, moneyText, readMoneyText, readPercent } from './texts';

export type Basis = 'percent' | 'fixed_per_order' | 'fixed_per_guest';
export type ChargeRow = {
  id: string;
  label: string;
  kind: 'charge' | 'discount';
  basis: Basis;
  /** A percentage for "percent", a money text for the fixed bases. */
  value: string;
  appliesToFixedCharges: boolean;
  channels: string[];
  removalRequiresApproval: boolean;
};

export const CHANNELS = ['dine_in', 'takeaway', 'delivery'] as const;

/** The rows of the "charges" document as the engine reads it (nothing stored reads as no rows). */
export function rowsOf(stored: readonly ChargeDefInput[] | null, digits: number): ChargeRow[] {
  return (stored ?? []).map((charge): ChargeRow => {
    const basis: Basis = charge.basis === 'fixed_per_order' || charge.basis === 'fixed_per_guest' ? charge.basis : 'percent';
    return {
      id: charge.id,
      label: charge.label,
      kind: charge.kind === 'discount' ? 'discount' : 'charge',
      basis,
      value: basis === 'percent' ? String((charge.percentBp ?? 0) / 100) : moneyText(charge.amountMinor ?? 0, digits),
      appliesToFixedCharges: charge.appliesToFixedCharges !== false,
      channels: [...(charge.channels ?? [])],
      removalRequiresApproval: charge.removalRequiresApproval !== false,
    };
  });
}

export function newRow(rows: readonly ChargeRow[]): ChargeRow {
  return {
    id: idFrom('charge', rows.map((row) => row.id)),
    label: '',
    kind: 'charge',
    basis: 'percent',
    value: '10',
    appliesToFixedCharges: true,
    channels: ['dine_in'],
    removalRequiresApproval: true,
  };
}

export function chargeProblems(rows: readonly ChargeRow[], digits: number): string[] {
  const problems: string[] = [];
  for (const row of rows) {
    const label = row.label.trim();
    if (label === '') problems.push('every row needs a label — it prints on the receipt');
    const name = `"${label || 'an unnamed row'}"`;
    if (row.channels.length === 0) problems.push(`${name} needs at least one channel, or remove the row`);
    if (row.basis === 'percent') {
      const rate = readPercent(row.value);
      if (rate === null || !(rate > 0) || rate > 100) problems.push(`${name} needs a rate between 0 and 100%`);
    } else {
      const amount = readMoneyText(row.value, digits);
      if (amount === null || amount <= 0) problems.push(`${name} needs a positive amount`);
    }
  }
  return problems;
}

/** The "charges" document: each row's members in their stored order. */
export function chargesDocument(rows: readonly ChargeRow[], digits: number): ChargeDefInput[] {
  return rows.map((row) => {
    const out: ChargeDefInput = { id: row.id, label: row.label.trim(), basis: row.basis, channels: [...row.channels] };
    if (row.kind === 'discount') out.kind = 'discount';
    else out.removalRequiresApproval = row.removalRequiresApproval;
    if (row.basis === 'percent') {
      out.percentBp = basisPoints(readPercent(row.value) ?? 0);
      if (row.kind === 'charge') out.appliesToFixedCharges = row.appliesToFixedCharges;
    } else {
      out.amountMinor = readMoneyText(row.value, digits) ?? 0;
    }
    return out;
  });
}
