// The rules of a customer's loyalty panel: which programmes it lists, what the adjust dialog
// accepts, and how a ledger row reads.
import type { LoyaltyLedgerRow, LoyaltyMemberView, LoyaltyProgram } from '../generated/records';

/** The longest card code the join dialog takes, as the engine keeps a label. */
export const CODE_MAX = 64;

/** The units an adjustment sends: a signed whole number of 1 to 9 digits, not 0; null otherwise. */
export function adjustUnits(typed: string): number | null {
  const m = /^([+\-\u2212]?)(\d{1,9})$/u.exec(typed.trim());
  if (!m) return null;
  const units = Number(m[2]) * (m[1] === '' || m[1] === '+' ? 1 : -1);
  return units === 0 ? null : units;
}

/** The label key of a ledger row's kind; a reversal by its cause, a refund when none is given. */
export const rowKindKey = (row: Pick<LoyaltyLedgerRow, 'kind' | 'cause'>): string =>
  row.kind === 'reversed' ? `kind_reversed_${row.cause ?? 'refund'}` : `kind_${row.kind}`;

/** A row's units as shown: "+" before a gain, blank for a released hold, which took nothing. */
export function rowUnits(row: Pick<LoyaltyLedgerRow, 'kind' | 'units'>): string {
  if (row.kind === 'released') return '';
  return row.units > 0 ? `+${row.units}` : String(row.units);
}

export type ProgramLine = { program: LoyaltyProgram; member: LoyaltyMemberView | null; tierName: string | null };

/** Each configured programme with the customer's membership in it, when there is one. */
export function programLines(programs: readonly LoyaltyProgram[], members: readonly LoyaltyMemberView[]): ProgramLine[] {
  return programs.map((program) => {
    const member = members.find((m) => m.programId === program.id) ?? null;
    const tierId = member?.tierId ?? null;
    const tierName = tierId === null ? null : (program.tiers ?? []).find((t) => t.id === tierId)?.name ?? tierId;
    return { program, member, tierName };
  });
}
