// The wizard's identity answers saved through the venue's identity save path: the stored
// "venue.local" document (or the one the published keys describe), as the engine reads them,
// with the answered members laid over it, published as one typed settings write.
import type { IdentityPath } from '../first-run/run';
import { effectiveIdentity, identityEntries, readIdentityKeys } from '../settings/identity';

export const wizardIdentity: IdentityPath = async (members) => {
  const published = await readIdentityKeys();
  const doc = { ...effectiveIdentity(published) };
  if (members.venueName !== undefined) doc.venueName = members.venueName;
  if (members.timezone !== undefined) doc.timezone = members.timezone;
  if (members.currency !== undefined) doc.currency = members.currency;
  if (members.country !== undefined) doc.country = members.country;
  if (members.vatRateBp !== undefined) doc.vatRateBp = members.vatRateBp;
  if (members.legalEntity !== undefined) doc.legalEntity = { ...(doc.legalEntity ?? {}), ...members.legalEntity };
  if (members.openingHours !== undefined) doc.openingHours = members.openingHours;
  return identityEntries(doc, published);
};
