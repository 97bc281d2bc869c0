// The date library's locale for a language, loaded on first use, one promise per code: the
// calendars' month and day names and week start. Nothing here is in the entry chunk.
import { useEffect, useMemo, useState } from 'react';
import type { Locale, Month } from 'date-fns';

import { dateLocaleCode, languageDirection } from './i18n';
import { useT } from './react';

const loaders: Record<string, () => Promise<Locale>> = {
  'en-GB': () => import('date-fns/locale/en-GB').then((m) => m.enGB),
  ka: () => import('date-fns/locale/ka').then((m) => m.ka),
  ar: () => import('date-fns/locale/ar').then((m) => m.ar),
  de: () => import('date-fns/locale/de').then((m) => m.de),
  fr: () => import('date-fns/locale/fr').then((m) => m.fr),
  el: () => import('date-fns/locale/el').then((m) => m.el),
  et: () => import('date-fns/locale/et').then((m) => m.et),
  fi: () => import('date-fns/locale/fi').then((m) => m.fi),
  sv: () => import('date-fns/locale/sv').then((m) => m.sv),
  es: () => import('date-fns/locale/es').then((m) => m.es),
  pl: () => import('date-fns/locale/pl').then((m) => m.pl),
  pt: () => import('date-fns/locale/pt').then((m) => m.pt),
  nl: () => import('date-fns/locale/nl').then((m) => m.nl),
  it: () => import('date-fns/locale/it').then((m) => m.it),
  cs: () => import('date-fns/locale/cs').then((m) => m.cs),
  hr: () => import('date-fns/locale/hr').then((m) => m.hr),
  sl: () => import('date-fns/locale/sl').then((m) => m.sl),
  sk: () => import('date-fns/locale/sk').then((m) => m.sk),
  ro: () => import('date-fns/locale/ro').then((m) => m.ro),
  uk: () => import('date-fns/locale/uk').then((m) => m.uk),
  ru: () => import('date-fns/locale/ru').then((m) => m.ru),
  nb: () => import('date-fns/locale/nb').then((m) => m.nb),
  he: () => import('date-fns/locale/he').then((m) => m.he),
  id: () => import('date-fns/locale/id').then((m) => m.id),
  da: () => import('date-fns/locale/da').then((m) => m.da),
  hy: () => import('date-fns/locale/hy').then((m) => m.hy),
  ms: () => import('date-fns/locale/ms').then((m) => m.ms),
  vi: () => import('date-fns/locale/vi').then((m) => m.vi),
  ca: () => import('date-fns/locale/ca').then((m) => m.ca),
  mk: () => import('date-fns/locale/mk').then((m) => m.mk),
};

const loading = new Map<string, Promise<Locale>>();
const loaded = new Map<string, Locale>();

export function loadDateLocale(language: string): Promise<Locale> {
  const code = dateLocaleCode(language);
  let promise = loading.get(code);
  if (!promise) {
    const load = loaders[code] ?? loaders['en-GB'];
    promise = (load ? load() : Promise.reject(new Error('no date locale'))).then((locale) => {
      loaded.set(code, locale);
      return locale;
    });
    loading.set(code, promise);
  }
  return promise;
}

/** How calendars name days, ranges and months; dates are "YYYY-MM-DD", months "YYYY-MM". */
export type CalendarLabels = {
  /** Day number, abbreviated month and year. */
  day: (date: string) => string;
  /** Day number and abbreviated month, for the marked-days line. */
  dayMonth: (date: string) => string;
  /** Two days as one range; one day when both ends are equal. */
  range: (from: string, to: string) => string;
  /** The full month name and year. */
  month: (month: string) => string;
  /** The abbreviated month name. */
  shortMonth: (month: string) => string;
};

// Noon in UTC: the same calendar day in every zone's formatting.
const noon = (text: string) => new Date(`${text.length === 7 ? `${text}-01` : text}T12:00:00Z`);

const isMonth = (n: number): n is Month => Number.isInteger(n) && n >= 0 && n <= 11;

/** Whether the web engine has its own date-formatting data for the language. */
export function engineFormats(language: string): boolean {
  try {
    return Intl.DateTimeFormat.supportedLocalesOf([language]).length > 0;
  } catch {
    return false;
  }
}

/**
 * The engine's formatting when it knows the language or no date-library locale is loaded yet;
 * otherwise the date library's standalone month names, so that a language the engine lacks is
 * still named in its own words.
 */
export function calendarLabels(language: string, locale: Locale | undefined, engineFormat = engineFormats(language)): CalendarLabels {
  if (engineFormat || !locale?.localize) {
    const zone = { timeZone: 'UTC' } as const;
    const day = new Intl.DateTimeFormat(language, { ...zone, day: 'numeric', month: 'short', year: 'numeric' });
    const dayMonth = new Intl.DateTimeFormat(language, { ...zone, day: 'numeric', month: 'short' });
    const month = new Intl.DateTimeFormat(language, { ...zone, month: 'long', year: 'numeric' });
    const shortMonth = new Intl.DateTimeFormat(language, { ...zone, month: 'short' });
    return {
      day: (date) => day.format(noon(date)),
      dayMonth: (date) => dayMonth.format(noon(date)),
      range: (from, to) => (from === to ? day.format(noon(from)) : day.formatRange(noon(from), noon(to))),
      month: (m) => month.format(noon(m)),
      shortMonth: (m) => shortMonth.format(noon(m)),
    };
  }
  const { localize } = locale;
  const name = (text: string, width: 'abbreviated' | 'wide') => {
    const index = noon(text).getUTCMonth();
    return isMonth(index) ? localize.month(index, { width, context: 'standalone' }) : text;
  };
  const dayNumber = (date: string) => String(noon(date).getUTCDate());
  const day = (date: string) => `${dayNumber(date)} ${name(date, 'abbreviated')} ${noon(date).getUTCFullYear()}`;
  return {
    day,
    dayMonth: (date) => `${dayNumber(date)} ${name(date, 'abbreviated')}`,
    range: (from, to) => (from === to ? day(from) : `${day(from)} – ${day(to)}`),
    month: (m) => `${name(m, 'wide')} ${noon(m).getUTCFullYear()}`,
    shortMonth: (m) => name(m, 'abbreviated'),
  };
}

export function useCalendarLocale(): { language: string; dir: 'rtl' | 'ltr'; locale: Locale | undefined; weekStartsOn: number; labels: CalendarLabels } {
  const { language } = useT();
  const code = dateLocaleCode(language);
  const [locale, setLocale] = useState<Locale | undefined>(() => loaded.get(code));
  useEffect(() => {
    let live = true;
    setLocale(loaded.get(code));
    loadDateLocale(language).then(
      (l) => live && setLocale(l),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [code, language]);
  const labels = useMemo(() => calendarLabels(language, locale), [language, locale]);
  return { language, dir: languageDirection(language), locale, weekStartsOn: locale?.options?.weekStartsOn ?? 1, labels };
}
