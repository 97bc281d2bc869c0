// The month grid, from the calendar library; loaded on demand, never in the entry chunk.
import type { Locale } from 'date-fns';
import { DayPicker, type DateRange } from 'react-day-picker';
import 'react-day-picker/style.css';

import { noonOf, textOf, type Range, type WeekStartsOn } from './range';

type Common = {
  month: string;
  onMonthChange: (month: string) => void;
  weekStartsOn: WeekStartsOn;
  min?: string;
  max?: string;
  marked: string[];
  locale?: Locale;
  dir: 'rtl' | 'ltr';
  months: number;
};

const disabled = (min?: string, max?: string) => [
  ...(min ? [{ before: noonOf(min) }] : []),
  ...(max ? [{ after: noonOf(max) }] : []),
];

function shared(p: Common) {
  return {
    month: noonOf(`${p.month}-01`),
    onMonthChange: (m: Date) => p.onMonthChange(textOf(m).slice(0, 7)),
    weekStartsOn: p.weekStartsOn,
    disabled: disabled(p.min, p.max),
    modifiers: { marked: p.marked.map(noonOf) },
    modifiersClassNames: { marked: 'calendar__marked' },
    locale: p.locale,
    dir: p.dir,
    numberOfMonths: p.months,
    autoFocus: true,
  };
}

export function SingleCalendar(p: Common & { selected: string; onPick: (date: string) => void }) {
  return (
    <DayPicker
      {...shared(p)}
      mode="single"
      required
      selected={p.selected ? noonOf(p.selected) : undefined}
      onSelect={(day: Date | undefined) => day && p.onPick(textOf(day))}
    />
  );
}

export function RangeCalendar(p: Common & { selected: Range | null; maxDays?: number; onPick: (range: Partial<Range>) => void }) {
  const selected: DateRange | undefined = p.selected ? { from: noonOf(p.selected.from), to: noonOf(p.selected.to) } : undefined;
  return (
    <DayPicker
      {...shared(p)}
      mode="range"
      resetOnSelect
      max={p.maxDays === undefined ? undefined : p.maxDays - 1}
      selected={selected}
      onSelect={(range: DateRange | undefined) =>
        p.onPick({ from: range?.from ? textOf(range.from) : undefined, to: range?.to ? textOf(range.to) : undefined })
      }
    />
  );
}

export default { SingleCalendar, RangeCalendar };
