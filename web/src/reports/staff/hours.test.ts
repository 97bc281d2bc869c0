import { describe, expect, it } from 'vitest';

import type { HoursDayRow, TipsDayRow } from '../../generated/records';
import { splitTips } from '../../timeclock/tip-split';
import { personRows, shareTotal, tipsPerHour } from './hours';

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
