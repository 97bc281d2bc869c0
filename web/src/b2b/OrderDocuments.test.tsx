import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import type { OrderView } from '../generated/records';
import { setTransport } from '../ipc';
import { resetStaffState, staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { OrderDocuments, useOrderDocuments } from './OrderDocuments';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  resetStaffState();
  setTransport(undefined);
});

const button = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLButtonElement | undefined;
const field = (label: string) => [...document.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent === label)?.querySelector('input, select') as HTMLInputElement | HTMLSelectElement | undefined;
const type = (input: HTMLInputElement | HTMLSelectElement, text: string) =>
  act(async () => {
    const proto = input instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event(input instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });

const item = (id: string, lineTotalMinor: number) => ({ id, name: id, nameI18n: null, catalogItemId: id, qty: 1, qtyMilli: 1000, measure: null, lineTotalMinor, status: 'served', vatBp: null, returnedMilli: 0 });
const order = {
  id: 'order-1', status: 'open', businessDate: '2026-05-01', customerId: 'cust-1', vatExempt: false, totalMinor: 1000, currency: 'GEL', currencyDigits: 2,
  items: [item('flour', 600), item('salt', 400)], discounts: [], charges: [], tenders: [],
} as unknown as OrderView;

function Panel() {
  const { setup, reload } = useOrderDocuments(order.id);
  return setup?.settings.on ? <OrderDocuments order={order} setup={setup} reload={reload} /> : <p>off</p>;
}

function venue(permissions: string[], on = true) {
  return installStandIn({
    get_permissions: () => permissions,
    get_device_profile: () => ({ role: 'master', deviceId: 'till-1' }),
    read_settings: () => ({ 'b2b.enabled': on, 'venue.country': 'GE', 'venue.currency': 'GEL', 'venue.vatRateBp': 1800, 'b2b.waybillDefaults': { waybillType: 2, transId: 1, startAddress: 'Rustaveli 1' } }),
    secret_is_set: () => false,
    b2b_documents_for_order: () => [],
    b2b_enqueue: ({ request }) => ({ ...(request as object), id: 'doc-1', status: 'queued' }),
  });
}

async function open(permissions: string[], on = true) {
  const bridge = venue(permissions, on);
  staffState.login({ id: 'ana', name: 'Ana', role: 'manager', active: true, hasPin: true });
  await staffState.refreshPermissions();
  view = await mount(<Panel />);
  await settle();
  return bridge;
}

describe('the order’s waybill sheet', () => {
  it('asks for the driver and car of a transport that carries them, then queues the waybill as the person signed in', async () => {
    const bridge = await open(['fiscal.write']);
    await settleUntil(() => button('Waybill') !== undefined, 'the button');
    await act(async () => button('Waybill')!.click());
    await type(field('Goods go to')!, 'Chavchavadze 5');
    expect(document.body.textContent).toContain('this transport needs the driver and the car');
    expect(button('Queue the waybill')!.disabled).toBe(true);
    await type(field("Driver's personal number")!, '01024031234');
    await type(field('Driver')!, 'Gela');
    await type(field('Car number')!, 'AA-123-BB');
    await act(async () => button('Queue the waybill')!.click());
    await settleUntil(() => bridge.callsOf('b2b_enqueue').length === 1, 'the waybill queued');
    const request = bridge.callsOf('b2b_enqueue')[0]!.request as { kind: string; draft: string; requestedBy: string; buyerVerified: boolean; buyerTin: string | null; grossTotal: number };
    expect(request).toMatchObject({ kind: 'waybill', requestedBy: 'ana', buyerVerified: true, buyerTin: null, grossTotal: 1000 });
    expect(JSON.parse(request.draft)).toMatchObject({ waybillType: 2, transId: 1, startAddress: 'Rustaveli 1', endAddress: 'Chavchavadze 5', driverTin: '01024031234', carNumber: 'AA-123-BB' });
  });

  it('leaves the driver out without transport and takes a buyer number for the master to look up', async () => {
    const bridge = await open(['fiscal.write']);
    await settleUntil(() => button('Waybill') !== undefined, 'the button');
    await act(async () => button('Waybill')!.click());
    await type(field('Transport')!, '3');
    expect(field('Driver')).toBeUndefined();
    await type(field("Buyer's taxpayer number")!, '20456789');
    await type(field('Goods go to')!, 'Chavchavadze 5');
    expect(document.body.textContent).toContain("the buyer's tax number has 9 or 11 digits");
    await type(field("Buyer's taxpayer number")!, '204567890');
    await act(async () => button('Queue the waybill')!.click());
    await settleUntil(() => bridge.callsOf('b2b_enqueue').length === 1, 'the waybill queued');
    const request = bridge.callsOf('b2b_enqueue')[0]!.request as { draft: string; buyerVerified: boolean; buyerTin: string };
    expect(request).toMatchObject({ buyerVerified: false, buyerTin: '204567890' });
    expect(JSON.parse(request.draft).driverTin).toBeUndefined();
  });

  it.each([
    ['without fiscal.write', ['fiscal.read'], true, 'No tax invoice or waybill for this order yet.'],
    ['with the documents off', ['fiscal.write'], false, 'off'],
  ])('offers no sheet %s', async (_what, permissions, on, shown) => {
    await open(permissions, on);
    await settleUntil(() => (document.body.textContent ?? '').includes(shown), 'the panel');
    expect(button('Waybill')).toBeUndefined();
  });
});
