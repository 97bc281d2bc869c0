import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetAlerts } from '../notify/alerts';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { shownToasts } from '../platform/toasts';
import { deliver } from '../events';
import { IntakeService } from '../intake/service';
import { announce, realDeps, startIntakeHost } from './host';
import { intakeBoard, resetIntakeBoard } from '../intake/board';

beforeEach(() => {
  resetAlerts();
  resetIntakeBoard();
});
afterEach(() => {
  setTransport(undefined);
  vi.restoreAllMocks();
});

describe('a new order announced', () => {
  it.each([
    { front: false, flavour: 'restaurant' as const, brand: null, posted: { key: 'intake:wolt:A12', title: 'New Wolt order #A12', body: 'Waiting on Online orders.' } },
    { front: false, flavour: 'store' as const, brand: { key: 'wm', name: 'Wolt Market' }, posted: { key: 'intake:wolt:A12', title: 'New Wolt Market store order #A12' } },
    { front: true, flavour: 'restaurant' as const, brand: null, posted: null },
  ])('in front $front, a $flavour listing', async ({ front, flavour, brand, posted }) => {
    const standIn = installStandIn({ os_notify: () => true }, {});
    vi.spyOn(document, 'hasFocus').mockReturnValue(front);
    announce({ platform: 'wolt', displayCode: 'A12', platformBrand: brand, flavour }, null);
    await vi.waitFor(() => expect(intakeBoard().ring).toBe(1));
    await new Promise((r) => setTimeout(r, 20));
    const calls = standIn.callsOf('os_notify');
    if (posted) expect(calls).toEqual([expect.objectContaining(posted)]);
    else expect(calls).toEqual([]);
  });
});

describe('the service’s toasts', () => {
  it('leave out over the Online orders page what its board shows itself, and only that', () => {
    const before = shownToasts().length;
    window.history.pushState(null, '', '/delivery');
    realDeps().toast({ tone: 'error', title: 'on the board', ms: 30_000, onBoard: true });
    realDeps().toast({ tone: 'error', title: 'not on the board', ms: 30_000 });
    window.history.pushState(null, '', '/');
    realDeps().toast({ tone: 'error', title: 'elsewhere', ms: 30_000, onBoard: true });
    expect(shownToasts().slice(before).map((t) => t.title)).toEqual(['not on the board', 'elsewhere']);
  });
});

describe('a local order closed', () => {
  it('has its pickup looked up after the frame that draws the close, once for each close', async () => {
    installStandIn({});
    let frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    const closed: string[] = [];
    const deps = { ...realDeps(), settings: async () => { throw new Error('no intake here'); }, rows: async () => [] };
    const looked = vi.spyOn(IntakeService.prototype, 'onLocalOrderClosed').mockImplementation(async (id) => void closed.push(id));
    const stop = startIntakeHost(deps);
    try {
      for (const id of ['o1', 'o2', 'o1']) deliver('corvanto://event', { eventId: `e-${closed.length}-${id}-${Math.random()}`, type: 'order.closed', orderId: id, payload: {} });
      await new Promise((r) => setTimeout(r, 0));
      expect(closed).toEqual([]);
      const painting = frames;
      frames = [];
      for (const frame of painting) frame(0);
      await vi.waitFor(() => expect(closed).toEqual(['o1', 'o2', 'o1']));
      expect(looked).toHaveBeenCalledTimes(3);
    } finally {
      stop();
      vi.unstubAllGlobals();
    }
  });
});
