// The wizard's identity answers saved through the venue's identity save path: the stored
// "venue.local" document (or the one the published keys describe), with the answered members
// laid over it, published as one settings write.
import type { IdentityPath } from '../first-run/run';
import { isObject } from '../platform/guards';
import { composeIdentity, publishEntries, type LocalVenue } from '../settings/identity';

const KEYS = [
  'venue.local', 'venue.name', 'venue.currency', 'venue.currencyDigits', 'venue.country', 'venue.timezone', 'venue.vatRateBp',
  'venue.legalEntity', 'venue.addresses', 'brands', 'openingHours', 'dayparts', 'channels', 'businessDate.rolloverHour', 'locale',
];

function isLocalVenue(doc: unknown): doc is LocalVenue {
  return isObject(doc) && typeof doc.venueName === 'string' && typeof doc.currency === 'string' && Array.isArray(doc.brands) && typeof doc.vatRateBp === 'number';
}

function stored(text: string | null): LocalVenue | null {
  if (!text) return null;
  try {
    const doc: unknown = JSON.parse(text);
    return isLocalVenue(doc) ? doc : null;
  } catch {
    return null;
  }
}

export const wizardIdentity: IdentityPath = async (members, read) => {
  const values = new Map<string, string | null>();
  await Promise.all(KEYS.map(async (key) => values.set(key, await read(key))));
  const get = (key: string) => values.get(key) ?? null;
  const doc: LocalVenue = { ...(stored(get('venue.local')) ?? composeIdentity(get)) };
  if (members.venueName !== undefined) doc.venueName = members.venueName;
  if (members.timezone !== undefined) doc.timezone = members.timezone;
  if (members.currency !== undefined) doc.currency = members.currency;
  if (members.country !== undefined) doc.country = members.country;
  if (members.vatRateBp !== undefined) doc.vatRateBp = members.vatRateBp;
  if (members.legalEntity !== undefined) doc.legalEntity = { ...(doc.legalEntity ?? {}), ...members.legalEntity };
  if (members.openingHours !== undefined) doc.openingHours = members.openingHours;
  let locale: Record<string, unknown> | null = null;
  try {
    const parsed: unknown = JSON.parse(get('locale') ?? 'null');
    if (isObject(parsed) && !Array.isArray(parsed)) locale = { ...parsed };
  } catch {
    locale = null;
  }
  return publishEntries(doc, { currency: get('venue.currency'), currencyDigits: get('venue.currencyDigits'), locale });
};
