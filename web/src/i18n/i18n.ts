// The translation instance: English as the fallback, each other language's table parsed when it
// is first spoken, and the page's lang and dir following the current language.
import i18next, { type TFunction, type TOptions } from 'i18next';
import { initReactI18next } from 'react-i18next';

import { product } from '../skin/product';
import { isSupportedLanguage, languages } from './languages';
import ar from './locales/ar.json?raw';
import ca from './locales/ca.json?raw';
import cs from './locales/cs.json?raw';
import da from './locales/da.json?raw';
import de from './locales/de.json?raw';
import el from './locales/el.json?raw';
import en from './locales/en.json?raw';
import es from './locales/es.json?raw';
import et from './locales/et.json?raw';
import fi from './locales/fi.json?raw';
import fr from './locales/fr.json?raw';
import he from './locales/he.json?raw';
import hr from './locales/hr.json?raw';
import hy from './locales/hy.json?raw';
import id from './locales/id.json?raw';
import it from './locales/it.json?raw';
import ka from './locales/ka.json?raw';
import mk from './locales/mk.json?raw';
import ms from './locales/ms.json?raw';
import nl from './locales/nl.json?raw';
import no from './locales/no.json?raw';
import pl from './locales/pl.json?raw';
import pt from './locales/pt.json?raw';
import ro from './locales/ro.json?raw';
import ru from './locales/ru.json?raw';
import sk from './locales/sk.json?raw';
import sl from './locales/sl.json?raw';
import sv from './locales/sv.json?raw';
import sw from './locales/sw.json?raw';
import uk from './locales/uk.json?raw';
import vi from './locales/vi.json?raw';

// Each table stays in the bundle as its JSON text: English is parsed at start, every other
// language the first time it is spoken, so a start never pays for thirty tables it does not use.
const tables: Record<string, string> = {
  en, ka, ar, de, fr, el, et, fi, sv, es, pl, pt, nl, it, cs, hr, sl, sk, ro, uk, ru, no, he, id, da, sw, hy, ms, vi, ca, mk,
};

const parsed = new Set<string>();

/** The language's table parsed and added, once; an empty table leaves English to speak. */
export function ensureLanguage(code: string): void {
  const text = tables[code];
  if (text === undefined || parsed.has(code)) return;
  parsed.add(code);
  i18next.addResourceBundle(code, 'translation', JSON.parse(text), true, false);
}

function followDirection(code: string): void {
  if (typeof document === 'undefined') return;
  document.documentElement.lang = code;
  document.documentElement.dir = i18next.dir(code);
}

if (i18next.isInitialized) {
  ensureLanguage('en');
} else {
  void i18next.use(initReactI18next).init({
    resources: {},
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
  });
  ensureLanguage('en');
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

export async function changeLanguage(code: string): Promise<void> {
  ensureLanguage(code);
  if (i18next.language !== code) await i18next.changeLanguage(code);
}

/** A lookup fixed to one language (a printed document's, the kiosk guest's), its table loaded. */
export function fixedT(code: string): TFunction {
  ensureLanguage(code);
  return i18next.getFixedT(code);
}

export function dateLocaleCode(language: string): string {
  const two = language.slice(0, 2);
  return languages.find((l) => l.code === two)?.dateLocale ?? 'en-GB';
}
