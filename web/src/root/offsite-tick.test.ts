import { afterEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { OFFSITE_TICK_MS, offsiteTickOnce, startOffsiteTick, type TickClock } from './offsite-tick';

afterEach(() => {
  setTransport(undefined);
  vi.restoreAllMocks();
});

const report = (error: string | null) => ({
  built: null, uploaded: [], photosUploaded: 0, photosSkipped: 0, pruned: [], photosRefilled: 0, photosMissing: 0, queued: 1, error,
});
const status = (encrypted: boolean) => ({ destination: null, lastOk: null, lastArchive: null, lastError: null, queued: 0, encrypted });

describe('one off-site tick', () => {
  it.each([
    ['a stored passphrase', true, true, 1],
    ['an unencrypted destination', false, false, 1],
    ['an encrypted destination and no stored passphrase', false, true, 0],
  ])('with %s asks the back end %s times', async (_what, stored, encrypted, ticks) => {
    const bridge = installStandIn({ secret_is_set: () => stored, offsite_status: () => status(encrypted), offsite_tick: () => report(null) });
    expect(await offsiteTickOnce()).toBe(ticks ? 'ran' : 'skipped');
    expect(bridge.callsOf('offsite_tick')).toHaveLength(ticks);
    // The passphrase is never the page's to send.
    expect(bridge.callsOf('offsite_tick')).toEqual(Array(ticks).fill({}));
  });

  it('logs an unreachable destination and a failure, and shows nothing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    installStandIn({ secret_is_set: () => true, offsite_tick: () => report('destination: the folder does not exist or is not connected: /mnt') });
    expect(await offsiteTickOnce()).toBe('unreachable');
    expect(warn).toHaveBeenCalledWith('offsite backup queued, destination unreachable:', 'destination: the folder does not exist or is not connected: /mnt');
    installStandIn({ secret_is_set: () => true, offsite_tick: () => { throw { kind: 'internal', message: 'master-only operation' }; } });
    expect(await offsiteTickOnce()).toBe('failed');
    expect(error.mock.calls[0]?.[0]).toBe('offsite tick failed');
  });
});

describe('the off-site tick schedule', () => {
  it('ticks at the start, every 15 minutes and after each register close, until stopped', async () => {
    const timers = new Map<number, () => void>();
    const clock: TickClock = { setInterval: (run, ms) => { expect(ms).toBe(OFFSITE_TICK_MS); timers.set(1, run); return 1; }, clearInterval: (t) => void timers.delete(t) };
    let closed: (() => void) | null = null;
    let ticks = 0;
    const stop = startOffsiteTick({ clock, tick: async () => { ticks++; return 'ran'; }, onClose: (run) => { closed = run; return () => { closed = null; }; } });
    expect(ticks).toBe(1);
    await Promise.resolve();
    timers.get(1)!();
    await Promise.resolve();
    closed!();
    expect(ticks).toBe(3);
    stop();
    expect(timers.size).toBe(0);
    expect(closed).toBeNull();
  });
});
