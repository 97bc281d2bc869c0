// What the handheld's name searches list: nothing until something is typed, then the first
// matches across the venue's brands in the catalog's own order, few enough to scroll on a phone.
import { useMemo } from 'react';
import type { CatalogBrand, CatalogItem } from '../order/catalog/catalog';
import { catalogGroups, type GroupQuery } from '../order/entry/groups';

const MAX_RESULTS = 40;

export function useItemSearch(catalog: CatalogBrand[] | null | undefined, active: string, query: string, language: GroupQuery['language']): CatalogItem[] {
  return useMemo(() => {
    if (query.trim() === '') return [];
    return catalogGroups({ brands: catalog ?? [], active, category: null, query, sortByName: false, language })
      .flatMap((g) => g.items)
      .slice(0, MAX_RESULTS);
  }, [catalog, active, query, language]);
}
