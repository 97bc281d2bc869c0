import { describe, expect, it } from 'vitest';

import type { HoursDayRow, ShiftView, TipsDayRow } from '../generated/records';
import { csvCell, csvText, decimalAmount, fileStamp } from './csv';
import { hoursByDayFile, shiftsFile, venueMinute } from './files';
import { refusalNotes, shareByMinutes, splitTips } from './tip-split';

describe('shareByMinutes', () => {
  it.each([
    ['the leftover goes to the larger remainder, then the lower id', 1000, [['b', 60], ['a', 60], ['c', 61]],
      { a: 332, b: 331, c: 337 }],
    ['two equal halves', 100, [['a', 30], ['b', 30]], { a: 50, b: 50 }],
    ['1 and 2 minutes', 100, [['a', 1], ['b', 2]], { a: 33, b: 67 }],
    ['nobody with minutes takes nothing', 100, [['a', 0], ['b', 5]], { b: 100 }],
  ] as const)('%s', (_, pool, people, expected) => {
    const shares = shareByMinutes(pool, people.map(([staffId, minutes]) => ({ staffId, minutes })));
    expect(Object.fromEntries(shares)).toEqual(expected);
    expect([...shares.values()].reduce((a, b) => a + b, 0)).toBe(pool);
  });
});

const hours = (businessDate: string, staffId: string, closedMinutes: number, open = false): HoursDayRow => ({
  businessDate, staffId, staffName: staffId, closedMinutes, open, openMinutes: 0,
});
const tip = (businessDate: string, staffId: string, tipsMinor: number, currency: string | null = 'EUR'): TipsDayRow => ({
  businessDate, staffId, currency, tipsMinor,
});

describe('splitTips', () => {
  it('refuses a day with an open shift, two currencies or nobody in the split, and shares the others', () => {
    // d5: the only person who worked is left out; d6: everyone in the split worked 0 closed minutes.
    const splits = splitTips(
      [hours('d1', 'a', 60, true), hours('d1', 'b', 60), hours('d2', 'a', 60, true), hours('d3', 'a', 30),
        hours('d3', 'm', 90), hours('d4', 'a', 10), hours('d5', 'm', 20), hours('d6', 'a', 0), hours('d6', 'b', 0)],
      [tip('d1', 'a', 100), tip('d2', 'a', 100), tip('d3', 'a', 300), tip('d4', 'a', 50), tip('d4', 'b', 50, 'GEL'),
        tip('d5', 'm', 40), tip('d6', 'a', 25)],
      (id) => id === 'm',
    );
    expect(splits.map((s) => ('refused' in s ? s.refused : Object.fromEntries(s.shares)))).toEqual([
      'open', 'open', { a: 300 }, 'currency', 'no_minutes', 'no_minutes',
    ]);
    expect(refusalNotes(splits)).toEqual([
      { reason: 'open', first: 'd1', last: 'd2' },
      { reason: 'currency', first: 'd4', last: 'd4' },
      { reason: 'no_minutes', first: 'd5', last: 'd6' },
    ]);
  });
});

describe('the hours export', () => {
  it.each([
    ['=SUM(1)', "'=SUM(1)"],
    ['-12', '-12'],
    ['+1,5', '"+1,5"'],
    ['-1.5.3', '-1.5.3'],
    ['@home', "'@home"],
    ['\tTab', "'\tTab"],
    ['-', "'-"],
    ['Ana, "the" waiter', '"Ana, ""the"" waiter"'],
    ['two\nlines', '"two\nlines"'],
    [null, ''],
    [-12, '-12'],
  ] as const)('writes %j as %j', (cell, written) => {
    expect(csvCell(cell)).toBe(written);
  });

  it('starts with the byte-order mark and ends every line with CR LF', () => {
    const text = csvText([['Staff name', 'Staff id'], ['Ana', 'a']]);
    const bytes = new TextEncoder().encode(text);
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(text.slice(1)).toBe('Staff name,Staff id\r\nAna,a\r\n');
  });

  it.each([
    [12345, 2, '123.45'],
    [-5, 2, '-0.05'],
    [700, 0, '700'],
    [1, 3, '0.001'],
  ])('writes %d minor units with %d digits as %s', (minor, digits, text) => {
    expect(decimalAmount(minor, digits)).toBe(text);
  });

  it('stamps file names with the local date and time', () => {
    expect(fileStamp(new Date(2026, 2, 4, 9, 5, 7))).toBe('20260304090507');
  });
});

