import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { ExternalOrderView } from '../generated/records';
import { changeLanguage } from '../i18n/i18n';
import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount, settle } from '../testing/dom';
import { InboxView, useInboxRows } from './InboxView';

function row(over: Partial<ExternalOrderView>): ExternalOrderView {
  return {
    id: 'e1', platform: 'wolt', displayCode: 'A1', brand: 'main', bridgeVenueId: 'v', status: 'pending', pickedDeltaMinor: null,
    acceptDeadline: null, scheduledFor: null, readyBy: null, acceptedAt: null, prepTimeMinutes: null, prepLeadMinutes: null,
    paymentType: 'prepaid', customerName: 'Ann', customerPhone: null, customerNote: null, deliveredBy: null, deliveryAddress: null,
    platformBrand: null, isTest: false, remake: null, totalMinor: 500, itemsTotalMinor: 500, feesMinor: null, promotions: 'notReported',
    localOrderId: null, receivedAt: '2026-03-14T11:00:00Z', lastSyncedState: null, stateHistory: [], courierName: null, courierPhone: null,
    courierEtaAt: null, endReason: null, updatedAt: '2026-03-14T11:00:00Z', localOrderNumber: null, orderType: 'delivery', items: [],
    picking: null, ...over,
  } as ExternalOrderView;
}

function Inbox() {
  return <InboxView deviceId="hh-1" inbox={useInboxRows(true)} />;
}

describe('the handheld inbox', () => {
  let standIn: StandIn;
  let rows: ExternalOrderView[];
  let refusal: unknown;
  beforeEach(() => {
    rows = [row({ id: 'p1', displayCode: 'P1' }), row({ id: 'a1', displayCode: 'K1', status: 'accepted', lastSyncedState: 'in_preparation' }), row({ id: 'd1', status: 'accepted', lastSyncedState: 'completed' })];
    refusal = null;
    standIn = installStandIn({
      list_external_orders: () => rows,
      read_settings: () => ({}),
      get_permissions: () => [],
      submit_command: () => {
        if (refusal) throw refusal;
        return { events: [], duplicate: false, bufferedLocalOrderId: null };
      },
    });
    staffState.login({ id: 's1', name: 'Ana', role: 'waiter', active: true, hasPin: true });
  });
  afterEach(async () => {
    staffState.logout();
    await changeLanguage('en');
    setTransport(undefined);
  });

  const click = (text: string) => act(async () => [...document.querySelectorAll('button')].find((b) => b.textContent === text)!.click());
  const sent = () => standIn.callsOf('submit_command').map((c) => (c.command as { staffId: string; deviceId: string; payload: unknown }));

  it('accepts in the signed-in person’s name from this device, and lists the accepted ones still with the kitchen', async () => {
    const view = await mount(<Inbox />);
    await settle();
    expect(view.container.textContent).toContain('Wolt #K1In preparation');
    expect(view.container.textContent).not.toContain('No online orders are waiting');
    expect(view.container.textContent).toContain('Ready and handover are done on a terminal or the kitchen screen.');
    await click('Accept · 15 min');
    await settle();
    expect(sent()).toEqual([expect.objectContaining({
      staffId: 's1', deviceId: 'hh-1',
      payload: { externalOrderId: 'p1', action: 'accept', decisionPoint: 'front', prepTimeMinutes: 15 },
    })]);
    await view.unmount();
  });

  it('sends a reject reason in English whatever the screen speaks, and shows a refusal on the card', async () => {
    await changeLanguage('de');
    refusal = { kind: 'rejected', rejection: { code: 'CONFLICT', message: 'already decided' } };
    const view = await mount(<Inbox />);
    await settle();
    await click('Ablehnen…');
    await click('Gerade zu viel los');
    await settle();
    expect(sent()[0]?.payload).toEqual({ externalOrderId: 'p1', action: 'reject', decisionPoint: 'front', reason: 'Too busy right now' });
    expect(view.container.querySelector('[role="alert"]')?.textContent).toBeTruthy();
    await view.unmount();
  });

  it('says when nothing waits', async () => {
    rows = [];
    const view = await mount(<Inbox />);
    await settle();
    expect(view.container.textContent).toContain('No online orders are waiting for an answer.');
    await view.unmount();
  });
});
