import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { deliver } from '../events';
import type { OrderView } from '../generated/records';
import { setTransport } from '../ipc';
import { resetStaffState, staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { InvoiceSheet } from './InvoiceSheet';
import { LEDGER_EVENT } from './terminal';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  resetStaffState();
  setTransport(undefined);
});

const button = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLButtonElement | undefined;
const input = (label: string) => [...document.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent === label)!.querySelector('input')!;
const type = (field: HTMLInputElement, text: string) =>
  act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });

const item = (id: string, lineTotalMinor: number) => ({ id, name: id, nameI18n: null, catalogItemId: id, qty: 1, qtyMilli: 1000, measure: null, lineTotalMinor, status: 'served', vatBp: null, returnedMilli: 0 });
const order = {
  id: 'order-1', status: 'closed', businessDate: '2026-05-01', customerId: null, vatExempt: false, totalMinor: 900, currency: 'GEL', currencyDigits: 2,
  items: [item('a', 600), item('b', 400)], discounts: [{ orderItemId: null, amountMinor: 100 }], charges: [], tenders: [],
} as unknown as OrderView;

function venue({ permissions = ['fiscal.write'], on = true } = {}) {
  const bridge = installStandIn({
    get_permissions: () => permissions,
    get_device_profile: () => ({ role: 'master', deviceId: 'till-1' }),
    read_settings: () => ({ 'b2b.enabled': on, 'venue.country': 'GE', 'venue.currency': 'GEL', 'venue.vatRateBp': 1800, 'b2b.waybillDefaults': { waybillType: 3, transId: 3, startAddress: 'Rustaveli 1' } }),
    secret_is_set: () => false,
    b2b_documents_for_order: () => [],
    b2b_enqueue: ({ request }) => ({ ...(request as object), id: 'doc-1', status: 'queued' }),
  });
  return bridge;
}

async function open(gift = false) {
  view = await mount(<InvoiceSheet order={order} gift={gift} />);
  await settle();
}

describe('the tax-invoice sheet', () => {
  it('queues the order as a draft with its discount spread, as the person signed in', async () => {
    const bridge = venue();
    staffState.login({ id: 'ana', name: 'Ana', role: 'manager', active: true, hasPin: true });
    await staffState.refreshPermissions();
    await open();
    await settleUntil(() => button('Tax invoice') !== undefined, 'the button');
    await act(async () => button('Tax invoice')!.click());
    await type(input("Buyer's taxpayer number"), '204567890');
    await type(input('Buyer'), 'Acme LLC');
    expect(document.body.textContent).toContain('The invoice waits until the service account is set up');
    await act(async () => button('Queue the tax invoice')!.click());
    await settleUntil(() => bridge.callsOf('b2b_enqueue').length === 1, 'the invoice queued');
    const request = bridge.callsOf('b2b_enqueue')[0]!.request as { draft: string; requestedBy: string; buyerVerified: boolean; grossTotal: number };
    expect(request).toMatchObject({ requestedBy: 'ana', buyerVerified: false, grossTotal: 900 });
    expect((JSON.parse(request.draft) as { lines: { amount: number }[] }).lines.map((l) => l.amount)).toEqual([540, 360]);
  });

  it('follows the order’s documents when the master’s drain moves them on', async () => {
    const bridge = venue();
    staffState.login({ id: 'ana', name: 'Ana', role: 'manager', active: true, hasPin: true });
    await staffState.refreshPermissions();
    await open();
    await settleUntil(() => button('Tax invoice') !== undefined, 'the button');
    bridge.answer({ b2b_documents_for_order: () => [{ id: 'doc-1', kind: 'invoice', status: 'activated', rsgeNumber: '91002', grossTotal: 900, lastError: null }] });
    await act(async () => deliver(LEDGER_EVENT, null));
    await settleUntil(() => (document.body.textContent ?? '').includes('Tax invoice · Sent to the buyer · № 91002 · 9.00'), 'the activated invoice');
  });

  it.each([
    ['signed out', null, ['fiscal.write'], true, false],
    ['without fiscal.write', 'ana', ['fiscal.read'], true, false],
    ['with the documents off', 'ana', ['fiscal.write'], false, false],
    ['on a gift receipt', 'ana', ['fiscal.write'], true, true],
  ])('is not offered %s', async (_what, who, permissions, on, gift) => {
    venue({ permissions, on });
    if (who) {
      staffState.login({ id: who, name: 'Ana', role: 'manager', active: true, hasPin: true });
      await staffState.refreshPermissions();
    }
    await open(gift);
    expect(button('Tax invoice')).toBeUndefined();
  });
});
