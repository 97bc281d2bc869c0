import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { ExternalOrderView } from '../generated/records';
import { changeLanguage } from '../i18n/i18n';
import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount, settle } from '../testing/dom';
import { externalOrderRow } from '../testing/external-order';
import { InboxView, useInboxRows } from './InboxView';

const row = externalOrderRow;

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

  it('accepts through the board’s prep dialog in the signed-in person’s name from this device, and lists the accepted ones still with the kitchen', async () => {
    const view = await mount(<Inbox />);
    await settle();
    expect(view.container.textContent).toContain('Wolt #K1In preparation');
    expect(view.container.textContent).not.toContain('No online orders are waiting');
    expect(view.container.textContent).toContain('Ready and handover are done on a terminal or the kitchen screen.');
    await click('✓ Accept');
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.textContent).toContain('✓ Accept — ready in…');
    // Wolt takes at most 25 minutes, so the board's 30 is not offered here either.
    expect([...dialog.querySelectorAll('button')].map((b) => b.textContent)).not.toContain('30 min');
    expect(sent()).toEqual([]);
    await click('15 min');
    await settle();
    expect(sent()).toEqual([expect.objectContaining({
      staffId: 's1', deviceId: 'hh-1',
      payload: { externalOrderId: 'p1', action: 'accept', decisionPoint: 'front', prepTimeMinutes: 15 },
    })]);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    await view.unmount();
  });

  it.each([
    ['the platform’s estimate', row({ id: 'p1' }), ['✓ Accept', '⚡ As soon as possible (the platform\'s estimate)']],
    ['a pre-order, without the dialog', row({ id: 'p1', scheduledFor: '2026-03-14T18:00:00Z' }), []],
    ['a platform taking no prep time, without the dialog', row({ id: 'p1', platform: 'glovo' }), ['✓ Accept']],
  ])('accepts %s with no prep time', async (_case, pending, taps) => {
    rows = [pending];
    const view = await mount(<Inbox />);
    await settle();
    if (taps.length === 0) await act(async () => [...document.querySelectorAll('button')].find((b) => b.textContent?.startsWith('✓ Accept for '))!.click());
    for (const tap of taps) await click(tap);
    await settle();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(sent().map((c) => c.payload)).toEqual([{ externalOrderId: 'p1', action: 'accept', decisionPoint: 'front' }]);
    await view.unmount();
  });

  it('rejects through the board’s reason dialog, sends the preset in English whatever the screen speaks, and shows a refusal on the card', async () => {
    await changeLanguage('de');
    refusal = { kind: 'rejected', rejection: { code: 'CONFLICT', message: 'already decided' } };
    const view = await mount(<Inbox />);
    await settle();
    await click('Ablehnen…');
    // The board's dialog: its notice of where the reason goes, and a typed reason beside the presets.
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('Ihr Grund wird in den Bestelldetails gespeichert');
    expect([...document.querySelectorAll('[role="dialog"] button')].map((b) => b.textContent)).toContain('Mit diesem Grund ablehnen');
    await click('Gerade zu viel los');
    await settle();
    expect(sent()[0]?.payload).toEqual({ externalOrderId: 'p1', action: 'reject', decisionPoint: 'front', reason: 'Too busy right now' });
    expect(view.container.querySelector('[role="alert"]')?.textContent).toBeTruthy();
    await view.unmount();
  });

  it('counts down each waiting order to its answer deadline: the platform’s, else the venue’s window, none where orders never time out', async () => {
    const ago = (minutes: number) => new Date(Date.now() - minutes * 60_000).toISOString();
    rows = [
      row({ id: 'w1', displayCode: 'W1', receivedAt: ago(1), acceptDeadline: ago(-4.5) }),
      row({ id: 'w2', displayCode: 'W2', receivedAt: ago(2.5) }),
      row({ id: 'w3', displayCode: 'W3', receivedAt: ago(9.5) }),
      row({ id: 'g1', displayCode: 'G1', platform: 'glovo', receivedAt: ago(1), acceptDeadline: ago(-4.5) }),
    ];
    standIn.answer({ read_settings: () => ({ 'intake.acceptWindowMinutes': 6 }) });
    const view = await mount(<Inbox />);
    await settle();
    const card = (name: string) => view.container.querySelector(`[aria-label="${name}"]`)?.textContent ?? '';
    expect(card('Wolt #W1')).toContain('5 min left');
    expect(card('Wolt #W2')).toContain('4 min left');
    expect(card('Wolt #W3')).toContain('3 min over');
    expect(card('Glovo #G1')).toContain('Glovo #G1');
    expect(card('Glovo #G1')).not.toMatch(/min (left|over)/);
    await view.unmount();
  });

  it('says a failed read is no empty inbox, and reads again on Retry', async () => {
    let fail = true;
    standIn.answer({ list_external_orders: () => {
      if (fail) throw { kind: 'internal', message: 'database is locked' };
      return rows;
    } });
    const view = await mount(<Inbox />);
    await settle();
    expect(view.container.querySelector('[role="alert"]')?.textContent).toContain('The order list could not be read, so this board may be missing orders. This is not an empty inbox.');
    expect(view.container.textContent).not.toContain('No online orders are waiting');
    fail = false;
    await click('Retry');
    await settle();
    expect(view.container.querySelector('[role="alert"]')).toBeNull();
    expect(view.container.textContent).toContain('Wolt #P1');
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
