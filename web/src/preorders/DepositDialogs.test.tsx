// The deposit dialog's amount: typed or tapped on its number pad, a return's held amount replaced
// by the first key, and nothing above the cap sent.
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { PreOrderView } from '../generated/records';
import type { Submit } from '../staff/commands';
import { installStandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { DepositDialog } from './DepositDialogs';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const pre: PreOrderView = {
  preOrderId: 'p1', number: 6, status: 'open', fields: { customerName: 'Gaja', pickupAt: '2026-12-24T09:00:00Z' },
  lines: [{ brand: 'b', catalogItemId: 'cake', name: 'Cake', qty: 1, unitPriceMinor: 3000, lineTotalMinor: 3000, modifiers: [] }],
  totalMinor: 3000, heldMinor: 1500, createdByStaffId: 's', createdAt: '2026-12-18T10:00:00Z', updatedAt: '2026-12-18T10:00:00Z',
  deposits: [{ depositId: 'd1', kind: 'taken', method: 'card', methodId: 'house-card', amountMinor: 1500, businessDate: '2026-12-18', staffId: 's', createdAt: '2026-12-18T10:00:00Z' }],
};

const button = (name: string) => [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent ?? '').trim() === name);
const startingWith = (words: string) => [...document.querySelectorAll('button')].find((b) => (b.textContent ?? '').startsWith(words));
const tap = async (...keys: string[]) => {
  for (const key of keys) await act(async () => button(key)!.click());
};
const amount = () => (document.querySelector('.pre-amount input') as HTMLInputElement).value;

async function open(taking: boolean) {
  installStandIn({
    read_settings: () => ({ 'payments.methods': [{ id: 'cash', label: 'Cash', kind: 'cash' }, { id: 'house-card', label: 'House card', kind: 'card' }] }),
    this_device_payments: () => ({ options: [] }),
  });
  const submit = vi.fn<Submit>(async () => ({ events: [], duplicate: false, bufferedLocalOrderId: null }));
  view = await mount(<DepositDialog pre={pre} taking={taking} registerOpen submit={submit} onDone={() => undefined} onClose={() => undefined} />);
  await settleUntil(() => button('Cash') !== undefined, 'the payment options');
  return submit;
}

describe('the deposit dialog', () => {
  it('takes what is tapped on the pad, refusing more than is left to pay', async () => {
    const submit = await open(true);
    await tap('2', '0');
    expect(amount()).toBe('20');
    expect(document.body.textContent).toContain('At most $15.00.');
    expect(startingWith('Take ')!.disabled).toBe(true);
    await tap('Backspace', 'Decimal point', '5');
    expect(amount()).toBe('2.5');
    await act(async () => startingWith('Take ')!.click());
    expect(submit).toHaveBeenCalledWith('pre_order.deposit_take', { preOrderId: 'p1', method: 'cash', methodId: 'cash', amountMinor: 250 }, 'Take a deposit');
  });

  it("returns the held amount by the last deposit's option; the pad's first key replaces it", async () => {
    const submit = await open(false);
    expect(amount()).toBe('15.00');
    expect(button('House card')!.getAttribute('aria-pressed')).toBe('true');
    await tap('5');
    expect(amount()).toBe('5');
    await act(async () => startingWith('Return ')!.click());
    expect(submit).toHaveBeenCalledWith('pre_order.deposit_return', { preOrderId: 'p1', method: 'card', methodId: 'house-card', amountMinor: 500 }, 'Return deposit');
  });
});
