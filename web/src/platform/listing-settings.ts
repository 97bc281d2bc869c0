// The platform listings' venue settings: each listing's time zone and each bridge venue's
// automatic stock switch, whose keys carry the bridge venue and platform; the weeks of hours this
// venue sent; and the venue's own analytics inputs and the deductions' review mark, JSON documents
// keyed by listing ("<bridgeVenueId>::<platform>") that the engine keeps as plain JSON. Reads
// answer null for anything unreadable; a change whose read fails writes nothing.
import { changeSetting, readFamilySettings, readSettingOrNull } from './client';
import { writeSetting } from './settings';

export type ListingZoneKey = `intake.listingTimezone.${string}`;
export type StockSwitchKey = `intake.stockSync.${string}`;
/** A stock switch that is on: the brand sent and the bridge it is sent to. */
export type StockSwitch = { brand: string; baseUrl: string };

export const listingZoneKey = (bridgeVenueId: string, platform: string): ListingZoneKey =>
  `intake.listingTimezone.${encodeURIComponent(bridgeVenueId)}.${encodeURIComponent(platform)}`;

// All at once; where that fails (one switch unreadable), each alone, null for one that fails.
async function readEach(keys: readonly (ListingZoneKey | StockSwitchKey)[]): Promise<Record<string, unknown>> {
  try {
    return await readFamilySettings(keys);
  } catch {
    const each = await Promise.all(keys.map((key) => readFamilySettings([key]).catch(() => ({ [key]: null }))));
    return Object.assign({}, ...each);
  }
}

/** The configured zone text of each listing, by the key given. */
export async function readListingZones(keys: readonly ListingZoneKey[]): Promise<Record<string, string | null>> {
  const read = await readEach(keys);
  return Object.fromEntries(keys.map((key) => { const zone = read[key]; return [key, typeof zone === 'string' ? zone : null]; }));
}

/** "intake.platformHours", as stored. */
export function readSentHours(): Promise<unknown> {
  return readSettingOrNull('intake.platformHours');
}

/** Each stock switch as stored, by the key given. */
export function readStockSwitches(keys: readonly StockSwitchKey[]): Promise<Record<string, unknown>> {
  return readEach(keys);
}

/** Writes one stock switch as the signed-in person, whose "intake.write" right the back end checks; null switches it off. */
export function writeStockSwitch(actorStaffId: string | null, key: StockSwitchKey, value: StockSwitch | null): Promise<void> {
  return writeSetting(actorStaffId, key, value);
}

export const ANALYTICS_KEYS = { terms: 'intake.commissionTerms', campaigns: 'intake.campaigns', reviewed: 'intake.adjustmentsReviewed' } as const;
export type AnalyticsKey = (typeof ANALYTICS_KEYS)[keyof typeof ANALYTICS_KEYS];

/** The document as stored, or null when absent, unreadable or refused. */
export function readAnalyticsSetting(key: AnalyticsKey): Promise<unknown> {
  return readSettingOrNull(key);
}

/** Changes the document as stored now, as the signed-in person; a failed read writes nothing. */
export function changeAnalyticsSetting(actorStaffId: string | null, key: AnalyticsKey, change: (current: unknown) => unknown): Promise<void> {
  return changeSetting(actorStaffId, key, change);
}

/** Sets (or, with null, clears) how this terminal reads a listing's clock, as the signed-in person. */
export function writeListingZone(actorStaffId: string | null, bridgeVenueId: string, platform: string, zone: string | null): Promise<void> {
  return writeSetting(actorStaffId, listingZoneKey(bridgeVenueId, platform), zone ?? '');
}

/** Changes "intake.platformHours" as stored now, as the signed-in person; a failed read writes nothing. */
export function changeSentHours(actorStaffId: string | null, change: (current: unknown) => Record<string, unknown>): Promise<void> {
  return changeSetting(actorStaffId, 'intake.platformHours', change);
}
