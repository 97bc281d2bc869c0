// What the supply page and its settings tab read: the switch, the city and the country, and how
// the venue's place is named.
import type { SettingsRead } from '../generated/records';
import { readSettings } from '../platform/client';

export type SupplySettings = { enabled: boolean; city: string; country: string };

/** The switch, the city (trimmed) and the country, as the engine reads them. */
export const SUPPLY_READ = ['supply.enabled', 'supply.city', 'venue.country'] as const;

/** The country trimmed and upper-cased; what is not stored, off and empty. */
export function supplySettings(read: Pick<SettingsRead, (typeof SUPPLY_READ)[number]>): SupplySettings {
  return { enabled: read['supply.enabled'] === true, city: read['supply.city'] ?? '', country: (read['venue.country'] ?? '').trim().toUpperCase() };
}

/** A failed read counts as nothing stored. */
export async function readSupply(): Promise<SupplySettings> {
  return supplySettings(await readSettings(SUPPLY_READ).catch((): SettingsRead => ({})));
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
