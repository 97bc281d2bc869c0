import { describe, expect, it } from 'vitest';

import type { ReportDayRow, ReportRevenueRow } from '../../generated/records';
import { ALL, OWN } from '../sales/items';
import { closedWeekdays, dayAverageCheck, daysOf, partialDays, tiles, tipRate, tipsOn, weekdaysIn } from './trends';

const row = (businessDate: string, over: Partial<ReportDayRow> = {}): ReportDayRow => ({
  businessDate, grossMinor: 1000, closedTotalMinor: 1000, ordersClosed: 1, ordersVoided: 0, guests: 0, discountsMinor: 0, compsMinor: 0, voidsMinor: 0, tipsMinor: 0, chargesMinor: 0, ...over,
});
const rev = (businessDate: string, brand: string, grossMinor: number, platform: string | null = null): ReportRevenueRow => ({ businessDate, brand, channel: 'dine_in', platform, grossMinor });
const none = { brand: ALL, channel: ALL, platform: ALL };

describe('the days of a range', () => {
  it('gives every date, a day without a row as zeros, and marks the partial ones', () => {
    const days = daysOf('2026-03-01', '2026-03-03', [row('2026-03-03'), row('2026-03-01', { grossMinor: 5 })], [], none, new Set(['2026-03-03']));
    expect(days.map((d) => [d.row.businessDate, d.revenue, d.partial])).toEqual([['2026-03-01', 5, false], ['2026-03-02', 0, false], ['2026-03-03', 1000, true]]);
  });

  it('keeps at most the last 400 dates', () => {
    const days = daysOf('2025-01-01', '2026-03-01', [], [], none, new Set());
    expect([days.length, days[0]!.row.businessDate, days[days.length - 1]!.row.businessDate]).toEqual([400, '2025-01-26', '2026-03-01']);
  });

  it.each([
    ['a brand', { ...none, brand: 'b' }, [300, 0]],
    ['own orders', { ...none, platform: OWN }, [700, 50]],
    ['a platform', { ...none, platform: 'wolt' }, [0, 9]],
  ] as const)('under %s a day is the sum of its passing revenue rows', (_, f, expected) => {
    const revenue = [rev('2026-03-01', 'a', 400), rev('2026-03-01', 'b', 300), rev('2026-03-02', 'a', 50), rev('2026-03-02', 'a', 9, 'wolt')];
    expect(daysOf('2026-03-01', '2026-03-02', [row('2026-03-01'), row('2026-03-02')], revenue, f, new Set()).map((d) => d.revenue)).toEqual(expected);
  });

  it('partial days are today and the date of a register still open', () => {
    expect([...partialDays('2026-03-02', '2026-03-01')]).toEqual(['2026-03-02', '2026-03-01']);
    expect([...partialDays('2026-03-02', null)]).toEqual(['2026-03-02']);
  });
});

describe('the tiles', () => {
  it('averages over the days that traded and are not partial, rounded', () => {
    const days = daysOf('2026-03-01', '2026-03-04', [row('2026-03-01', { grossMinor: 1000 }), row('2026-03-02', { grossMinor: 1001, tipsMinor: 30, chargesMinor: 7 }), row('2026-03-04', { grossMinor: 9999 })], [], none, new Set(['2026-03-04']));
    expect(tiles(days)).toEqual({ gross: 12_000, orders: 3, charges: 7, tips: 30, dailyAverage: 1001, tradedDays: 2 });
  });

  it('a range of today only has no daily average', () => {
    expect(tiles(daysOf('2026-03-04', '2026-03-04', [row('2026-03-04')], [], none, new Set(['2026-03-04']))).dailyAverage).toBeNull();
  });

  it('rounds the average check and the tip rate', () => {
    expect(dayAverageCheck(row('x', { closedTotalMinor: 1001, ordersClosed: 2 }))).toBe(501);
    expect(dayAverageCheck(row('x', { ordersClosed: 0 }))).toBeNull();
    expect(tipRate(daysOf('2026-03-01', '2026-03-01', [row('2026-03-01', { grossMinor: 3000, tipsMinor: 125 })], [], none, new Set()))).toBe('4.2');
    expect(tipRate(daysOf('2026-03-01', '2026-03-01', [], [], none, new Set()))).toBeNull();
  });
});

describe('the venue settings the tab reads', () => {
  it.each([
    ['no opening hours', null, []],
    ['every weekday but Tuesday and Sunday', [0, 2, 3, 4, 5].map((day) => ({ day, open: '10:00', close: '22:00' })), [1, 6]],
  ] as const)('%s', (_, hours, closed) => {
    expect([...closedWeekdays(hours)]).toEqual(closed);
  });

  it.each([[null, true], [{ enabled: false }, false], [{ enabled: true }, true]] as const)('tips as the engine reads them, %j, are on: %s', (tips, on) => {
    expect(tipsOn(tips)).toBe(on);
  });

  it('offers the weekdays that occur, in week order', () => {
    const days = daysOf('2026-03-06', '2026-03-08', [], [], none, new Set()); // Friday to Sunday
    expect(weekdaysIn(days, [6, 0, 1, 2, 3, 4, 5])).toEqual([6, 4, 5]);
  });
});
