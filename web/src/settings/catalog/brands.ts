// The venue's brands, kept in its identity: added, renamed and deleted from the catalog tab, each
// change saved and published in one settings write as the signed-in person.
import { commands } from '../../generated/bindings';
import type { VenueMapEntryDoc } from '../../generated/records';
import { onEvent, readSetting, readSettingOrNull } from '../../platform/client';
import { unwrapResult } from '../../platform/settings';
import { brandSlug, effectiveIdentity, publishIdentity, readIdentityKeys, type IdentityRead, type VenueBrand } from '../identity';
import { brandSlugs, localEtag } from '../../order/catalog/local-catalog';
import { translate } from '../../i18n/i18n';

/** The venue's own document, else the identity its published keys describe, as the engine reads them. */
const effective = effectiveIdentity;
const readKeys = readIdentityKeys;

export async function venueBrands(): Promise<VenueBrand[]> {
  return effective(await readKeys()).brands;
}

const publish = (doc: ReturnType<typeof effective>, get: IdentityRead): Promise<void> => publishIdentity(doc, get);

/** A new brand with a slug made from its name; the slug. */
export async function addBrand(typed: string): Promise<string> {
  const name = typed.trim();
  if (name === '') throw new Error(translate('corvanto.brand_rules.needs_name'));
  const get = await readKeys();
  const doc = effective(get);
  const slug = brandSlug(name, doc.brands);
  await publish({ ...doc, brands: [...doc.brands, { slug, name }] }, get);
  return slug;
}

export async function renameBrand(slug: string, typed: string): Promise<void> {
  const name = typed.trim();
  if (name === '') throw new Error(translate('corvanto.identity_rules.brand_no_name', { id: slug }));
  const get = await readKeys();
  const doc = effective(get);
  if (!doc.brands.some((b) => b.slug === slug)) throw new Error(translate('corvanto.brand_rules.not_renamed'));
  await publish({ ...doc, brands: doc.brands.map((b) => (b.slug === slug ? { ...b, name } : b)) }, get);
}

/**
 * Whether platform orders book to the brand: a venue of the map, as the intake reads it, names it
 * among its brands (its fallback is always one of them). An entry the intake leaves out books nothing.
 */
export function bookedByPlatforms(venueMap: readonly VenueMapEntryDoc[] | null, slug: string): boolean {
  return (venueMap ?? []).some((entry) => entry.brands.includes(slug));
}

/**
 * Takes the brand out of the identity, then stores an empty menu for it, so that its items leave
 * the catalog index with it (a brand's cached menu is otherwise never removed).
 */
export async function removeBrand(slug: string): Promise<void> {
  // A map that cannot be read fails the deletion: no brand is taken from under the intake unseen.
  const [get, venueMap] = await Promise.all([readKeys(), readSetting('intake.venueMap')]);
  if (bookedByPlatforms(venueMap, slug))
    throw new Error(translate('corvanto.brand_rules.platform_booked'));
  const doc = effective(get);
  const brands = doc.brands.filter((b) => b.slug !== slug);
  if (brands.length === doc.brands.length) throw new Error(translate('corvanto.brand_rules.not_deleted'));
  if (brands.length === 0) throw new Error(translate('corvanto.brand_rules.one_brand'));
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
