// What is still to be made across the board, by dish and by the way it is made.
import type { OrderItemModifierView } from '../generated/records';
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
