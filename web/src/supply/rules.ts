// What the supply page and its settings tab read: the switch, the city and the country, and how
// the venue's place is named.
import { readSettingTextOrNull } from '../platform/settings';

export type SupplySettings = { enabled: boolean; city: string; country: string };

/** From the stored texts: the switch only when exactly "true", the city trimmed, the country trimmed and upper-cased. */
export function supplySettings(enabled: string | null, city: string | null, country: string | null): SupplySettings {
  return { enabled: enabled === 'true', city: (city ?? '').trim(), country: (country ?? '').trim().toUpperCase() };
}

/** Each read on its own: a failed one counts as absent. */
export async function readSupply(): Promise<SupplySettings> {
  const [enabled, city, country] = await Promise.all(['supply.enabled', 'supply.city', 'venue.country'].map((key) => readSettingTextOrNull(key)));
  return supplySettings(enabled ?? null, city ?? null, country ?? null);
}

/** The region's name in `language` for a two-letter code (the code when none is known); null for a code of another form. */
export function countryName(code: string, language: string): string | null {
  if (!/^[A-Z]{2}$/.test(code)) return null;
  try {
    return new Intl.DisplayNames([language], { type: 'region', fallback: 'code' }).of(code) ?? code;
  } catch {
    return code;
  }
}

/** "City, Country", or whichever exists, the code standing in for a country without a name; null with neither. */
export function locationText(settings: Pick<SupplySettings, 'city' | 'country'>, language: string): string | null {
  const country = settings.country ? countryName(settings.country, language) ?? settings.country : '';
  const parts = [settings.city, country].filter((part) => part !== '');
  return parts.length > 0 ? parts.join(', ') : null;
}
