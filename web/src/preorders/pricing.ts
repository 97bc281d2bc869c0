// How a pre-order's new and changed lines are priced: with the list of the first price rule that
// matches a take-away now (order/catalog/dayparts), in the venue's currency only; the master
// prices them the same way and refuses a line that differs.
import { listDelta, listPrice, type PriceList } from '../order/catalog/pricing';
import type { EditorLine } from './rules';

/** A menu item as pricing needs it: its price and each option's delta by "group/option". */
export type MenuPrice = { priceMinor: number; deltas: ReadonlyMap<string, number> };

/**
 * A line as the screen shows it under `list`: a stored line left as it was keeps its stored
 * prices; any other takes the item's and its options' present prices (unchanged where the menu no
 * longer has them).
 */
export function pricedLine(line: EditorLine, menu: (brand: string, itemId: string) => MenuPrice | null, list: PriceList | null): EditorLine {
  if (line.stamped && !line.edited) return line;
  const item = menu(line.brand, line.catalogItemId);
  if (!item) return line;
  return {
    ...line,
    unitPriceMinor: listPrice({ id: line.catalogItemId, priceMinor: item.priceMinor }, list),
    modifiers: line.modifiers.map((m) => {
      const delta = item.deltas.get(`${m.groupId}/${m.modifierId}`);
      return delta === undefined ? m : { ...m, priceDeltaMinor: listDelta(line.catalogItemId, delta, list) };
    }),
  };
}

/** A quantity change: a stored line brought back to its stored quantity is as stored again. */
export function withQty(line: EditorLine, qty: number): EditorLine {
  if (line.stamped && qty === line.stamped.qty) {
    return { ...line, qty, unitPriceMinor: line.stamped.unitPriceMinor, modifiers: (line.stamped.modifiers ?? []).map((m) => ({ ...m, kind: m.kind ?? 'add' })), edited: false };
  }
  return { ...line, qty, edited: true };
}
