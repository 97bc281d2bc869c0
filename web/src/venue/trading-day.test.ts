import { describe, expect, it } from 'vitest';

import { translate } from '../i18n/i18n';
import { aheadText, lineText, tradingPhase } from './trading-day';

// 2026-12-28 is a Monday (weekday 0).
const MON = '2026-12-28';
const split = [
  { day: 0, open: '11:00', close: '15:00' },
  { day: 0, open: '17:00', close: '22:00' },
  { day: 1, open: '18:00', close: '02:00' },
];
const t = (key: string, values?: Record<string, unknown>) => translate(key, values);
const at = (date: string, time: string) => ({ date, minute: Number(time.slice(0, 2)) * 60 + Number(time.slice(3)) });
const phase = (date: string, time: string, extra: Partial<Parameters<typeof tradingPhase>[0]> = {}) =>
  tradingPhase({ openingHours: split, rolloverHour: 6, holidays: [], now: at(date, time), lookaheadDays: 3, ...extra });

describe('trading-day phase', () => {
  it.each([
    ['before opening', MON, '09:30', 'Opens 11:00', false],
    ['open with a break ahead', MON, '14:15', '45m until the break', false],
    ['in the break', MON, '15:30', 'Reopens 17:00', false],
    ['last opening, long left', MON, '19:45', '2h 15m until closing', false],
    ['last opening, under an hour left', MON, '21:01', '59m until closing', true],
    ['last opening, exactly an hour left', MON, '21:00', '1h until closing', false],
    ['after closing', MON, '23:00', 'Closed for the day', false],
    ['a weekday without hours', '2026-12-30', '12:00', 'Closed today', false],
    // Past midnight but before the roll-over hour, Tuesday's late range still counts.
    ['past midnight, before roll-over', '2026-12-30', '01:30', '30m until closing', true],
    ['after the late range, before roll-over', '2026-12-30', '03:00', 'Closed for the day', false],
  ])('%s', (_, date, time, line, warning) => {
    const got = phase(date, time);
    expect(got.line && lineText(got.line, t)).toBe(line);
    expect(got.warning).toBe(warning);
  });

  it('counts progress over the opening minutes, breaks left out', () => {
    expect(phase(MON, '10:00').progress).toBe(0);
    expect(phase(MON, '16:00').progress).toBeCloseTo(4 / 9);
    expect(phase(MON, '23:00').progress).toBe(1);
    expect(phase(MON, '12:00').hours).toEqual(['11:00–15:00', '17:00–22:00']);
  });

  it('closes a closed holiday whatever the hours, and keeps hours on an open one', () => {
    const closed = phase(MON, '12:00', { holidays: [{ date: MON, name: 'Boxing Day', closed: true }] });
    expect(closed.line && lineText(closed.line, t)).toBe('Closed today');
    expect(closed.holiday).toEqual({ name: 'Boxing Day', closed: true });
    const open = phase(MON, '12:00', { holidays: [{ date: MON, name: '' }] });
    expect(open.line && lineText(open.line, t)).toBe('3h until the break');
  });

  it('draws only holidays when no hours are recorded, and says Open round the clock', () => {
    expect(phase(MON, '12:00', { openingHours: [] }).line).toBeNull();
    const allDay = phase(MON, '12:00', { openingHours: [{ day: 0, open: '06:00', close: '06:00' }, { day: 0, open: '06:00', close: '05:59' }, { day: 0, open: '05:59', close: '06:00' }] });
    expect(allDay.line && lineText(allDay.line, t)).toBe('Open');
  });

  it('lists holidays ahead, three at most, then how many more', () => {
    const holidays = [
      { date: '2026-12-24', name: 'Before' },
      { date: '2026-12-29', name: 'Christmas', closed: true as const },
      { date: '2026-12-31', name: 'New Year’s Eve' },
      { date: '2027-01-04', name: 'Fourth' },
      { date: '2027-01-05', name: 'Fifth' },
      { date: '2027-01-06', name: 'Sixth' },
    ];
    const got = phase(MON, '12:00', { holidays, lookaheadDays: 14 });
    expect(got.moreAhead).toBe(2);
    expect(translate('corvanto.shell.trading_day_more_ahead', { count: got.moreAhead })).toBe('+2 more ahead');
    const texts = got.ahead.map((h) => aheadText(h, t, (d) => `wd:${d}`, (d) => `date:${d}`));
    expect(texts).toEqual(['Tomorrow · Christmas · closed', 'wd:2026-12-31 · New Year’s Eve', 'date:2027-01-04 · Fourth']);
    expect(phase(MON, '12:00', { holidays, lookaheadDays: 0 }).ahead).toEqual([]);
  });
});
