// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { DRAIN_EVERY_MS, drainDocuments, isComplete, readAccount, startDocumentDrain } from './terminal';

afterEach(() => setTransport(undefined));

const settings = (over: Record<string, unknown>) => ({ 'b2b.enabled': true, 'venue.country': 'GE', 'venue.currency': 'GEL', ...over });

describe("the master's drain", () => {
  it('runs at once, every minute and when the window is live again, until stopped', () => {
    installStandIn({});
    let runs = 0;
    let every: number | null = null;
    const stop = startDocumentDrain({ run: () => void runs++, clock: { setInterval: (_run, ms) => ((every = ms), 7), clearInterval: () => (every = null) } });
    expect([runs, every]).toEqual([1, DRAIN_EVERY_MS]);
    deliver('corvanto://status', 'live');
    deliver('corvanto://status', 'connecting');
    expect(runs).toBe(2);
    stop();
    deliver('corvanto://status', 'live');
    expect([runs, every]).toEqual([2, null]);
  });

  it.each([
    ['outside Georgia', settings({ 'venue.country': 'FR' }), true],
    ['in another currency', settings({ 'venue.currency': 'EUR' }), true],
    ['switched off', settings({ 'b2b.enabled': false }), true],
    ['without the password', settings({}), false],
  ])('claims nothing %s', async (_what, read, secret) => {
    const bridge = installStandIn(
      { read_settings: () => read, secret_is_set: () => secret, b2b_next_batch: () => [] },
      { b2b_account: { su: 'venue:405000111', unId: '555', tin: '405000111' } },
    );
    await drainDocuments();
    expect(bridge.callsOf('b2b_next_batch')).toEqual([]);
  });

  it('claims three with a complete account', async () => {
    const bridge = installStandIn(
      { read_settings: () => settings({}), secret_is_set: () => true, b2b_next_batch: () => [], b2b_reconcile_candidates: () => [] },
      { b2b_account: { su: 'venue:405000111', unId: '555', tin: '405000111' } },
    );
    await drainDocuments();
    expect(bridge.callsOf('b2b_next_batch')).toEqual([{ limit: 3 }]);
    expect(bridge.callsOf('b2b_reconcile_candidates')).toEqual([{ withinDays: 30, limit: 10 }]);
  });

  it('counts an account complete only with its number, taxpayer and password', () => {
    const account = readAccount({ su: 'venue:1', unId: '5', tin: '4' });
    expect(isComplete(account, true)).toBe(true);
    expect(isComplete(account, false)).toBe(false);
    expect(isComplete(readAccount({ su: 'venue:1', unId: '', tin: '' }), true)).toBe(false);
    expect(readAccount({ su: 'venue:1' })).toBeNull();
  });
});
