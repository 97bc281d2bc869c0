import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount } from '../testing/dom';
import { resetAlerts } from './alerts';
import { LOST_AFTER_MS, LostMasterNotice, lostLinkWatch } from './lost-master';

beforeEach(() => {
  resetAlerts();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  setTransport(undefined);
  vi.restoreAllMocks();
});

describe('the lost-master watch', () => {
  it.each<[string, [number, string][], number]>([
    ['a drop of 20 s', [[0, 'connecting'], [20_000, 'live'], [60_000, 'live']], 0],
    ['a drop of 30 s', [[0, 'connecting'], [LOST_AFTER_MS, 'stale']], 1],
    ['words changing while away count from the first', [[0, 'connecting'], [15_000, 'stale'], [15_000, 'connecting']], 1],
    ['a long drop, once', [[0, 'stale'], [120_000, 'connecting'], [120_000, 'stale']], 1],
    ['two long drops, twice', [[0, 'stale'], [40_000, 'live'], [0, 'stale'], [40_000, 'live']], 2],
    ['no master configured', [[0, 'unconfigured'], [60_000, 'unconfigured']], 0],
  ])('%s', (_, steps, expected) => {
    const post = vi.fn();
    const watch = lostLinkWatch(post);
    for (const [wait, word] of steps) {
      vi.advanceTimersByTime(wait);
      watch.heard(word);
    }
    vi.advanceTimersByTime(LOST_AFTER_MS);
    watch.stop();
    expect(post).toHaveBeenCalledTimes(expected);
  });

  it('posts the notice to the desktop with its key, behind the window only', async () => {
    const standIn = installStandIn({ os_notify: () => true, lan_status: () => 'connecting' });
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    const shown = await mount(<LostMasterNotice />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(LOST_AFTER_MS);
    });
    expect(standIn.callsOf('os_notify')).toEqual([
      { key: 'connection', orderId: null, title: 'Master lost', body: 'Orders you take are held until this device reaches the master again.', attention: true },
    ]);
    await act(async () => {
      deliver('corvanto://status', 'live');
      deliver('corvanto://status', 'stale');
      await vi.advanceTimersByTimeAsync(LOST_AFTER_MS - 1);
    });
    expect(standIn.callsOf('os_notify')).toHaveLength(1);
    await shown.unmount();
  });
});
