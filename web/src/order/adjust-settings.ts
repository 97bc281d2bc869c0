// The venue settings the adjustment dialogs go by, followed like the frame's own.
import { jsonOrNull, readSettingTextOrNull } from '../platform/settings';
import { useVenueSettings } from '../platform/venue-settings';

export type TypeChangePrices = 'keep' | 'reprice' | 'ask';
export type AdjustSettings = { reasonBlocks: string | null; typeChangePrices: TypeChangePrices; country: string | null; fiscalPath: string };

const DEFAULTS: AdjustSettings = { reasonBlocks: null, typeChangePrices: 'ask', country: null, fiscalPath: 'none' };

const FISCAL_PATHS = new Set(['none', 'manual']);

/** "fiscal.path" is stored as a JSON string; anything unreadable is "none", a device path stays itself. */
export function fiscalPathOf(text: string | null): string {
  const value = jsonOrNull(text) ?? text;
  if (typeof value !== 'string' || value.trim() === '') return 'none';
  return FISCAL_PATHS.has(value) || /^[a-z][a-z0-9_.-]*$/.test(value) ? value : 'none';
}

async function readAdjustSettings(): Promise<AdjustSettings> {
  const [reasonBlocks, prices, country, fiscal] = await Promise.all(
    ['orders.reasonBlocks', 'orders.typeChangePrices', 'venue.country', 'fiscal.path'].map((key) => readSettingTextOrNull(key)),
  );
  return {
    reasonBlocks: reasonBlocks ?? null,
    typeChangePrices: prices === 'keep' || prices === 'reprice' ? prices : 'ask',
    country: country?.trim() || null,
    fiscalPath: fiscalPathOf(fiscal ?? null),
  };
}

export const useAdjustSettings = () => useVenueSettings(readAdjustSettings, DEFAULTS);
