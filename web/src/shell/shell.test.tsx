import { act } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { holdTap, openRequests, resetTaps, routePendingTap } from '../notify/taps';
import { currentOrderStore } from '../platform/current-order';
import { mount } from '../testing/dom';
import { routePaths } from './routes';
import { deliver } from '../events';
import { resetIntakeBoard, updateIntakeBoard } from '../intake/board';
import { installStandIn } from '../testing/bridge';
import { externalOrderRow } from '../testing/external-order';
import { IntakeLinkMark, OpenRequestHandler } from './TillShell';

describe('rail routes', () => {
  it('are the pages a route list mounts, nested ones by their page', () => {
    const pages = (
      <Routes>
        <Route path="/" element={null} />
        <Route path="/orders/*" element={null} />
        <Route path="floor" element={null} />
        <Route path="*" element={null} />
        {null}
      </Routes>
    );
    expect([...routePaths(pages)]).toEqual(['/', '/orders', '/floor']);
  });
});

function Where() {
  return <output>{useLocation().pathname}</output>;
}

describe('open requests', () => {
  it('show a requested order in the till, and the inbox on its page, each once', async () => {
    resetTaps();
    currentOrderStore.setOrderId(null);
    setTransport(async (cmd) => (cmd === 'get_order' ? { id: 'o1', status: 'open' } : null));
    const shown = await mount(
      <MemoryRouter initialEntries={['/floor']}>
        <OpenRequestHandler />
        <Routes>
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>,
    );
    const path = () => shown.container.querySelector('output')?.textContent;
    const tap = (payload: object) => act(async () => {
      holdTap(payload);
      await routePendingTap();
    });
    expect(path()).toBe('/floor');
    await tap({ key: 'kitchen:f1', orderId: 'o1' });
    expect([path(), currentOrderStore.get().orderId, openRequests.get().openRequest]).toEqual(['/', 'o1', null]);
    await tap({ key: 'intake:ubereats:A1', orderId: null });
    expect([path(), openRequests.get().inboxRequest]).toEqual(['/delivery', false]);
    await shown.unmount();
  });
});

describe('the Online orders link on a device without its own intake', () => {
  it('counts this device’s platform orders, again on each change, and rings for an order received', async () => {
    resetIntakeBoard();
    let rows = [externalOrderRow({ id: 'a' }), externalOrderRow({ id: 'b', status: 'accepted', lastSyncedState: 'in_preparation' })];
    const bridge = installStandIn({ list_external_orders: () => rows });
    const view = await mount(<IntakeLinkMark />);
    const badge = () => view.container.querySelector('.rail__badge')?.getAttribute('aria-label');
    const ring = () => view.container.querySelector('.rail__ring');
    expect(badge()).toBe('1 online order waiting to be accepted');
    expect(bridge.callsOf('list_external_orders')).toEqual([{ includeHandled: true }]);
    expect(ring()).toBeNull();
    rows = [rows[1]!];
    await act(async () => deliver('corvanto://event', { type: 'external_order.accepted', payload: {} }));
    expect(badge()).toBe('1 open online order');
    expect(ring()).toBeNull();
    rows = [externalOrderRow({ id: 'c' }), ...rows];
    await act(async () => deliver('corvanto://event', { type: 'external_order.received', payload: {} }));
    expect(badge()).toBe('1 online order waiting to be accepted');
    expect(ring()).not.toBeNull();
    await view.unmount();
    setTransport(undefined);
  });

  it('shows the running intake’s counts where it runs, reading nothing itself', async () => {
    resetIntakeBoard();
    const bridge = installStandIn({ list_external_orders: () => [] });
    updateIntakeBoard(() => ({ expected: ['v'], rows: [externalOrderRow({ status: 'accepted', lastSyncedState: 'ready' })] }));
    const view = await mount(<IntakeLinkMark />);
    expect(view.container.querySelector('.rail__badge')?.getAttribute('aria-label')).toBe('1 open online order');
    expect(bridge.callsOf('list_external_orders')).toEqual([]);
    await view.unmount();
    resetIntakeBoard();
    setTransport(undefined);
  });
});
