// A second tap on the same dish raises the quantity of its pending line instead of adding another,
// as long as the line is the same dish in every way that reaches the kitchen or the bill.
import type { OrderView, OrderItemView } from '../../generated/records';
import { modifierSetKey, type Modifier } from '../../order/entry/modifiers';

export type Addition = {
  catalogItemId: string;
  brand: string;
  note: string | null;
  course: number | null;
  modifiers: readonly Pick<Modifier, 'groupId' | 'modifierId'>[];
};

const noteOf = (note: string | null | undefined) => note ?? '';

export function mergeKey(addition: Addition): string {
  return JSON.stringify([addition.catalogItemId, addition.brand, noteOf(addition.note), addition.course ?? null, modifierSetKey(addition.modifiers)]);
}

const lineKey = (line: OrderItemView) =>
  mergeKey({ catalogItemId: line.catalogItemId, brand: line.brand, note: line.note, course: line.course, modifiers: line.modifiers });

/** The pending, unmeasured, undiscounted line the addition merges into, if any. */
export function mergeTarget(order: Pick<OrderView, 'items' | 'discounts'>, addition: Addition): OrderItemView | null {
  const discounted = new Set(order.discounts.map((d) => d.orderItemId).filter((id) => id !== null));
  const key = mergeKey(addition);
  return order.items.find((line) => line.status === 'pending' && line.measure === null && !discounted.has(line.id) && lineKey(line) === key) ?? null;
}
