// Erasing a guest from the dialog: the button works only once the preview is read, nothing holds
// the guest back and the guest's exact name is typed; then it sends the erasure.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import type { CustomerErasurePreview, CustomerView } from '../generated/records';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle, type Mounted } from '../testing/dom';
import { ErasureDialog } from './ErasureDialog';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
});

const customer: CustomerView = {
  customerId: 'cust-1', fields: { kind: 'individual', displayName: 'Zofia Quell' }, archived: false,
  createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z',
};
const clear: CustomerErasurePreview = {
  customerId: 'cust-1', erased: false, blockingOrders: 0, blockingBookings: 0, orders: 3, loyalty: [], loyaltyShared: false, keptDocuments: [],
};

const eraseButton = () => [...(view?.container.querySelectorAll('button') ?? [])].find((b) => b.textContent === 'Erase for good') as HTMLButtonElement;
async function type(value: string) {
  const input = view?.container.querySelector<HTMLInputElement>('input.customer-input');
  if (!input) return;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('the erasure dialog', () => {
  it.each<[string, CustomerErasurePreview | 'pending' | 'refused', boolean]>([
    ['nothing holds the guest back', clear, true],
    ['an open order', { ...clear, blockingOrders: 1 }, false],
    ['an open booking', { ...clear, blockingBookings: 1 }, false],
    ['the guest is erased already', { ...clear, erased: true }, false],
    ['the preview has not come yet', 'pending', false],
    ['the preview was refused', 'refused', false],
  ])('with %s, erasing once the exact name is typed', async (_, preview, enabled) => {
    installStandIn({
      customer_erasure_preview: () => {
        if (preview === 'pending') return new Promise(() => undefined);
        if (preview === 'refused') throw { kind: 'internal', message: 'the database is busy' };
        return preview;
      },
    });
    const sent: [string, unknown][] = [];
    const submit = async (kind: string, payload: unknown) => {
      sent.push([kind, payload]);
      return [];
    };
    view = await mount(<ErasureDialog customer={customer} submit={submit as never} onClose={() => undefined} onErased={() => undefined} />);
    await settle();
    expect(eraseButton().disabled).toBe(true);
    await type('Zofia Quel');
    expect(eraseButton().disabled).toBe(true);
    await type('Zofia Quell');
    expect(eraseButton().disabled).toBe(!enabled);
    await act(async () => eraseButton().click());
    expect(sent).toEqual(enabled ? [['customer.erase', { customerId: 'cust-1' }]] : []);
  });
});
