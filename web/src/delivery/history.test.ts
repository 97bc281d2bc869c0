import { describe, expect, it } from 'vitest';

import type { ExternalOrderView } from '../generated/records';
import { DISCARD_REASON } from './actions';
import { filteredHistory, finalStatus, stateReason, type HistoryFilter } from './history';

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

describe('the state reason of a card', () => {
  const ended = (over: Partial<ExternalOrderView>) => ({ status: 'cancelled', endReason: null, localOrderId: null, lastSyncedState: null, ...over }) as ExternalOrderView;
  const reason = (key: string, values?: Record<string, unknown>) => ({ key: `corvanto.delivery_page.${key}`, ...(values ? { values } : {}) });
  it.each([
    ['a venue cancel, with the staff reason', ended({ endReason: 'venue_cancelled: oven broke', localOrderId: 'o1', lastSyncedState: 'ready' }), reason('reason_venue_cancelled', { reason: 'oven broke' })],
    ['a platform cancel once ready', ended({ endReason: 'courier gave up', localOrderId: 'o1', lastSyncedState: 'ready' }), reason('reason_platform_after_ready')],
    ['a platform cancel once picked up', ended({ endReason: null, localOrderId: 'o1', lastSyncedState: 'picked_up' }), reason('reason_platform_after_ready')],
    ['a platform cancel while cooking', ended({ endReason: 'customer left', localOrderId: 'o1', lastSyncedState: 'in_preparation' }), reason('reason_platform_after_accepted')],
    ['an order staff removed once the bridge forgot it', ended({ endReason: DISCARD_REASON, localOrderId: 'o1', lastSyncedState: 'in_preparation' }), { text: DISCARD_REASON }],
    ['a platform cancel with no local order', ended({ endReason: 'customer left' }), { text: 'customer left' }],
    ['a cash pickup nobody collected', ended({ endReason: 'not_collected', localOrderId: 'o1', lastSyncedState: 'ready' }), { key: 'corvanto.preorders.status_not_collected' }],
    ['a prepaid pickup nobody collected', ended({ status: 'accepted', endReason: 'not_collected', localOrderId: 'o1', lastSyncedState: 'ready' }), { key: 'corvanto.preorders.status_not_collected' }],
    ['an order nobody accepted', ended({ endReason: 'unaccepted' }), reason('reason_unaccepted')],
    ['a rejection, as given', ended({ status: 'rejected', endReason: 'Too busy right now' }), { text: 'Too busy right now' }],
    ['a completed order', ended({ status: 'accepted', lastSyncedState: 'completed', localOrderId: 'o1' }), null],
  ] as const)('%s', (_case, r, expected) => {
    expect(stateReason(r)).toEqual(expected);
  });
});
