// Everything a kiosk screen (and the preview) reads before it can show a menu: the kiosk settings
// as the engine reads them, the first brand's cached catalog, the catalog languages, charges,
// packaging and pricing. Each read that fails leaves its part empty, so the screen falls back to
// "please order at the counter" rather than guessing.
import { commands } from '../generated/bindings';
import type { ChargeDef, Daypart, KioskConfig, PriceListsDoc, PricingBindingsDoc, SettingsRead } from '../generated/records';
import { i18next } from '../i18n/i18n';
import { logger } from '../logger';
import { DEFAULT_BRAND, readCatalog, type CatalogBrand, type CatalogItem, type CatalogSection } from '../order/catalog/catalog';
import { pricedItem, type PriceList } from '../order/catalog/pricing';
import { readSettings } from '../platform/client';
import type { KioskCharge } from './KioskOrdering';

export type KioskData = {
  settings: KioskConfig | null;
  catalog: CatalogBrand[] | null;
  languages: string[];
  charges: KioskCharge[];
  packagingOn: boolean;
  pricing: { rules: PricingBindingsDoc | null; lists: PriceListsDoc | null; dayparts: Daypart[] };
  currency: string | null;
  venueName: string;
  signature: boolean;
};

const primary = (tag: string) => (tag.split('-')[0] ?? tag).toLowerCase();

/** The catalog languages without blanks and without a second tag of a primary language already listed. */
export function catalogLanguages(list: readonly string[] | null | undefined): string[] {
  const out: string[] = [];
  for (const raw of list ?? []) {
    const tag = raw.trim();
    if (tag && !out.some((t) => primary(t) === primary(tag))) out.push(tag);
  }
  return out;
}

function charges(defs: readonly ChargeDef[] | null | undefined): KioskCharge[] {
  return (defs ?? []).map((c, i) => {
    const charge: KioskCharge = { id: c.id || `charge-${i}`, label: c.label, kind: c.kind === 'discount' ? 'discount' : 'charge', basis: c.basis, channels: c.channels ?? [] };
    if (typeof c.percentBp === 'number') charge.percentBp = c.percentBp;
    if (typeof c.amountMinor === 'number' && Number.isInteger(c.amountMinor)) charge.amountMinor = c.amountMinor;
    return charge;
  });
}

export async function loadKioskData(): Promise<KioskData> {
  const [config, read] = await Promise.all([
    commands.getKioskConfig().then((answer) => {
      if (answer.status === 'ok') return answer.data;
      logger.warn('kiosk: the kiosk config could not be read');
      return null;
    }, () => null),
    readSettings(['brands', 'charges', 'packaging.enabled', 'pricing.bindings', 'catalog.priceLists', 'dayparts', 'catalog.languages', 'venue.name', 'appearance.signature', 'venue.currency']).catch((): SettingsRead => ({})),
  ]);
  const brand = read.brands?.[0]?.slug || DEFAULT_BRAND;
  let catalog: CatalogBrand[] | null = null;
  const cached = await commands.getCatalog({ brand }).catch(() => null);
  if (cached?.status === 'ok' && cached.data) {
    try {
      catalog = readCatalog(cached.data);
    } catch {
      logger.warn('kiosk: the cached catalog does not parse');
    }
  }
  return {
    settings: config,
    catalog,
    languages: catalogLanguages(read['catalog.languages']),
    charges: charges(read.charges),
    packagingOn: read['packaging.enabled'] === true,
    pricing: { rules: read['pricing.bindings'] ?? null, lists: read['catalog.priceLists'] ?? null, dayparts: read.dayparts ?? [] },
    currency: read['venue.currency'] ?? null,
    venueName: read['venue.name'] ?? '',
    signature: read['appearance.signature'] !== 'off',
  };
}

/** The catalog languages offered: those of the catalog, else the interface language. */
export const offeredLanguages = (data: KioskData) => (data.languages.length > 0 ? data.languages : [i18next.language || 'en']);

/** The first language shown: the setting's when it is offered, else the base. */
export function firstLanguage(data: KioskData): string {
  const offered = offeredLanguages(data);
  const wanted = data.settings?.firstLanguage;
  return wanted && offered.includes(wanted) ? wanted : (offered[0] ?? 'en');
}

/** The catalog priced by a list; the same catalog without one. */
export function pricedCatalog(catalog: CatalogBrand[], list: PriceList | null): CatalogBrand[] {
  if (!list) return catalog;
  const section = (s: CatalogSection): CatalogSection => ({ ...s, items: s.items.map((i: CatalogItem) => pricedItem(i, list)), sections: s.sections.map(section) });
  return catalog.map((b) => ({ ...b, sections: b.sections.map(section) }));
}

