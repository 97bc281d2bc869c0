import { describe, expect, it } from 'vitest';

import type { ExternalOrderView } from '../generated/records';
import { filteredHistory, finalStatus, type HistoryFilter } from './history';

const row = (id: string, over: Partial<ExternalOrderView>) => ({
  id, platform: 'wolt', displayCode: id.toUpperCase(), customerName: null, localOrderNumber: null, status: 'accepted', lastSyncedState: 'completed',
  orderType: 'delivery', deliveredBy: null, endReason: null, stateHistory: [], updatedAt: '2026-03-14T12:00:00Z', ...over,
}) as ExternalOrderView;

const rows = [
  row('a', { updatedAt: '2026-03-14T11:00:00Z' }),
  row('b', { platform: 'bolt', status: 'rejected', lastSyncedState: null, updatedAt: '2026-03-14T10:00:00Z', customerName: 'Nino' }),
  row('c', { status: 'cancelled', lastSyncedState: null, endReason: 'platform failed — courier lost', updatedAt: '2026-03-10T10:00:00Z' }),
  row('d', { status: 'cancelled', lastSyncedState: null, endReason: 'unaccepted', updatedAt: '2026-02-01T10:00:00Z' }),
  row('open', { status: 'accepted', lastSyncedState: 'ready' }),
];
const all: HistoryFilter = { platform: null, status: null, period: 'all', search: '' };
const now = Date.parse('2026-03-14T12:00:00Z');

describe('the history tab', () => {
  it.each([
    ['everything finished, newest first', all, ['a', 'b', 'c', 'd']],
    ['one platform', { ...all, platform: 'bolt' }, ['b']],
    ['rejected', { ...all, status: 'rejected' }, ['b']],
    ['failed', { ...all, status: 'failed' }, ['c']],
    ['cancelled', { ...all, status: 'cancelled' }, ['d']],
    ['the last 24 hours', { ...all, period: 'day' }, ['a', 'b']],
    ['the last 7 days', { ...all, period: 'week' }, ['a', 'b', 'c']],
    ['a search on the guest', { ...all, search: 'nin' }, ['b']],
  ] as const)('%s', (_case, filter, ids) => {
    expect(filteredHistory(rows, filter, now).map((r) => r.id)).toEqual(ids);
  });

  it('files a platform-failed cancel as failed and an unaccepted one as cancelled', () => {
    expect(finalStatus(rows[2]!)).toBe('failed');
    expect(finalStatus(rows[3]!)).toBe('cancelled');
  });
});
