// A master's base languages, filled in once when they were never set: the catalog's language
// from the venue's country or the interface language, and the venue's interface language.
import { i18next } from '../i18n/i18n';
import { readSettingOrNull, readSettings } from '../platform/client';
import { writeSetting, type SettingKey, type SettingValue } from '../platform/settings';

export const CATALOG_TAGS = [
  'en-US', 'ka-GE', 'ru-RU', 'de-DE', 'es-ES', 'fr-FR', 'it-IT', 'pl-PL', 'pt-PT', 'nl-NL', 'sv-SE', 'nb-NO',
  'da-DK', 'fi-FI', 'cs-CZ', 'sk-SK', 'hu-HU', 'ro-RO', 'el-GR', 'tr-TR', 'uk-UA', 'lv-LV', 'lt-LT', 'et-EE',
  'hy-AM', 'az-AZ', 'he-IL', 'ar-AE', 'ja-JP', 'ko-KR', 'zh-CN', 'id-ID', 'sw-TZ', 'mk-MK', 'ms-MY', 'vi-VN', 'ca-ES',
];

const LANGUAGE_TAGS: Record<string, string> = {
  en: 'en-US', ka: 'ka-GE', ar: 'ar-AE', de: 'de-DE', fr: 'fr-FR', el: 'el-GR', et: 'et-EE', fi: 'fi-FI', sv: 'sv-SE',
  pl: 'pl-PL', es: 'es-ES', pt: 'pt-PT', nl: 'nl-NL', it: 'it-IT', cs: 'cs-CZ', hr: 'hr-HR', sl: 'sl-SI', sk: 'sk-SK',
  ro: 'ro-RO', uk: 'uk-UA', ru: 'ru-RU', no: 'nb-NO', he: 'he-IL', da: 'da-DK', id: 'id-ID', sw: 'sw-TZ', hy: 'hy-AM',
  mk: 'mk-MK', ms: 'ms-MY', vi: 'vi-VN', ca: 'ca-ES',
};

/** The one catalog language: the venue country's, else the interface language's, else en-US. */
export function catalogLanguageTag(country: string | null, language: string): string {
  const region = (country ?? '').trim().toUpperCase();
  return CATALOG_TAGS.find((tag) => region && tag.split('-')[1] === region) ?? LANGUAGE_TAGS[language] ?? 'en-US';
}

// Written as the window's own (a master's first start has nobody signed in yet), in its type.
async function write<K extends SettingKey>(key: K, value: SettingValue<K>): Promise<void> {
  try {
    await writeSetting(null, key, value);
  } catch {
    throw new Error(`could not write ${key === 'locale' ? 'locale.uiLanguage' : key}`);
  }
}

export async function backfillBaseLanguages(): Promise<void> {
  const read = await readSettings(['catalog.languages', 'locale']).catch(() => ({ 'catalog.languages': null, locale: null }));
  // The engine reads no language from a list holding anything but texts: such a list is filled in anew.
  if (!(read['catalog.languages'] ?? []).some((tag) => tag !== '')) {
    const tag = catalogLanguageTag(await readSettingOrNull('venue.country'), i18next.language);
    await write('catalog.languages', [tag]);
  }
  const locale = read.locale ?? {};
  if (locale.uiLanguage) return;
  await write('locale', { ...locale, uiLanguage: i18next.language });
}
