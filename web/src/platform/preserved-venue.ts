// The venue's own details kept when it paired with a back office ("venue.local.preserved",
// {savedAt, identity}, written by the back end), offered back at disconnect, and its catalog kept
// the same way. Both are plain JSON the engine keeps as stored.
import type { VenueIdentityDocInput } from '../generated/records';
import { readSettingOrNull } from './client';
import { isObject, member } from './guards';
import { writeSettingEntries } from './settings';

// The engine reads any object with a list of brands as the venue's document, its other members
// defaulted, and checks the whole of it again when it is written back, as for any write.
const keptIdentity = (value: unknown): value is VenueIdentityDocInput => isObject(value) && Array.isArray(value.brands);

async function preserved(): Promise<VenueIdentityDocInput | null> {
  const identity = member(await readSettingOrNull('venue.local.preserved'), 'identity');
  return keptIdentity(identity) ? identity : null;
}

/** The kept venue's name, or null when nothing readable was kept. */
export async function preservedVenueName(): Promise<string | null> {
  const identity = await preserved();
  if (!identity) return null;
  const name = member(identity, 'venueName');
  return typeof name === 'string' ? name : '';
}

/** Makes the kept copy the venue's own document again and empties it, in one write; false when none was kept. */
export async function restorePreservedVenue(actorStaffId: string | null): Promise<boolean> {
  const identity = await preserved();
  if (!identity) return false;
  await writeSettingEntries(actorStaffId, [['venue.local', identity], ['venue.local.preserved', null]]);
  return true;
}

/** Whether the venue's own catalog was kept at pairing ("catalog.local.preserved", {savedAt, catalog}, written by the back end). */
export async function preservedCatalogHeld(): Promise<boolean> {
  const brands = member(member(await readSettingOrNull('catalog.local.preserved'), 'catalog'), 'brands');
  return Array.isArray(brands) && brands.length > 0;
}
