// The till's catalog: the venue's brands, its price lists and the cached menu document. Once the
// till has read it, it stays read while the till is away (on the settings page, say) and follows
// every catalog and settings change meanwhile, so coming back shows the menu as it now stands at
// once rather than reading and parsing it all again first. A failed read keeps what was shown.
import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';

import { commands } from '../../generated/bindings';
import { logger } from '../../logger';
import { failureLine } from '../../platform/failure-text';
import { translate } from '../../i18n/i18n';
import { activeBrand, brandItems, brandsOf, readCatalog, type BrandInfo, type CatalogBrand, type CatalogItem } from '../../order/catalog/catalog';
import { readPriceLists, type PriceLists } from '../../order/catalog/pricing';
import { takeWrittenMenu } from '../../order/catalog/written';
import { onAnyEvent, readSetting } from '../../platform/client';

export type CatalogState = {
  brands: BrandInfo[];
  active: string;
  setActive: (slug: string) => void;
  catalog: CatalogBrand[] | null;
  priceLists: PriceLists;
  failure: string | null;
  retry: () => void;
  photos: ReadonlyMap<string, string>;
};

type Held = { brands: BrandInfo[]; active: string; catalog: CatalogBrand[] | null; priceLists: PriceLists; failure: string | null };

const EMPTY: Held = { brands: [], active: '', catalog: null, priceLists: { version: null, lists: [] }, failure: null };
let held: Held = EMPTY;
// The photos last shown, so that cards coming back do not flash their placeholders.
let heldPhotos: ReadonlyMap<string, string> = new Map();
const listeners = new Set<() => void>();
let following = false;
// Only the newest read of the document is shown: an older answer arriving late is dropped.
let documentReads = 0;

function hold(change: Partial<Held>): void {
  held = { ...held, ...change };
  for (const listener of [...listeners]) listener();
}

async function readDocument(brand: string): Promise<void> {
  const mine = ++documentReads;
  let failed: string | null = null;
  let read: CatalogBrand[] = [];
  try {
    const result = await commands.getCatalog({ brand });
    if (result.status === 'error') failed = failureLine(result.error, translate, 'settings');
    else read = result.data ? readCatalog(result.data) : [];
  } catch (error) {
    failed = error instanceof Error ? error.message : String(error);
  }
  if (mine !== documentReads || held.active !== brand) return;
  if (failed !== null) {
    logger.error(`[read failed] order entry catalog: ${failed}`).catch(() => undefined);
    hold({ failure: failed });
    return;
  }
  hold({ catalog: read, failure: null });
}

async function readSettings(): Promise<string> {
  const [brandList, lists] = await Promise.all([readSetting('brands').catch(() => null), readSetting('catalog.priceLists').catch(() => null)]);
  const brands = brandsOf(brandList);
  hold({ brands, priceLists: readPriceLists(lists), active: activeBrand(brands, held.active || null) });
  return held.active;
}

const readAll = () => readSettings().then(readDocument);

/** Starts following the catalog on the first till shown in this window; the following never stops. */
function follow(): void {
  if (following) {
    // A failed or never-finished read is tried again whenever the till comes back.
    if (held.failure !== null || held.catalog === null) void readAll();
    return;
  }
  following = true;
  void readAll();
  onAnyEvent((event) => {
    if (event === null) void readAll();
    else if (event.type === 'catalog.updated') {
      // This window's own write of the shown brand is taken as it was written; anything else is read.
      const { brand, etag } = event.payload;
      const mine = brand === held.active ? takeWrittenMenu(brand, etag) : null;
      if (mine === null) return void readAll();
      documentReads += 1;
      hold({ catalog: mine, failure: null });
      void readSettings().then((active) => (active !== brand ? readDocument(active) : undefined));
    } else if (event.type === 'config.updated') {
      const was = held.active;
      // Another active brand (its own was removed, say) needs its own document.
      void readSettings().then((brand) => (brand !== was ? readDocument(brand) : undefined));
    }
  });
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};
const current = () => held;

export function useCatalog(): CatalogState {
  const { brands, active, catalog, priceLists, failure } = useSyncExternalStore(subscribe, current);
  const [photos, setPhotos] = useState<ReadonlyMap<string, string>>(heldPhotos);

  useEffect(() => follow(), []);

  // Photos of the active brand from the image cache; a failure leaves the placeholders.
  useEffect(() => {
    const urls = [...new Set(brandItems(catalog?.find((b) => b.brand === active)).flatMap((item: CatalogItem) => (item.imageUrl ? [item.imageUrl] : [])))];
    if (urls.length === 0) return;
    let live = true;
    void commands.imagesGetMany({ urls }).then((result) => {
      if (!live || result.status !== 'ok') return;
      heldPhotos = new Map(result.data);
      setPhotos(heldPhotos);
    });
    return () => {
      live = false;
    };
  }, [catalog, active]);

  const setActive = useCallback((slug: string) => {
    hold({ active: slug });
    void readDocument(slug);
  }, []);
  const retry = useCallback(() => void readDocument(held.active), []);
  return { brands, active, setActive, catalog, priceLists, failure, retry, photos };
}
