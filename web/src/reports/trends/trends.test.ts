import { describe, expect, it } from 'vitest';

import type { ReportDayRow } from '../../generated/records';
import { roundedDiv } from '../frame/rounding';
import { weekdayAverages, weekdayOf } from './weekday';

const day = (businessDate: string, grossMinor: number, ordersClosed = 1): ReportDayRow => ({
  businessDate, grossMinor, closedTotalMinor: grossMinor, ordersClosed, ordersVoided: 0, guests: 0, discountsMinor: 0,
  compsMinor: 0, voidsMinor: 0, tipsMinor: 0, chargesMinor: 0,
});

// 2026-03-02 is a Monday; the range is two weeks.
const base = {
  from: '2026-03-02', to: '2026-03-15',
  rows: [day('2026-03-02', 1000), day('2026-03-09', 2001), day('2026-03-03', 500), day('2026-03-15', 900)],
  partial: new Set<string>(), holidays: new Set<string>(), closedHolidays: new Set<string>(),
  excludeHolidays: false, closedWeekdays: new Set<number>(),
};

describe('weekdayAverages', () => {
  it.each([
    ['every day counts, days without trade as 0', {}, { 0: [2, 1501], 1: [2, 250], 6: [2, 450] }, 0],
    ['a holiday left out', { holidays: new Set(['2026-03-09']), excludeHolidays: true }, { 0: [1, 1000], 1: [2, 250], 6: [2, 450] }, 1],
    ['a holiday counted in while the switch is off', { holidays: new Set(['2026-03-09']) }, { 0: [2, 1501] }, 0],
    ['a partial day is left out', { partial: new Set(['2026-03-15']) }, { 6: [1, 0] }, 0],
    ['a closed weekday without trade is left out', { closedWeekdays: new Set([6, 1]) }, { 1: [1, 500], 6: [1, 900] }, 0],
  ] as const)('%s', (_, over, expected, excluded) => {
    const got = weekdayAverages({ ...base, ...over });
    expect(got.excludedHolidays).toBe(excluded);
    for (const [weekday, [days, avg]] of Object.entries(expected)) {
      expect(got.averages[Number(weekday)]).toEqual({ weekday: Number(weekday), days, averageMinor: avg });
    }
  });

  it('names Monday 0 and Sunday 6', () => {
    expect(weekdayOf('2026-03-02')).toBe(0);
    expect(weekdayOf('2026-03-15')).toBe(6);
  });

  it.each([
    [5n, 2n, 3n],
    [-5n, 2n, -3n],
    [4n, 3n, 1n],
    [2n, 3n, 1n],
  ])('rounds %d ÷ %d to %d', (a, b, q) => {
    expect(roundedDiv(a, b)).toBe(q);
  });
});
