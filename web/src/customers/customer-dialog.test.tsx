// The customer dialog's activity: the customer's tax invoices and waybills, only where the venue
// issues them, read again when an order or the ledger moves; a refused read says so.
import { act } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { LEDGER_EVENT } from '../tax-documents/terminal';
import { deliver } from '../events';
import type { B2bDocumentRow, CustomerView } from '../generated/records';
import { setTransport } from '../ipc';
import { resetStaffState, staffState } from '../staff/state';
import { installStandIn, type Handler } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { CustomerDialog } from './CustomerDialog';
import { readCustomerSettings } from './settings';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  resetStaffState();
  setTransport(undefined);
});

const customer: CustomerView = {
  customerId: 'cust-1', fields: { kind: 'company', displayName: 'Acme LLC', vatNumber: '204567890' }, archived: false,
  createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z',
};

const doc = (over: Partial<B2bDocumentRow>): B2bDocumentRow => ({
  id: 'd1', idempotencyKey: 'k', kind: 'invoice', orderId: 'o1', customerId: 'cust-1', buyerTin: '204567890', buyerName: 'Acme LLC', buyerVerified: true,
  businessDate: '2026-05-01', draft: '{}', grossTotal: 2000, status: 'activated', attempts: 1, nextAttemptAt: null, lastError: null, rsgeId: '77',
  rsgeNumber: 'ეა-0012', prevDocumentId: null, requestedBy: 'ana', requestedAt: '2026-05-01T10:00:00Z', issuedAt: '2026-05-01T10:01:00Z',
  updatedAt: '2026-05-01T10:01:00Z', rsgeDetails: null, sellerTin: '400000001', simulated: false, ...over,
});

const text = () => view?.container.textContent ?? '';
const tab = (name: string) => [...(view?.container.querySelectorAll('[role="tab"]') ?? [])].find((b) => b.textContent === name) as HTMLButtonElement;
const items = () => [...(view?.container.querySelectorAll('.customer-documents li') ?? [])].map((li) => li.textContent);

async function openActivity(settings: Record<string, unknown>, documents: Handler) {
  const bridge = installStandIn({
    get_permissions: () => ['customers.read'],
    get_device_profile: () => ({ role: 'master', deviceId: null }),
    read_settings: ({ keys }) => Object.fromEntries((keys as string[]).map((key) => [key, settings[key] ?? null])),
    customer_activity: () => ({ ordersOpen: 0, ordersClosed: 2, lastOrderAt: null, reservationsMade: 0, reservationsCancelled: 0, reservationsNoShow: 0, lastReservationAt: null }),
    b2b_documents_for_customer: documents,
  });
  staffState.login({ id: 'ana', name: 'Ana', role: 'manager', active: true, hasPin: true });
  const read = await readCustomerSettings();
  view = await mount(<MemoryRouter><CustomerDialog customer={customer} seed={null} settings={read} submit={async () => null} onClose={() => undefined} /></MemoryRouter>);
  await act(async () => tab('Activity').click());
  await settleUntil(() => text().includes('2 closed'), 'the activity');
  return bridge;
}

const on = { 'customers.enabled': true, 'b2b.enabled': true, 'venue.country': 'GE', 'venue.currency': 'gel' };

describe('the customer dialog’s tax invoices and waybills', () => {
  it('lists the customer’s documents and reads them again after an order’s event and a ledger change', async () => {
    let rows = [doc({}), doc({ id: 'd2', kind: 'waybill', status: 'queued', rsgeNumber: null, grossTotal: 12345, businessDate: '2026-05-03' })];
    const bridge = await openActivity(on, () => rows);
    await settleUntil(() => items().length === 2, 'the documents');
    expect(items()).toEqual(['Tax invoice · Sent to the buyer · № ეა-0012 · 2026-05-01 · 20.00', 'Waybill · Queued · 2026-05-03 · 123.45']);
    expect(bridge.callsOf('b2b_documents_for_customer')).toEqual([{ customerId: 'cust-1', limit: 20 }]);

    rows = [doc({ status: 'confirmed' })];
    await act(async () => deliver('corvanto://event', { type: 'order.closed', payload: {} }));
    await settleUntil(() => items().length === 1, 'a read after the order event');
    expect(items()[0]).toContain('Confirmed');
    rows = [];
    await act(async () => deliver(LEDGER_EVENT, null));
    await settleUntil(() => text().includes('No tax invoices or waybills for this customer yet.'), 'a read after the ledger moved');
    expect(bridge.callsOf('b2b_documents_for_customer')).toHaveLength(3);
  });

  it.each([
    ['switched off', { ...on, 'b2b.enabled': false }],
    ['in another currency', { ...on, 'venue.currency': 'EUR' }],
    ['in another country', { ...on, 'venue.country': 'AM' }],
  ])('shows none and asks for none %s', async (_what, settings) => {
    const bridge = await openActivity(settings, () => [doc({})]);
    await settle();
    expect(text()).not.toContain('Tax invoices and waybills');
    expect(bridge.callsOf('b2b_documents_for_customer')).toHaveLength(0);
  });

  it('says when the documents could not be read (off the main terminal)', async () => {
    await openActivity(on, () => {
      throw { kind: 'conflict', message: 'this runs on the main terminal only' };
    });
    await settleUntil(() => text().includes('Tax invoices and waybills could not be read: this runs on the main terminal only'), 'the failure');
    expect(items()).toEqual([]);
  });
});
