// The sales tab's arithmetic: which item rows pass the filters, the rows merged per item with a
// breakdown by channel, revenue by daypart or customer group, the cost summary and an item's
// margin, and the item dialog's days and weekdays.
import type { ReportItemDayRow, ReportItemRow } from '../../generated/records';
import { roundedDiv } from '../frame/rounding';
import { addDays } from '../frame/ranges';

export const ALL = '__all__';
/** The platform filter's value for the venue's own orders. */
export const OWN = '__own__';
/** The customer-group key of a row without one of the venue's groups. */
export const NO_GROUP = '__none__';

export type SalesFilters = { brand: string; channel: string; platform: string; daypart: string; group: string; section: string; search: string };
export const NO_FILTERS: SalesFilters = { brand: ALL, channel: ALL, platform: ALL, daypart: ALL, group: ALL, section: ALL, search: '' };

export const filtersSet = (f: SalesFilters) => f.search.trim() !== '' || (['brand', 'channel', 'platform', 'daypart', 'group', 'section'] as const).some((k) => f[k] !== ALL);

/** The group a row counts under: its own when the venue still has it, else none. */
export const groupOf = (row: ReportItemRow, groups: readonly string[]) => (row.customerGroupId && groups.includes(row.customerGroupId) ? row.customerGroupId : NO_GROUP);

/** Whether a row passes every set filter; `leaveOut` names one filter not applied. */
export function passes(row: ReportItemRow, f: SalesFilters, groups: readonly string[], sectionOf: (brand: string, item: string) => string | undefined, leaveOut?: 'daypart' | 'group'): boolean {
  if (f.brand !== ALL && row.brand !== f.brand) return false;
  if (f.channel !== ALL && row.channel !== f.channel) return false;
  if (f.platform !== ALL && (f.platform === OWN ? row.platform !== null && row.platform !== '' : row.platform !== f.platform)) return false;
  if (leaveOut !== 'daypart' && f.daypart !== ALL && row.daypart !== f.daypart) return false;
  if (leaveOut !== 'group' && f.group !== ALL && groupOf(row, groups) !== f.group) return false;
  if (f.section !== ALL && sectionOf(row.brand, row.catalogItemId) !== f.section) return false;
  const search = f.search.trim().toLowerCase();
  return search === '' || row.name.toLowerCase().includes(search);
}

export type ChannelPart = { channel: string; qty: number; qtyMilli: number; grossMinor: number };
export type Item = Omit<ReportItemRow, 'channel' | 'daypart' | 'customerGroupId' | 'platform'> & { channels: ChannelPart[] };

const SUMMED = ['qty', 'qtyMilli', 'grossMinor', 'discountMinor', 'netMinor', 'costMinor', 'costedNetMinor', 'costedLines', 'uncostedLines', 'costedQtyMilli',
  'returnedQtyMilli', 'returnedNetMinor', 'returnedCostedNetMinor', 'returnedCostedQtyMilli', 'returnedCostMinor'] as const;

/** The rows merged per (brand, item): numbers summed, name and measure from the first row; by
 *  gross, then name, or by quantity while money is held back. */
export function mergeItems(rows: readonly ReportItemRow[], held: boolean): Item[] {
  const byKey = new Map<string, Item>();
  for (const row of rows) {
    const key = `${row.brand}\u0000${row.catalogItemId}`;
    let item = byKey.get(key);
    if (!item) {
      const { channel: _c, daypart: _d, customerGroupId: _g, platform: _p, ...rest } = row;
      item = { ...rest, channels: [] };
      for (const k of SUMMED) item[k] = 0;
      byKey.set(key, item);
    }
    for (const k of SUMMED) item[k] += row[k];
    let part = item.channels.find((c) => c.channel === row.channel);
    if (!part) item.channels.push((part = { channel: row.channel, qty: 0, qtyMilli: 0, grossMinor: 0 }));
    part.qty += row.qty;
    part.qtyMilli += row.qtyMilli;
    part.grossMinor += row.grossMinor;
  }
  const items = [...byKey.values()];
  for (const item of items) item.channels.sort((a, b) => (a.channel < b.channel ? -1 : a.channel > b.channel ? 1 : 0));
  const byName = (a: Item, b: Item) => a.name.localeCompare(b.name);
  return items.sort((a, b) => (held ? b.qtyMilli - a.qtyMilli : b.grossMinor - a.grossMinor) || byName(a, b));
}

export type Share = { key: string; grossMinor: number };

