import { act } from 'react';
import { describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { mount } from '../testing/dom';
import { HandoverDialog } from './HandoverDialog';

const ana = { id: 's-ana', name: 'Ana', role: 'owner', active: true, hasPin: true };
const order = { id: 'o1', orderNumber: 437, orderType: 'take_away', status: 'open', servedByStaffId: 's-ana', itemCount: 1, totalMinor: 300, tableId: null, tabName: null, guestCount: null };

describe('the handover dialog', () => {
  it('offers nothing to press until the open orders are read, so no button moves under a finger', async () => {
    let answer: (rows: unknown) => void = () => undefined;
    setTransport(async (cmd) => {
      if (cmd === 'get_staff') return [ana, { id: 's-sam', name: 'Sam', role: 'cashier', active: true, hasPin: true }];
      if (cmd === 'list_orders') return new Promise((resolve) => (answer = resolve));
      return null;
    });
    const shown = await mount(
      <HandoverDialog from={ana} submit={async () => null} onDone={() => undefined} onClose={() => undefined} extra={<button type="button">Sign out anyway</button>} />,
    );
    const buttons = () => [...shown.container.querySelectorAll('button, input')].map((b) => b.textContent || b.getAttribute('type'));
    expect(buttons()).toEqual([]);
    await act(async () => answer([order]));
    expect(buttons()).toEqual(expect.arrayContaining(['Sign out anyway', 'Sam']));
    expect(shown.container.textContent).toContain('#437');
    await shown.unmount();
    setTransport(undefined);
  });
});
