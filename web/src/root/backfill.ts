// A master's base languages, filled in once when they were never set: the catalog's language
// from the venue's country or the interface language, and the venue's interface language.
import { commands } from '../generated/bindings';
import { i18next } from '../i18n/i18n';
import { isObject, member } from '../platform/guards';
import { readSettingOrNull } from '../platform/client';
import { readSettingJsonOrNull } from '../platform/settings';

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

async function write(key: string, value: string): Promise<void> {
  const result = await commands.setVenueConfig({ entries: [[key, value]] });
  if (result.status === 'error') throw new Error(`could not write ${key === 'locale' ? 'locale.uiLanguage' : key}`);
}

export async function backfillBaseLanguages(): Promise<void> {
  const languages = await readSettingJsonOrNull('catalog.languages');
  const hasTag = Array.isArray(languages) && languages.some((tag) => typeof tag === 'string' && tag !== '');
  if (!hasTag) {
    const tag = catalogLanguageTag(await readSettingOrNull('venue.country'), i18next.language);
    await write('catalog.languages', JSON.stringify([tag]));
  }
  const locale = await readSettingJsonOrNull('locale');
  const current = member(locale, 'uiLanguage');
  if (typeof current === 'string' && current !== '') return;
  await write('locale', JSON.stringify({ ...(isObject(locale) ? locale : {}), uiLanguage: i18next.language }));
}
