// The reservation and pre-order tabs against a stand-in bridge: a failed read shows the load
// failure with a retry and no controls, and each control writes its setting in its own type.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { PreOrdersTab } from '../preorders/PreOrdersTab';
import { ReservationsTab } from '../reservations/ReservationsTab';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  staffState.logout();
  setTransport(undefined);
});

const text = () => view?.container.textContent ?? '';
const button = (name: string) => [...(view?.container.querySelectorAll('button') ?? [])].find((b) => b.textContent === name);
const switchNamed = (name: string) =>
  [...(view?.container.querySelectorAll('label') ?? [])].find((l) => l.textContent === name)?.querySelector('input') ?? null;

/** A venue whose settings read as `read` once `readable`; every write is kept. */
function venue(read: Record<string, unknown>, readable: { now: boolean }): StandIn {
  const bridge = installStandIn({
    read_settings: ({ keys }) => {
      if (!readable.now) throw { kind: 'internal', message: 'database is locked' };
      return Object.fromEntries((Array.isArray(keys) ? keys : []).map((key) => [key, read[String(key)] ?? null]));
    },
    get_venue_config: () => null,
    get_venue_configs: ({ keys }) => (Array.isArray(keys) ? keys.map(() => null) : []),
    set_venue_config_as: () => [],
  });
  staffState.login({ id: 's1', name: 'Ana', role: 'owner', active: true, hasPin: true });
  return bridge;
}

describe('the booking settings tabs', () => {
  it.each([
    { name: 'pre-orders', tab: () => <PreOrdersTab />, read: { 'preorders.enabled': true, 'preorders.printSlip': null }, shown: () => switchNamed('Print a slip for each new pre-order')?.checked === true },
    { name: 'reservations', tab: () => <ReservationsTab />, read: { 'reservations.enabled': true, 'reservations.bookableKinds': ['table'] }, shown: () => button('Staff') !== undefined },
  ])('$name: show a failed read with a retry and no controls, then the tab once it reads', async ({ tab, read, shown }) => {
    const readable = { now: false };
    venue(read, readable);
    view = await mount(tab());
    await settleUntil(() => text().includes('These settings could not be read.'), 'the load failure');
    expect(text()).toContain('database is locked');
    expect(view.container.querySelector('input')).toBeNull();
    readable.now = true;
    await act(async () => button('Retry')!.click());
    await settleUntil(shown, 'the tab');
    expect(text()).not.toContain('These settings could not be read.');
  });

  it('write the slip switch and the bookable kinds in their types', async () => {
    const bridge = venue({ 'preorders.enabled': true, 'preorders.printSlip': true }, { now: true });
    view = await mount(<PreOrdersTab />);
    await settleUntil(() => switchNamed('Print a slip for each new pre-order') !== null, 'the pre-orders tab');
    await act(async () => switchNamed('Print a slip for each new pre-order')!.click());
    await view.unmount();
    bridge.answer({ read_settings: ({ keys }) => Object.fromEntries((Array.isArray(keys) ? keys : []).map((key) => [key, key === 'reservations.enabled' ? true : key === 'reservations.bookableKinds' ? ['table'] : null])) });
    view = await mount(<ReservationsTab />);
    await settleUntil(() => button('Staff') !== undefined, 'the reservations tab');
    await act(async () => button('Staff')!.click());
    await settleUntil(() => bridge.callsOf('set_venue_config_as').length === 2, 'both writes');
    expect(bridge.callsOf('set_venue_config_as').map((c) => c.entries)).toEqual([[['preorders.printSlip', 'false']], [['reservations.bookableKinds', '["table","staff"]']]]);
  });
});
