// The customers page against a stand-in bridge: paging, reading again on events, an older answer
// never shown over a newer one, quick creation on an empty list and the scanned document's search.
import { act } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { deliver } from '../events';
import type { CustomerView } from '../generated/records';
import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { CustomersPage } from './CustomersPage';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  staffState.logout();
  setTransport(undefined);
});

const text = () => view?.container.textContent ?? '';
const button = (name: string) => [...(view?.container.querySelectorAll('button') ?? [])].find((b) => b.textContent === name);
const rows = () => view?.container.querySelectorAll('.customer-row').length ?? 0;
const busy = () => view?.container.querySelector('.customers-page__list')?.getAttribute('aria-busy');
const search = () => view?.container.querySelector<HTMLInputElement>('input[type="search"]') ?? null;

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
  setter?.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}
const enter = (input: HTMLInputElement) => input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));

const customer = (n: number, fields: Partial<CustomerView['fields']> = {}): CustomerView => ({
  customerId: `c${n}`, fields: { kind: 'individual', displayName: `Guest ${n}`, ...fields }, archived: false, createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z',
});

type Lister = (args: Record<string, unknown>) => unknown;
function venue(list: Lister): StandIn {
  const bridge = installStandIn({
    get_permissions: () => ['customers.read', 'customers.write'],
    read_settings: ({ keys }) =>
      Object.fromEntries((Array.isArray(keys) ? keys : []).map((key) => [key, key === 'customers.enabled' ? true : key === 'venue.country' ? 'GE' : null])),
    customers_list: list,
    submit_command: () => ({ events: [], duplicate: false, bufferedLocalOrderId: null }),
    get_device_profile: () => ({ role: 'master', deviceId: null }),
  });
  staffState.login({ id: 's1', name: 'Ana', role: 'owner', active: true, hasPin: true });
  return bridge;
}

const open = async () => {
  view = await mount(<MemoryRouter><CustomersPage /></MemoryRouter>);
  await settleUntil(() => search() !== null, 'the page');
};

describe('the customers page', () => {
  it('shows 50 of 120, then 100, then all, and reads again on a customer event', async () => {
    const all = Array.from({ length: 120 }, (_, i) => customer(i));
    const bridge = venue(({ limit, offset }) => ({ items: all.slice(Number(offset), Number(offset) + Number(limit)), total: all.length }));
    await open();
    await settleUntil(() => rows() === 50, '50 rows');
    expect(text()).toContain('Showing 50 of 120');
    await act(async () => button('Show 50 more')!.click());
    await settleUntil(() => rows() === 100, '100 rows');
    await act(async () => button('Show 20 more')!.click());
    await settleUntil(() => rows() === 120, '120 rows');
    expect(button('Show 0 more')).toBeUndefined();
    expect(bridge.callsOf('customers_list').map((c) => c.limit)).toEqual([50, 100, 120]);
    await act(async () => deliver('corvanto://event', { type: 'customer.updated', payload: {} }));
    await settleUntil(() => bridge.callsOf('customers_list').length === 4, 'a read after the event');
    await act(async () => deliver('corvanto://event', { type: 'order.opened', payload: {} }));
    // Typing returns the limit to a page.
    await act(async () => type(search()!, 'Guest'));
    await settleUntil(() => bridge.callsOf('customers_list').length === 5, 'the search');
    expect(bridge.callsOf('customers_list')[4]).toMatchObject({ query: 'Guest', limit: 50, includeArchived: false, kind: null });
    // The key's read is sent once: from the key itself, not again when the page draws the key.
    await settleUntil(() => rows() === 50, 'the search drawn');
    expect(bridge.callsOf('customers_list')).toHaveLength(5);
  });

  it('never shows an older answer over a newer one', async () => {
    const held: ((v: unknown) => void)[] = [];
    venue(({ query }) => (query === 'An' ? new Promise((resolve) => held.push(resolve)) : { items: query === 'Ana' ? [customer(1, { displayName: 'Ana' })] : [], total: query === 'Ana' ? 1 : 0 }));
    await open();
    await act(async () => type(search()!, 'An'));
    // The rows still answer the empty search: the list says it is busy until the search is answered.
    await settleUntil(() => held.length === 1, 'the read of "An"');
    expect(busy()).toBe('true');
    await act(async () => type(search()!, 'Ana'));
    await settleUntil(() => text().includes('Showing 1 of 1'), 'the newer answer');
    expect(busy()).toBe('false');
    await act(async () => held[0]?.({ items: [customer(2, { displayName: 'Anton' }), customer(3)], total: 2 }));
    await settleUntil(() => held.length === 1, 'the older answer');
    expect(text()).toContain('Showing 1 of 1');
    expect(text()).not.toContain('Anton');
  });

  it('offers a new customer from an empty search and saves a standard one without a VAT treatment', async () => {
    const bridge = venue(() => ({ items: [], total: 0 }));
    await open();
    await act(async () => type(search()!, '  Nino '));
    await settleUntil(() => button('New customer named Nino') !== undefined, 'the offer');
    expect(text()).not.toContain('with the phone');
    await act(async () => button('New customer named Nino')!.click());
    await settleUntil(() => button('Save') !== undefined, 'the form');
    await act(async () => button('Save')!.click());
    await settleUntil(() => bridge.callsOf('submit_command').length === 1, 'the save');
    const command = bridge.callsOf('submit_command')[0]?.command as { type: string; payload: unknown };
    expect(command.type).toBe('customer.create');
    expect(command.payload).toEqual({ fields: { kind: 'individual', displayName: 'Nino', country: 'GE' } });
  });

  it('finds the holder of a scanned document, several holders, or none with the scan to start from', async () => {
    const card = ['IDGEO13ID45678301024031234<<<<', '9503146M3101012GEO<<<<<<<<<<<6', 'BERIDZE<<ANA<<<<<<<<<<<<<<<<<<'];
    let holders: CustomerView[] = [customer(1, { displayName: 'Ana Beridze', idNumber: '010 240 312 34' })];
    venue(({ query }) => (query === '01024031234' ? { items: holders, total: holders.length } : { items: [], total: 0 }));
    await open();
    const scan = async () => {
      for (const line of card) {
        await act(async () => type(search()!, line));
        await act(async () => enter(search()!));
      }
    };
    await scan();
    await settleUntil(() => view?.container.ownerDocument.querySelector('[role="dialog"]')?.textContent?.includes('Ana Beridze') === true, 'the holder opened');
    await act(async () => button('Close')!.click());
    holders = [holders[0]!, customer(2, { displayName: 'Ana B.', idNumber: '01024031234' }), customer(3, { idNumber: '0102403123' })];
    await scan();
    await settleUntil(() => text().includes('2 customers carry the ID 01024031234 — pick one below.'), 'several holders');
    expect(search()!.value).toBe('01024031234');
    holders = [];
    await scan();
    await settleUntil(() => text().includes('no customer with the ID 01024031234.'), 'no holder');
    await act(async () => button('Create from the scan')!.click());
    await settleUntil(() => button('Save') !== undefined, 'the seeded form');
    const name = [...view!.container.ownerDocument.querySelectorAll('input')].find((i) => i.value === 'Ana Beridze');
    expect(name).toBeDefined();
  });
});
