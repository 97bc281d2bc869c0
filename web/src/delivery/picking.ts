// Packing a store listing's order at the counter: who holds the order's picking claim, the whole
// picture each change sends (packed counts, unavailable lines, their replacements) and the bag's
// total against what was ordered.
import type { ExternalItem, ExternalOrderPickingView, ExternalOrderPickUpdatePayload, ExternalPickCount, ExternalPickReplacement } from '../generated/records';
import { allTexts, localised, type CatalogItem } from '../order/catalog/catalog';

export type Picture = { packed: ExternalPickCount[]; unavailable: string[]; replacements: ExternalPickReplacement[] };
export type Claim = { kind: 'free' } | { kind: 'mine' } | { kind: 'other'; staffId: string; deviceId: string };

export function pictureOf(picking: ExternalOrderPickingView | null): Picture {
  return { packed: picking?.packed ?? [], unavailable: picking?.unavailable ?? [], replacements: picking?.replacements ?? [] };
}

export function claimOf(picking: ExternalOrderPickingView | null, deviceId: string | null): Claim {
  if (!picking?.pickerDeviceId) return { kind: 'free' };
  if (picking.pickerDeviceId === deviceId) return { kind: 'mine' };
  return { kind: 'other', staffId: picking.pickerStaffId ?? '', deviceId: picking.pickerDeviceId };
}

/** A line's packed count set, never below 0 nor above what was ordered. */
export function withCount(p: Picture, line: Pick<ExternalItem, 'externalId' | 'qty'>, count: number, qtyMilli?: number): Picture {
  const kept = Math.max(0, Math.min(line.qty, Math.round(count)));
  const entry: ExternalPickCount = { externalId: line.externalId, count: kept, ...(qtyMilli !== undefined ? { qtyMilli } : {}) };
  return { ...p, packed: [...p.packed.filter((c) => c.externalId !== line.externalId), entry] };
}

/** A line marked unavailable or back; a line back in stock loses its replacements. */
export function withUnavailable(p: Picture, externalId: string, unavailable: boolean): Picture {
  const others = p.unavailable.filter((id) => id !== externalId);
  return unavailable
    ? { ...p, unavailable: [...others, externalId] }
    : { ...p, unavailable: others, replacements: p.replacements.filter((r) => r.forExternalId !== externalId) };
}

const MAX_CHOICES = 40;

/** What may stand in for an unavailable line: the brand's active items in stock, by a search on the name, at most 40. */
export function replacementChoices(items: readonly CatalogItem[], search: string): CatalogItem[] {
  const wanted = search.trim().toLocaleLowerCase();
  const matches = (i: CatalogItem) => wanted === '' || allTexts(i.name).some((n) => n.toLocaleLowerCase().includes(wanted));
  return items.filter((i) => i.active && i.inStock && matches(i)).slice(0, MAX_CHOICES);
}

/**
 * The line's one replacement, at least one of it. The platform gets the product's code (else its
 * id) and its English name, as it gets the reasons, whatever this screen speaks.
 */
export function withReplacement(p: Picture, line: Pick<ExternalItem, 'externalId'>, item: CatalogItem, qty: number): Picture {
  const replacement: ExternalPickReplacement = {
    forExternalId: line.externalId, sku: item.itemCode ?? item.id, name: localised(item.name, 'en'), qty: Math.max(1, Math.round(qty)),
    unitPriceMinor: item.priceMinor, catalogItemId: item.id,
  };
  return { ...p, replacements: [...p.replacements.filter((r) => r.forExternalId !== line.externalId), replacement] };
}

/** What "external_order.pick_update" carries: the whole picture, replacements only for unavailable lines. */
export function pickUpdate(externalOrderId: string, p: Picture): ExternalOrderPickUpdatePayload {
  return { externalOrderId, packed: p.packed, unavailable: p.unavailable, replacements: p.replacements.filter((r) => p.unavailable.includes(r.forExternalId)) };
}

/**
 * What a line sold by weight or volume was ordered and packed at, in thousandths of its unit: the
 * packed amount is the weighed one, none until the line is weighed or while it is unavailable.
 */
export function weighedAmounts(line: ExternalItem, p: Picture): { ordered: number; packed: number | null; unit: string } | null {
  if (!line.measure) return null;
  const weighed = p.unavailable.includes(line.externalId) ? undefined : p.packed.find((c) => c.externalId === line.externalId)?.qtyMilli;
  return { ordered: line.measure.quantityMilli, packed: weighed ?? null, unit: line.measure.unit };
}

const linePrice = (line: ExternalItem) => line.unitPriceMinor + (line.modifiers ?? []).reduce((sum, m) => sum + (m.priceDeltaMinor ?? 0), 0);

/**
 * The bag against the order: the old total is every line's price with its modifiers times the
 * quantity; the bag counts the packed quantities (never above the ordered) of the available lines,
 * a weighed line by the share of its ordered amount packed, plus the replacements.
 */
export function bagTotals(items: readonly ExternalItem[], p: Picture): { bag: number; was: number } {
  let was = 0;
  let bag = 0;
  for (const line of items) {
    const price = linePrice(line);
    was += price * line.qty;
    if (p.unavailable.includes(line.externalId)) continue;
    const packed = p.packed.find((c) => c.externalId === line.externalId);
    if (!packed) continue;
    const ordered = line.measure?.quantityMilli ?? 0;
    if (ordered > 0 && packed.qtyMilli != null) bag += Math.round(price * line.qty * Math.min(packed.qtyMilli, ordered) / ordered);
    else bag += price * Math.min(packed.count, line.qty);
  }
  for (const r of pickUpdate('', p).replacements ?? []) bag += r.unitPriceMinor * r.qty;
  return { bag, was };
}
