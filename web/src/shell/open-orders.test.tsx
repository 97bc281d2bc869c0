import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, type Mounted } from '../testing/dom';
import { useOpenOrders } from './data';

let shown: number | null | undefined;
function Badge() {
  shown = useOpenOrders()?.length ?? null;
  return null;
}

// The back end's open orders, and an answer the test may hold back.
let stored = 0;
let failing = false;
let held: (() => void) | null = null;
let holding = false;
let mounted: Mounted | null = null;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
  [stored, failing, held, holding, shown] = [1, false, null, false, undefined];
});
afterEach(async () => {
  await mounted?.unmount();
  mounted = null;
  setTransport(undefined);
  vi.useRealTimers();
});

const turn = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
// One animation frame and the task queued behind it.
const frame = () => act(async () => void (await vi.advanceTimersByTimeAsync(17)));
const event = (type: string | null) => act(async () => deliver('corvanto://event', type === null ? null : { eventId: `e${Math.random()}`, type, orderId: 'o1', payload: {} }));

async function badge() {
  const bridge = installStandIn({
    list_orders: () => {
      if (failing) throw { kind: 'internal', message: 'busy' };
      const answer = Array.from({ length: stored }, (_, i) => ({ id: `o${i}`, status: 'open' }));
      if (!holding) return answer;
      return new Promise((resolve) => (held = () => resolve(answer)));
    },
  });
  mounted = await mount(<Badge />);
  await frame();
  const reads = () => bridge.callsOf('list_orders').length;
  expect([reads(), shown]).toEqual([1, 1]);
  return reads;
}

describe('the rail\'s open-orders count', () => {
  it.each([
    ['closes in a row are read once, after the frame', async (reads: () => number) => {
      stored = 0;
      for (let i = 0; i < 3; i += 1) await event('order.closed');
      await turn();
      expect(reads()).toBe(1);
      await frame();
      return 2;
    }],
    ['a close while a read is on its way is read again after it', async (reads: () => number) => {
      holding = true;
      await event('order.closed');
      await frame();
      expect(reads()).toBe(2);
      // The read on its way answers what was open before this close.
      stored = 0;
      holding = false;
      await event('order.closed');
      await frame();
      expect(reads()).toBe(2);
      await act(async () => held?.());
      await turn();
      return 3;
    }],
    ['a failed read hides the count, and the next event shows it', async () => {
      failing = true;
      await event('order.opened');
      await frame();
      expect(shown).toBeNull();
      [failing, stored] = [false, 0];
      await event('order.closed');
      await frame();
      return 3;
    }],
    ['lost events are read again', async () => {
      stored = 0;
      await event(null);
      await frame();
      return 2;
    }],
  ])('%s', async (_, steps) => {
    const reads = await badge();
    // Each case answers how many reads it has seen in all; the last shows none open.
    const total = await steps(reads);
    expect([reads(), shown]).toEqual([total, 0]);
  });

  it('reads nothing for events of other kinds', async () => {
    const reads = await badge();
    await event('config.updated');
    await frame();
    expect(reads()).toBe(1);
  });
});
