// A customer's loyalty panel against a stand-in bridge: joining needs the guest's consent, an
// adjustment takes a signed whole number that is not 0, and the history reads as the ledger does.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import type { LoyaltyLedgerRow, LoyaltyMemberView, LoyaltyProgram } from '../generated/records';
import { setTransport } from '../ipc';
import { useCommandSubmit } from '../staff/commands';
import { staffState } from '../staff/state';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { LoyaltyPanel } from './LoyaltyPanel';
import { adjustUnits, rowKindKey, rowUnits } from './panel';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  staffState.logout();
  setTransport(undefined);
});

const doc = () => view!.container.ownerDocument;
const text = () => doc().body.textContent ?? '';
const button = (name: string) => [...doc().querySelectorAll('button')].find((b) => b.textContent === name);
const inputLabelled = (label: string) => {
  const found = [...doc().querySelectorAll('label')].find((l) => l.textContent === label);
  return found ? doc().getElementById(found.htmlFor) as HTMLInputElement : null;
};
function type(input: HTMLInputElement, value: string) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

const PROGRAMS: LoyaltyProgram[] = [
  { id: 'p1', name: 'Stars', unit: 'points', active: true, tiers: [{ id: 'gold', name: 'Gold', threshold: 100 }] },
  { id: 'p2', name: 'Coffee card', unit: 'stamps', active: true },
  { id: 'p3', name: 'Old', unit: 'points', active: false },
];
const MEMBER: LoyaltyMemberView = { customerId: 'c1', programId: 'p1', code: 'CARD-7', enrolledAt: '2026-01-01T00:00:00Z', balance: 120, available: 90, tierId: 'gold' };
const LEDGER: LoyaltyLedgerRow[] = [
  { id: 'e1', kind: 'earned', units: 5, businessDate: '2026-02-01', createdAt: '2026-02-01T10:00:00Z' },
  { id: 'h1', kind: 'released', units: -30, reason: 'Free coffee', businessDate: '2026-02-02', createdAt: '2026-02-02T10:00:00Z' },
  { id: 'e2', kind: 'reversed', units: -2, businessDate: '2026-02-03', createdAt: '2026-02-03T10:00:00Z' },
];

function Host() {
  const { submit, approvalUi } = useCommandSubmit('master', async () => undefined);
  return <>{<LoyaltyPanel customerId="c1" on submit={submit} />}{approvalUi}</>;
}

function venue(): StandIn {
  const bridge = installStandIn({
    get_permissions: () => ['loyalty.read', 'loyalty.enrol', 'loyalty.adjust'],
    loyalty_programs: () => PROGRAMS,
    loyalty_memberships: () => [MEMBER],
    loyalty_ledger: () => LEDGER,
    submit_command: () => ({ events: [], duplicate: false, bufferedLocalOrderId: null }),
  });
  staffState.login({ id: 's1', name: 'Ana', role: 'owner', active: true, hasPin: true });
  return bridge;
}

const sent = (bridge: StandIn) => bridge.callsOf('submit_command').map((c) => c.command as { type: string; payload: unknown });

describe('the loyalty panel', () => {
  it('shows a member with tier, available units and card, a join for active programmes only, and the history', async () => {
    const bridge = venue();
    view = await mount(<Host />);
    await settleUntil(() => text().includes('Balance: 120 points'), 'the panel');
    expect(text()).toContain('Tier: Gold');
    expect(text()).toContain('Available: 90');
    expect(text()).toContain('Card: CARD-7');
    expect([...doc().querySelectorAll('button')].filter((b) => b.textContent === 'Join')).toHaveLength(1);
    await act(async () => button('Show history')!.click());
    await settleUntil(() => doc().querySelectorAll('.loyalty-history tr').length === 3, 'the history');
    const units = [...doc().querySelectorAll('.loyalty-history__units')].map((c) => c.textContent);
    expect(units).toEqual(['+5', '', '-2']);
    expect(text()).toContain('Taken back (refund)');
    expect(bridge.callsOf('loyalty_ledger')[0]).toEqual({ customerId: 'c1', programId: 'p1' });
  });

  it('joins only once the consent is ticked, in person and with the trimmed card code', async () => {
    const bridge = venue();
    view = await mount(<Host />);
    await settleUntil(() => button('Join') !== undefined, 'the join button');
    await act(async () => button('Join')!.click());
    const join = () => [...doc().querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Join') as HTMLButtonElement;
    expect(join().disabled).toBe(true);
    await act(async () => type(inputLabelled('Card code (optional)')!, '  C-42 '));
    await act(async () => (doc().querySelector('.loyalty-consent input') as HTMLInputElement).click());
    expect(join().disabled).toBe(false);
    await act(async () => join().click());
    await settleUntil(() => sent(bridge).length === 1, 'the enrolment');
    expect(sent(bridge)[0]).toMatchObject({ type: 'loyalty.enrol', payload: { customerId: 'c1', programId: 'p2', consentMethod: 'in_person', code: 'C-42' } });
    await settleUntil(() => bridge.callsOf('loyalty_memberships').length === 2, 'the memberships read again');
  });

  it('adjusts by a signed whole number with a reason', async () => {
    const bridge = venue();
    view = await mount(<Host />);
    await settleUntil(() => button('Adjust') !== undefined, 'the adjust button');
    await act(async () => button('Adjust')!.click());
    const adjust = () => [...doc().querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Adjust') as HTMLButtonElement;
    await act(async () => type(inputLabelled('Reason')!, 'Welcome gift'));
    for (const refused of ['0', '1234567890', '5.5', '+-5']) {
      await act(async () => type(inputLabelled('Units (for example +5 or −5)')!, refused));
      expect(adjust().disabled).toBe(true);
    }
    await act(async () => type(inputLabelled('Units (for example +5 or −5)')!, '\u22125'));
    await act(async () => adjust().click());
    await settleUntil(() => sent(bridge).length === 1, 'the adjustment');
    expect(sent(bridge)[0]).toMatchObject({ type: 'loyalty.adjust', payload: { customerId: 'c1', programId: 'p1', units: -5, reason: 'Welcome gift' } });
  });

  it('is hidden while loyalty is off or the person may not read it', async () => {
    venue();
    view = await mount(<LoyaltyPanel customerId="c1" on={false} submit={async () => null} />);
    await settleUntil(() => true, 'nothing');
    expect(text()).toBe('');
  });
});

describe('the panel rules', () => {
  it.each([
    ['+5', 5], ['-5', -5], ['\u22125', -5], [' 7 ', 7], ['999999999', 999999999],
    ['0', null], ['-0', null], ['1234567890', null], ['', null], ['5a', null], ['--5', null],
  ])('%j adjusts by %s', (typed, units) => expect(adjustUnits(typed)).toBe(units));

  it('labels a reversal by its cause and shows units as the ledger gives them', () => {
    expect(rowKindKey({ kind: 'reversed', cause: 'return' })).toBe('kind_reversed_return');
    expect(rowKindKey({ kind: 'reversed' })).toBe('kind_reversed_refund');
    expect(rowKindKey({ kind: 'earned' })).toBe('kind_earned');
    expect(rowUnits({ kind: 'held', units: -30 })).toBe('-30');
    expect(rowUnits({ kind: 'adjusted', units: 0 })).toBe('0');
  });
});
