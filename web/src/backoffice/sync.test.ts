// The master's catalog poll on a stand-in bridge with a fake clock: when it asks the back end, what
// a failed poll leaves for the tab's health, and how a new interval moves the next poll.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn, type StandIn } from '../testing/bridge';
import { pollMinutes, POLL_AFTER_FAILURE_MS, runCatalogPoll, startCatalogPoll } from './sync';

const MINUTE = 60_000;
const STATUS = { paired: true, host: 'bo', loopbackOrigin: null, connectionId: null, connectionName: null, connectionMismatch: null, apiVersion: '2.3.0', capabilities: {}, purchasingScope: null };

let stop: (() => void) | undefined;
afterEach(() => {
  stop?.();
  stop = undefined;
  vi.useRealTimers();
  setTransport(undefined);
});

type Poll = { ok: boolean; error?: string; credentialRefused?: boolean };

function bridge(settings: { brands?: unknown; minutes?: number | null }, polls: Poll[]): StandIn {
  let next = 0;
  return installStandIn({
    read_settings: (args) => Object.fromEntries((args.keys as string[]).map((k) => [k, k === 'brands' ? settings.brands ?? null : settings.minutes ?? null])),
    backoffice_catalog_poll: () => polls[Math.min(next++, polls.length - 1)],
    backoffice_status: () => STATUS,
  });
}

const configUpdated = () => deliver('corvanto://event', { epoch: 1, seq: 1, eventId: 'e', commandId: 'c', businessDate: '2026-01-01', type: 'config.updated', v: 1, orderId: null, payload: {}, createdAt: '' });
const polled = (b: StandIn) => b.callsOf('backoffice_catalog_poll').length;

describe('the catalog poll interval', () => {
  it.each([[undefined, 1440], [null, 1440], [0, 1], [15.4, 15], [60, 60], [99999, 1440], [Number.NaN, 1440]])('%j → %d minutes', (stored, minutes) => {
    expect(pollMinutes(stored)).toBe(minutes);
  });
});

describe('one catalog poll', () => {
  it('does nothing without brands', async () => {
    const b = bridge({ brands: [] }, [{ ok: true }]);
    expect((await runCatalogPoll()).ok).toBe(true);
    expect(polled(b)).toBe(0);
  });

  it('counts failures in a row with the time of the last, and a success clears them', async () => {
    const b = bridge({ brands: [{ slug: 'rosa' }] }, [
      { ok: false, error: 'catalog: HTTP_503' },
      { ok: false, error: 'config: UNAUTHENTICATED — this terminal\'s credential was refused', credentialRefused: true },
      { ok: true },
    ]);
    await runCatalogPoll(() => 1000);
    await runCatalogPoll(() => 2000);
    expect(b.store.get('sync_catalog_fail_count')).toBe('2');
    expect(b.store.get('sync_menu_fail_at')).toBe(2000);
    expect(b.store.get('sync_auth_refused_at')).toBe(2000);
    expect(b.callsOf('backoffice_catalog_poll')).toEqual([{ force: false }, { force: false }]);
    await runCatalogPoll(() => 3000);
    expect(b.store.get('sync_catalog_fail_count')).toBe('0');
    expect(b.store.get('sync_catalog_at')).toBe(3000);
    expect(b.store.has('sync_auth_refused_at')).toBe(false);
  });
});

describe('the poll schedule', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  });

  it('polls the stored minutes after the last poll, five minutes after a failed one', async () => {
    const b = bridge({ brands: [{ slug: 'rosa' }], minutes: 60 }, [{ ok: false, error: 'catalog: HTTP_503' }, { ok: true }]);
    stop = startCatalogPoll();
    await vi.advanceTimersByTimeAsync(60 * MINUTE - 1);
    expect(polled(b)).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(polled(b)).toBe(1);
    await vi.advanceTimersByTimeAsync(POLL_AFTER_FAILURE_MS - 1);
    expect(polled(b)).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(polled(b)).toBe(2);
    // After that success, the hour again.
    await vi.advanceTimersByTimeAsync(59 * MINUTE);
    expect(polled(b)).toBe(2);
    await vi.advanceTimersByTimeAsync(MINUTE);
    expect(polled(b)).toBe(3);
  });

  it('a changed interval moves the next poll when the settings change, and a stopped poll stays stopped', async () => {
    const settings: { brands: unknown; minutes: number } = { brands: [{ slug: 'rosa' }], minutes: 1440 };
    const b = bridge(settings, [{ ok: true }]);
    stop = startCatalogPoll();
    await vi.advanceTimersByTimeAsync(10 * MINUTE);
    settings.minutes = 15;
    configUpdated();
    await vi.advanceTimersByTimeAsync(5 * MINUTE - 1);
    expect(polled(b)).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(polled(b)).toBe(1);
    stop();
    stop = undefined;
    await vi.advanceTimersByTimeAsync(1440 * MINUTE);
    expect(polled(b)).toBe(1);
  });
});
