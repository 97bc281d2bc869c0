import { describe, expect, it } from 'vitest';

import { dayCount, isRange, openingMonth, presetAllowed, standardPresets } from './range';

const presets = (today: string, weekStartsOn: 0 | 1) =>
  Object.fromEntries(standardPresets(today, weekStartsOn).map((p) => [p.id, p.range]));

describe('quick ranges', () => {
  it('start weeks on the venue week start', () => {
    expect(presets('2024-06-09', 1)).toMatchObject({
      this_week: { from: '2024-06-03', to: '2024-06-09' },
      last_week: { from: '2024-05-27', to: '2024-06-02' },
    });
    expect(presets('2024-06-09', 0).this_week).toEqual({ from: '2024-06-09', to: '2024-06-09' });
  });

  it('take the whole previous month, also a leap February', () => {
    expect(presets('2024-03-15', 1)).toMatchObject({
      last_month: { from: '2024-02-01', to: '2024-02-29' },
      this_month: { from: '2024-03-01', to: '2024-03-15' },
      yesterday: { from: '2024-03-14', to: '2024-03-14' },
    });
    expect(presets('2024-01-10', 1).last_month).toEqual({ from: '2023-12-01', to: '2023-12-31' });
  });

  it.each<[number | undefined, string | undefined, boolean]>([
    [31, undefined, true],
    [30, undefined, false],
    [7, undefined, false],
    [undefined, '2024-01-15', false],
  ])('a 31-day last month with maxDays %s and max %s: allowed %s', (maxDays, max, allowed) => {
    const lastMonth = { from: '2024-01-01', to: '2024-01-31' };
    expect(dayCount(lastMonth)).toBe(31);
    expect(presetAllowed(lastMonth, { maxDays, max })).toBe(allowed);
  });

  it('counts days across a clock change as calendar days', () => {
    expect(dayCount({ from: '2024-03-30', to: '2024-04-01' })).toBe(3);
    expect(dayCount({ from: '2024-06-09', to: '2024-06-09' })).toBe(1);
  });
});

describe('values', () => {
  it('count a range only with two real dates', () => {
    expect(isRange({ from: '2024-02-01', to: '2024-02-30' })).toBe(false);
    expect(isRange({ from: '2024-02-01', to: '2024-02-29' })).toBe(true);
  });

  it('open a calendar without a value on today, kept within the bounds', () => {
    expect(openingMonth('', '2024-06-01', undefined, '2024-05-31')).toBe('2024-05');
    expect(openingMonth('', '2024-06-01', '2024-07-02')).toBe('2024-07');
    expect(openingMonth('2023-01-05', '2024-06-01')).toBe('2023-01');
  });
});
