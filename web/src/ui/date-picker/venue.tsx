// The pickers as screens use them: the venue's holidays marked and its week start, read again
// on every configuration change; a caller's own properties win.
import { createContext, useContext, type ReactNode } from 'react';

import { readVenueLocale, type Holiday } from '../../format/dates';
import { useT } from '../../i18n/react';
import { useVenueSettings } from '../../platform/venue-settings';
import { DatePicker, DateRangePicker, type DatePickerProps, type DateRangePickerProps, type MarkedDay } from './DatePicker';
import type { WeekStartsOn } from './range';

type Calendar = { holidays: Holiday[]; weekStartsOn: WeekStartsOn };
const WEEK_START: Record<string, WeekStartsOn> = { mon: 1, sun: 0, sat: 6 };
const CalendarContext = createContext<Calendar>({ holidays: [], weekStartsOn: 1 });

const readCalendar = async (): Promise<Calendar> => {
  const locale = await readVenueLocale();
  return { holidays: locale.holidays, weekStartsOn: WEEK_START[locale.weekStart] ?? 1 };
};

export function CalendarProvider({ children }: { children: ReactNode }) {
  const calendar = useVenueSettings(readCalendar, { holidays: [], weekStartsOn: 1 });
  return <CalendarContext.Provider value={calendar}>{children}</CalendarContext.Provider>;
}

export function useCalendar(): Calendar {
  return useContext(CalendarContext);
}

function useMarked(): MarkedDay[] {
  const { t } = useT();
  return useCalendar().holidays.map((h) => ({ date: h.date, name: h.name.trim() || t('corvanto.reports.holiday') }));
}

export function VenueDatePicker(props: DatePickerProps) {
  const marked = useMarked();
  const { weekStartsOn } = useCalendar();
  return <DatePicker marked={marked} weekStartsOn={weekStartsOn} {...props} />;
}

export function VenueDateRangePicker(props: DateRangePickerProps) {
  const marked = useMarked();
  const { weekStartsOn } = useCalendar();
  return <DateRangePicker marked={marked} weekStartsOn={weekStartsOn} {...props} />;
}
