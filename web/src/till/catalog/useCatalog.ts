// The till's catalog: the venue's brands, its price lists and the cached menu document, read on
// mount and again when the catalog or the settings change. A failed read keeps what was shown.
import { useCallback, useEffect, useRef, useState } from 'react';

import { commands } from '../../generated/bindings';
import { logger } from '../../logger';
import { failureLine } from '../../platform/failure-text';
import { readSettingJsonOrNull } from '../../platform/settings';
import { translate } from '../../i18n/i18n';
import { activeBrand, brandItems, readBrands, readCatalog, type BrandInfo, type CatalogBrand, type CatalogItem } from '../../order/catalog/catalog';
import { readPriceLists, type PriceLists } from '../../order/catalog/pricing';
import { onAnyEvent } from '../../platform/client';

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

// The brand shown last survives the catalog being unmounted between orders.
let shownBrand: string | null = null;

export function useCatalog(): CatalogState {
  const [brands, setBrands] = useState<BrandInfo[]>([]);
  const [active, setActiveState] = useState<string>(shownBrand ?? '');
  const [catalog, setCatalog] = useState<CatalogBrand[] | null>(null);
  const [priceLists, setPriceLists] = useState<PriceLists>({ version: null, lists: [] });
  const [failure, setFailure] = useState<string | null>(null);
  const [photos, setPhotos] = useState<ReadonlyMap<string, string>>(new Map());
  const activeRef = useRef(active);
  activeRef.current = active;

  const readDocument = useCallback(async (brand: string) => {
    let failed: string | null = null;
    let read: CatalogBrand[] = [];
    try {
      const result = await commands.getCatalog({ brand });
      if (result.status === 'error') failed = failureLine(result.error, translate, 'settings');
      else read = result.data ? readCatalog(result.data) : [];
    } catch (error) {
      failed = error instanceof Error ? error.message : String(error);
    }
    if (activeRef.current !== brand) return;
    if (failed !== null) {
      logger.error(`[read failed] order entry catalog: ${failed}`).catch(() => undefined);
      setFailure(failed);
      return;
    }
    setCatalog(read);
    setFailure(null);
  }, []);

  const readSettings = useCallback(async () => {
    const [brandList, lists] = await Promise.all([readSettingJsonOrNull('brands'), readSettingJsonOrNull('catalog.priceLists')]);
    const read = readBrands(brandList);
    setBrands(read);
    setPriceLists(readPriceLists(lists));
    const chosen = activeBrand(read, activeRef.current || shownBrand);
    shownBrand = chosen;
    activeRef.current = chosen;
    setActiveState(chosen);
    return chosen;
  }, []);

  useEffect(() => {
    let live = true;
    void readSettings().then((brand) => (live ? readDocument(brand) : undefined));
    const stop = onAnyEvent((event) => {
      const kind = event?.type;
      if (event === null || kind === 'catalog.updated') void readSettings().then((brand) => readDocument(brand));
      else if (kind === 'config.updated') void readSettings();
    });
    return () => {
      live = false;
      stop();
    };
  }, [readSettings, readDocument]);

  // Photos of the active brand from the image cache; a failure leaves the placeholders.
  useEffect(() => {
    const urls = [...new Set(brandItems(catalog?.find((b) => b.brand === active)).flatMap((item: CatalogItem) => (item.imageUrl ? [item.imageUrl] : [])))];
    if (urls.length === 0) return;
    let live = true;
    void commands.imagesGetMany({ urls }).then((result) => {
      if (live && result.status === 'ok') setPhotos(new Map(result.data));
    });
    return () => {
      live = false;
    };
  }, [catalog, active]);

  const setActive = useCallback(
    (slug: string) => {
      shownBrand = slug;
      activeRef.current = slug;
      setActiveState(slug);
      void readDocument(slug);
    },
    [readDocument],
  );
  const retry = useCallback(() => void readDocument(activeRef.current), [readDocument]);
  return { brands, active, setActive, catalog, priceLists, failure, retry, photos };
}
