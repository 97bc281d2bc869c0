// The venue settings the adjustment dialogs go by, as the engine reads them, followed like the
// frame's own.
import type { SettingsRead } from '../generated/records';
import { readSettings } from '../platform/client';
import { useVenueSettings } from '../platform/venue-settings';

export type TypeChangePrices = 'keep' | 'reprice' | 'ask';
export type AdjustSettings = { reasonBlocks: SettingsRead['orders.reasonBlocks']; typeChangePrices: TypeChangePrices; country: string | null; fiscalPath: string };

const DEFAULTS: AdjustSettings = { reasonBlocks: null, typeChangePrices: 'ask', country: null, fiscalPath: 'none' };

/** The settings from the engine's answer: "fiscal.path" is the device's name, or none. */
export function adjustSettingsOf(read: SettingsRead): AdjustSettings {
  const prices = read['orders.typeChangePrices'];
  return {
    reasonBlocks: read['orders.reasonBlocks'] ?? null,
    typeChangePrices: prices === 'keep' || prices === 'reprice' ? prices : 'ask',
    country: read['venue.country']?.trim() || null,
    fiscalPath: read['fiscal.path'] ?? 'none',
  };
}

async function readAdjustSettings(): Promise<AdjustSettings> {
  return adjustSettingsOf(await readSettings(['orders.reasonBlocks', 'orders.typeChangePrices', 'venue.country', 'fiscal.path']).catch(() => ({})));
}

export const useAdjustSettings = () => useVenueSettings(readAdjustSettings, DEFAULTS);
