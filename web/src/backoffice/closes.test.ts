// The master's close services on a stand-in bridge with a fake clock: the back end builds and
// pushes the closes, and the page announces what each of its runs recorded, once, and nothing of
// a run from before the window opened; a close the page asks to build says why it could not.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { dismissToast, shownToasts } from '../platform/toasts';
import { installStandIn } from '../testing/bridge';
import { buildClose, startCloseServices } from './sync';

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
});
