import { afterEach, describe, expect, it } from 'vitest';

import { setVenueFormats } from '../../format/dates';
import { setTransport } from '../../ipc';
import { installStandIn } from '../../testing/bridge';
import { nextSkinChange, parseKioskSkinSchedule, pickScheduledSkin, ruleMatches, skinScheduleMoment, type KioskSkinRule } from './schedule';

afterEach(() => {
  setTransport(undefined);
  setVenueFormats({ dateFormat: 'DD.MM.YYYY', timeFormat: '24h' });
});

const A = 'a'.repeat(64);
const B = 'b'.repeat(64);
const rule = (over: Partial<KioskSkinRule> & Record<string, unknown> = {}) => ({ id: 'r', name: 'Rule', skin: A, from: null, to: null, weekdays: [], hours: null, ...over });
const at = (businessDate: string, minute = 600, weekday = 0) => ({ businessDate, weekday, minute });
const one = (over: Record<string, unknown>) => parseKioskSkinSchedule([rule(over)])[0];

describe('reading the skin schedule', () => {
  it.each<[string, Record<string, unknown>, boolean]>([
    ['2025-02-30 as a start', { from: '2025-02-30', to: '2025-03-01' }, false],
    ['02-29 to 02-29', { from: '02-29', to: '02-29' }, true],
    ['a full date with a month-day', { from: '2025-12-01', to: '01-06' }, false],
    ['full dates running backwards', { from: '2025-12-26', to: '2025-12-24' }, false],
    ['month-days over the new year', { from: '12-20', to: '01-06' }, true],
    ['a start without an end', { from: '12-20' }, false],
    ['equal hours', { hours: { start: 60, end: 60 } }, false],
    ['an hour past the day', { hours: { start: 0, end: 1440 } }, false],
    ['a skin that is no hash', { skin: 'winter' }, false],
    ['the built-in skin', { skin: null }, true],
    ['a blank name', { name: '   ' }, false],
    ['an id of 65 characters', { id: 'x'.repeat(65) }, false],
  ])('%s: kept %s', (_, over, kept) => expect(one(over) !== undefined).toBe(kept));

  it('trims and cuts names, sorts weekdays, keeps the first of one id, and reads 40 rules at most', () => {
    const rules = parseKioskSkinSchedule([
      rule({ id: 'x', name: `  ${'n'.repeat(70)} `, weekdays: [6, 2, 2, 9, 'x', 0] as number[] }),
      rule({ id: 'x', name: 'Second' }),
      ...Array.from({ length: 40 }, (_, i) => rule({ id: `r${i}` })),
    ]);
    expect(rules[0]).toMatchObject({ name: 'n'.repeat(64), weekdays: [0, 2, 6] });
    expect(rules.length).toBe(39);
    expect(parseKioskSkinSchedule({ a: 1 })).toEqual([]);
  });
});

describe('the schedule at a moment', () => {
  it.each<[string, Record<string, unknown>, ReturnType<typeof at>, boolean]>([
    ['12-20 → 01-06 on 12-31', { from: '12-20', to: '01-06' }, at('2024-12-31'), true],
    ['12-20 → 01-06 on 01-01', { from: '12-20', to: '01-06' }, at('2031-01-01'), true],
    ['12-20 → 01-06 on 01-07', { from: '12-20', to: '01-06' }, at('2025-01-07'), false],
    ['a stretch of 2025 in 2025', { from: '2025-12-24', to: '2025-12-26' }, at('2025-12-25'), true],
    ['a stretch of 2025 in 2026', { from: '2025-12-24', to: '2025-12-26' }, at('2026-12-25'), false],
    ['22:00–02:00 at 1,400', { hours: { start: 1320, end: 120 } }, at('2025-01-01', 1400), true],
    ['22:00–02:00 at 60', { hours: { start: 1320, end: 120 } }, at('2025-01-01', 60), true],
    ['22:00–02:00 at 120', { hours: { start: 1320, end: 120 } }, at('2025-01-01', 120), false],
    ['weekends on a Sunday', { weekdays: [5, 6] }, at('2025-01-05', 600, 6), true],
    ['weekends on a Monday', { weekdays: [5, 6] }, at('2025-01-06', 600, 0), false],
  ])('%s: %s', (_, over, moment, matches) => expect(ruleMatches(one(over)!, moment)).toBe(matches));

  it('skips a rule whose skin is gone, so the next matching one wins', () => {
    const rules = parseKioskSkinSchedule([rule({ id: 'gone', skin: B }), rule({ id: 'here', skin: A })]);
    expect(pickScheduledSkin(rules, null, [A], at('2025-01-01')).rule?.id).toBe('here');
    expect(pickScheduledSkin(rules, B, [], at('2025-01-01'))).toEqual({ skin: B, rule: null });
  });

  it('finds the next change: none without rules; 17:00 today when asked at 16:30', () => {
    expect(nextSkinChange([], null, [A], at('2025-06-02', 990))).toBeNull();
    const rules = parseKioskSkinSchedule([rule({ hours: { start: 1020, end: 1080 } })]);
    expect(nextSkinChange(rules, null, [A], at('2025-06-02', 990))).toMatchObject({ skin: A, businessDate: '2025-06-02', minute: 1020 });
    // During it, the change is back to the everyday skin at 18:00; after it, tomorrow at 17:00.
    expect(nextSkinChange(rules, null, [A], at('2025-06-02', 1030))).toMatchObject({ skin: null, rule: null, minute: 1080 });
    expect(nextSkinChange(rules, null, [A], at('2025-06-02', 1100))).toMatchObject({ skin: A, businessDate: '2025-06-03', minute: 1020 });
    // Another rule wearing the same skin is no change.
    const same = parseKioskSkinSchedule([rule({ id: 'w', weekdays: [1] }), rule({ id: 'e' })]);
    expect(nextSkinChange(same, A, [A], at('2025-06-02', 990))).toBeNull();
  });

  it('takes the weekday of the business date, not of the calendar, and the minute of the venue’s clock', async () => {
    installStandIn({ get_business_date: () => '2025-06-01' });
    setVenueFormats({ dateFormat: 'DD.MM.YYYY', timeFormat: '24h', timeZone: 'Asia/Tbilisi' });
    // 21:00 UTC on 2 June is 01:00 on 3 June in Tbilisi; the business day is still Sunday the 1st.
    expect(await skinScheduleMoment(new Date('2025-06-02T21:00:00Z'))).toEqual({ businessDate: '2025-06-01', weekday: 6, minute: 60 });
    installStandIn({ get_business_date: () => 'today' });
    expect(await skinScheduleMoment()).toBeNull();
  });
});
