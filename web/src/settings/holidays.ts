// The holiday calendar (date-holidays): its countries named in English, a country's holidays of a
// year and the zones it lies in. Loaded on first use, so the start of the program never waits for
// its tables; a calendar that cannot be loaded is none, and the screens work without it.
import type { CalendarHoliday } from '../venue/hours';

export type Country = { code: string; name: string };
export type Calendar = {
  countries: Country[];
  holidays: (country: string, year: number, english: boolean) => CalendarHoliday[];
  zones: (country: string) => string[];
};

let loading: Promise<Calendar | null> | null = null;

export function loadCalendar(): Promise<Calendar | null> {
  loading ??= import('date-holidays').then(
    ({ default: Holidays }) => {
      const listed = new Holidays().getCountries('en');
      const countries = Object.entries(listed).map(([code, name]) => ({ code, name })).sort((a, b) => a.name.localeCompare(b.name, 'en'));
      const known = new Set(countries.map((c) => c.code));
      const of = (country: string) => (known.has(country) ? new Holidays(country) : null);
      return {
        countries,
        holidays: (country, year, english) => {
          const calendar = of(country);
          if (!calendar) return [];
          const found = english ? calendar.getHolidays(year, 'en') : calendar.getHolidays(year);
          return found.map((h) => ({ date: h.date.slice(0, 10), name: h.name, type: h.type }));
        },
        zones: (country) => of(country)?.getTimezones() ?? [],
      };
    },
    () => null,
  );
  return loading;
}
