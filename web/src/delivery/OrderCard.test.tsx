import { act } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { formatMoney } from '../format/money';
import type { ExternalOrderView } from '../generated/records';
import { changeLanguage } from '../i18n/i18n';
import { setBoardLink } from '../intake/board-link';
import { setTransport } from '../ipc';
import { currentOrderStore } from '../platform/current-order';
import { staffState } from '../staff/state';
import { installStandIn, type Handler, type StandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { OrderCard, type CardContext } from './OrderCard';
import { fakeBoardLink } from '../testing/board-link';
import { externalOrderRow as externalRow } from '../testing/external-order';

const row = externalRow;

let view: Mounted | undefined;
let bridge: StandIn;
let release: (() => void) | undefined;

afterEach(async () => {
  await view?.unmount();
  view = undefined;
  release?.();
  release = undefined;
  staffState.logout();
  setBoardLink(() => null);
  setTransport(undefined);
  await changeLanguage('en');
});

async function card(r: ExternalOrderView, handlers: Record<string, Handler> = {}, over: Partial<CardContext> = {}) {
  bridge = installStandIn({
    submit_command: () => ({ status: 'ok', data: { duplicate: false, events: [] } }),
    get_permissions: () => [],
    ...handlers,
  });
  staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
  const context: CardContext = { master: true, deviceId: 'till-1', notCollectedMinutes: 60, now: Date.parse('2026-03-14T11:05:00Z'), reload: () => undefined,
    isStore: () => false, handoverIsOurs: () => true, mixedVenue: false, kitchen: () => [], canCancel: () => false, deadline: () => null, submit: async () => null, staffName: (id) => id, deviceName: (id) => id, stationName: (id) => id, ...over };
  view = await mount(<MemoryRouter><OrderCard row={r} context={context} /></MemoryRouter>);
}

const buttons = () => [...document.querySelectorAll('button')];
const button = (text: string) => buttons().find((b) => b.textContent === text);
const commandsSent = () => bridge.callsOf('submit_command').map((c) => c.command as { commandId: string; type: string; staffId: string; payload: Record<string, unknown> });
const decisions = () => commandsSent().filter((c) => c.type === 'external_order.request_decision');
const click = (b: HTMLElement | undefined) => act(async () => b!.click());

describe('the basket on a card', () => {
  it('lists each line with its options and note, and what the order comes to', async () => {
    await card(row({ totalMinor: 1740, items: [
      { externalId: 'l1', name: 'Soup', qty: 2, unitPriceMinor: 450, modifiers: [{ name: 'Extra bread', priceDeltaMinor: 50 }], note: 'no onions' },
      { externalId: 'l2', name: 'Lemonade', qty: 1, unitPriceMinor: 740 },
    ] }));
    const lines = [...document.querySelectorAll('.delivery-card__lines li')].map((li) => li.textContent);
    expect(lines).toEqual(['2× Soup+ Extra bread— no onions', '1× Lemonade']);
    expect(document.querySelector('.delivery-card__lines strong')?.textContent).toBe(`Total ${formatMoney(1740)}`);
  });
});

describe('answering a pending order', () => {
  it('keeps Accept busy while a decision is on its way and sends nothing more', async () => {
    await card(row({ decisionRequest: { requestId: 'r', action: 'accept', decisionPoint: 'front', prepTimeMinutes: null, reason: null, requestedBy: 'ana', deviceId: 'd', error: null } }));
    const accept = buttons().find((b) => b.textContent?.includes('✓ Accept'))!;
    expect(accept.disabled).toBe(true);
    expect(accept.textContent).toContain('⏳');
    expect(document.body.textContent).toContain('Waiting for platform confirmation…');
    await click(accept);
    await settle();
    expect(decisions()).toEqual([]);
  });

  it('says nothing of the decision once the order is accepted', async () => {
    await card(row({ status: 'accepted', lastSyncedState: 'in_preparation', localOrderId: 'o1',
      decisionRequest: { requestId: 'r', action: 'accept', decisionPoint: 'front', prepTimeMinutes: null, reason: null, requestedBy: 'ana', deviceId: 'd', error: null } }));
    expect(document.body.textContent).not.toContain('Waiting for platform confirmation…');
    expect(button('Mark ready')?.disabled).toBe(false);
  });

  it('accepts a pre-order at once, without the prep dialog and without a prep time', async () => {
    await card(row({ scheduledFor: '2026-03-14T18:00:00Z' }));
    const accept = buttons().find((b) => /^✓ Accept for \S+$/.test(b.textContent ?? ''));
    expect(accept).toBeDefined();
    await click(accept);
    await settleUntil(() => decisions().length === 1, 'the decision');
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(decisions()[0]!.payload).toEqual({ externalOrderId: 'e1', action: 'accept', decisionPoint: 'front' });
    expect(decisions()[0]!.staffId).toBe('ana');
  });

  it('offers the presets the platform allows and keeps a typed time within its longest', async () => {
    await card(row());
    await click(button('✓ Accept'));
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('✓ Accept — ready in…');
    expect(button('10 min')).toBeDefined();
    expect(button('15 min')).toBeDefined();
    expect(button('30 min')).toBeUndefined();
    const input = document.querySelector<HTMLInputElement>('input[aria-label="Minutes until ready"]')!;
    await act(async () => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(input, '30');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await click(button('+5'));
    expect(input.value).toBe('25');
    await click(button('−5'));
    expect(input.value).toBe('20');
    await click(button('✓ Accept · 20 min'));
    await settleUntil(() => decisions().length === 1, 'the decision');
    expect(decisions()[0]!.payload.prepTimeMinutes).toBe(20);
  });

  it('sends no prep time for the platform\'s estimate, and only once however often it is tapped', async () => {
    await card(row());
    await click(button('✓ Accept'));
    const asap = button('⚡ As soon as possible (the platform\'s estimate)')!;
    await act(async () => {
      asap.click();
      asap.click();
    });
    await settleUntil(() => decisions().length === 1, 'the decision');
    await settle();
    expect(decisions()).toHaveLength(1);
    expect(decisions()[0]!.payload).not.toHaveProperty('prepTimeMinutes');
  });

  it.each([
    ['bolt', null, 'Your reason is saved in order Details and sent to Bolt. Bolt may not show this reason to the customer.'],
    ['bolt', { key: 'bolt-market', name: 'Bolt Market' }, 'Your reason is saved in order Details and sent to Bolt. Bolt may not show this reason to the customer.'],
    ['deliveroo', null, 'Your reason is saved in order Details and sent to the platform. The platform may not show this reason to the customer.'],
  ])('rejects a %s order (brand %j) with the reason in English whatever the screen shows', async (platform, platformBrand, notice) => {
    await card(row({ platform, platformBrand }));
    await click(button('Reject…'));
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain(notice);
    await act(async () => changeLanguage('de'));
    await click(button('Gerade zu viel los'));
    await settleUntil(() => decisions().length === 1, 'the rejection');
    expect(decisions()[0]!.payload).toEqual({ externalOrderId: 'e1', action: 'reject', decisionPoint: 'front', reason: 'Too busy right now' });
  });
});

describe('marking an accepted order ready', () => {
  const accepted = row({ status: 'accepted', lastSyncedState: 'in_preparation', localOrderId: 'o1' });

  it('bumps each open ticket as the signed-in person under its own command id', async () => {
    await card(accepted, {
      get_order_tickets: () => [{ station: 'hot', status: 'in_progress' }, { station: 'bar', status: 'ready' }, { station: 'cold', status: 'new' }],
      get_kds_tickets: () => [
        { id: 't1', orderId: 'o1', status: 'in_progress' }, { id: 't2', orderId: 'o1', status: 'ready' },
        { id: 't3', orderId: 'o1', status: 'new' }, { id: 'x', orderId: 'o2', status: 'new' },
      ],
    });
    await click(button('Mark ready'));
    await settleUntil(() => commandsSent().length === 2, 'the bumps');
    expect(commandsSent().map((c) => [c.commandId, c.type, c.staffId, c.payload])).toEqual([
      ['extord-ready-e1-t1', 'ticket.bump', 'ana', { ticketId: 't1', to: 'ready' }],
      ['extord-ready-e1-t3', 'ticket.bump', 'ana', { ticketId: 't3', to: 'ready' }],
    ]);
  });

  it('tells the platform at once when every ticket is ready already', async () => {
    const told: string[] = [];
    setBoardLink(() => fakeBoardLink({ markReady: async (r) => void told.push(r.id) }));
    await card(accepted, { get_order_tickets: () => [{ station: 'hot', status: 'ready' }, { station: 'bar', status: 'served' }] });
    await click(button('Mark ready'));
    await settleUntil(() => told.length === 1, 'the platform told');
    expect(commandsSent()).toEqual([]);
  });

  it.each([
    ['no tickets', accepted, true, false, 'Nothing went to the kitchen for this order, so there is nothing to mark ready. If the platform has already completed it, use Record platform settlement in Orders'],
    ['no tickets on a shop order', accepted, true, true, 'This shop order is packed at the counter and nothing on it went to the kitchen, so there is no ticket to mark ready. If the platform has already completed it, use Record platform settlement in Orders'],
    ['no tickets on a counter-paid pickup', row({ status: 'accepted', lastSyncedState: 'in_preparation', localOrderId: 'o1', orderType: 'take_away', paymentType: 'cash_on_delivery' }), true, false,
      'Nothing went to the kitchen for this order, so there is nothing to mark ready. It is paid at the counter: when the customer collects it, take the payment on the order in Orders — the payment tells the platform.'],
    ['a terminal', accepted, false, false, 'Mark ready from the kitchen screen (bump the ticket) or the master terminal'],
    ['no local order', { ...accepted, localOrderId: null }, true, false, 'This order has no local order yet — accept it first'],
  ])('refuses with %s', async (_case, r, master, store, text) => {
    await card(r, { get_order_tickets: () => [] }, { master, isStore: () => store });
    await click(button('Mark ready'));
    await settleUntil(() => document.querySelector('[role="alert"]')?.textContent === text, 'the refusal');
    expect(commandsSent()).toEqual([]);
  });

  it('offers the removal for a refused decision only when the bridge says it does not know the order', async () => {
    const refused = row({ decisionRequest: { requestId: 'r', action: 'accept', decisionPoint: 'front', prepTimeMinutes: null, reason: null, requestedBy: 'ana', deviceId: 'd', error: 'order not found' } });
    for (const knows of [true, false]) {
      const asked: string[] = [];
      setBoardLink(() => fakeBoardLink({ knowsOrder: async (r) => { asked.push(r.id); return knows; } }));
      await card(refused);
      await settleUntil(() => asked.length === 1, 'the bridge asked');
      await settle();
      expect(button('Remove from the board') !== undefined).toBe(!knows);
      await view?.unmount();
      view = undefined;
    }
  });

  it('offers to remove an order the bridge does not know, and cancels it under a fixed id', async () => {
    const { DeliveryApiError } = await import('../intake/errors');
    setBoardLink(() => fakeBoardLink({ markReady: async () => { throw new DeliveryApiError(404, 'not_found', 'order not found'); } }));
    await card(accepted, { get_order_tickets: () => [{ station: 'hot', status: 'ready' }] });
    expect(button('Remove from the board')).toBeUndefined();
    await click(button('Mark ready'));
    await settleUntil(() => button('Remove from the board') !== undefined, 'the removal offered');
    await click(button('Remove from the board'));
    await settleUntil(() => commandsSent().length === 1, 'the cancel');
    expect(commandsSent()[0]).toMatchObject({ commandId: 'extord-discard-e1', type: 'external_order.cancel', staffId: 'ana',
      payload: { externalOrderId: 'e1', reason: 'discarded — service does not know this order' } });
  });
});

describe('handing a ready pickup over', () => {
  const readyPickup = (paymentType: string) => row({
    status: 'accepted', lastSyncedState: 'ready', localOrderId: 'o1', orderType: 'take_away', paymentType,
    stateHistory: [{ state: 'ready', at: '2026-03-14T10:00:00Z' }],
  });

  it('opens a counter-paid order on the till\'s pay panel instead of telling the platform', async () => {
    const picked: string[] = [];
    setBoardLink(() => fakeBoardLink({ markPickedUp: async (r) => void picked.push(r.id) }));
    await card(readyPickup('cash_on_delivery'), {}, { now: Date.parse('2026-03-14T10:30:00Z') });
    expect(document.body.textContent).toContain('Pays at the counter.');
    await click(button('Hand over and take payment'));
    expect(currentOrderStore.get().payOnOpen).toBe('o1');
    expect(picked).toEqual([]);
  });

  it('marks a prepaid pickup collected where the handover is the venue\'s to report, and offers it nowhere else', async () => {
    const picked: string[] = [];
    setBoardLink(() => fakeBoardLink({ markPickedUp: async (r) => void picked.push(r.id) }));
    await card(readyPickup('prepaid'), {}, { now: Date.parse('2026-03-14T10:30:00Z'), handoverIsOurs: () => false });
    expect(button('Collected')).toBeUndefined();
    await view!.unmount();
    await card(readyPickup('cash_on_delivery'), {}, { now: Date.parse('2026-03-14T10:30:00Z'), handoverIsOurs: () => false });
    expect(button('Hand over and take payment')).toBeDefined();
    await view!.unmount();
    await card(readyPickup('prepaid'), {}, { now: Date.parse('2026-03-14T10:30:00Z') });
    await click(button('Collected'));
    await settleUntil(() => document.querySelector('[role="status"]')?.textContent === 'Collected — #A1 is closed and the platform has been told', 'the confirmation');
    expect(picked).toEqual(['e1']);
  });

  it.each([
    ['cash_on_delivery', 'Void it — cash, nothing was paid'],
    ['prepaid', 'Close it as paid by the platform'],
  ])('after the minutes a %s pickup confirms "%s" and marks it not collected', async (paymentType, confirm) => {
    await card(readyPickup(paymentType), {}, { now: Date.parse('2026-03-14T10:59:00Z') });
    expect(button('Not collected')).toBeUndefined();
    await view!.unmount();
    await card(readyPickup(paymentType), {}, { now: Date.parse('2026-03-14T11:00:00Z') });
    expect(document.body.textContent).toContain('Ready for over 60 min and nobody came.');
    await click(button('Not collected'));
    await click(button(confirm));
    await settleUntil(() => commandsSent().length === 1, 'the command');
    expect(commandsSent()[0]).toMatchObject({ type: 'external_order.not_collect', staffId: 'ana', payload: { externalOrderId: 'e1' } });
  });
});

describe('telling the platform an order is almost ready', () => {
  const cooking = (readySoon: ExternalOrderView['readySoon']) => row({ platform: 'deliveroo', status: 'accepted', lastSyncedState: 'in_preparation', localOrderId: 'o1', readySoon });

  it.each([
    ['not asked yet', null, false, null],
    ['asked and on its way', { requestId: 'r', requestedBy: 'ana', deviceId: 'd' }, true, null],
    ['refused', { requestId: 'r', requestedBy: 'ana', deviceId: 'd', error: 'the platform said no' }, false, 'the platform said no'],
  ])('%s', async (_case, readySoon, busy, shownError) => {
    await card(cooking(readySoon));
    const button = buttons().find((b) => b.textContent?.endsWith('Almost ready'))!;
    expect(button.disabled).toBe(busy);
    if (shownError) expect(document.body.textContent).toContain(shownError);
    if (!busy) {
      await click(button);
      await settleUntil(() => commandsSent().length === 1, 'the request');
      expect(commandsSent()[0]).toMatchObject({ type: 'external_order.request_ready_soon', staffId: 'ana', payload: { externalOrderId: 'e1' } });
    }
  });

  it('says when it was told, and offers it no more, nor on a platform that takes none', async () => {
    await card(cooking({ requestId: 'r', requestedBy: 'ana', deviceId: 'd', sentAt: '2026-03-14T11:20:00Z' }));
    expect(document.body.textContent).toMatch(/The platform was told it is almost ready at \S+\./);
    expect(buttons().some((b) => b.textContent?.endsWith('Almost ready'))).toBe(false);
    await view!.unmount();
    view = undefined;
    await card(row({ status: 'accepted', lastSyncedState: 'in_preparation' }));
    expect(buttons().some((b) => b.textContent?.endsWith('Almost ready'))).toBe(false);
  });
});

describe('cancelling an accepted order', () => {
  it('asks through the approval flow with the reason in English, then says it waits for the platform', async () => {
    const asked: unknown[] = [];
    await card(row({ status: 'accepted', lastSyncedState: 'in_preparation', localOrderId: 'o1' }), {}, {
      canCancel: () => true,
      submit: async (kind, payload) => {
        asked.push([kind, payload]);
        return { duplicate: false, events: [], bufferedLocalOrderId: null };
      },
    });
    await click(button('Cancel order…'));
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('A manager approves this with their PIN.');
    await act(async () => changeLanguage('de'));
    await click(button('Gerade zu viel los'));
    await settleUntil(() => asked.length === 1, 'the cancel request');
    expect(asked).toEqual([['external_order.request_cancel', { externalOrderId: 'e1', reason: 'Too busy right now' }]]);
    await settleUntil(() => document.body.textContent?.includes('Wird storniert — warte auf die Bestätigung von Wolt.') ?? false, 'the notice');
  });

  it('shows why a cancel was not taken and offers it again', async () => {
    await card(row({ status: 'accepted', lastSyncedState: 'ready', orderType: 'delivery',
      cancelRequest: { requestId: 'r', reason: 'x', requestedBy: 'ana', deviceId: 'd', error: 'too late' } }), {}, { canCancel: () => true });
    expect(document.body.textContent).toContain('The cancel was not taken: too late');
    expect(button('Cancel order…')).toBeDefined();
  });
});

describe('the venue’s own delivery', () => {
  const own = (lastSyncedState: string) => row({ status: 'accepted', lastSyncedState, localOrderId: 'o1', deliveredBy: 'venue' });

  it('sends a ready order out, then marks it delivered, each through the master’s link to the platform', async () => {
    const steps: string[] = [];
    setBoardLink(() => fakeBoardLink({ markOutForDelivery: async (r) => void steps.push(`out ${r.id}`), markDelivered: async (r) => void steps.push(`delivered ${r.id}`) }));
    await card(own('ready'));
    expect(button('Delivered')).toBeUndefined();
    await click(button('Out for delivery'));
    await settleUntil(() => steps.length === 1, 'out for delivery');
    await view!.unmount();
    await card(own('picked_up'));
    expect(button('Out for delivery')).toBeUndefined();
    await click(button('Delivered'));
    await settleUntil(() => document.body.textContent?.includes('#A1 delivered') ?? false, 'the delivery said');
    expect(steps).toEqual(['out e1', 'delivered e1']);
  });

  it('is not offered for a platform courier’s order, nor on a terminal', async () => {
    await card(row({ status: 'accepted', lastSyncedState: 'ready', localOrderId: 'o1' }));
    expect(button('Out for delivery')).toBeUndefined();
    await view!.unmount();
    await card(own('ready'), {}, { master: false });
    expect(button('Out for delivery')).toBeUndefined();
  });
});

describe('the local order of a card', () => {
  function Orders() {
    return <p>orders page {JSON.stringify(useLocation().state)}</p>;
  }

  it('opens on the orders page, and its bag slip on this card', async () => {
    const accepted = row({ status: 'accepted', lastSyncedState: 'in_preparation', localOrderId: 'o1' });
    installStandIn({ get_permissions: () => [] });
    const context = { master: true, deviceId: 'till-1', notCollectedMinutes: 60, now: Date.parse('2026-03-14T11:05:00Z'), reload: () => undefined,
      isStore: () => false, handoverIsOurs: () => true, mixedVenue: false, kitchen: () => [], canCancel: () => false, deadline: () => null, submit: async () => null, staffName: (id: string) => id, deviceName: (id: string) => id, stationName: (id: string) => id };
    view = await mount(<MemoryRouter><Routes>
      <Route path="/" element={<OrderCard row={accepted} context={context} />} />
      <Route path="/orders" element={<Orders />} />
    </Routes></MemoryRouter>);
    await click(button('Bag slip'));
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('Bag slip');
    await click(button('Close'));
    await click(button('POS order'));
    expect(document.body.textContent).toContain('orders page {"orderId":"o1"}');
  });

  it('is not offered before the order is accepted here', async () => {
    await card(row());
    expect(button('POS order')).toBeUndefined();
    expect(button('Bag slip')).toBeUndefined();
  });
});

describe('the kitchen on a card', () => {
  const cooking = row({ status: 'accepted', lastSyncedState: 'in_preparation', localOrderId: 'o1' });
  const item = (name: string, kitchenState: string) => ({ name, qty: 1, kitchenState });

  it.each([
    ['each station’s items where they stand', [{ station: 'hot', items: [item('Soup', 'in_progress'), item('Bread', 'ready')] }], 'hot: 1× Soup Cooking, 1× Bread Ready'],
    ['that the kitchen could not be read', null, 'Kitchen progress unavailable'],
  ])('shows %s', async (_case, tickets, text) => {
    await card(cooking, {}, { kitchen: () => tickets as never });
    expect(document.body.textContent).toContain(text);
  });
});

describe('what a card says of its order', () => {
  it('lists its steps with their times, and the lines the platform priced otherwise than the catalog', async () => {
    await card(row({ status: 'accepted', acceptedAt: '2026-03-14T11:03:00Z', items: [
      { externalId: 'l1', name: 'Soup', qty: 2, unitPriceMinor: 550, unitPriceExpectedMinor: 500, modifiers: [] },
      { externalId: 'l2', name: 'Tea', qty: 1, unitPriceMinor: 300, modifiers: [] },
    ] }));
    const steps = document.querySelector('.delivery-card__timeline')?.textContent ?? '';
    expect(steps).toMatch(/^Pending \S+ → In preparation \S+$/);
    const prices = document.querySelector('[role="group"][aria-label="Price differences"]')?.textContent ?? '';
    expect(prices).toMatch(/Soup: platform \D*5[.,]50\D* · catalog \D*5[.,]00/);
    expect(prices).not.toContain('Tea');
  });

  it.each([
    ['shows the customer’s phone and note', '+49 30 1234', 'No onions, ring twice', ['📞 +49 30 1234', '📝 No onions, ring twice']],
    ['leaves out a blank phone and note', '  ', '', []],
  ])('%s', async (_case, customerPhone, customerNote, shown) => {
    await card(row({ customerPhone, customerNote }));
    const lines = [...document.querySelectorAll('.delivery-card span')].map((s) => s.textContent ?? '');
    expect(lines.filter((l) => l.startsWith('📞') || l.startsWith('📝'))).toEqual(shown);
  });

  it('shows no price differences where the platform charged the catalog’s prices', async () => {
    await card(row({ items: [{ externalId: 'l1', name: 'Soup', qty: 1, unitPriceMinor: 500, unitPriceExpectedMinor: 500, modifiers: [] }] }));
    expect(document.querySelector('[aria-label="Price differences"]')).toBeNull();
  });
});

describe('the state reason on a card', () => {
  it.each([
    ['a venue cancel', { status: 'cancelled', endReason: 'venue_cancelled: Out of stock', localOrderId: 'o1', lastSyncedState: 'in_preparation' }, 'Cancelled here: Out of stock'],
    ['a platform cancel after the food was ready', { status: 'cancelled', endReason: 'courier gave up', localOrderId: 'o1', lastSyncedState: 'ready' },
      'Cancelled by the platform after it was ready. If the food was made, the platform may still pay for it: check its payout report. Nothing was booked here.'],
    ['a prepaid pickup nobody collected', { status: 'accepted', endReason: 'not_collected', localOrderId: 'o1', lastSyncedState: 'ready', orderType: 'take_away' }, 'Not collected'],
  ] as const)('%s', async (_case, over, text) => {
    await card(row(over));
    expect(document.body.textContent).toContain(text);
  });
});
