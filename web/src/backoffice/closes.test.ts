// The master's close services on a stand-in bridge with a fake clock: the back end builds and
// pushes the closes, and the page announces what each of its runs recorded, once, and nothing of
// a run from before the window opened; a close the page asks to build says why it could not, and
// the push run for a day just built says what became of that day even where the back end's own
// worker pushed it first.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { dismissToast, shownToasts } from '../platform/toasts';
import { installStandIn } from '../testing/bridge';
import { buildClose, pushBuiltClose, startCloseServices } from './sync';

const DAY = '2026-03-13';
const t = (key: string, values?: Record<string, unknown>) => `${key} ${JSON.stringify(values ?? {})}`;
const titles = () => shownToasts().map((toast) => toast.title);

let stop: (() => void) | undefined;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
});
afterEach(() => {
  stop?.();
  stop = undefined;
  for (const toast of shownToasts()) dismissToast(toast.id);
  vi.useRealTimers();
  setTransport(undefined);
});

describe('the close services', () => {
  it('announce each run the back end recorded once, and none from before the window opened', async () => {
    let closes: Record<string, unknown> = { at: 1, pushed: [{ date: '2026-03-12', warnings: [] }], rejected: [], retrying: [] };
    const b = installStandIn({ backoffice_feeds_state: () => ({ closes }) });
    stop = startCloseServices(t);
    await vi.waitFor(() => expect(b.callsOf('backoffice_feeds_state')).toHaveLength(1));
    expect(titles()).toEqual([]);

    const reason = `STALE_REVISION: the backoffice already holds a newer close for ${DAY} (revision 1 was sent) — was this terminal's database restored?`;
    closes = { at: 2, pushed: [{ date: DAY, warnings: ['VAT_MISMATCH: off by 2'] }], rejected: [{ date: '2026-03-11', reason }], retrying: [] };
    await vi.advanceTimersByTimeAsync(5_000);
    await vi.waitFor(() => expect(titles()).toHaveLength(2));
    expect(shownToasts().map(({ title, detail }) => [title, detail])).toEqual([
      [`corvanto.backoffice.close_synced_warnings ${JSON.stringify({ date: DAY })}`, 'VAT_MISMATCH: off by 2'],
      [`corvanto.backoffice.close_needs_manager ${JSON.stringify({ date: '2026-03-11' })}`, reason],
    ]);
    // The same run read again is not announced again.
    const looks = b.callsOf('backoffice_feeds_state').length;
    await vi.advanceTimersByTimeAsync(5_000);
    expect(b.callsOf('backoffice_feeds_state').length).toBeGreaterThan(looks);
    expect(titles()).toHaveLength(2);
  });

  it('a close the back end could not build says why', async () => {
    const why = `${DAY}: this day's orders are in two currencies, so it cannot be closed as one number — a currency change belongs at a day boundary`;
    const b = installStandIn({ backoffice_build_close: () => { throw { kind: 'rejected', rejection: { code: 'INVARIANT', message: why } }; } });
    expect(await buildClose(DAY)).toEqual({ ok: false, error: why });
    expect(b.callsOf('backoffice_build_close')).toEqual([{ businessDate: DAY }]);
    b.answer({ backoffice_build_close: () => DAY });
    expect(await buildClose()).toEqual({ ok: true, date: DAY });
    expect(b.callsOf('backoffice_build_close')[1]).toEqual({ businessDate: null });
  });

  const row = (status: string, more: Record<string, unknown> = {}) => ({
    businessDate: DAY, revision: 2, payload: '{}', status, attempts: 1, lastError: null, warnings: null, pushedAt: null, ...more,
  });
  const other = { date: '2026-03-12', warnings: [] };
  it.each([
    // The run pushed the day itself: its own word, the queue not read.
    ['the run names the day', { pushed: [{ date: DAY, warnings: [] }], rejected: [], retrying: [] }, null, null,
      { ok: true, report: { pushed: [{ date: DAY, warnings: [] }], rejected: [], retrying: [] } }],
    // The worker took the day between the build and the run: the queue's word, beside the run's others.
    ['the worker pushed it', { pushed: [other], rejected: [], retrying: [] }, row('pushed', { warnings: JSON.stringify(['VAT_MISMATCH: off by 2']) }), null,
      { ok: true, report: { pushed: [other, { date: DAY, warnings: ['VAT_MISMATCH: off by 2'] }], rejected: [], retrying: [] } }],
    ['the worker had it refused', { pushed: [], rejected: [], retrying: [] }, row('rejected', { lastError: 'PERIOD_CLOSED: locked' }), null,
      { ok: true, report: { pushed: [], rejected: [{ date: DAY, reason: 'PERIOD_CLOSED: locked' }], retrying: [] } }],
    ['the day is still pending', { pushed: [], rejected: [], retrying: [] }, row('pending', { lastError: 'UNAVAILABLE: later' }), null,
      { ok: true, report: { pushed: [], rejected: [], retrying: [{ date: DAY, reason: 'UNAVAILABLE: later' }] } }],
    // In training the queue marks a close taken that never left the device: no success is claimed.
    ['in training', { pushed: [], rejected: [], retrying: [] }, row('pushed'), { training: { startedAt: 'x' } },
      { ok: true, report: { pushed: [], rejected: [], retrying: [] } }],
    ['the day is not in the queue', { pushed: [], rejected: [], retrying: [] }, null, null, { ok: false, error: 'Push failed' }],
  ])('a push for a day just built, when %s', async (_when, run, queued, profile, expected) => {
    const b = installStandIn({
      backoffice_push_closes: () => run,
      close_queue_list: () => (queued ? [queued, { ...row('pending'), businessDate: '2026-03-10' }] : []),
      get_device_profile: () => profile,
    });
    expect(await pushBuiltClose(DAY)).toEqual(expected);
    if (run.pushed.some((p) => p.date === DAY)) expect(b.callsOf('close_queue_list')).toEqual([]);
  });

  it('a push run that could not be asked says why', async () => {
    installStandIn({ backoffice_push_closes: () => { throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'Ana may not close the register' } }; } });
    expect(await pushBuiltClose(DAY)).toEqual({ ok: false, error: 'Ana may not close the register' });
  });
});
