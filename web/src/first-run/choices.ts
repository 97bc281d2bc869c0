// The lists the identity question offers: countries by their English name and currencies by code,
// both from the platform's own tables.
const NOT_COUNTRIES = new Set(['EU', 'EZ', 'UN', 'QO', 'XA', 'XB', 'ZZ']);

export type Choice = { code: string; name: string };

let countries: Choice[] | null = null;

/** Every region the platform names, as a two-letter code and its English name, by name. */
export function countryChoices(): Choice[] {
  if (countries) return countries;
  const names = new Intl.DisplayNames(['en'], { type: 'region', fallback: 'none' });
  const found: Choice[] = [];
  for (let a = 65; a <= 90; a += 1) {
    for (let b = 65; b <= 90; b += 1) {
      const code = String.fromCharCode(a, b);
      if (NOT_COUNTRIES.has(code)) continue;
      let name: string | undefined;
      try {
        name = names.of(code);
      } catch {
        name = undefined;
      }
      if (name && name !== code) found.push({ code, name });
    }
  }
  countries = found.sort((x, y) => x.name.localeCompare(y.name, 'en'));
  return countries;
}

/** The currency codes the platform knows, sorted. */
export function currencyChoices(): string[] {
  // Older type tables lack the call, which every engine this runs in has.
  const supported: unknown = Reflect.get(Intl, 'supportedValuesOf');
  const listed: unknown = typeof supported === 'function' ? supported.call(Intl, 'currency') : null;
  const codes = Array.isArray(listed) ? listed.filter((code): code is string => typeof code === 'string') : ['EUR', 'GBP', 'USD'];
  return [...codes].sort();
}
