import { describe, expect, it } from 'vitest';

import type { HoursDayRow, ShiftView, TipsDayRow } from '../../generated/records';
import { hoursByDayFile, personRows, shareTotal, shiftsFile, tipsPerHour, venueMinute } from './hours';
import { splitTips } from './tip-split';

const hours = (businessDate: string, staffId: string, closedMinutes: number, openMinutes = 0): HoursDayRow => ({
  businessDate, staffId, staffName: `Name ${staffId}`, closedMinutes, open: openMinutes > 0, openMinutes,
});
const tip = (businessDate: string, staffId: string, tipsMinor: number): TipsDayRow => ({ businessDate, staffId, currency: 'EUR', tipsMinor });
const nameOf = (id: string) => `Tab ${id}`;

describe('personRows', () => {
  it('adds open minutes, keeps tips of days without hours out of tips per hour and orders by minutes', () => {
    const rows = personRows(
      [hours('2026-03-01', 'a', 60), hours('2026-03-01', 'b', 90), hours('2026-03-02', 'a', 30, 15)],
      [tip('2026-03-01', 'a', 300), tip('2026-03-03', 'a', 500), tip('2026-03-02', 'c', 200)],
      nameOf, null,
    );
    expect(rows.map((r) => [r.staffId, r.name, r.minutes, r.open, r.tipsMinor])).toEqual([
      ['a', 'Name a', 105, true, 800], ['b', 'Name b', 90, false, 0], ['c', 'Tab c', null, false, 200],
    ]);
    expect(rows.map(tipsPerHour)).toEqual([171, null, null]); // 300 × 60 ÷ 105 = 171.4
  });

  it('keeps equal minutes in the order met and applies the person filter', () => {
    const rows = [hours('2026-03-01', 'z', 30), hours('2026-03-01', 'a', 30)];
    expect(personRows(rows, [], nameOf, null).map((r) => r.staffId)).toEqual(['z', 'a']);
    expect(personRows(rows, [], nameOf, 'a').map((r) => r.staffId)).toEqual(['a']);
  });

  it('sums a person’s shares over the split days only', () => {
    const splits = splitTips([hours('d1', 'a', 60), hours('d1', 'b', 60), hours('d2', 'a', 10, 5)], [tip('d1', 'a', 101), tip('d2', 'a', 50)], () => false);
    expect([shareTotal(splits, 'a'), shareTotal(splits, 'b'), shareTotal(splits, 'c')]).toEqual([51, 50, null]);
  });
});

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
    const h = [hours('2026-03-01', 'b', 60), hours('2026-03-01', 'a', 60), hours('2026-03-02', 'a', 30, 10)];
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
