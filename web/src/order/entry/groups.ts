// What the grid lists: the active brand's sections, or, for a search, matches across every brand.
import { allTexts, localised, type CatalogBrand, type CatalogItem, type CatalogSection, type LocalText } from '../catalog/catalog';

export type CatalogGroup = { key: string; title: LocalText; brand: string | null; items: CatalogItem[] };
export type GroupQuery = {
  brands: CatalogBrand[];
  active: string;
  /** A top-level section id of the active brand, or null for all. */
  category: string | null;
  query: string;
  sortByName: boolean;
  language: string;
};

function flatten(sections: CatalogSection[], brand: string | null, prefix: string): CatalogGroup[] {
  return sections.flatMap((s, i) => {
    const key = `${prefix}/${s.id || i}`;
    const own = s.items.filter((item) => item.active);
    const here: CatalogGroup[] = own.length > 0 ? [{ key, title: s.title, brand, items: own }] : [];
    return [...here, ...flatten(s.sections, brand, key)];
  });
}

export function searchText(item: CatalogItem): string {
  return [...allTexts(item.name), item.itemCode ?? '', ...item.barcodes].join('\n').toLowerCase();
}

export function catalogGroups({ brands, active, category, query, sortByName, language }: GroupQuery): CatalogGroup[] {
  const wanted = query.trim().toLowerCase();
  let groups: CatalogGroup[];
  if (wanted === '') {
    const brand = brands.find((b) => b.brand === active);
    const top = (brand?.sections ?? []).filter((s) => category === null || s.id === category);
    groups = flatten(top, null, active);
  } else {
    const ordered = [...brands.filter((b) => b.brand === active), ...brands.filter((b) => b.brand !== active)];
    groups = ordered
      .flatMap((b) => flatten(b.sections, b.brand, b.brand))
      .map((g) => ({ ...g, items: g.items.filter((item) => searchText(item).includes(wanted)) }))
      .filter((g) => g.items.length > 0);
  }
  if (!sortByName) return groups;
  const collator = new Intl.Collator(language, { numeric: true, sensitivity: 'base' });
  return groups.map((g) => ({
    ...g,
    items: [...g.items].sort((a, b) => collator.compare(localised(a.name, language), localised(b.name, language))),
  }));
}

/** The top-level sections offered as category chips: only when there are two or more. */
export function categories(brand: CatalogBrand | undefined): CatalogSection[] {
  const top = brand?.sections ?? [];
  return top.length > 1 ? top : [];
}
