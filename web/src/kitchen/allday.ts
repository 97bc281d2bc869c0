// What is still to be made across the board, by dish and by the way it is made.
import type { OrderItemModifierView } from '../generated/records';
import { isObject } from '../platform/guards';
import { isVoided, type Ticket } from './lanes';

export type Variant = { key: string; modifiers: OrderItemModifierView[]; toStart: number; cooking: number };
export type AllDayRow = {
  key: string;
  name: string;
  measure: string | null;
  plates: number;
  toStart: number;
  cooking: number;
  variants: Variant[];
};
export type AllDay = { rows: AllDayRow[]; heldForLater: number };

const variantKey = (modifiers: readonly OrderItemModifierView[]) =>
  modifiers.map((m) => `${m.kind}:${m.modifierId}`).sort().join('|');

/** Rows for the lines not yet ready; a held ticket's lines only count as held for later. */
export function allDay(tickets: readonly Ticket[], held: (ticket: Ticket) => boolean, collator: Intl.Collator): AllDay {
  const rows = new Map<string, AllDayRow>();
  let heldForLater = 0;
  for (const ticket of tickets) {
    const isHeldNow = held(ticket);
    for (const line of ticket.items) {
      if (isVoided(line) || (line.kitchenState !== 'new' && line.kitchenState !== 'in_progress')) continue;
      if (isHeldNow) {
        heldForLater += line.qty;
        continue;
      }
      const key = `${line.brand}/${line.catalogItemId}`;
      let row = rows.get(key);
      if (!row) rows.set(key, (row = { key, name: line.name, measure: line.measure, plates: 0, toStart: 0, cooking: 0, variants: [] }));
      const vKey = variantKey(line.modifiers);
      let variant = row.variants.find((v) => v.key === vKey);
      if (!variant) row.variants.push((variant = { key: vKey, modifiers: line.modifiers, toStart: 0, cooking: 0 }));
      const amount = line.measure ? line.qtyMilli : line.qty;
      const part = line.kitchenState === 'new' ? 'toStart' : 'cooking';
      row.plates += line.qty;
      row[part] += amount;
      variant[part] += amount;
    }
  }
  for (const row of rows.values()) {
    row.variants.sort((a, b) => (a.key === '' ? -1 : b.key === '' ? 1 : b.toStart + b.cooking - (a.toStart + a.cooking)));
  }
  const sorted = [...rows.values()].sort((a, b) => b.plates - a.plates || collator.compare(a.name, b.name));
  return { rows: sorted, heldForLater };
}

/** The lines of the board that belong to a row, to highlight their cards. */
export const rowKeyOf = (line: { brand: string; catalogItemId: string }) => `${line.brand}/${line.catalogItemId}`;

/** A stock unit drawn by a dish or a modifier option, in thousandths of its measure per piece. */
export type Component = { unit: string; perMilli: number };
/** Components by "brand/item" and "brand/item/group/option". */
export type Components = Map<string, Component[]>;
export type IngredientRow = { unit: string; name: string; measure: string | null; toStartMilli: number; cookingMilli: number };

function componentList(value: unknown): Component[] {
  if (!Array.isArray(value)) return [];
  const out: Component[] = [];
  for (const entry of value) {
    if (!isObject(entry) || typeof entry.unit !== 'string' || entry.unit === '') continue;
    // As the engine draws stock: perMilli, else whole units in `per`, else one whole unit.
    const milli = typeof entry.perMilli === 'number' ? entry.perMilli : typeof entry.per === 'number' ? entry.per * 1000 : 1000;
    if (Number.isFinite(milli)) out.push({ unit: entry.unit, perMilli: milli });
  }
  return out;
}

const records = (value: unknown): Record<string, unknown>[] => (Array.isArray(value) ? value.filter(isObject) : []);

/** Every item of a catalog document, its sections followed into their subsections. */
export function catalogItems(menu: unknown): Record<string, unknown>[] {
  const out: Record<string, unknown>[] = [];
  const walk = (sections: unknown) => {
    for (const section of records(sections)) {
      out.push(...records(section.items));
      walk(section.sections);
    }
  };
  // A stored document holds its brands, each with its sections; a bare {sections} reads the same.
  if (!isObject(menu)) return out;
  if (Array.isArray(menu.brands)) for (const brand of records(menu.brands)) walk(brand.sections);
  else walk(menu.sections);
  return out;
}

/** The stock components a brand's catalog names, for the items and each modifier option. */
export function componentsOf(brand: string, items: readonly Record<string, unknown>[], into: Components = new Map()): Components {
  for (const item of items) {
    if (typeof item.id !== 'string') continue;
    const own = componentList(item.stockComponents);
    if (own.length > 0) into.set(`${brand}/${item.id}`, own);
    for (const group of records(item.modifications)) {
      if (typeof group.slug !== 'string') continue;
      for (const option of records(group.options)) {
        const list = componentList(option.stockComponents);
        if (typeof option.slug === 'string' && list.length > 0) into.set(`${brand}/${item.id}/${group.slug}/${option.slug}`, list);
      }
    }
  }
  return into;
}

/** What the lines still to be made draw from stock, by stock unit, largest total first. */
export function ingredients(
  tickets: readonly Ticket[],
  held: (ticket: Ticket) => boolean,
  components: Components,
  units: readonly { id: string; name: string | null; unit: string | null }[],
): IngredientRow[] {
  const rows = new Map<string, IngredientRow>();
  const unitOf = new Map(units.map((u) => [u.id, u]));
  for (const ticket of tickets) {
    if (held(ticket)) continue;
    for (const line of ticket.items) {
      if (isVoided(line) || (line.kitchenState !== 'new' && line.kitchenState !== 'in_progress')) continue;
      // Pieces, or the measured amount in whole units.
      const quantity = line.measure ? line.qtyMilli / 1000 : line.qty;
      const drawn = [
        ...(components.get(`${line.brand}/${line.catalogItemId}`) ?? []),
        ...line.modifiers.flatMap((m) => components.get(`${line.brand}/${line.catalogItemId}/${m.groupId}/${m.modifierId}`) ?? []),
      ];
      for (const { unit, perMilli } of drawn) {
        let row = rows.get(unit);
        if (!row) {
          const known = unitOf.get(unit);
          rows.set(unit, (row = { unit, name: known?.name || unit, measure: known?.unit ?? null, toStartMilli: 0, cookingMilli: 0 }));
        }
        const milli = Math.round(perMilli * quantity);
        if (line.kitchenState === 'new') row.toStartMilli += milli;
        else row.cookingMilli += milli;
      }
    }
  }
  return [...rows.values()].sort((a, b) => b.toStartMilli + b.cookingMilli - (a.toStartMilli + a.cookingMilli));
}
