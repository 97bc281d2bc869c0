// The translation instance: English as the fallback, each other language's table parsed when it
// is first spoken, and the page's lang and dir following the current language.
import i18next, { type TFunction, type TOptions } from 'i18next';
import { initReactI18next } from 'react-i18next';

import { product } from '../skin/product';
import { isSupportedLanguage, languages } from './languages';
import en from './locales/en.json?raw';

// Each table is JSON text in the bundle. English is parsed at start; every other language's table
// is its own chunk, read and parsed the first time the language is spoken, so a start never pays
// for thirty tables it does not use.
const tables: Record<string, () => Promise<{ default: string }>> = {
  ka: () => import('./locales/ka.json?raw'),
  ar: () => import('./locales/ar.json?raw'),
  de: () => import('./locales/de.json?raw'),
  fr: () => import('./locales/fr.json?raw'),
  el: () => import('./locales/el.json?raw'),
  et: () => import('./locales/et.json?raw'),
  fi: () => import('./locales/fi.json?raw'),
  sv: () => import('./locales/sv.json?raw'),
  es: () => import('./locales/es.json?raw'),
  pl: () => import('./locales/pl.json?raw'),
  pt: () => import('./locales/pt.json?raw'),
  nl: () => import('./locales/nl.json?raw'),
  it: () => import('./locales/it.json?raw'),
  cs: () => import('./locales/cs.json?raw'),
  hr: () => import('./locales/hr.json?raw'),
  sl: () => import('./locales/sl.json?raw'),
  sk: () => import('./locales/sk.json?raw'),
  ro: () => import('./locales/ro.json?raw'),
  uk: () => import('./locales/uk.json?raw'),
  ru: () => import('./locales/ru.json?raw'),
  no: () => import('./locales/no.json?raw'),
  he: () => import('./locales/he.json?raw'),
  id: () => import('./locales/id.json?raw'),
  da: () => import('./locales/da.json?raw'),
  sw: () => import('./locales/sw.json?raw'),
  hy: () => import('./locales/hy.json?raw'),
  ms: () => import('./locales/ms.json?raw'),
  vi: () => import('./locales/vi.json?raw'),
  ca: () => import('./locales/ca.json?raw'),
  mk: () => import('./locales/mk.json?raw'),
};

const loading = new Map<string, Promise<void>>();

/** The language's table read, parsed and added, once; an empty table leaves English to speak. */
export function loadLanguage(code: string): Promise<void> {
  const table = tables[code];
  if (!table) return Promise.resolve();
  let loaded = loading.get(code);
  if (!loaded) {
    loaded = table().then(
      ({ default: text }) => {
        const parsed: object = JSON.parse(text);
        // Texts a test added first are kept; a table of its own is added whole, without a merge.
        if (i18next.hasResourceBundle(code, 'translation')) i18next.addResourceBundle(code, 'translation', parsed, true, false);
        // Just parsed, so nobody else holds it: no copy (a copy costs as much again as the parse).
        else i18next.addResourceBundle(code, 'translation', parsed, false, false, { skipCopy: true });
      },
      () => {
        loading.delete(code);
      },
    );
    loading.set(code, loaded);
  }
  return loaded;
}

/** Back to English alone, as a page starts (tests): every other table is read again when spoken. */
export function forgetLanguages(): void {
  for (const code of Object.keys(i18next.store.data)) if (code !== 'en') i18next.removeResourceBundle(code, 'translation');
  loading.clear();
}

function followDirection(code: string): void {
  if (typeof document === 'undefined') return;
  document.documentElement.lang = code;
  document.documentElement.dir = i18next.dir(code);
}

if (i18next.isInitialized) {
  if (!i18next.hasResourceBundle('en', 'translation')) i18next.addResourceBundle('en', 'translation', JSON.parse(en));
} else {
  void i18next.use(initReactI18next).init({
    resources: { en: { translation: JSON.parse(en) } },
    lng: 'en',
    fallbackLng: 'en',
    returnNull: false,
    initAsync: false,
    interpolation: {
      escapeValue: false,
      // A value holding "{{…}}" (a name someone typed) is inserted as it is, never expanded.
      skipOnVariables: true,
      defaultVariables: {
        product: product.shortName,
        productName: product.name,
        bridge: product.bridgeName,
        site: product.site,
      },
    },
    // A subtree fixed to a language (the kiosk's) speaks it once its table has landed.
    react: { bindI18nStore: 'added' },
  });
}
i18next.on('languageChanged', followDirection);
followDirection(i18next.language);

export { i18next };

let venue: string | undefined;

export function systemLanguage(): string {
  const code = (typeof navigator !== 'undefined' ? navigator.language : '').toLowerCase().split('-')[0] ?? '';
  return isSupportedLanguage(code) ? code : 'en';
}

export function setVenueLanguage(code: unknown): void {
  venue = isSupportedLanguage(code) ? code : undefined;
  // The venue's documents print in its language, read ahead of the first one.
  if (venue) void loadLanguage(venue);
}

export function venueLanguage(): string | undefined {
  return venue;
}

/** "venue", "system" or a language code, to the code to speak. */
export function resolveLocale(choice: unknown): string {
  if (choice === 'venue') return venue ?? systemLanguage();
  if (choice === 'system') return systemLanguage();
  return isSupportedLanguage(choice) ? choice : 'en';
}

export function languageDirection(code: string = i18next.language): 'rtl' | 'ltr' {
  return i18next.dir(code);
}

/** In a right-to-left language, a left-to-right fragment (address, code, number) isolated. */
export function isolateLtr(text: string): string {
  return languageDirection() === 'rtl' ? `\u2066${text}\u2069` : text;
}

export function translate(key: string, values?: TOptions): string {
  return i18next.t(key, values);
}

// The language asked for last: a table that lands after a later choice does not undo it.
let wanted = '';

export async function changeLanguage(code: string): Promise<void> {
  wanted = code;
  await loadLanguage(code);
  if (wanted !== code) return;
  if (i18next.language !== code) await i18next.changeLanguage(code);
}

/** A lookup fixed to one language (a printed document's, the kiosk guest's): English until the
 * language's table has landed, which it is asked for here. */
export function fixedT(code: string): TFunction {
  void loadLanguage(code);
  return i18next.getFixedT(code);
}

export function dateLocaleCode(language: string): string {
  const two = language.slice(0, 2);
  return languages.find((l) => l.code === two)?.dateLocale ?? 'en-GB';
}
