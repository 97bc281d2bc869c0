// The catalog shapes: which item fields the catalog editor shows for a brand ("catalog.fields")
// and what it calls an item ("catalog.itemNoun"), both maps by brand. The catalog tab and the
// first-run wizard write them; both are read as the engine reads them.
export type FieldsByBrand = Record<string, string[]>;
export type NounsByBrand = Record<string, string>;

export const EDITOR_FIELDS = [
  'description', 'allergens', 'minimumAge', 'prepMinutes', 'sellingHours',
  'itemCode', 'barcodes', 'soldBy', 'priceBasis', 'costMinor', 'netWeightGrams', 'grossWeightGrams', 'volumeMl',
] as const;
export type EditorField = (typeof EDITOR_FIELDS)[number];
export type ShapeName = 'restaurant' | 'retail' | 'absent';
export const SHAPES: Readonly<Record<Exclude<ShapeName, 'absent'>, { fields: EditorField[]; noun: string }>> = Object.freeze({
  restaurant: { fields: ['description', 'allergens', 'minimumAge', 'prepMinutes', 'sellingHours'], noun: 'dish' },
  retail: { fields: ['itemCode', 'barcodes', 'soldBy', 'priceBasis', 'costMinor', 'netWeightGrams', 'grossWeightGrams', 'volumeMl'], noun: 'product' },
});

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

/** The brand's shape as "catalog.fields" and "catalog.itemNoun" hold it (as the engine reads them); anything else is absent. */
export function shapeOf(fields: FieldsByBrand | null, nouns: NounsByBrand | null, brand: string): ShapeName {
  const list = fields?.[brand];
  const noun = nouns?.[brand];
  for (const name of ['restaurant', 'retail'] as const)
    if (list && sameList(list, SHAPES[name].fields) && noun === SHAPES[name].noun) return name;
  return 'absent';
}

/** The fields the editor shows for the brand: its stored list, else every field. */
export function shownFields(fields: FieldsByBrand | null, brand: string): EditorField[] {
  const list = fields?.[brand];
  if (!list) return [...EDITOR_FIELDS];
  return EDITOR_FIELDS.filter((f) => list.includes(f));
}

/** The brand's word for an item: its stored noun, else "item". */
export function itemNoun(nouns: NounsByBrand | null, brand: string): string {
  const noun = nouns?.[brand];
  return noun !== undefined && noun.trim() !== '' ? noun : 'item';
}

/** Both maps with the brand set to the shape (absent: the brand's entry taken out), other brands kept. */
export function withShape(fields: FieldsByBrand | null, nouns: NounsByBrand | null, brand: string, shape: ShapeName): { fields: FieldsByBrand; nouns: NounsByBrand } {
  const f: FieldsByBrand = { ...fields };
  const n: NounsByBrand = { ...nouns };
  if (shape === 'absent') {
    delete f[brand];
    delete n[brand];
  } else {
    f[brand] = [...SHAPES[shape].fields];
    n[brand] = SHAPES[shape].noun;
  }
  return { fields: f, nouns: n };
}
