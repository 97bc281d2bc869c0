import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import type { CustomerFields, OrderView } from '../../generated/records';
import { setTransport } from '../../ipc';
import { resetStaffState, staffState } from '../../staff/state';
import { mount, settleUntil, type Mounted } from '../../testing/dom';
import { installStandIn, type Handler } from '../../testing/bridge';
import { EmailPanel, type EmailOffer } from './EmailPanel';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  resetStaffState();
  setTransport(undefined);
});

const button = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLButtonElement | undefined;
const checkbox = () => document.querySelector<HTMLInputElement>('.email-panel input[type="checkbox"]');
const field = () => document.querySelector<HTMLInputElement>('.email-panel input[type="text"]')!;
const type = (text: string) =>
  act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field(), text);
    field().dispatchEvent(new Event('input', { bubbles: true }));
  });

const order = { id: 'order-1', orderNumber: 7, customerId: 'mia', customerDisplayName: 'Mia Roe', businessDate: '2026-03-14' } as OrderView;
const miaFields = (email: string | null): CustomerFields => ({ kind: 'individual', displayName: 'Mia Roe', phone: '+1 555 0100', note: 'window seat', email });

const offer = (loyalty = true): EmailOffer => ({
  kind: loyalty ? 'receipt' : 'bill', subjectId: 'order-1', order, variant: loyalty ? 'original' : 'bill', canPage: false, venueName: 'Test Bistro', loyalty,
  render: async () => ({ pdf: new Uint8Array([37, 80, 68, 70]), fileName: 'receipt.pdf', title: 'SALES RECEIPT', totals: [{ label: 'Total', amount: '4.50' }] }),
});

const refused = { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'ana may not customers.write', permission: 'customers.write', reason: null } };

/** The sheet's bridge: Mia's record, the person's permissions, the settings; what was queued and submitted is in the calls. */
function venue({ permissions = ['customers.write'], email = null as string | null, loyalty = true, links = {} as unknown, update = (() => ({ events: [], duplicate: false, bufferedLocalOrderId: null })) as Handler } = {}) {
  const bridge = installStandIn({
    get_permissions: () => permissions,
    get_device_profile: () => ({ role: 'master', deviceId: 'till-1' }),
    report_presence: () => null,
    // No transport: the drain the sheet starts claims nothing.
    read_settings: () => ({
      'email.enabled': true, 'email.transport': null, 'email.sender': { fromName: 'Test Bistro', fromAddress: 'till@example.test' }, 'email.documents': {},
      'email.templates': {}, 'email.attachment': 'roll', 'catalog.languages': ['en'], 'venue.name': 'Test Bistro', 'loyalty.enabled': loyalty,
    }),
    customers_list: () => ({ items: [{ customerId: 'mia', fields: miaFields(email), archived: false, createdAt: '', updatedAt: '' }], total: 1 }),
    email_enqueue: ({ request }) => ({ ...(request as object), id: 'mail-1', status: 'pending', attempts: 0 }),
    submit_command: update,
  }, { loyalty_links: links });
  staffState.login({ id: 'ana', name: 'Ana', role: 'waiter', active: true, hasPin: true });
  return bridge;
}

async function open(sheet = offer()) {
  view = await mount(<EmailPanel offer={sheet} />);
  await settleUntil(() => button('Send') !== undefined, 'the panel');
}

async function send(bridge: ReturnType<typeof venue>) {
  const before = bridge.callsOf('email_enqueue').length;
  await act(async () => button('Send')!.click());
  await settleUntil(() => bridge.callsOf('email_enqueue').length > before && button('Send') !== undefined, 'the message queued');
}

const updates = (bridge: ReturnType<typeof venue>) =>
  bridge.callsOf('submit_command').map((args) => args.command as { type: string; staffId: string; deviceId: string; payload: unknown });
function message(bridge: ReturnType<typeof venue>) {
  const queued = bridge.callsOf('email_enqueue');
  return JSON.parse((queued[queued.length - 1]!.request as { message: string }).message) as { text: string; html: string };
}

describe('keeping the entered address on the customer', () => {
  it('saves a new address to a record without one, as the person signed in, keeping the other fields', async () => {
    const bridge = venue();
    await open();
    expect(field().value).toBe('');
    expect(checkbox()).toBeNull();
    await type(' mia@example.test ');
    expect(checkbox()!.checked).toBe(true);
    expect(checkbox()!.parentElement!.textContent).toBe('Save this address to the customer');
    await send(bridge);
    await settleUntil(() => document.body.textContent!.includes('The address is saved to the customer.'), 'the address saved');
    expect(updates(bridge)).toEqual([{
      commandId: expect.any(String), type: 'customer.update', staffId: 'ana', deviceId: 'till-1', issuedAt: expect.any(String),
      payload: { customerId: 'mia', fields: miaFields('mia@example.test') },
    }]);
    // The record holds it now: nothing more to offer.
    expect(checkbox()).toBeNull();
  });

  it('replaces a recorded address only when staff tick it', async () => {
    const bridge = venue({ email: 'old@example.test' });
    await open();
    expect(field().value).toBe('old@example.test');
    expect(checkbox()).toBeNull();
    await type('new@example.test');
    expect(checkbox()!.checked).toBe(false);
    expect(checkbox()!.parentElement!.textContent).toBe("Replace the customer's address with this one");
    await send(bridge);
    expect(updates(bridge)).toEqual([]);
    await act(async () => checkbox()!.click());
    await send(bridge);
    await settleUntil(() => updates(bridge).length === 1, 'the address replaced');
    expect((updates(bridge)[0]!.payload as { fields: CustomerFields }).fields).toEqual(miaFields('new@example.test'));
  });

  it('offers nothing to a person who may not edit customers, and the message still leaves', async () => {
    const bridge = venue({ permissions: ['order.write'] });
    await open();
    await type('mia@example.test');
    expect(checkbox()).toBeNull();
    await send(bridge);
    expect(bridge.callsOf('email_enqueue')).toHaveLength(1);
    expect(updates(bridge)).toEqual([]);
  });

  it('shows a refused save, and the message is queued all the same', async () => {
    const bridge = venue({ update: () => { throw refused; } });
    await open();
    await type('mia@example.test');
    await send(bridge);
    await settleUntil(() => document.querySelectorAll('[role="alert"]').length === 1, 'the refusal shown');
    expect(document.querySelector('[role="status"]')!.textContent).toContain('Queued for mia@example.test.');
    expect(checkbox()).not.toBeNull();
  });
});

describe("the member's link in the message", () => {
  const link = 'https://club.example.test/m/mia';
  it.each([
    ['a receipt with loyalty on', { links: { mia: { url: link } } }, true, true],
    ['a link kept as its text', { links: { mia: link } }, true, true],
    ['loyalty switched off', { links: { mia: { url: link } }, loyalty: false }, true, false],
    ['a bill', { links: { mia: { url: link } } }, false, false],
    ['another customer\'s link only', { links: { ben: { url: link } } }, true, false],
  ])('%s', async (_, setup, receipt, carried) => {
    const bridge = venue({ permissions: [], ...setup });
    await open(offer(receipt));
    await type('mia@example.test');
    await send(bridge);
    const { text, html } = message(bridge);
    expect(text.endsWith(`\n\nYour balance and history:\n${link}`)).toBe(carried);
    expect(html.includes(`<a href="${link}">${link}</a>`)).toBe(carried);
  });
});
