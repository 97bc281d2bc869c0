import { describe, expect, it } from 'vitest';
import { deadlineOf, deadlineText, decisionPoint, offeredPrep, showsIncoming } from './incoming-rules';

const T0 = Date.parse('2026-03-14T12:00:00Z');

describe('who decides on incoming orders', () => {
  it.each([
    { point: 'expo', accept: null, want: 'expo' },
    { point: 'station:grill', accept: false, want: 'station:grill' },
    { point: null, accept: true, want: 'expo' },
    { point: 'front', accept: true, want: 'front' },
    { point: 'nonsense', accept: null, want: 'front' },
  ])('$point with the older switch $accept is $want', ({ point, accept, want }) => {
    expect(decisionPoint(point, accept)).toBe(want);
  });

  it.each([
    { point: 'expo', filter: null, shown: true },
    { point: 'expo', filter: 'grill', shown: false },
    { point: 'station:grill', filter: 'grill', shown: true },
    { point: 'station:grill', filter: null, shown: false },
    { point: 'station:grill', filter: 'bar', shown: false },
    { point: 'front', filter: null, shown: false },
  ])('$point on the board filtered to $filter: $shown', ({ point, filter, shown }) => {
    expect(showsIncoming(point, filter)).toBe(shown);
  });
});

describe('deadlines', () => {
  const windows = { byPlatform: { glovo: 0 }, minutes: 8 };
  const row = (overrides = {}) => ({ acceptDeadline: null, receivedAt: '2026-03-14T12:00:00Z', platform: 'wolt', ...overrides });

  it.each([
    { at: T0 + 1_000, want: "7:59 left · venue's window", overdue: false },
    { at: T0 + 8 * 60_000, want: "venue's window passed", overdue: true },
  ])('a venue window seen at $at reads $want', ({ at, want, overdue }) => {
    expect(deadlineText(deadlineOf(row(), windows)!, at)).toEqual({ text: want, overdue });
  });

  it('takes the platform deadline first, and gives none for a window of 0', () => {
    const platform = deadlineOf(row({ acceptDeadline: '2026-03-14T12:02:05Z' }), windows)!;
    expect(deadlineText(platform, T0)).toEqual({ text: '2:05 left', overdue: false });
    expect(deadlineText(platform, T0 + 200_000)).toEqual({ text: 'deadline passed', overdue: true });
    expect(deadlineOf(row({ platform: 'glovo' }), windows)).toBeNull();
  });

  it('offers the default prep time plus an active busy mark', () => {
    const busy = [{ bridgeVenueId: 'v1', platform: 'wolt', delayMinutes: 10, until: '2026-03-14T13:00:00Z' }];
    expect(offeredPrep({ bridgeVenueId: 'v1', platform: 'wolt' }, null, busy, T0)).toBe(25);
    expect(offeredPrep({ bridgeVenueId: 'v1', platform: 'wolt' }, 20, busy, Date.parse('2026-03-14T13:00:01Z'))).toBe(20);
    expect(offeredPrep({ bridgeVenueId: 'v2', platform: 'wolt' }, null, busy, T0)).toBe(15);
  });
});
