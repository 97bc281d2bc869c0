// Each catalog language in its own name, as a guest looks for it on the welcome screen.
const NAMES: Readonly<Record<string, string>> = {
  en: 'English',
  ka: 'ქართული',
  ru: 'Русский',
  de: 'Deutsch',
  es: 'Español',
  fr: 'Français',
  it: 'Italiano',
  pl: 'Polski',
  pt: 'Português',
  nl: 'Nederlands',
  sv: 'Svenska',
  nb: 'Norsk bokmål',
  no: 'Norsk',
  da: 'Dansk',
  fi: 'Suomi',
  cs: 'Čeština',
  sk: 'Slovenčina',
  hu: 'Magyar',
  ro: 'Română',
  el: 'Ελληνικά',
  tr: 'Türkçe',
  uk: 'Українська',
  lv: 'Latviešu',
  lt: 'Lietuvių',
  et: 'Eesti',
  hy: 'Հայերեն',
  az: 'Azərbaycan',
  he: 'עברית',
  ar: 'العربية',
  ja: '日本語',
  ko: '한국어',
  zh: '中文',
  hr: 'Hrvatski',
  sl: 'Slovenščina',
  mk: 'Македонски',
  id: 'Bahasa Indonesia',
  ms: 'Bahasa Melayu',
  sw: 'Kiswahili',
  vi: 'Tiếng Việt',
  ca: 'Català',
};

const primary = (tag: string) => (tag.split('-')[0] ?? tag).toLowerCase();

export function kioskLanguageName(tag: string): string {
  const fixed = NAMES[primary(tag)];
  if (fixed) return fixed;
  let shown = tag;
  try {
    shown = new Intl.DisplayNames([tag], { type: 'language' }).of(tag) ?? tag;
  } catch {
    return tag;
  }
  const first = shown.codePointAt(0) ?? 0;
  // Scripts from Hebrew on have no capitals to speak of.
  return first >= 1424 ? shown : shown.charAt(0).toLocaleUpperCase(tag) + shown.slice(1);
}

/** The interface language a catalog tag maps to, by its primary subtag (nb and nn are no). */
export function interfaceLanguageOf(tag: string, interfaceLanguages: readonly string[]): string | null {
  const p = primary(tag);
  const wanted = p === 'nb' || p === 'nn' ? 'no' : p;
  return interfaceLanguages.find((l) => primary(l) === wanted) ?? null;
}
