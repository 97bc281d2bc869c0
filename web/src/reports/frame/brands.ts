// The venue's brands as the tabs show them: the engine's reading of "brands" lists each by its
// slug with an optional name; a brand without one, or not listed, shows its slug.
import type { BrandDoc } from '../../generated/records';

export type BrandLabel = { id: string; label: string };

export const brandLabelsOf = (brands: readonly BrandDoc[] | null | undefined): BrandLabel[] =>
  (brands ?? []).map((b) => ({ id: b.slug, label: b.name?.trim() || b.slug }));

export const brandLabel = (brands: readonly BrandLabel[], id: string) => brands.find((b) => b.id === id)?.label ?? id;
