// The till's guest pieces: attaching by search or by a scanned ID, the prompt before paying, and
// which rewards a member can take on the shown order.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import type { CustomerView, LoyaltyProgram, LoyaltyReward, OrderItemView, OrderView, SubmitOutcome } from '../../generated/records';
import type { CommandKind } from '../../platform/client';
import { TillContext, type TillContextValue } from '../../order/context';
import { DEFAULT_FRAME_SETTINGS } from '../../order/frame-settings';
import { resetStaffState, staffState } from '../../staff/state';
import { installStandIn } from '../../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../../testing/dom';
import { clearedByBirthDate, forgetBirthDates } from './birth-dates';
import { CustomerAttachDialog } from './CustomerAttachDialog';
import { answerWithout, customerAsked, forgetAnswers } from './CustomerRequiredDialog';
import { rewardPanel } from './rewards';
import { CUSTOMER_DEFAULTS } from './settings';
import { LoyaltyRewardButton } from './OrderCustomer';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  resetStaffState();
  forgetBirthDates();
  forgetAnswers();
});

const line = (catalogItemId: string, status = 'fired'): OrderItemView => ({
  id: `l-${catalogItemId}`, orderId: 'o1', catalogItemId, brand: 'main', name: catalogItemId, nameI18n: null, qty: 1, qtyMilli: 1000, measure: null, priceBasis: 1,
  unitPriceMinor: 500, lineTotalMinor: 500, course: null, seat: null, status, note: null, movesStock: false, returnedMilli: 0, firedAt: null, kitchenState: null,
  ticketPrintFailed: false, toGo: false, source: null, vatBp: null, vatRemovedMinor: 0, modifiers: [],
});
const order = { id: 'o1', status: 'open', customerId: null, items: [line('coffee')], discounts: [] } as unknown as OrderView;

describe('the rewards on an order', () => {
  const reward = (id: string, over: Partial<LoyaltyReward>): LoyaltyReward => ({ id, name: id, cost: 100, kind: 'amount', value: 300, ...over });
  const program: LoyaltyProgram = {
    id: 'club', name: 'Bonus Club', unit: 'points', active: true, exclusions: { catalogItemIds: ['beer'] },
    rewards: [
      reward('off-bill', { cost: 100 }),
      reward('too-dear', { cost: 150 }),
      reward('free-coffee', { kind: 'percent', value: 10000, catalogItemIds: ['coffee'] }),
      reward('half-cake', { kind: 'percent', value: 5000, catalogItemIds: ['cake'] }),
      reward('free-beer', { kind: 'percent', value: 10000, catalogItemIds: ['beer'] }),
      reward('tenth-off', { kind: 'percent', value: 1000 }),
    ],
  };
  const member = { customerId: 'ana', programId: 'club', enrolledAt: '2026-01-01T00:00:00Z', balance: 120, available: 120 };

  it('takes what is affordable and on the order, never an excluded item', () => {
    const withBeer = { items: [line('coffee'), line('beer'), line('cake', 'voided')] };
    const [club] = rewardPanel([program], [member], withBeer);
    expect(club?.available).toBe(120);
    expect(club?.rewards.map((r) => [r.reward.id, r.description, r.applies && r.affordable])).toEqual([
      ['off-bill', { key: 'amount_order', amountMinor: 300 }, true],
      ['too-dear', { key: 'amount_order', amountMinor: 300 }, false],
      ['free-coffee', { key: 'free_item' }, true],
      ['half-cake', { key: 'not_on_order' }, false],
      ['free-beer', { key: 'not_on_order' }, false],
      ['tenth-off', { key: 'percent_order', percent: 10 }, true],
    ]);
  });

  it('counts only running programmes the customer belongs to', () => {
    expect(rewardPanel([{ ...program, active: false }], [member], order)).toEqual([]);
    expect(rewardPanel([program], [{ ...member, programId: 'other' }], order)).toEqual([]);
  });
});

