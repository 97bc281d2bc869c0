// The venue's brands, kept in its identity: added, renamed and deleted from the catalog tab, each
// change saved and published in one settings write as the signed-in person.
import { commands } from '../../generated/bindings';
import { onEvent, readSettingOrNull } from '../../platform/client';
import { isObject } from '../../platform/guards';
import { jsonOrNull, readSettingTextOrNull, unwrapResult, writeSettings } from '../../platform/settings';
import { settingsActor } from '../actor';
import { storedIdentity } from '../business';
import { composeIdentity, publishEntries, brandSlug, type LocalVenue, type VenueBrand } from '../identity';
import { brandSlugs, localEtag } from '../local-catalog';

const IDENTITY_KEYS = ['venue.local', 'venue.name', 'venue.currency', 'venue.currencyDigits', 'venue.country', 'venue.timezone', 'venue.vatRateBp',
  'venue.legalEntity', 'venue.addresses', 'brands', 'openingHours', 'dayparts', 'channels', 'businessDate.rolloverHour', 'locale', 'intake.venueMap'];

type Read = (key: string) => string | null;

async function readKeys(): Promise<Read> {
  const values = new Map(await Promise.all(IDENTITY_KEYS.map(async (key) => [key, await readSettingTextOrNull(key)] as const)));
  return (key) => values.get(key) ?? null;
}

/** The venue's own document, else the identity its published keys describe (failed reads as absent). */
const effective = (get: Read): LocalVenue => storedIdentity(get('venue.local')) ?? composeIdentity(get);

export async function venueBrands(): Promise<VenueBrand[]> {
  return effective(await readKeys()).brands;
}

async function publish(doc: LocalVenue, get: Read): Promise<void> {
  const locale = jsonOrNull(get('locale'));
  await writeSettings(settingsActor(), publishEntries(doc, { currency: get('venue.currency'), currencyDigits: get('venue.currencyDigits'), locale: isObject(locale) ? { ...locale } : null }));
}

/** A new brand with a slug made from its name; the slug. */
export async function addBrand(typed: string): Promise<string> {
  const name = typed.trim();
  if (name === '') throw new Error('A brand needs a name');
  const get = await readKeys();
  const doc = effective(get);
  const slug = brandSlug(name, doc.brands);
  await publish({ ...doc, brands: [...doc.brands, { slug, name }] }, get);
  return slug;
}

export async function renameBrand(slug: string, typed: string): Promise<void> {
  const name = typed.trim();
  if (name === '') throw new Error(`Brand “${slug}”: the brand has no name`);
  const get = await readKeys();
  const doc = effective(get);
  if (!doc.brands.some((b) => b.slug === slug)) throw new Error('That brand could not be renamed');
  await publish({ ...doc, brands: doc.brands.map((b) => (b.slug === slug ? { ...b, name } : b)) }, get);
}

/** Whether platform orders book to the brand ("intake.venueMap"). */
export function bookedByPlatforms(venueMap: unknown, slug: string): boolean {
  return Array.isArray(venueMap) && venueMap.some((entry) => isObject(entry)
    && (entry.fallbackBrand === slug || entry.brand === slug || (Array.isArray(entry.brands) && entry.brands.includes(slug))));
}

/**
 * Takes the brand out of the identity, then stores an empty menu for it, so that its items leave
 * the catalog index with it (a brand's cached menu is otherwise never removed).
 */
export async function removeBrand(slug: string): Promise<void> {
  const get = await readKeys();
  if (bookedByPlatforms(jsonOrNull(get('intake.venueMap')), slug))
    throw new Error('Platform orders book to this brand — take it off the terminal on Settings → Online orders first, then delete it here.');
  const doc = effective(get);
  const brands = doc.brands.filter((b) => b.slug !== slug);
  if (brands.length === doc.brands.length) throw new Error('That brand could not be deleted');
  if (brands.length === 0) throw new Error('The venue needs at least one brand');
  await publish({ ...doc, brands }, get);
  unwrapResult(await commands.setCatalogCache({ brand: slug, etag: localEtag(new Date().toISOString()), payload: JSON.stringify({ brands: [] }) }));
}

/**
 * With no brand in "brands" the till sells a fallback brand nobody can save a menu for: the
 * identity is published first, so that "brands" names the brand the menu is saved under.
 */
export async function publishBrandsIfNone(): Promise<void> {
  followBrands();
  if (brandsPublished) return;
  if (brandSlugs(await readSettingOrNull('brands')).length > 0) {
    brandsPublished = true;
    return;
  }
  const get = await readKeys();
  await publish(effective(get), get);
}

// Whether "brands" was last read naming a brand, until the next change of it from anywhere, so
// that each save of a menu need not ask again first.
let brandsPublished = false;
let following = false;
function followBrands(): void {
  if (following) return;
  following = true;
  onEvent('config.updated', (event) => {
    if (event.payload.keys.includes('brands')) brandsPublished = false;
  }, () => {
    brandsPublished = false;
  });
}
