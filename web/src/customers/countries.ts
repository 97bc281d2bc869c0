// The countries the form offers, named in the user's language by the platform's own table.
const NOT_COUNTRIES = new Set(['EU', 'EZ', 'UN', 'QO', 'XA', 'XB', 'ZZ']);
const named = new Map<string, { code: string; name: string }[]>();

export type Country = { code: string; name: string };

export function countries(language: string): Country[] {
  const kept = named.get(language);
  if (kept) return kept;
  let names: Intl.DisplayNames;
  try {
    names = new Intl.DisplayNames([language, 'en'], { type: 'region', fallback: 'none' });
  } catch {
    names = new Intl.DisplayNames(['en'], { type: 'region', fallback: 'none' });
  }
  const list: Country[] = [];
  for (let first = 0; first < 26; first += 1)
    for (let second = 0; second < 26; second += 1) {
      const code = String.fromCharCode(65 + first, 65 + second);
      if (NOT_COUNTRIES.has(code)) continue;
      const name = names.of(code);
      if (name && name !== code) list.push({ code, name });
    }
  list.sort((a, b) => a.name.localeCompare(b.name, language));
  named.set(language, list);
  return list;
}

export const isCountry = (code: string): boolean => countries('en').some((c) => c.code === code.toUpperCase());
