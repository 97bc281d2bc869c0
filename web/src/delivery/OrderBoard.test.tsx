import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { mount, settle } from '../testing/dom';
import { externalOrderRow } from '../testing/external-order';
import { OrderBoard } from './OrderBoard';

// Ready for 20 minutes, and nobody came for it.
const readyPickup = externalOrderRow({
  status: 'accepted', lastSyncedState: 'ready', localOrderId: 'o1', orderType: 'take_away', stateHistory: [{ state: 'ready', at: '2026-03-14T10:40:00Z' }],
});

describe('the board', () => {
  afterEach(() => {
    staffState.logout();
    setTransport(undefined);
    vi.useRealTimers();
  });

  it.each([
    [15, 'Ready for over 15 min and nobody came.'],
    [-5, null],
    [null, null],
  ])('counts a pickup not collected after the venue’s "intake.notCollectedAfterMinutes" (%s), else after 60', async (minutes, hint) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.parse('2026-03-14T11:00:00Z'));
    installStandIn({
      list_external_orders: () => [readyPickup],
      read_settings: () => ({ 'intake.bridge': { baseUrl: 'https://bridge.test' }, ...(minutes === null ? {} : { 'intake.notCollectedAfterMinutes': minutes }) }),
      get_staff: () => [], list_paired_devices: () => [], get_permissions: () => [], get_kds_tickets: () => [],
    });
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    const view = await mount(<MemoryRouter><OrderBoard master /></MemoryRouter>);
    await settle();
    expect(document.body.textContent).toContain('Wolt #A1');
    if (hint) expect(document.body.textContent).toContain(hint);
    else expect(document.body.textContent).not.toContain('nobody came');
    await view.unmount();
  });
});
