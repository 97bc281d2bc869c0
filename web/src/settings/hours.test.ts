import { describe, expect, it } from 'vitest';

import { breaksText, durationText, minutesOpen, seedYear } from '../venue/hours';
import { daypartProblems, hoursState, identityMembers, localeEntry, seedYears, tradingChanged, uncovered, weekOrder } from './trading-day';

describe('the trading day', () => {
  it('names each daypart problem once', () => {
    expect(daypartProblems([
      { id: 'lunch', start: '12:00', end: '17:00' },
      { id: ' lunch ', start: '12:00', end: '17:00' },
      { id: '', start: '9', end: '10:00' },
      { id: 'late', start: '23:00', end: '23:00' },
      { id: '', start: '00:00', end: '00:00' },
    ])).toEqual(['lunch is listed twice', 'A daypart needs an id', 'A daypart needs times as HH:MM', 'late starts and ends at the same minute',
      'A daypart starts and ends at the same minute']);
  });

  it.each<[string, { id: string; start: string; end: string }[], string[]]>([
    ['breakfast and dinner', [{ id: 'breakfast', start: '06:00', end: '12:00' }, { id: 'dinner', start: '17:00', end: '23:00' }], ['00:00–06:00', '12:00–17:00', '23:00–24:00']],
    ['one past midnight', [{ id: 'late', start: '22:00', end: '02:00' }], ['02:00–22:00']],
    ['none', [], ['00:00–24:00']],
    ['all day, overlapping', [{ id: 'a', start: '00:00', end: '13:00' }, { id: 'b', start: '12:00', end: '00:00' }], []],
    ['invalid ones cover nothing', [{ id: 'x', start: '25:00', end: '02:00' }, { id: 'y', start: '05:00', end: '05:00' }], ['00:00–24:00']],
  ])('uncovered with %s', (_, parts, spans) => expect(uncovered(parts)).toEqual(spans));

  it('weekdays follow the first day of the week', () => {
    expect([weekOrder('mon'), weekOrder('sat'), weekOrder('sun'), weekOrder(undefined)]).toEqual([
      [0, 1, 2, 3, 4, 5, 6], [5, 6, 0, 1, 2, 3, 4], [6, 0, 1, 2, 3, 4, 5], [0, 1, 2, 3, 4, 5, 6]]);
  });

  it('a split Friday reads as its hours and its one break', () => {
    const friday = [{ day: 4, open: '11:00', close: '15:00' }, { day: 4, open: '18:00', close: '23:00' }];
    expect([durationText(minutesOpen(friday, 4)), breaksText(friday, 4)]).toEqual(['9h open', 'closed 15:00–18:00']);
  });
});

describe('the hours tab as read and saved', () => {
  // As the engine answers them: the bad closure (2026-02-30), a weekday 7 and a lower-case country
  // are its to drop or mend (its tests hold that), so the tab edits only what it reads.
  const locale = { weekStart: 'sun' as const, currency: { mark: '€' }, holidayCountry: 'FR', holidays: [{ date: '2026-07-14', name: 'Fête', closed: true }] };

  it('absent keys read as nothing recorded and a roll-over at 06:00', () => {
    expect(hoursState({ locale: null, openingHours: null, dayparts: null, rollover: null })).toEqual(
      { ranges: [], rollover: 6, dayparts: [], holidayCountry: null, holidays: [] });
    const read = hoursState({ locale, openingHours: [{ day: 4, open: '10:00', close: '11:00' }], dayparts: [{ id: 'lunch', start: '12:00', end: '15:00' }], rollover: 4 });
    expect(read).toEqual({ ranges: [{ day: 4, open: '10:00', close: '11:00' }], rollover: 4, dayparts: [{ id: 'lunch', start: '12:00', end: '15:00' }],
      holidayCountry: 'FR', holidays: [{ date: '2026-07-14', name: 'Fête', closed: true }] });
  });

  it('a save writes "locale" as read with the closures replaced, and publishes only a changed week', () => {
    const state = hoursState({ locale, openingHours: [], dayparts: [], rollover: 6 });
    const [key, value] = localeEntry(locale, { ...state, holidayCountry: null });
    expect(key).toBe('locale');
    expect(value).toEqual({ weekStart: 'sun', currency: { mark: '€' }, holidays: [{ date: '2026-07-14', name: 'Fête', closed: true }] });
    expect(tradingChanged(state, { ...state, holidays: [] })).toBe(false);
    expect(tradingChanged(state, { ...state, rollover: 5 })).toBe(true);
    expect(identityMembers({ ...state, ranges: [{ day: 4, open: '18:00', close: '23:00' }, { day: 4, open: '11:00', close: '15:00' }, { day: 9, open: '1', close: '2' }],
      dayparts: [{ id: ' lunch ', start: '12:00', end: '15:00' }] })).toEqual({
      openingHours: [{ day: 4, open: '11:00', close: '15:00' }, { day: 4, open: '18:00', close: '23:00' }], dayparts: [{ id: 'lunch', start: '12:00', end: '15:00' }], businessDateRolloverHour: 6 });
  });

  it('the years offered, and France added twice', () => {
    expect(seedYears('2026-12-19')).toEqual(['2025', '2026', '2027', '2028']);
    expect(seedYears(null)).toEqual([]);
    const calendar = [{ date: '2026-01-01', name: 'Jour de l’an', type: 'public' }, { date: '2026-07-14', name: 'Fête nationale', type: 'public' }, { date: '2026-05-03', name: 'Fête des mères', type: 'observance' }];
    const first = seedYear([], calendar, '2026', ['public']);
    expect(first.message).toBe('Added 2 dates for 2026 — 0 already on the list.');
    expect(seedYear(first.list, calendar, '2026', ['public']).message).toBe('Nothing to add — every 2026 date is already on the list.');
  });
});
