import { describe, expect, it } from 'vitest';

import { acceptedTitleKey, boardRows, cardState, defaultPrep, historyRows, isScheduled, laneOf } from './lanes';
import { externalRow } from './fixtures';

const row = externalRow;

const at = (hhmm: string) => Date.parse(`2026-03-14T${hhmm}:00Z`);

describe('the board\'s lanes', () => {
  it.each([
    [{ status: 'pending' }, 'pending', 'new'],
    [{ status: 'accepted' }, 'in_preparation', 'inProgress'],
    [{ status: 'accepted', lastSyncedState: 'in_preparation' }, 'in_preparation', 'inProgress'],
    [{ status: 'accepted', lastSyncedState: 'ready' }, 'ready', 'ready'],
    [{ status: 'accepted', lastSyncedState: 'picked_up' }, 'picked_up', 'done'],
    [{ status: 'accepted', lastSyncedState: 'picked_up', deliveredBy: 'venue' }, 'picked_up', 'ready'],
    [{ status: 'accepted', lastSyncedState: 'picked_up', deliveredBy: 'venue', orderType: 'take_away' }, 'picked_up', 'done'],
    [{ status: 'accepted', lastSyncedState: 'completed' }, 'completed', 'done'],
    [{ status: 'rejected' }, 'rejected', 'done'],
    [{ status: 'cancelled' }, 'cancelled', 'done'],
    [{ status: 'failed' }, 'cancelled', 'done'],
  ] as const)('%j is %s in lane %s', (over, state, lane) => {
    expect([cardState(row(over)), laneOf(row(over))]).toEqual([state, lane]);
  });

  it('holds an accepted pre-order back until its kitchen start, by its own lead or the venue\'s prep time', () => {
    const pre = row({ status: 'accepted', scheduledFor: '2026-03-14T12:00:00Z' });
    expect([isScheduled(pre, at('11:44'), 15), isScheduled(pre, at('11:45'), 15)]).toEqual([true, false]);
    expect(isScheduled({ ...pre, prepLeadMinutes: 40 }, at('11:25'), 15)).toBe(false);
    expect(isScheduled({ ...pre, lastSyncedState: 'ready' }, at('10:00'), 15)).toBe(false);
    expect(isScheduled({ ...pre, status: 'pending' }, at('10:00'), 15)).toBe(false);
    expect([defaultPrep(20), defaultPrep(0), defaultPrep(12.5), defaultPrep('20')]).toEqual([20, 15, 15, 15]);
  });

  it.each([
    [['store', 'store'], 'corvanto.delivery_page.lane_packed'],
    [['store', 'restaurant'], 'corvanto.delivery_page.lane_preparing'],
    [['restaurant'], 'corvanto.delivery_page.lane_kitchen'],
    [[], 'corvanto.delivery_page.lane_kitchen'],
  ] as const)('titles the accepted lane for listings %j', (kinds, key) => {
    expect(acceptedTitleKey(kinds)).toBe(key);
  });
});

describe('the board\'s filters and the history', () => {
  const rows = [
    row({ id: 'p1', displayCode: 'K7' }),
    row({ id: 'p2', displayCode: 'B2', platform: 'bolt', customerName: 'Nino' }),
    row({ id: 'p3', displayCode: 'X9', status: 'accepted', localOrderNumber: '42' }),
    row({ id: 'd1', status: 'rejected' }),
  ];
  it.each([
    [{ search: '', platform: null }, ['p1', 'p2', 'p3']],
    [{ search: ' nino ', platform: null }, ['p2']],
    [{ search: 'k7', platform: null }, ['p1']],
    [{ search: '42', platform: null }, ['p3']],
    [{ search: '', platform: 'bolt' }, ['p2']],
    [{ search: 'k7', platform: 'bolt' }, []],
  ])('%j shows %j of the three open orders', (filter, ids) => {
    const { shown, total } = boardRows(rows, filter);
    expect([shown.map((r) => r.id), total]).toEqual([ids, 3]);
  });

  it('lists finished orders newest first by when they reached their state', () => {
    const finished = [
      row({ id: 'old', status: 'rejected', updatedAt: '2026-03-14T12:00:00Z', stateHistory: [{ state: 'rejected', at: '2026-03-14T09:00:00Z' }] }),
      row({ id: 'new', status: 'cancelled', updatedAt: '2026-03-14T10:00:00Z' }),
      row({ id: 'open', status: 'pending', updatedAt: '2026-03-14T13:00:00Z' }),
    ];
    expect(historyRows(finished).map((r) => r.id)).toEqual(['new', 'old']);
  });
});
