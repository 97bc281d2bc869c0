// The stock tabs' lists: the ticked delivery fields in their fixed order, and the list of places
// with one more added. The stored texts are the engine's to read (readSettings cleans them).
export const DELIVERY_FIELDS = ['cost', 'lot', 'expiry'] as const;
export type DeliveryField = (typeof DELIVERY_FIELDS)[number];

/** The fields ticked after one tick changes, in the fixed order. */
export function tickField(ticked: readonly string[], field: DeliveryField, on: boolean): DeliveryField[] {
  return DELIVERY_FIELDS.filter((f) => (f === field ? on : ticked.includes(f)));
}

/** The list with `typed` added; null when it is blank or already listed. */
export function withPlace(places: readonly string[], typed: string): string[] | null {
  const place = typed.trim();
  if (place === '' || places.includes(place)) return null;
  return [...places, place];
}