const named = (businessDate: string, staffId: string, closedMinutes: number): HoursDayRow => ({ ...hours(businessDate, staffId, closedMinutes), staffName: `Name ${staffId}` });
const hoursOpen = (businessDate: string, staffId: string, closedMinutes: number, openMinutes: number): HoursDayRow => ({ ...named(businessDate, staffId, closedMinutes), open: true, openMinutes });
const nameOf = (id: string) => `Tab ${id}`;
const shift = (over: Partial<ShiftView>): ShiftView => ({
  shiftId: 's', staffId: 'st1', staffName: 'Ana', businessDate: '2026-03-01', clockedInAt: '2026-03-01T16:05:00Z', clockedOutAt: '2026-03-01T22:35:00Z',
  minutes: 390, inDeviceId: 'd', corrected: false, createdByStaffId: 'st1', probablyForgotten: false, ...over,
});

describe('the export files', () => {
  it('writes the shifts of the range in venue time and UTC, sorted, with the guard', () => {
    const text = shiftsFile([
      shift({ businessDate: '2026-03-02', staffName: '=SUM(1)', clockedInAt: '2026-03-02T09:00:00Z', clockedOutAt: null, minutes: null }),
      shift({ corrected: true }),
      shift({ businessDate: '2026-03-01', clockedInAt: '2026-03-01T08:00:00Z', voidedAt: '2026-03-01T09:00:00Z', minutes: 60 }),
      shift({ businessDate: '2026-03-04' }),
    ], '2026-03-01', '2026-03-02', 'Europe/Berlin', 'yes');
    expect(text).toBe('\uFEFF' + [
      'Staff name,Staff id,Business date,Clocked in (venue time),Clocked out (venue time),Clocked in (UTC),Clocked out (UTC),Minutes,Corrected,Voided',
      'Ana,st1,2026-03-01,2026-03-01 09:00,2026-03-01 23:35,2026-03-01 08:00,2026-03-01 22:35,0,,yes',
      'Ana,st1,2026-03-01,2026-03-01 17:05,2026-03-01 23:35,2026-03-01 16:05,2026-03-01 22:35,390,yes,',
      "'=SUM(1),st1,2026-03-02,2026-03-02 10:00,,2026-03-02 09:00,,,,",
    ].map((line) => line + '\r\n').join(''));
  });

  it('writes one line per date and person with decimals, the share of split days only', () => {
    const h = [named('2026-03-01', 'b', 60), named('2026-03-01', 'a', 60), hoursOpen('2026-03-02', 'a', 30, 10)];
    const t = [tip('2026-03-01', 'a', 1001), tip('2026-03-02', 'a', -1200), tip('2026-03-02', 'c', 5)];
    const text = hoursByDayFile(h, t, splitTips(h, t, () => false), nameOf, 2);
    expect(text.split('\r\n')).toEqual([
      '\uFEFFStaff name,Staff id,Business date,Minutes,Tips,Tip share by hours',
      'Name a,a,2026-03-01,60,10.01,5.01', 'Name b,b,2026-03-01,60,0.00,5.00',
      'Name a,a,2026-03-02,30,-12.00,', 'Tab c,c,2026-03-02,,0.05,', '',
    ]);
  });

  it('reads an instant in the venue zone, summer and winter', () => {
    expect(venueMinute('2026-01-15T16:30:00Z', 'Europe/Berlin')).toBe('2026-01-15 17:30');
    expect(venueMinute('2026-07-15T16:30:00Z', 'Europe/Berlin')).toBe('2026-07-15 18:30');
  });
});
