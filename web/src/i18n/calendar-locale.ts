// The date library's locale for a language, loaded on first use, one promise per code: the
// calendars' month and day names and week start. Nothing here is in the entry chunk.
import { useEffect, useState } from 'react';
import type { Locale } from 'date-fns';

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

export function useCalendarLocale(): { language: string; dir: 'rtl' | 'ltr'; locale: Locale | undefined; weekStartsOn: number } {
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
  return { language, dir: languageDirection(language), locale, weekStartsOn: locale?.options?.weekStartsOn ?? 1 };
}
