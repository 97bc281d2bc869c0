// The one-time copy of a platform catalog into the venue's own: through the catalog tab's own
// check and save, so the copy can make nothing the tab itself would refuse, and for a new brand
// the listing's entry of the venue map moved onto it.
import { commands } from '../../generated/bindings';
import type { VenueMapEntryDoc } from '../../generated/records';
import { translate } from '../../i18n/i18n';
import type { CopyOutcome, CopyTarget, VenueCatalogDoor } from '../../listings/catalog/venue-door';
import type { SeedSection } from '../../listings/catalog/seeding';
import { readSetting } from '../../platform/client';
import { jsonOrNull, unwrapResult, writeSetting } from '../../platform/settings';
import { settingsActor } from '../../staff/settings-actor';
import { brandSlug } from '../identity';
import { writeLocalCatalog } from '../../order/catalog/local-catalog';
import { addBrand, venueBrands } from './brands';
import { menuDraft, menuProblems } from './model';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The brand's stored document with its sections replaced by `sections` (the brand added when it has no entry). */
export function withSections(stored: unknown, brand: string, sections: readonly SeedSection[]): Record<string, unknown> {
  const document = isRecord(stored) ? stored : {};
  const entries = Array.isArray(document.brands) ? document.brands : [];
  const at = entries.findIndex((e) => isRecord(e) && e.brand === brand);
  const entry = { ...(at >= 0 && isRecord(entries[at]) ? entries[at] : {}), brand, sections };
  return { ...document, brands: at < 0 ? [...entries, entry] : entries.map((e, i) => (i === at ? entry : e)) };
}

/** The listing's entry takes the new brand: alone when it had at most one, else after its others; and as its fallback. */
export function mapOntoBrand(venueMap: readonly VenueMapEntryDoc[], bridgeVenueId: string, platform: string, slug: string): VenueMapEntryDoc[] {
  const mine = (e: VenueMapEntryDoc) => e.bridgeVenueId === bridgeVenueId && (e.platform == null || e.platform === platform);
  const at = venueMap.findIndex((e) => e.bridgeVenueId === bridgeVenueId && e.platform === platform);
  const index = at >= 0 ? at : venueMap.findIndex(mine);
  return venueMap.map((e, i) => {
    if (i !== index) return e;
    const brands = e.brands.length <= 1 ? [slug] : [...e.brands.filter((b) => b !== slug), slug];
    return { ...e, brands, fallbackBrand: slug };
  });
}

async function storedMenu(brand: string): Promise<unknown> {
  const text = unwrapResult(await commands.getCatalog({ brand }));
  return jsonOrNull(typeof text === 'string' ? text : null);
}

/** The number of items the brand's menu holds now. */
async function brandItemCount(brand: string, digits: number, language: string): Promise<number> {
  const draft = menuDraft(brand, await storedMenu(brand), digits, language);
  let count = 0;
  const walk = (sections: typeof draft.sections) => {
    for (const s of sections) {
      count += s.items.length;
      walk(s.sections);
    }
  };
  walk(draft.sections);
  return count;
}

/**
 * Checks the catalog the copy would make and, only when it has no problems, saves it; a new
 * brand is created once the copy is known good, so a refused copy leaves no empty brand behind.
 */
async function copyIntoVenue(
  target: CopyTarget, sections: readonly SeedSection[], digits: number, language: string, listing: { bridgeVenueId: string; platform: string },
): Promise<CopyOutcome> {
  const brands = await venueBrands();
  const planned = target.kind === 'new' ? brandSlug(target.name.trim(), brands) : target.brand;
  const before = target.kind === 'new' ? null : await storedMenu(planned);
  const checkOf = (slug: string) => withSections(before, slug, sections);
  const problems = menuProblems(menuDraft(planned, checkOf(planned), digits, language), digits);
  if (problems.length > 0) return { ok: false, problems };
  let brand = planned;
  if (target.kind === 'new') {
    const name = target.name.trim();
    if (name === '') throw new Error(translate('corvanto.brand_rules.needs_name'));
    brand = await addBrand(name);
  }
  await writeLocalCatalog([{ brand, menu: before }], [{ brand, menu: checkOf(brand) }]);
  if (target.kind === 'new') {
    // Read fresh and written whole, so an entry changed meanwhile elsewhere is not lost.
    const venueMap = (await readSetting('intake.venueMap')) ?? [];
    await writeSetting(settingsActor(), 'intake.venueMap', mapOntoBrand(venueMap, listing.bridgeVenueId, listing.platform, brand));
  }
  const brandName = target.kind === 'new' ? target.name.trim() : brands.find((b) => b.slug === brand)?.name ?? brand;
  return { ok: true, brand, brandName };
}

/** What the listings' catalog page reaches of the venue's catalog. */
export const venueCatalogDoor: VenueCatalogDoor = { copy: copyIntoVenue, itemCount: brandItemCount, brands: venueBrands };
