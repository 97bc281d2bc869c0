// The ranges the ranged tabs start with, counted back from the business date "today". Dates are
// calendar dates "YYYY-MM-DD"; the arithmetic runs on UTC midnights so no zone shifts a day.
import { isCalendarDate } from '../../format/calendar-date';

export type RangePreset = 'today' | 'yesterday' | 'last7' | 'last30' | 'month' | 'custom' | 'all';
export type DefaultRange = 'today' | 'yesterday' | 'last7' | 'last30' | 'month';

export type DateRange = { preset: RangePreset; from?: string; to?: string };

export function addDays(date: string, days: number): string {
  const d = new Date(`${date}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + days);
  return d.toISOString().slice(0, 10);
}

// The dates of a preset; "all" has no bounds and "custom" starts on today.
export function presetRange(preset: RangePreset, today: string): DateRange {
  switch (preset) {
    case 'today':
    case 'custom':
      return { preset, from: today, to: today };
    case 'yesterday': {
      const day = addDays(today, -1);
      return { preset, from: day, to: day };
    }
    case 'last7':
      return { preset, from: addDays(today, -6), to: today };
    case 'last30':
      return { preset, from: addDays(today, -29), to: today };
    case 'month':
      return { preset, from: `${today.slice(0, 8)}01`, to: today };
    case 'all':
      return { preset };
  }
}

// A stored range as a tab takes it: a preset's dates are worked out afresh; a custom range keeps
// its own dates when both are calendar dates, not after today, in order, else it is today.
export function restoreRange(stored: DateRange, today: string): DateRange {
  if (stored.preset !== 'custom') return presetRange(stored.preset, today);
  const { from, to } = stored;
  if (isCalendarDate(from) && isCalendarDate(to) && from <= to && to <= today) return { preset: 'custom', from, to };
  return presetRange('custom', today);
}

// The number of days a range covers, both ends counted; 0 for an unbounded one.
export function rangeDays(range: DateRange): number {
  if (!range.from || !range.to) return 0;
  const ms = Date.parse(`${range.to}T00:00:00Z`) - Date.parse(`${range.from}T00:00:00Z`);
  return Math.round(ms / 86_400_000) + 1;
}
