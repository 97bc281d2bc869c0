// The interface languages, in the order the pickers show them, each named in itself, with the
// date library's locale its calendars use.
export type Language = { code: string; label: string; dateLocale: string };

export const languages: readonly Language[] = [
  ['en', 'English', 'en-GB'],
  ['ka', 'ქართული', 'ka'],
  ['ar', 'العربية', 'ar'],
  ['de', 'Deutsch', 'de'],
  ['fr', 'Français', 'fr'],
  ['el', 'Ελληνικά', 'el'],
  ['et', 'Eesti', 'et'],
  ['fi', 'Suomi', 'fi'],
  ['sv', 'Svenska', 'sv'],
  ['es', 'Español', 'es'],
  ['pl', 'Polski', 'pl'],
  ['pt', 'Português', 'pt'],
  ['nl', 'Nederlands', 'nl'],
  ['it', 'Italiano', 'it'],
  ['cs', 'Čeština', 'cs'],
  ['hr', 'Hrvatski', 'hr'],
  ['sl', 'Slovenščina', 'sl'],
  ['sk', 'Slovenčina', 'sk'],
  ['ro', 'Română', 'ro'],
  ['uk', 'Українська', 'uk'],
  ['ru', 'Русский', 'ru'],
  ['no', 'Norsk', 'nb'],
  ['he', 'עברית', 'he'],
  ['id', 'Bahasa Indonesia', 'id'],
  ['da', 'Dansk', 'da'],
  ['sw', 'Kiswahili', 'en-GB'],
  ['hy', 'Հայերեն', 'hy'],
  ['ms', 'Bahasa Melayu', 'ms'],
  ['vi', 'Tiếng Việt', 'vi'],
  ['ca', 'Català', 'ca'],
  ['mk', 'Македонски', 'mk'],
].map(([code, label, dateLocale]) => ({ code: code ?? '', label: label ?? '', dateLocale: dateLocale ?? 'en-GB' }));

const codes = new Set(languages.map((l) => l.code));

export function isSupportedLanguage(code: unknown): code is string {
  return typeof code === 'string' && codes.has(code);
}
