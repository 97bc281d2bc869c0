// The catalog shapes: which item fields the catalog editor shows for a brand ("catalog.fields")
// and what it calls an item ("catalog.itemNoun"), both maps by brand. The catalog tab and the
// first-run wizard write them.
import { isObject } from '../../platform/guards';

type Json = Record<string, unknown>;
const isRecord = isObject;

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

const sameList = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((x, i) => x === b[i]);

/** The brand's shape as "catalog.fields" and "catalog.itemNoun" hold it; anything else reads as absent. */
export function shapeOf(fields: unknown, nouns: unknown, brand: string): ShapeName {
  const list = isRecord(fields) ? fields[brand] : undefined;
  const noun = isRecord(nouns) ? nouns[brand] : undefined;
  for (const name of ['restaurant', 'retail'] as const)
    if (Array.isArray(list) && sameList(list, SHAPES[name].fields) && noun === SHAPES[name].noun) return name;
  return 'absent';
}

/** The fields the editor shows for the brand: its stored list, else every field. */
export function shownFields(fields: unknown, brand: string): EditorField[] {
  const list = isRecord(fields) ? fields[brand] : undefined;
  if (!Array.isArray(list)) return [...EDITOR_FIELDS];
  return EDITOR_FIELDS.filter((f) => list.includes(f));
}

/** The brand's word for an item: its stored noun, else "item". */
export function itemNoun(nouns: unknown, brand: string): string {
  const noun = isRecord(nouns) ? nouns[brand] : undefined;
  return typeof noun === 'string' && noun.trim() !== '' ? noun : 'item';
}

/** Both maps with the brand set to the shape (absent: the brand's entry taken out), other brands kept. */
export function withShape(fields: unknown, nouns: unknown, brand: string, shape: ShapeName): { fields: Json; nouns: Json } {
  const f: Json = isRecord(fields) ? { ...fields } : {};
  const n: Json = isRecord(nouns) ? { ...nouns } : {};
  if (shape === 'absent') {
    delete f[brand];
    delete n[brand];
  } else {
    f[brand] = [...SHAPES[shape].fields];
    n[brand] = SHAPES[shape].noun;
  }
  return { fields: f, nouns: n };
}
