// The floor's data follows the venue: what another device does under an order reaches the plan's
// tables at once, not at the next time the screen is opened.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { deliver } from '../events';
import type { OrderListRow } from '../generated/records';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle, type Mounted } from '../testing/dom';
import { useFloorData, type FloorData } from './data';

let seen: FloorData | null = null;
function Probe() {
  seen = useFloorData();
  return null;
}

let mounted: Mounted | null = null;
afterEach(async () => {
  await mounted?.unmount();
  mounted = null;
  seen = null;
  setTransport(undefined);
});

const row = (totalMinor: number) => ({ id: 'o1', status: 'open', tableId: 't4', totalMinor }) as unknown as OrderListRow;

describe('the floor’s open orders', () => {
  it.each([
    ['a line another device added', { type: 'item.added', orderId: 'o1', payload: {} }],
    ['a discount', { type: 'discount.applied', orderId: 'o1', payload: {} }],
    ['a payment', { type: 'tender.applied', orderId: 'o1', payload: {} }],
  ])('are read again after %s', async (_what, event) => {
    let total = 2150;
    installStandIn({
      get_venue_config: () => null,
      list_orders: () => [row(total)],
      list_offline_orders: () => [],
    });
    mounted = await mount(<Probe />);
    await settle();
    expect(seen?.orders?.[0]?.totalMinor).toBe(2150);
    total = 2700;
    await act(async () => deliver('corvanto://event', { epoch: 1, seq: 9, eventId: 'e9', commandId: 'c9', v: 1, businessDate: '2026-03-14', createdAt: '2026-03-14T12:00:00Z', ...event }));
    await settle();
    expect(seen?.orders?.[0]?.totalMinor).toBe(2700);
  });
});