describe('the prompt before paying', () => {
  it('asks once per order, and never when a customer is on it or the venue does not ask', () => {
    expect(customerAsked({ id: 'o1', customerId: null }, true)).toBe(true);
    answerWithout('o1');
    expect(customerAsked({ id: 'o1', customerId: null }, true)).toBe(false);
    expect(customerAsked({ id: 'o2', customerId: null }, true)).toBe(true);
    expect(customerAsked({ id: 'o2', customerId: 'ana' }, true)).toBe(false);
    expect(customerAsked({ id: 'o2', customerId: null }, false)).toBe(false);
  });
});

// The identity card ICAO 9303 prints as its specimen: number D23145890, born 1974-08-12.
const CARD = ['I<UTOD231458907<<<<<<<<<<<<<<<', '7408122F1204159UTO<<<<<<<<<<<6', 'ERIKSSON<<ANNA<MARIA<<<<<<<<<<'];

const customer = (customerId: string, displayName: string, idNumber: string | null = null, groupId: string | null = null, birthDate: string | null = null): CustomerView => ({
  customerId, archived: false, createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z',
  fields: { kind: 'individual', displayName, idNumber, groupId, birthDate },
});

type Sent = { kind: CommandKind; payload: unknown };

async function openDialog(customers: CustomerView[], permissions: string[]) {
  const sent: Sent[] = [];
  let closed = 0;
  installStandIn({
    read_settings: () => ({ 'scan.enabled': true, 'scan.transport': 'wedge', 'scan.terminator': 'enter' }),
    get_permissions: () => permissions,
    customers_list: ({ query }) => {
      const words = typeof query === 'string' ? query.toLowerCase() : '';
      const items = customers.filter((c) => words === '' || c.fields.displayName.toLowerCase().includes(words) || (c.fields.idNumber ?? '').toLowerCase() === words);
      return { items, total: items.length };
    },
  });
  staffState.login({ id: 's1', name: 'Nino', role: 'owner', active: true, hasPin: true });
  await staffState.refreshPermissions();
  const submit = async (kind: CommandKind, payload: unknown): Promise<SubmitOutcome | null> => {
    sent.push({ kind, payload });
    const events = kind === 'customer.create' ? [{ type: 'customer.created', payload: { customerId: 'new-1' } }] : [];
    return { events, duplicate: false, bufferedLocalOrderId: null } as unknown as SubmitOutcome;
  };
  const till = { order, submit, settings: DEFAULT_FRAME_SETTINGS, busy: null, run: async (_: string, task: () => Promise<unknown>) => task() } as unknown as TillContextValue;
  const settings = { ...CUSTOMER_DEFAULTS, enabled: true, scanIds: true, groups: [{ id: 'vip', name: 'Regulars' }] };
  view = await mount(
    <TillContext.Provider value={till}>
      <CustomerAttachDialog order={order} settings={settings} onClose={() => void (closed += 1)} />
    </TillContext.Provider>,
  );
  await settleUntil(() => document.querySelector('.customer-results, .till-dialog p') !== null, 'the first search');
  return { sent, closed: () => closed };
}

const buttonNamed = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.includes(name));

async function scan(lines: readonly string[]) {
  for (const text of lines) {
    await act(async () => {
      for (const key of [...text, 'Enter']) document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    });
  }
  await settle();
}

