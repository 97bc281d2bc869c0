// The master's close services on a stand-in bridge with a fake clock: a register close builds and
// queues its day, a refused day waits for a manager, a day the back office could not take is sent
// again at the next two-minute run, and a two-currency day is never queued.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { dismissToast, shownToasts } from '../platform/toasts';
import { installStandIn, type StandIn } from '../testing/bridge';
import { buildClose, startCloseServices, twoCurrencies } from './sync';

const STATUS = { paired: true, host: 'bo', loopbackOrigin: null, connectionId: null, connectionName: null, connectionMismatch: null, apiVersion: '2.3.0', capabilities: {}, purchasingScope: null };
const DAY = '2026-03-13';
const VIEW = {
  businessDate: DAY, currency: 'EUR', currencyDigits: 2, currencyMixed: false, zReportRefs: ['z-1'], revenue: [], vatMinor: null,
  discountsMinor: 0, compsMinor: 0, voidsMinor: 0, tipsMinor: 0, roundingMinor: 0, writeOffsMinor: 0, unsettledMinor: 0, refundsMinor: 0,
  charges: [], payments: [{ method: 'cash', platform: null, amountMinor: 1250, tipMinor: 0 }], itemSales: [], loyalty: [],
};
const t = (key: string, values?: Record<string, unknown>) => `${key} ${JSON.stringify(values ?? {})}`;

type Row = { businessDate: string; revision: number; payload: string; status: string; attempts: number; lastError: string | null; warnings: string | null; pushedAt: string | null };
type Reply = { status: number; body?: string };

/** The close queue in memory and a back office answering each close push in turn. */
function bridge(view: Record<string, unknown>, replies: Reply[]): { b: StandIn; queue: Map<string, Row> } {
  const queue = new Map<string, Row>();
  let next = 0;
  const b = installStandIn({
    get_daily_close: () => view,
    read_settings: () => ({}),
    get_venue_config: () => null,
    close_queue_put: (args) => {
      const date = String(args.businessDate);
      const revision = (queue.get(date)?.revision ?? 0) + 1;
      queue.set(date, { businessDate: date, revision, payload: String(args.payload), status: 'pending', attempts: 0, lastError: null, warnings: null, pushedAt: null });
      return revision;
    },
    close_queue_list: () => [...queue.values()],
    close_queue_record_attempt: (args) => {
      const row = queue.get(String(args.businessDate));
      if (!row || row.revision !== args.revision) return false;
      const state = String(args.outcome);
      Object.assign(row, { attempts: row.attempts + 1, status: state === 'retry' ? 'pending' : state, lastError: state === 'pushed' ? null : String(args.detail) });
      return true;
    },
    backoffice_status: () => STATUS,
    backoffice_request: () => ({ etag: null, error: null, ...replies[Math.min(next++, replies.length - 1)] }),
  });
  return { b, queue };
}

const registerClosed = () => deliver('corvanto://event', { epoch: 1, seq: 1, eventId: 'e', commandId: 'c', businessDate: DAY, type: 'register.closed', v: 1, orderId: null, payload: {}, createdAt: '' });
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
  it('a close the back office could not take is sent again at the next two-minute run, once', async () => {
    const { b, queue } = bridge(VIEW, [{ status: 503, body: '{"error":{"code":"UNAVAILABLE","message":"later"}}' }, { status: 200, body: '{}' }]);
    stop = startCloseServices(t);
    const started = Date.now();
    registerClosed();
    await vi.waitFor(() => expect(queue.get(DAY)?.attempts).toBe(1));
    expect(queue.get(DAY)).toMatchObject({ status: 'pending', lastError: 'UNAVAILABLE' });
    const sent = JSON.parse(String(b.callsOf('backoffice_request')[0]?.body));
    expect(sent).toMatchObject({ businessDate: DAY, revision: 1, currency: 'EUR', currencyDigits: 2, zReportRefs: ['z-1'] });
    // The run after the start's own and the register close's: two minutes after the start.
    await vi.advanceTimersByTimeAsync(started + 119_999 - Date.now());
    expect(b.callsOf('backoffice_request')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await vi.waitFor(() => expect(queue.get(DAY)).toMatchObject({ status: 'pushed', attempts: 2 }));
    expect(titles()).toContain(`corvanto.backoffice.close_synced ${JSON.stringify({ date: DAY })}`);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(b.callsOf('backoffice_request')).toHaveLength(2);
  });

  it('a close refused as stale waits for a manager with the reason, and is not sent again', async () => {
    const { b, queue } = bridge(VIEW, [{ status: 409, body: '{"error":{"code":"STALE_REVISION"}}' }]);
    stop = startCloseServices(t);
    registerClosed();
    const reason = `STALE_REVISION: the backoffice already holds a newer close for ${DAY} (revision 1 was sent) — was this terminal's database restored?`;
    await vi.waitFor(() => expect(queue.get(DAY)).toMatchObject({ status: 'rejected', lastError: reason }));
    const toast = shownToasts().find((shown) => shown.title === `corvanto.backoffice.close_needs_manager ${JSON.stringify({ date: DAY })}`);
    expect(toast).toMatchObject({ tone: 'error', detail: reason });
    await vi.advanceTimersByTimeAsync(240_000);
    expect(b.callsOf('backoffice_request')).toHaveLength(1);
  });

  it('a day in two currencies is not queued and says why', async () => {
    const { b, queue } = bridge({ ...VIEW, currencyMixed: true }, [{ status: 200, body: '{}' }]);
    expect(await buildClose(DAY)).toEqual({ ok: false, error: twoCurrencies(DAY) });
    expect(twoCurrencies(DAY)).toBe(`${DAY}: this day's orders are in two currencies, so it cannot be closed as one number — a currency change belongs at a day boundary`);
    stop = startCloseServices(t);
    registerClosed();
    await vi.waitFor(() => expect(titles()).toContain(twoCurrencies(DAY)));
    expect(queue.size).toBe(0);
    expect(b.callsOf('close_queue_put')).toEqual([]);
    expect(b.callsOf('backoffice_request')).toEqual([]);
  });
});
