// What the supply page and its settings tab read: the switch, the city and the country, and how
// the venue's place is named.
import type { SettingsRead } from '../generated/records';
import { readSettings } from '../platform/client';
import { readSettingTextOrNull } from '../platform/settings';

export type SupplySettings = { enabled: boolean; city: string; country: string };

/** The switch and the country as the engine reads them; the city as stored. */
export const SUPPLY_READ = ['supply.enabled', 'venue.country'] as const;

/** The city trimmed, the country trimmed and upper-cased. */
export function supplySettings(read: Pick<SettingsRead, (typeof SUPPLY_READ)[number]>, city: string | null): SupplySettings {
  return { enabled: read['supply.enabled'] === true, city: (city ?? '').trim(), country: (read['venue.country'] ?? '').trim().toUpperCase() };
}

/** Each read on its own: a failed one counts as absent. */
export async function readSupply(): Promise<SupplySettings> {
  const [read, city] = await Promise.all([readSettings(SUPPLY_READ).catch((): SettingsRead => ({})), readSettingTextOrNull('supply.city')]);
  return supplySettings(read, city);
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
