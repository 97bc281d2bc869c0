import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import type { OfflineOrderView } from '../generated/records';
import { setTransport } from '../ipc';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount, type Mounted } from '../testing/dom';
import { FRAME_WAIT_MS, useOfflineOrders, type OfflineOrders } from './useOfflineOrders';

const row = (localOrderId: string) =>
  ({ localOrderId, orderId: null, status: 'queued', items: [], refusals: [], errors: [], charges: [] }) as unknown as OfflineOrderView;

let shown: OfflineOrders | null = null;
let renders = 0;
function Probe() {
  shown = useOfflineOrders();
  renders++;
  return null;
}
const ids = () => shown?.views.map((v) => v.localOrderId);

let mounted: Mounted | null = null;
let rows: OfflineOrderView[] = [];
let bridge: StandIn;
const reads = () => bridge.callsOf('list_offline_orders').length;
// Lets the answers already given (and the renders they bring) through, without moving the clock.
const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));

async function open(first: OfflineOrderView[]) {
  rows = first;
  bridge = installStandIn({
    list_offline_orders: () => rows,
    discard_offline_order: ({ localOrderId }) => {
      rows = rows.filter((r) => r.localOrderId !== localOrderId);
      return null;
    },
  });
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
  mounted = await mount(<Probe />);
  await flush();
  expect(reads()).toBe(1);
}

afterEach(async () => {
  await mounted?.unmount();
  mounted = null;
  shown = null;
  renders = 0;
  setTransport(undefined);
  vi.useRealTimers();
});

describe('the offline list after an event', () => {
  it('is read once the frame that follows the events has painted, once for a burst', async () => {
    await open([row('offline-1')]);
    rows = [row('offline-1'), row('offline-2')];
    act(() => {
      for (let i = 0; i < 3; i++) deliver('corvanto://event', { type: 'item.added', orderId: 'o1', payload: {} });
    });
    await flush();
    expect(reads()).toBe(1);
    // The frame's own callbacks run before it paints: the read is not sent from inside them.
    act(() => void vi.advanceTimersToNextFrame());
    expect(reads()).toBe(1);
    // The task the frame leaves runs after its paint (the fake clock runs it a millisecond on).
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(reads()).toBe(2);
    expect(ids()).toEqual(['offline-1', 'offline-2']);
    // The next frames read nothing more.
    act(() => void vi.advanceTimersToNextFrame());
    await act(async () => void (await vi.advanceTimersByTimeAsync(FRAME_WAIT_MS)));
    expect(reads()).toBe(2);
  });

  it('is read after a short wait in a page that paints no frames', async () => {
    await open([row('offline-1')]);
    rows = [row('offline-1'), row('offline-2')];
    // A hidden page: its frames never come.
    const frames = vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 0);
    act(() => deliver('corvanto://event', { type: 'order.opened', orderId: 'o1', payload: {} }));
    await act(async () => void (await vi.advanceTimersByTimeAsync(FRAME_WAIT_MS - 1)));
    expect(reads()).toBe(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(reads()).toBe(2);
    expect(ids()).toEqual(['offline-1', 'offline-2']);
    frames.mockRestore();
  });

  it('draws nothing again when the rows read are the ones shown, and a row back after its dismissal shows', async () => {
    await open([row('offline-1'), row('offline-2')]);
    const drawn = renders;
    const before = shown?.views;
    act(() => deliver('corvanto://event', { type: 'item.added', orderId: 'o1', payload: {} }));
    await act(async () => void (await vi.advanceTimersByTimeAsync(FRAME_WAIT_MS)));
    expect(reads()).toBe(2);
    expect(renders).toBe(drawn);
    expect(shown?.views).toBe(before);

    await act(async () => void (await shown?.dismiss('offline-1')));
    expect(ids()).toEqual(['offline-2']);
    // The master has it queued again: the next read shows it, though it is the list shown before.
    rows = [row('offline-1'), row('offline-2')];
    act(() => deliver('corvanto://event', { type: 'item.added', orderId: 'o1', payload: {} }));
    await act(async () => void (await vi.advanceTimersByTimeAsync(FRAME_WAIT_MS)));
    expect(ids()).toEqual(['offline-1', 'offline-2']);
  });

  it('is not read once the screen has closed', async () => {
    await open([row('offline-1')]);
    act(() => deliver('corvanto://event', { type: 'item.added', orderId: 'o1', payload: {} }));
    await mounted?.unmount();
    mounted = null;
    await act(async () => void (await vi.advanceTimersByTimeAsync(FRAME_WAIT_MS * 2)));
    expect(reads()).toBe(1);
  });

  it('is not read while it is empty, until the link comes back or a read fails', async () => {
    await open([]);
    rows = [row('offline-1')];
    const event = async () => {
      act(() => deliver('corvanto://event', { type: 'item.qty_changed', orderId: 'o1', payload: {} }));
      await act(async () => void (await vi.advanceTimersByTimeAsync(FRAME_WAIT_MS)));
    };
    await event();
    expect(reads()).toBe(1);
    await act(async () => deliver('corvanto://status', 'live'));
    await flush();
    expect([reads(), ids()]).toEqual([2, ['offline-1']]);
    // Held rows are followed on every event; dismissed, the list is empty again.
    await event();
    expect(reads()).toBe(3);
    await act(async () => void (await shown?.dismiss('offline-1')));
    await event();
    expect(reads()).toBe(3);
    // A read that failed leaves the list unknown: the next event reads it.
    bridge.answer({ list_offline_orders: () => { throw { kind: 'internal', message: 'busy' }; } });
    await act(async () => deliver('corvanto://status', 'live'));
    await flush();
    expect(reads()).toBe(4);
    await event();
    expect(reads()).toBe(5);
  });
});
