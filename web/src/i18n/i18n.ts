// The translation instance: every language's table preloaded, English as the fallback, and the
// page's lang and dir following the current language.
import i18next, { type TOptions } from 'i18next';
import { initReactI18next } from 'react-i18next';

import { product } from '../skin/product';
import { isSupportedLanguage, languages } from './languages';
import ar from './locales/ar.json';
import ca from './locales/ca.json';
import cs from './locales/cs.json';
import da from './locales/da.json';
import de from './locales/de.json';
import el from './locales/el.json';
import en from './locales/en.json';
import es from './locales/es.json';
import et from './locales/et.json';
import fi from './locales/fi.json';
import fr from './locales/fr.json';
import he from './locales/he.json';
import hr from './locales/hr.json';
import hy from './locales/hy.json';
import id from './locales/id.json';
import it from './locales/it.json';
import ka from './locales/ka.json';
import mk from './locales/mk.json';
import ms from './locales/ms.json';
import nl from './locales/nl.json';
import no from './locales/no.json';
import pl from './locales/pl.json';
import pt from './locales/pt.json';
import ro from './locales/ro.json';
import ru from './locales/ru.json';
import sk from './locales/sk.json';
import sl from './locales/sl.json';
import sv from './locales/sv.json';
import sw from './locales/sw.json';
import uk from './locales/uk.json';
import vi from './locales/vi.json';

const tables: Record<string, object> = {
  en, ka, ar, de, fr, el, et, fi, sv, es, pl, pt, nl, it, cs, hr, sl, sk, ro, uk, ru, no, he, id, da, sw, hy, ms, vi, ca, mk,
};

function followDirection(code: string): void {
  if (typeof document === 'undefined') return;
  document.documentElement.lang = code;
  document.documentElement.dir = i18next.dir(code);
}

if (i18next.isInitialized) {
  for (const [code, table] of Object.entries(tables)) {
    if (!i18next.hasResourceBundle(code, 'translation')) i18next.addResourceBundle(code, 'translation', table);
  }
} else {
  void i18next.use(initReactI18next).init({
    resources: Object.fromEntries(Object.entries(tables).map(([code, table]) => [code, { translation: table }])),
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
  if (i18next.language !== code) await i18next.changeLanguage(code);
}

export function dateLocaleCode(language: string): string {
  const two = language.slice(0, 2);
  return languages.find((l) => l.code === two)?.dateLocale ?? 'en-GB';
}
