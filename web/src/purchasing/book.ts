// The buyer's figures: line and order totals, a unit cost from a pack cost, what is still to come
// on each line and what a stock unit needs reordering. All in integers; a figure whose factors or
// result would pass 2^53 − 1 is not formed rather than shown rounded. Pure.
import type { PurchaseLine, PurchaseOrder, PurchaseReceiptView, StockUnitView, Supplier } from '../generated/records';

const LIMIT = BigInt(Number.MAX_SAFE_INTEGER);

/** a × b within the limit, else null. */
function product(a: number, b: number): bigint | null {
  const p = BigInt(a) * BigInt(b);
  return p > LIMIT || p < -LIMIT ? null : p;
}

/** round(n / d), halves upward, for n ≥ 0 and d > 0. */
const halfUp = (n: bigint, d: bigint): number => Number((2n * n + d) / (2n * d));

export type Figure = { ok: true; minor: number } | { ok: false; why: 'not_quoted' | 'whole_packs' | 'too_large' };

const failed = (why: 'not_quoted' | 'whole_packs' | 'too_large'): Figure => ({ ok: false, why });

type Costed = Pick<PurchaseLine, 'qtyMilli' | 'packMilli' | 'unitCostMinor' | 'packCostMinor'>;

/** A line's total: whole packs at the pack cost, else the quantity at the unit cost. */
export function lineTotal(line: Costed): Figure {
  if (line.packCostMinor !== null && line.packMilli !== null) {
    if (line.packMilli <= 0 || line.qtyMilli % line.packMilli !== 0) return failed('whole_packs');
    const total = product(line.qtyMilli / line.packMilli, line.packCostMinor);
    return total === null ? failed('too_large') : { ok: true, minor: Number(total) };
  }
  if (line.unitCostMinor !== null) {
    const scaled = product(line.qtyMilli, line.unitCostMinor);
    return scaled === null ? failed('too_large') : { ok: true, minor: halfUp(scaled, 1000n) };
  }
  return failed('not_quoted');
}

/** The order's total: every line's, or the first line's failure. */
export function orderTotal(lines: readonly Costed[]): Figure {
  let sum = 0n;
  let missing: Figure | null = null;
  for (const line of lines) {
    const total = lineTotal(line);
    if (!total.ok) {
      // A line that cannot be totalled tells more than one that is merely not quoted.
      if (total.why !== 'not_quoted') return total;
      missing = total;
      continue;
    }
    sum += BigInt(total.minor);
    if (sum > LIMIT) return failed('too_large');
  }
  return missing ?? { ok: true, minor: Number(sum) };
}

/** The unit cost a pack cost gives, rounded halves upward; null for a pack size of 0 or a figure too large. */
export function unitCostOfPack(packCostMinor: number, packMilli: number): number | null {
  if (packMilli <= 0) return null;
  const scaled = product(packCostMinor, 1000);
  return scaled === null ? null : halfUp(scaled, BigInt(packMilli));
}

/** The receipts of each order, grouped once for the whole book. */
export function receiptsByOrder(receipts: readonly PurchaseReceiptView[]): Map<string, PurchaseReceiptView[]> {
  const byOrder = new Map<string, PurchaseReceiptView[]>();
  for (const view of receipts) {
    const list = byOrder.get(view.receipt.purchaseOrderId);
    if (list) list.push(view);
    else byOrder.set(view.receipt.purchaseOrderId, [view]);
  }
  return byOrder;
}

/** What is still to come on each line of the order: ordered less what receipts not reversed brought. */
export function outstanding(order: Pick<PurchaseOrder, 'lines'>, receipts: readonly PurchaseReceiptView[]): Map<string, number> {
  const left = new Map(order.lines.map((l) => [l.id, l.qtyMilli]));
  for (const view of receipts) {
    if (view.reversed) continue;
    for (const line of view.receipt.lines) {
      const before = left.get(line.purchaseLineId);
      if (before !== undefined) left.set(line.purchaseLineId, before - line.delivery.qtyMilli);
    }
  }
  return left;
}

export const hasOutstanding = (left: ReadonlyMap<string, number>) => [...left.values()].some((q) => q > 0);

type Levels = Pick<StockUnitView, 'onHandMilli' | 'reservedMilli' | 'reorderMilli' | 'parMilli' | 'packMilli'>;

/** On hand less reserved; null while the unit has not been counted. */
export const availableOf = (u: Levels): number | null => (u.onHandMilli === null ? null : u.onHandMilli - u.reservedMilli);

/**
 * What to order of a unit at or below its reorder level: up to par, in whole packs when it comes
 * in packs; null when it needs nothing, has no par, or the figure cannot be formed.
 */
export function reorderNeed(u: Levels): number | null {
  const available = availableOf(u);
  if (u.reorderMilli === null || available === null || available > u.reorderMilli || u.parMilli === null) return null;
  const short = u.parMilli - available;
  if (!Number.isSafeInteger(short) || short <= 0) return null;
  if (u.packMilli === null || u.packMilli <= 0) return short;
  const need = product(Math.ceil(short / u.packMilli), u.packMilli);
  return need === null ? null : Number(need);
}

/** Whether a unit can be put on an order: not archived and not made to order. */
export const orderable = (u: Pick<StockUnitView, 'archivedAt' | 'mode'>) => u.archivedAt === null && u.mode !== 'expanded';

/** The units a draft can add, found by name without regard to case, the first 50 by name. */
export function searchUnits<U extends Pick<StockUnitView, 'id' | 'archivedAt' | 'mode'>>(units: readonly U[], nameOf: (u: U) => string, text: string, limit = 50): U[] {
  const needle = text.trim().toLocaleLowerCase();
  return units
    .filter((u) => orderable(u) && nameOf(u).toLocaleLowerCase().includes(needle))
    .sort((a, b) => nameOf(a).localeCompare(nameOf(b)))
    .slice(0, limit);
}

export const activeSuppliers = (suppliers: readonly Supplier[]) => suppliers.filter((s) => !s.archived);

/** The quantity a line dialog's text gives, in thousandths: whole packs, or units to three decimals. */
export function enteredQty(text: string, packMilli: number | null): number | null {
  const typed = text.trim().replace(',', '.');
  if (packMilli !== null) {
    if (!/^\d+$/.test(typed)) return null;
    const qty = product(Number(typed), packMilli);
    return qty === null || qty <= 0n ? null : Number(qty);
  }
  const match = /^(\d+)(?:\.(\d{1,3}))?$/.exec(typed);
  if (!match) return null;
  const whole = product(Number(match[1]), 1000);
  if (whole === null) return null;
  const qty = whole + BigInt((match[2] ?? '').padEnd(3, '0'));
  return qty <= 0n || qty > LIMIT ? null : Number(qty);
}

/** A real calendar date written YYYY-MM-DD. */
export function isCalendarDate(text: string): boolean {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return false;
  const [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const day = new Date(Date.UTC(y, m - 1, d));
  return day.getUTCFullYear() === y && day.getUTCMonth() === m - 1 && day.getUTCDate() === d;
}

export type SupplierDraft = Pick<Supplier, 'name' | 'identifiers'>;

export const MAX_IDENTIFIERS = 20;

/** A supplier can be saved with a name and identifiers of a two-letter country, a kind and a value. */
export function supplierSavable(s: SupplierDraft): boolean {
  const ids = s.identifiers ?? [];
  return s.name.trim() !== '' && ids.length <= MAX_IDENTIFIERS
    && ids.every((i) => /^[A-Za-z]{2}$/.test(i.country.trim()) && i.kind.trim() !== '' && i.value.trim() !== '');
}

export const MAX_LINES = 200;
