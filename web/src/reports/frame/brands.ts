// The venue's brands as the tabs show them: the setting "brands" lists each by its id (or slug)
// with an optional name; a brand without one, or not listed, shows its id.
export type BrandLabel = { id: string; label: string };

export function readBrandList(value: unknown): BrandLabel[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((b): BrandLabel[] => {
    if (typeof b === 'string') return [{ id: b, label: b }];
    if (!b || typeof b !== 'object') return [];
    const id = typeof b.id === 'string' ? b.id : typeof b.slug === 'string' ? b.slug : typeof b.brand === 'string' ? b.brand : null;
    if (!id) return [];
    return [{ id, label: typeof b.name === 'string' && b.name.trim() ? b.name.trim() : id }];
  });
}

export const brandLabel = (brands: readonly BrandLabel[], id: string) => brands.find((b) => b.id === id)?.label ?? id;
