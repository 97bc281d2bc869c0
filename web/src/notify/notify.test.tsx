import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle } from '../testing/dom';
import { raiseAlert, resetAlerts, setTraining, type Alert } from './alerts';
import { NotificationSection } from './NotificationSection';
import { holdTap, NoticeTaps, openRequests, resetTaps, routePendingTap } from './taps';

const kitchen: Alert = { key: 'kitchen:f1', kind: 'kitchen', title: 'Grill needs you', body: '#12 Table 4', orderId: 'o1' };
const intake: Alert = { key: 'intake:ubereats:A1', kind: 'intake', title: 'New Uber Eats order #A1' };
const orders: Record<string, string> = { o1: 'open', o2: 'closed' };

function bridge(preferences: unknown = undefined) {
  return installStandIn(
    {
      os_notify: () => true,
      get_order: ({ orderId }) => (orders[String(orderId)] ? { id: orderId, status: orders[String(orderId)] } : null),
    },
    preferences === undefined ? {} : { user_preferences: preferences },
  );
}

beforeEach(() => {
  resetAlerts();
  resetTaps();
});
afterEach(() => {
  setTransport(undefined);
  vi.restoreAllMocks();
});

describe('raising an alert', () => {
  it('posts only while the window is not in front, outside training, for a kind left on', async () => {
    const cases: [string, { front?: boolean; training?: boolean; preferences?: unknown }, Alert, boolean][] = [
      ['behind', {}, kitchen, true],
      ['in front', { front: true }, kitchen, false],
      ['in training', { training: true }, kitchen, false],
      ['kitchen calls off', { preferences: { notifications: { kitchenCalls: false } } }, kitchen, false],
      ['another kind off', { preferences: { notifications: { kitchenCalls: false } } }, intake, true],
    ];
    for (const [what, { front = false, training = false, preferences }, alert, posted] of cases) {
      resetAlerts();
      const standIn = bridge(preferences);
      vi.spyOn(document, 'hasFocus').mockReturnValue(front);
      setTraining(training);
      await raiseAlert(alert);
      expect(standIn.callsOf('os_notify').length, what).toBe(posted ? 1 : 0);
    }
    const standIn = bridge();
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    await raiseAlert(intake);
    expect(standIn.callsOf('os_notify')).toEqual([
      { key: 'intake:ubereats:A1', orderId: null, title: 'New Uber Eats order #A1', body: '', attention: true },
    ]);
  });

  it('never fails, also when the desktop refuses', async () => {
    installStandIn({ os_notify: () => { throw 'no notification service'; } });
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    await expect(raiseAlert(kitchen)).resolves.toBeUndefined();
  });
});

describe('taps', () => {
  const tap = (payload: unknown) => act(async () => deliver('corvanto://notice-tap', payload));

  it('open an order still open, or the inbox, while someone is signed in', async () => {
    bridge();
    const view = await mount(<NoticeTaps />);
    const cases: [unknown, { openRequest: string | null; inboxRequest: boolean }][] = [
      [{ key: 'kitchen:f1', orderId: 'o1' }, { openRequest: 'o1', inboxRequest: false }],
      [{ key: 'kitchen:f2', orderId: 'o2' }, { openRequest: null, inboxRequest: false }],
      [{ key: 'kitchen:f3', orderId: 'gone' }, { openRequest: null, inboxRequest: false }],
      [{ key: 'intake:ubereats:A1', orderId: null }, { openRequest: null, inboxRequest: true }],
      [{ key: 'join:r1', orderId: '' }, { openRequest: null, inboxRequest: false }],
      [{ orderId: 'o1' }, { openRequest: null, inboxRequest: false }],
    ];
    for (const [payload, requests] of cases) {
      resetTaps();
      await tap(payload);
      await settle();
      expect(openRequests.get(), JSON.stringify(payload)).toEqual(requests);
    }
    await view.unmount();
  });

  it('are not routed when they came while nobody was signed in, also not after a sign-in', async () => {
    const standIn = bridge();
    await tap({ key: 'kitchen:f1', orderId: 'o1' });
    const view = await mount(<NoticeTaps />);
    await settle();
    expect(openRequests.get().openRequest).toBeNull();
    expect(standIn.callsOf('get_order')).toEqual([]);
    await view.unmount();
  });

  it('keep only the last one not yet handled', async () => {
    const standIn = bridge();
    holdTap({ key: 'kitchen:f2', orderId: 'o2' });
    holdTap({ key: 'kitchen:f1', orderId: 'o1' });
    await routePendingTap();
    await routePendingTap();
    expect(standIn.callsOf('get_order')).toEqual([{ orderId: 'o1' }]);
    expect(openRequests.get().openRequest).toBe('o1');
  });
});

describe('the notification section', () => {
  it('offers the join switch on a master only, and saves a change at once', async () => {
    const standIn = bridge({ notifications: { intake: false } });
    for (const [role, switches] of [['terminal', 2], ['master', 3]] as const) {
      const view = await mount(<NotificationSection role={role} />);
      await settle();
      expect(view.container.querySelectorAll('[role="switch"]').length, role).toBe(switches);
      await view.unmount();
    }
    const view = await mount(<NotificationSection role="master" />);
    await settle();
    const [kitchenSwitch, intakeSwitch] = [...view.container.querySelectorAll<HTMLInputElement>('[role="switch"]')];
    expect([kitchenSwitch?.checked, intakeSwitch?.checked]).toEqual([true, false]);
    await act(async () => kitchenSwitch?.click());
    await settle();
    expect(standIn.store.get('user_preferences')).toMatchObject({ notifications: { intake: false, kitchenCalls: false } });
    // The router keeps the change without reading again.
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    await raiseAlert(kitchen);
    expect(standIn.callsOf('os_notify')).toEqual([]);
    await view.unmount();
  });
});
