// The platform listings' venue settings whose keys carry a bridge venue and platform, which the
// contract's typed settings cannot name: each listing's time zone, the weeks of hours this venue
// sent, and each bridge venue's automatic stock switch. Reads answer null for anything unreadable.
import { changeSettingJson, readSettingJsonOrNull, readSettingTextOrNull, writeSettings } from './settings';

export const listingZoneKey = (bridgeVenueId: string, platform: string) =>
  `intake.listingTimezone.${encodeURIComponent(bridgeVenueId)}.${encodeURIComponent(platform)}`;

/** The configured zone text of each listing, by the key given. */
export async function readListingZones(keys: readonly string[]): Promise<Record<string, string | null>> {
  const texts = await Promise.all(keys.map((key) => readSettingTextOrNull(key)));
  return Object.fromEntries(keys.map((key, i) => [key, texts[i] ?? null]));
}

/** "intake.platformHours", parsed. */
export function readSentHours(): Promise<unknown> {
  return readSettingJsonOrNull('intake.platformHours');
}

/** The stored text of each stock switch key. */
export const readStockSwitches = readListingZones;

/** Writes one stock switch as the signed-in person, whose "intake.write" right the back end checks. */
export function writeStockSwitch(actorStaffId: string | null, key: string, value: string): Promise<void> {
  return writeSettings(actorStaffId, [[key, value]]);
}

// The venue's own analytics inputs and the deductions' review mark: JSON documents keyed by listing
// ("<bridgeVenueId>::<platform>") that the engine keeps as text. The screens read them leniently.
export const ANALYTICS_KEYS = { terms: 'intake.commissionTerms', campaigns: 'intake.campaigns', reviewed: 'intake.adjustmentsReviewed' } as const;
export type AnalyticsKey = (typeof ANALYTICS_KEYS)[keyof typeof ANALYTICS_KEYS];

/** The document as stored, or null when absent, unreadable or refused. */
export function readAnalyticsSetting(key: AnalyticsKey): Promise<unknown> {
  return readSettingJsonOrNull(key);
}

/** Changes the document as stored now, as the signed-in person; a failed read writes nothing. */
export function changeAnalyticsSetting(actorStaffId: string | null, key: AnalyticsKey, change: (current: unknown) => unknown): Promise<void> {
  return changeSettingJson(actorStaffId, key, change);
}

/** Sets (or, with null, clears) how this terminal reads a listing's clock, as the signed-in person. */
export function writeListingZone(actorStaffId: string | null, bridgeVenueId: string, platform: string, zone: string | null): Promise<void> {
  return writeSettings(actorStaffId, [[listingZoneKey(bridgeVenueId, platform), zone ?? '']]);
}

/** Changes "intake.platformHours" as stored now, as the signed-in person; a failed read writes nothing. */
export function changeSentHours(actorStaffId: string | null, change: (current: unknown) => Record<string, unknown>): Promise<void> {
  return changeSettingJson(actorStaffId, 'intake.platformHours', change);
}
