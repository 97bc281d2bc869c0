// The customer display's greeting for a member on the shown order: the first name only, and what
// the member has to spend in each programme that is running. Nothing more about the guest reaches
// the display; an erased guest, loyalty off or a failed read shows no greeting.
import { commands } from '../generated/bindings';
import type { LoyaltyMemberView, LoyaltyProgram, OrderView } from '../generated/records';
import { ERASED_GUEST } from '../format/guest-name';
import { loyaltyOn } from '../documents/loyalty-rows';

export type DisplayMemberProgram = { id: string; name: string; units: number; unit: LoyaltyProgram['unit']; unitLabel: string | null };
export type DisplayMember = { firstName: string; programs: DisplayMemberProgram[] };

/** The first word of the shown name; the erased-guest mark counts as no name. */
export function firstNameOf(displayName: string | null): string {
  const name = (displayName ?? '').trim();
  if (name === ERASED_GUEST) return '';
  return name.split(/\s+/)[0] ?? '';
}

/** The greeting from what was read: one entry per membership of a programme that exists and is not switched off. */
export function displayMemberOf(displayName: string | null, programs: readonly LoyaltyProgram[], memberships: readonly LoyaltyMemberView[]): DisplayMember | null {
  const firstName = firstNameOf(displayName);
  if (firstName === '') return null;
  const byId = new Map(programs.map((p) => [p.id, p]));
  const entries = memberships.flatMap((m) => {
    const program = byId.get(m.programId);
    if (!program || program.active === false) return [];
    return [{ id: program.id, name: program.name, units: m.available, unit: program.unit, unitLabel: program.unitLabel?.trim() || null }];
  });
  return entries.length > 0 ? { firstName, programs: entries } : null;
}

/** Reads the greeting for a shown order: only an open order with a customer, only while loyalty is on. */
export async function readDisplayMember(order: OrderView | null): Promise<DisplayMember | null> {
  if (!order || order.status !== 'open' || !order.customerId) return null;
  const customerId = order.customerId;
  try {
    if (!(await loyaltyOn())) return null;
    const [programs, memberships] = await Promise.all([commands.loyaltyPrograms(), commands.loyaltyMemberships({ customerId })]);
    if (programs.status !== 'ok' || memberships.status !== 'ok') return null;
    return displayMemberOf(order.customerDisplayName, programs.data, memberships.data);
  } catch {
    return null;
  }
}
