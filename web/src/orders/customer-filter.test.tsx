// The orders page's customer picker against a stand-in bridge: the search read as typed, the
// badges, an older answer never shown over a newer one, and the choice handed back by name.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import type { CustomerView } from '../generated/records';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { CustomerFilterDialog } from './CustomerFilterDialog';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
});

const dialog = () => document.querySelector('[role="dialog"]');
const text = () => dialog()?.textContent ?? '';
const search = () => dialog()?.querySelector<HTMLInputElement>('input[type="search"]') ?? null;
function type(input: HTMLInputElement, value: string) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}
const customer = (id: string, fields: Partial<CustomerView['fields']>): CustomerView => ({
  customerId: id, fields: { kind: 'individual', displayName: id, ...fields }, archived: false, createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z',
});

describe('the orders page\'s customer picker', () => {
  it('lists what the last text typed found, with the kind and exemption badges, and hands back the one chosen', async () => {
    const held: ((v: unknown) => void)[] = [];
    const bridge = installStandIn({
      customers_list: ({ query }) => {
        if (query === 'An') return new Promise((resolve) => held.push(resolve));
        if (query === 'Ana') return { items: [customer('c1', { displayName: 'Ana Beridze' }), customer('c2', { kind: 'company', displayName: 'Ana Ltd', vatTreatment: 'exempt' }), customer('c3', { displayName: '\u2205' })], total: 3 };
        return { items: [], total: 0 };
      },
    });
    const chosen: { id: string; name: string }[] = [];
    view = await mount(<CustomerFilterDialog onChoose={(c) => chosen.push(c)} onClose={() => undefined} />);
    await settleUntil(() => text().includes('No customer matches.'), 'the empty venue');
    await act(async () => type(search()!, 'An'));
    await act(async () => type(search()!, 'Ana'));
    await settleUntil(() => text().includes('Ana Ltd'), 'the newer answer');
    await act(async () => held[0]?.({ items: [customer('c9', { displayName: 'Anton' })], total: 1 }));
    expect(text()).not.toContain('Anton');
    const rows = [...dialog()!.querySelectorAll('.orders-customers__row')].map((r) => [...r.querySelectorAll('span')].map((s) => s.textContent));
    expect(rows).toEqual([['Ana Beridze', 'Individual'], ['Ana Ltd', 'Company', 'VAT exempt'], ['Erased guest', 'Individual']]);
    expect(bridge.callsOf('customers_list').slice(-1)[0]).toMatchObject({ query: 'Ana', includeArchived: false, limit: 50 });
    await act(async () => dialog()!.querySelector<HTMLButtonElement>('button[aria-label="Ana Ltd"]')!.click());
    expect(chosen).toEqual([{ id: 'c2', name: 'Ana Ltd' }]);
  });
});
