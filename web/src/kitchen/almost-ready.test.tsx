import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import type { ExternalReadySoon } from '../generated/records';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settleUntil } from '../testing/dom';
import { line, ticket } from './fixtures';
import { KitchenDisplay } from './KitchenDisplay';
import { leadChoices } from './lanes';

afterEach(() => setTransport(undefined));

const accepted = { acceptedAt: '2026-03-14T12:00:00Z', prepTimeMinutes: 15, orderType: 'delivery', source: 'deliveroo' };

function platformTicket(id: string, platform: string, readySoon?: ExternalReadySoon, kitchenState = 'new') {
  return ticket(id, [line(`${id}-soup`, { kitchenState })], { ...accepted, platform, orderNumber: null, tabName: `#${id}`, ...(readySoon ? { readySoon } : {}) });
}

async function board(tickets: ReturnType<typeof platformTicket>[], platformOrders: { id: string; localOrderId: string }[]) {
  const bridge = installStandIn({
    get_kds_tickets: () => tickets,
    list_external_orders: () => platformOrders,
    get_venue_config: () => null,
    submit_command: () => ({ status: 'accepted', events: [] }),
  });
  const view = await mount(<KitchenDisplay />);
  await settleUntil(() => document.querySelectorAll('[data-card]').length === tickets.length, 'the cards');
  const card = (id: string) => document.querySelector<HTMLElement>(`[data-card^="${id}:"]`)!;
  const button = (id: string, text: string) => [...card(id).querySelectorAll('button')].find((b) => b.textContent === text);
  return { bridge, view, card, button };
}

const request = { requestId: 'r1', requestedBy: 'kds', deviceId: 'kds' };

describe('telling the platform an order is almost ready from the kitchen', () => {
  it('shows the notice by the platform and the request\'s state, and never in the ready lane', async () => {
    const { view, card, button } = await board([
      platformTicket('fresh', 'deliveroo'),
      platformTicket('asked', 'deliveroo', request),
      platformTicket('failed', 'deliveroo', { ...request, error: 'the platform said no' }),
      platformTicket('told', 'deliveroo', { ...request, sentAt: '2026-03-14T12:10:00Z' }),
      platformTicket('other', 'wolt'),
      platformTicket('plated', 'deliveroo', undefined, 'ready'),
    ], []);
    expect(button('fresh', 'Almost ready')?.disabled).toBe(false);
    expect(button('asked', 'Working…')?.disabled).toBe(true);
    expect(card('failed').textContent).toContain('the platform said no');
    expect(button('failed', 'Almost ready')?.disabled).toBe(false);
    expect(card('told').textContent).toMatch(/The platform was told it is almost ready at \S+\./);
    expect(button('told', 'Almost ready')).toBeUndefined();
    expect(button('other', 'Almost ready')).toBeUndefined();
    expect(button('plated', 'Almost ready')).toBeUndefined();
    await view.unmount();
  });

  it('asks as the kitchen for the platform order of the ticket\'s order, and sends nothing when there is none', async () => {
    const { bridge, view, button } = await board([platformTicket('a', 'deliveroo'), platformTicket('b', 'deliveroo')],
      [{ id: 'ext-a', localOrderId: 'o-a' }]);
    await act(async () => button('a', 'Almost ready')!.click());
    await settleUntil(() => bridge.callsOf('submit_command').length === 1, 'the request');
    const sent = bridge.callsOf('submit_command')[0]!.command as Record<string, unknown>;
    expect([sent.type, sent.payload, sent.staffId, sent.deviceId]).toEqual(['external_order.request_ready_soon', { externalOrderId: 'ext-a' }, 'kds', 'kds']);
    await act(async () => button('b', 'Almost ready')!.click());
    await settleUntil(() => bridge.callsOf('list_external_orders').filter((a) => a.includeHandled === true).length === 2, 'the second look-up');
    expect(bridge.callsOf('submit_command')).toHaveLength(1);
    await view.unmount();
  });
});

describe('the lead of a held platform order', () => {
  it.each([
    [15, [10, 15, 20, 30, 45, 60, 90, 120, 180]],
    [25, [10, 15, 20, 25, 30, 45, 60, 90, 120, 180]],
    [240, [10, 15, 20, 30, 45, 60, 90, 120, 180, 240]],
  ])('with %i minutes offers its own lead among the choices, ascending', (current, choices) => {
    expect(leadChoices(current)).toEqual(choices);
  });
});
