// The customer display's greeting: the first name and the units per running programme, or none.
import { describe, expect, it } from 'vitest';

import type { LoyaltyMemberView, LoyaltyProgram, OrderView } from '../generated/records';
import { installStandIn } from '../testing/bridge';
import { displayMemberOf, readDisplayMember } from './member';

const program = (id: string, over: Partial<LoyaltyProgram> = {}): LoyaltyProgram => ({ id, name: id === 'club' ? 'Bonus Club' : 'Coffee Card', unit: 'points', ...over });
const member = (programId: string, available: number): LoyaltyMemberView => ({ customerId: 'ana', programId, enrolledAt: '2026-01-01T00:00:00Z', balance: available, available });

describe('the display greeting', () => {
  it.each([
    ['a member', 'Ana Beridze', [program('club')], [member('club', 120)], { firstName: 'Ana', programs: [{ id: 'club', name: 'Bonus Club', units: 120, unit: 'points', unitLabel: null }] }],
    ['spaces around the name', '  Nino   Kapanadze ', [program('club', { unitLabel: ' beans ' })], [member('club', 3)], { firstName: 'Nino', programs: [{ id: 'club', name: 'Bonus Club', units: 3, unit: 'points', unitLabel: 'beans' }] }],
    ['an erased guest', '\u2205', [program('club')], [member('club', 120)], null],
    ['no name', null, [program('club')], [member('club', 120)], null],
    ['an inactive programme only', 'Ana Beridze', [program('club', { active: false })], [member('club', 120)], null],
    ['a programme no longer configured', 'Ana Beridze', [program('coffee')], [member('club', 120)], null],
    ['two programmes, one off', 'Ana', [program('club'), program('coffee', { active: false })], [member('club', 5), member('coffee', 9)], { firstName: 'Ana', programs: [{ id: 'club', name: 'Bonus Club', units: 5, unit: 'points', unitLabel: null }] }],
  ])('%s', (_, name, programs, memberships, expected) => {
    expect(displayMemberOf(name, programs, memberships)).toEqual(expected);
  });

  const shown = { id: 'o1', status: 'open', customerId: 'ana', customerDisplayName: 'Ana Beridze' } as const;
  const asShown = (over: Partial<OrderView> = {}): OrderView => ({ ...shown, ...over } as unknown as OrderView);

  it('is read for an open order with a customer while loyalty is on; a failed read hides it', async () => {
    let on = true;
    let fail = false;
    const bridge = installStandIn({
      read_settings: () => ({ 'loyalty.enabled': on, 'customers.enabled': true }),
      loyalty_programs: () => [program('club')],
      loyalty_memberships: ({ customerId }) => {
        if (fail) throw { kind: 'internal', message: 'locked' };
        return customerId === 'ana' ? [member('club', 120)] : [];
      },
    });
    expect((await readDisplayMember(asShown()))?.firstName).toBe('Ana');
    expect(await readDisplayMember(asShown({ status: 'closed' }))).toBeNull();
    expect(await readDisplayMember(asShown({ customerId: null }))).toBeNull();
    fail = true;
    expect(await readDisplayMember(asShown())).toBeNull();
    fail = false;
    on = false;
    const asked = bridge.callsOf('loyalty_programs').length;
    expect(await readDisplayMember(asShown())).toBeNull();
    expect(bridge.callsOf('loyalty_programs').length).toBe(asked);
  });
});