describe('attaching a customer', () => {
  it('attaches the tapped result once, its group shown, and her recorded birth date clears an age check', async () => {
    const { sent, closed } = await openDialog([customer('ana', 'Ana Beridze', null, 'vip', '2000-02-29'), customer('nino', 'Nino K')], ['customers.read']);
    const row = buttonNamed('Ana Beridze')!;
    expect(row.textContent).toContain('Regulars');
    expect(document.body.textContent).not.toContain('New customer');
    await act(async () => row.click());
    await settleUntil(() => closed() === 1, 'the dialog closing');
    expect(sent).toEqual([{ kind: 'order.assign_customer', payload: { orderId: 'o1', customerId: 'ana' } }]);
    expect(clearedByBirthDate('o1', 18)).toBe(true);
    expect(clearedByBirthDate('o1', 21, new Date('2021-02-28T12:00:00Z'))).toBe(false);
    expect(clearedByBirthDate('o1', 21, new Date('2021-03-01T12:00:00Z'))).toBe(true);
  });

  it("attaches a scanned ID's only holder at once, and the birth date clears a later age check", async () => {
    const { sent, closed } = await openDialog([customer('anna', 'Anna Eriksson', 'D23145890'), customer('ana', 'Ana Beridze')], ['customers.read']);
    await scan(CARD);
    await settleUntil(() => closed() === 1, 'the holder attached');
    expect(sent).toEqual([{ kind: 'order.assign_customer', payload: { orderId: 'o1', customerId: 'anna' } }]);
    expect(clearedByBirthDate('o1', 18)).toBe(true);
    expect(clearedByBirthDate('o2', 18)).toBe(false);
  });

  it('lists two holders of one ID to pick from', async () => {
    const { sent } = await openDialog([customer('a', 'Anna E', 'D23145890'), customer('b', 'Anna Eriksson', 'd23145890')], ['customers.read', 'customers.write']);
    await scan(CARD);
    await settleUntil(() => document.querySelector('.customer-banner') !== null, 'the banner');
    expect(document.querySelector('.customer-banner')?.textContent).toBe('2 customers carry the ID D23145890 — pick one below.');
    expect(document.querySelector<HTMLInputElement>('input[type="search"]')?.value).toBe('D23145890');
    expect(sent).toEqual([]);
  });

  it('offers to create the holder of an ID nobody carries, and attaches the new customer', async () => {
    const { sent, closed } = await openDialog([customer('ana', 'Ana Beridze')], ['customers.read', 'customers.write']);
    await scan(CARD);
    await settleUntil(() => document.querySelector('.customer-banner') !== null, 'the banner');
    expect(document.querySelector('.customer-banner p')?.textContent).toBe('ID card scanned — no customer with the ID D23145890.');
    await act(async () => buttonNamed('Create from the scan')!.click());
    const name = document.querySelector<HTMLInputElement>('form input');
    expect(name?.value).toBe('Anna Maria Eriksson');
    await act(async () => buttonNamed('Save and attach')!.click());
    await settleUntil(() => closed() === 1, 'the new customer attached');
    expect(sent.map((s) => s.kind)).toEqual(['customer.create', 'order.assign_customer']);
    expect(sent[0]?.payload).toMatchObject({ fields: { kind: 'individual', displayName: 'Anna Maria Eriksson', idNumber: 'D23145890', birthDate: '1974-08-12' } });
    expect(sent[1]?.payload).toEqual({ orderId: 'o1', customerId: 'new-1' });
  });
});

describe('the loyalty chip beside an attached customer', () => {
  const running: LoyaltyProgram = { id: 'club', name: 'Club', unit: 'points', active: true, rewards: [] } as unknown as LoyaltyProgram;
  it.each([
    ['a guest outside every running programme is said to earn nothing', [running], [], 'Not a loyalty member'],
    ['a member is not', [running], [{ customerId: 'c1', programId: 'club', code: 'C', enrolledAt: '2026-01-01T00:00:00Z', balance: 20, available: 20, tierId: null }], null],
    ['without a running programme nothing is said', [{ ...running, active: false }], [], null],
  ])('%s', async (_what, programs, memberships, shown) => {
    installStandIn({ loyalty_programs: () => programs, loyalty_memberships: () => memberships });
    const attached = { ...order, customerId: 'c1' } as OrderView;
    const till = { order: attached, submit: async () => null, settings: DEFAULT_FRAME_SETTINGS, busy: null, run: async (_: string, task: () => Promise<unknown>) => task() } as unknown as TillContextValue;
    view = await mount(
      <TillContext.Provider value={till}>
        <LoyaltyRewardButton order={attached} settings={{ ...CUSTOMER_DEFAULTS, enabled: true, loyaltyOn: true }} />
      </TillContext.Provider>,
    );
    await settle();
    expect(document.querySelector('.order-customer__loyalty')?.textContent ?? null).toBe(shown);
  });
});