/** Gross per key, keys in the configured order first, the others sorted after, `last` at the end. */
export function grossBy(rows: readonly ReportItemRow[], keyOf: (row: ReportItemRow) => string, order: readonly string[], last?: string): Share[] {
  const sums = new Map<string, number>();
  for (const row of rows) sums.set(keyOf(row), (sums.get(keyOf(row)) ?? 0) + row.grossMinor);
  const rank = (key: string) => (key === last ? order.length + 1 : order.includes(key) ? order.indexOf(key) : order.length);
  return [...sums.entries()].map(([key, grossMinor]) => ({ key, grossMinor }))
    .sort((a, b) => rank(a.key) - rank(b.key) || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
}

/** One decimal of a per cent, `part` over `whole`, in integer arithmetic (halves away from zero). */
export function percentOneDecimal(part: number, whole: number): string {
  const tenths = roundedDiv(BigInt(part) * 1000n, BigInt(whole));
  const sign = tenths < 0n ? '-' : '';
  const abs = tenths < 0n ? -tenths : tenths;
  return `${sign}${abs / 10n}.${abs % 10n}`;
}

export type CostSummary =
  | { kind: 'none' }
  | { kind: 'costed'; cost: number; net: number; margin: number; pct: string | null; costedLines: number; uncostedLines: number };

/** The cost of sales over the listed items, returns taken off. */
export function costSummary(items: readonly Item[]): CostSummary | null {
  const costedLines = items.reduce((s, i) => s + i.costedLines, 0);
  const uncostedLines = items.reduce((s, i) => s + i.uncostedLines, 0);
  if (costedLines === 0 && uncostedLines === 0) return null;
  if (costedLines === 0) return { kind: 'none' };
  const cost = items.reduce((s, i) => s + i.costMinor - i.returnedCostMinor, 0);
  const net = items.reduce((s, i) => s + i.costedNetMinor - i.returnedCostedNetMinor, 0);
  const margin = net - cost;
  return { kind: 'costed', cost, net, margin, pct: net > 0 ? percentOneDecimal(margin, net) : null, costedLines, uncostedLines };
}

/** An item's margin per cent, "no cost" when it has only uncosted lines, else nothing to show. */
export function itemMargin(item: Item): string | 'no_cost' | null {
  const net = item.costedNetMinor - item.returnedCostedNetMinor;
  if (item.costedLines > 0 && net > 0) return percentOneDecimal(net - (item.costMinor - item.returnedCostMinor), net);
  if (item.costedLines === 0 && item.uncostedLines > 0) return 'no_cost';
  return null;
}

/** Each part's width in per cent of the largest. */
export const relative = (values: readonly number[]) => {
  const top = Math.max(0, ...values);
  return values.map((v) => (top > 0 ? (Math.max(0, v) * 100) / top : 0));
};

/** The dates of a range, both ends, at most the last 400. */
export function datesOf(from: string, to: string): string[] {
  const out: string[] = [];
  for (let d = to; d >= from && out.length < 400; d = addDays(d, -1)) out.push(d);
  return out.reverse();
}

export type DayLabel = 'weekday' | 'short';
/** Weekday and day for a range of at most 14 days, else the short date. */
export const dayLabelKind = (days: number): DayLabel => (days <= 14 ? 'weekday' : 'short');

/** Pieces sold per date of the range. */
export function piecesByDate(dates: readonly string[], rows: readonly ReportItemDayRow[]): number[] {
  const by = new Map<string, number>();
  for (const r of rows) by.set(r.businessDate, (by.get(r.businessDate) ?? 0) + r.qty);
  return dates.map((d) => by.get(d) ?? 0);
}

/** Per weekday (Monday 0) in `order`, the average pieces over the days of that weekday in the
 *  range, one decimal; null for a weekday the range does not hold. */
export function weekdayAverages(dates: readonly string[], pieces: readonly number[], order: readonly number[]): { weekday: number; average: string | null }[] {
  const sums = new Array<number>(7).fill(0);
  const days = new Array<number>(7).fill(0);
  dates.forEach((d, i) => {
    const wd = (new Date(`${d}T12:00:00Z`).getUTCDay() + 6) % 7;
    sums[wd]! += pieces[i]!;
    days[wd]! += 1;
  });
  return order.map((weekday) => ({
    weekday,
    average: days[weekday]! > 0 ? (() => {
      const tenths = roundedDiv(BigInt(sums[weekday]!) * 10n, BigInt(days[weekday]!));
      return `${tenths / 10n}.${tenths % 10n}`;
    })() : null,
  }));
}

/** The dialog's tiles: pieces, gross, net after discounts (never below 0) and gross per piece. */
export function dishTotals(rows: readonly ReportItemDayRow[]) {
  const qty = rows.reduce((s, r) => s + r.qty, 0);
  const qtyMilli = rows.reduce((s, r) => s + r.qtyMilli, 0);
  const gross = rows.reduce((s, r) => s + r.grossMinor, 0);
  const discount = rows.reduce((s, r) => s + r.discountMinor, 0);
  return { qty, qtyMilli, gross, discount, net: Math.max(gross - discount, 0), average: qty > 0 ? Number(roundedDiv(BigInt(gross), BigInt(qty))) : null };
}
