import { act } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { holdTap, openRequests, resetTaps, routePendingTap } from '../notify/taps';
import { currentOrderStore } from '../platform/current-order';
import { mount } from '../testing/dom';
import { routePaths } from './routes';
import { OpenRequestHandler } from './TillShell';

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
