// The figures of the delivery analytics tab, worked out from the rows of the two platform reports.
// Pure functions only: the tab reads, these count. Rounding sends halves toward positive infinity,
// which Math.round does for the quotients here and roundDiv does for integer money.
import type { PlatformItemRow, PlatformOrderRow } from '../../generated/records';
import { termsFor, type CommissionTerms, type TermsByListing } from './terms';

export const KNOWN_PLATFORMS: readonly string[] = ['wolt', 'glovo', 'bolt', 'deliveroo', 'deliveryhero', 'ubereats', 'direct'];
const LABELS: Record<string, string> = {
  wolt: 'Wolt', glovo: 'Glovo', bolt: 'Bolt Food', deliveroo: 'Deliveroo', deliveryhero: 'Delivery Hero', ubereats: 'Uber Eats', direct: 'Corvanto',
};

export function analyticsPlatformLabel(platform: string): string {
  return LABELS[platform] ?? (platform ? platform[0]!.toUpperCase() + platform.slice(1) : platform);
}

/** The chart colour slot 1 to 5. */
export function platformSlot(platform: string): number {
  const at = KNOWN_PLATFORMS.indexOf(platform);
  return at < 0 ? 5 : (at % 5) + 1;
}

/** The known platforms in their order, then the others by text. */
export function platformOrder(platforms: Iterable<string>): string[] {
  const known = KNOWN_PLATFORMS;
  const unique = [...new Set(platforms)];
  return [
    ...known.filter((p) => unique.includes(p)),
    ...unique.filter((p) => !known.includes(p)).sort(),
  ];
}

// Every card of the tab groups the same order rows by platform: the grouping of a list is kept
// while the list lives. Rows are never changed in place.
const grouped = new WeakMap<readonly PlatformOrderRow[], [string, PlatformOrderRow[]][]>();
function ordersByPlatform(rows: readonly PlatformOrderRow[]): [string, PlatformOrderRow[]][] {
  let out = grouped.get(rows);
  if (!out) grouped.set(rows, (out = byPlatform(rows)));
  return out;
}

/** The rows of each platform, the platforms in platform order. */
export function byPlatform<R extends { platform: string }>(rows: readonly R[]): [string, R[]][] {
  const groups = new Map<string, R[]>();
  for (const r of rows) {
    const list = groups.get(r.platform);
    if (list) list.push(r);
    else groups.set(r.platform, [r]);
  }
  return platformOrder(groups.keys()).map((p) => [p, groups.get(p)!]);
}

/** a ÷ b for integers, b > 0, to the nearest integer with halves upward. */
export function roundDiv(a: number, b: number): number {
  return Math.floor((2 * a + b) / (2 * b));
}

// ---- endings ------------------------------------------------------------------------------------

export const ENDINGS = ['sale', 'live', 'rejected', 'unaccepted', 'cancelled_before', 'cancelled_after_accept', 'cancelled_after_ready', 'voided'] as const;
export type Ending = (typeof ENDINGS)[number];

type EndingFacts = Pick<PlatformOrderRow, 'isSale' | 'status' | 'endReason' | 'localOrderId' | 'lastSyncedState'>;

export function endingOf(row: EndingFacts): Ending {
  if (row.isSale) return 'sale';
  if (row.status === 'pending') return 'live';
  if (row.status === 'rejected') return 'rejected';
  if (row.status === 'cancelled') {
    if (row.endReason === 'unaccepted') return 'unaccepted';
    if (row.localOrderId && (row.lastSyncedState === 'ready' || row.lastSyncedState === 'picked_up')) return 'cancelled_after_ready';
    if (row.localOrderId) return 'cancelled_after_accept';
    return 'cancelled_before';
  }
  return 'voided';
}

// ---- durations ----------------------------------------------------------------------------------

/** The element at min(n, max(1, ⌈q·n⌉)) of the sorted list, counted from 1; null for none. */
export function percentile(seconds: readonly number[], q: number): number | null {
  return seconds.length === 0 ? null : sortedPercentile(sortSeconds(seconds), q);
}

// A typed array sorts numbers by value without a comparator call per pair: a platform's few
// thousand times sort in a fraction of the general sort's time.
const sortSeconds = (seconds: readonly number[]) => Float64Array.from(seconds).sort();
const sortedPercentile = (sorted: Float64Array, q: number) => sorted[Math.min(sorted.length, Math.max(1, Math.ceil(q * sorted.length))) - 1]!;

export function formatDuration(seconds: number | null): string {
  if (seconds === null) return '—';
  if (seconds < 60) return `${seconds}s`;
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, '0')}m`;
}

/** "p50 · p90 p90", or "—" without values. */
export function formatPercentiles(seconds: readonly number[]): string {
  if (seconds.length === 0) return '—';
  const sorted = sortSeconds(seconds);
  return `${formatDuration(sortedPercentile(sorted, 0.5))} · p90 ${formatDuration(sortedPercentile(sorted, 0.9))}`;
}

// ---- per platform -------------------------------------------------------------------------------

export type PlatformSummary = {
  platform: string;
  offers: number;
  endings: Record<Ending, number>;
  revenueMinor: number;
  sales: number;
  averageBasketMinor: number | null;
  share: number | null;
  acceptSeconds: number[];
  readySeconds: number[];
  promised: number;
  late: number;
  refusedReasons: ReasonCount[];
};

export type ReasonCount = { reason: string | null; count: number };

const reasonKey = (reason: string) => reason.toLowerCase().replace(/\s+/g, ' ');

/** End reasons trimmed and grouped case-insensitively with white space runs as one space, first wording kept. */
export function groupReasons(reasons: readonly (string | null)[]): ReasonCount[] {
  const groups = new Map<string, ReasonCount>();
  // Refusals repeat a few wordings many times: each wording is folded once.
  const folded = new Map<string, ReasonCount>();
  for (const raw of reasons) {
    const seen = folded.get(raw ?? '');
    if (seen) {
      seen.count++;
      continue;
    }
    const trimmed = raw?.trim() ?? '';
    const reason = trimmed === '' ? null : trimmed;
    const key = reason === null ? '' : reasonKey(reason);
    let known = groups.get(key);
    if (known) known.count++;
    else groups.set(key, (known = { reason, count: 1 }));
    folded.set(raw ?? '', known);
  }
  return [...groups.values()].sort((a, b) => b.count - a.count || (a.reason ?? '').localeCompare(b.reason ?? ''));
}

const noEndings = (): Record<Ending, number> => ({
  sale: 0, live: 0, rejected: 0, unaccepted: 0, cancelled_before: 0, cancelled_after_accept: 0, cancelled_after_ready: 0, voided: 0,
});

export function summarisePlatforms(rows: readonly PlatformOrderRow[]): PlatformSummary[] {
  const out = ordersByPlatform(rows).map(([platform, mine]): PlatformSummary => {
    const endings = noEndings();
    const refused: (string | null)[] = [];
    const acceptSeconds: number[] = [];
    const readySeconds: number[] = [];
    let revenueMinor = 0;
    let promised = 0;
    let late = 0;
    // One pass: the tab counts tens of thousands of rows before its first paint.
    for (const row of mine) {
      const ending = endingOf(row);
      endings[ending]++;
      if (ending === 'rejected') refused.push(row.endReason);
      revenueMinor += row.revenueMinor;
      if (row.acceptSeconds !== null) acceptSeconds.push(row.acceptSeconds);
      if (row.readySeconds === null) continue;
      readySeconds.push(row.readySeconds);
      if (row.prepTimeMinutes === null) continue;
      promised++;
      if (row.readySeconds > row.prepTimeMinutes * 60) late++;
    }
    return {
      platform,
      offers: mine.length,
      endings,
      revenueMinor,
      sales: endings.sale,
      averageBasketMinor: endings.sale > 0 ? Math.round(revenueMinor / endings.sale) : null,
      share: null,
      acceptSeconds,
      readySeconds,
      promised,
      late,
      refusedReasons: groupReasons(refused),
    };
  });
  const total = out.reduce((sum, p) => sum + p.revenueMinor, 0);
  for (const p of out) p.share = total === 0 ? null : p.revenueMinor / total;
  return out;
}

/** The ending kinds that occur on any platform, in their fixed order. */
export function endingsPresent(summaries: readonly Pick<PlatformSummary, 'endings'>[]): Ending[] {
  return ENDINGS.filter((e) => summaries.some((s) => s.endings[e] > 0));
}

// ---- when orders arrive -------------------------------------------------------------------------

export type ArrivalGrid = { platform: string; cells: (number | null)[][]; peak: { weekday: number; hour: number; value: number } | null };
export type Arrivals = { grids: ArrivalGrid[]; hours: number[]; max: number; holidaysLeftOut: number };

function datesOf(from: string, to: string): string[] {
  const out: string[] = [];
  for (let d = new Date(`${from}T00:00:00Z`); d.toISOString().slice(0, 10) <= to; d.setUTCDate(d.getUTCDate() + 1)) out.push(d.toISOString().slice(0, 10));
  return out;
}

const weekdays = new Map<string, number>();
/** Monday 0 … Sunday 6 of a calendar date; kept, since a report repeats its few dates many times. */
export function weekdayOfDate(date: string): number {
  let wd = weekdays.get(date);
  if (wd === undefined) {
    wd = (new Date(`${date}T12:00:00Z`).getUTCDay() + 6) % 7;
    if (weekdays.size > 4096) weekdays.clear();
    weekdays.set(date, wd);
  }
  return wd;
}

/** Average offers per weekday and hour, over the weekdays the range held; `excluded` dates leave out of both. */
export function arrivals(rows: readonly PlatformOrderRow[], from: string, to: string, rolloverHour: number, excluded: ReadonlySet<string>): Arrivals {
  const days = datesOf(from, to);
  const weekdays = [0, 0, 0, 0, 0, 0, 0];
  let holidaysLeftOut = 0;
  for (const d of days) {
    if (excluded.has(d)) holidaysLeftOut++;
    else weekdays[weekdayOfDate(d)]!++;
  }
  const grids = ordersByPlatform(rows).map(([platform, mine]): ArrivalGrid => {
    const counts = Array.from({ length: 7 }, () => new Array<number>(24).fill(0));
    for (const r of mine) if (!excluded.has(r.businessDate) && r.hour >= 0 && r.hour < 24) counts[weekdayOfDate(r.businessDate)]![r.hour]!++;
    const cells = counts.map((hours, wd) => hours.map((c) => (weekdays[wd] === 0 ? null : c / weekdays[wd]!)));
    let peak: ArrivalGrid['peak'] = null;
    cells.forEach((hours, weekday) => hours.forEach((value, hour) => {
      if (value !== null && value > 0 && (peak === null || value > peak.value)) peak = { weekday, hour, value };
    }));
    return { platform, cells, peak };
  });
  const max = Math.max(0, ...grids.flatMap((g) => g.cells.flat().map((v) => v ?? 0)));
  const order = Array.from({ length: 24 }, (_, i) => (rolloverHour + i) % 24);
  const used = order.filter((h) => grids.some((g) => g.cells.some((hours) => (hours[h] ?? 0) > 0)));
  return { grids, hours: used.length > 0 ? used : order, max, holidaysLeftOut };
}

/** The shade step 0 to 4 of a value against the highest of all grids. */
export function shadeStep(value: number, max: number): number {
  return max <= 0 ? 0 : Math.min(4, Math.floor((value / max) * 5));
}

// ---- what sells where ---------------------------------------------------------------------------

export type Dish = {
  brand: string;
  catalogItemId: string;
  name: string;
  grossMinor: number;
  linked: boolean;
  byPlatform: { platform: string; grossMinor: number; qty: number; share: number | null }[];
};

export function dishes(items: readonly PlatformItemRow[]): Dish[] {
  type Part = { grossMinor: number; qty: number };
  type Group = { dish: Dish; parts: Map<string, Part> };
  const platformGross = new Map<string, number>();
  // Brand, then catalog item id: no key text is built for each of the many rows. `groups` keeps
  // the dishes in the order first met, which the sort keeps among equals.
  const byBrand = new Map<string, Map<string, Group>>();
  const groups: Group[] = [];
  for (const r of items) {
    platformGross.set(r.platform, (platformGross.get(r.platform) ?? 0) + r.grossMinor);
    let brand = byBrand.get(r.brand);
    if (!brand) byBrand.set(r.brand, (brand = new Map()));
    let g = brand.get(r.catalogItemId);
    if (!g) {
      g = { dish: { brand: r.brand, catalogItemId: r.catalogItemId, name: r.name, grossMinor: 0, linked: !r.catalogItemId.startsWith('ext:'), byPlatform: [] }, parts: new Map() };
      brand.set(r.catalogItemId, g);
      groups.push(g);
    }
    g.dish.grossMinor += r.grossMinor;
    let part = g.parts.get(r.platform);
    if (!part) g.parts.set(r.platform, (part = { grossMinor: 0, qty: 0 }));
    part.grossMinor += r.grossMinor;
    part.qty += r.qty;
  }
  const out = groups.map(({ dish, parts }) => {
    dish.byPlatform = platformOrder(parts.keys()).map((platform) => {
      const part = parts.get(platform)!;
      const total = platformGross.get(platform) ?? 0;
      return { platform, ...part, share: total === 0 ? null : part.grossMinor / total };
    });
    return dish;
  });
  return out.sort((a, b) => b.grossMinor - a.grossMinor || a.name.localeCompare(b.name));
}

// ---- what each platform costs -------------------------------------------------------------------

type CostFacts = Pick<PlatformOrderRow, 'itemsTotalMinor' | 'revenueMinor' | 'promotions' | 'vatBands' | 'orderType'>;
export type SaleCost = { menuValueMinor: number; commissionMinor: number; vatMinor: number; feeMinor: number; venueShareMinor: number; costMinor: number };

/** The commission estimate of one sale under the terms that apply to it. */
export function saleCost(row: CostFacts, terms: CommissionTerms, venueVatBp: number): SaleCost {
  const basket = row.itemsTotalMinor ?? row.revenueMinor;
  const campaigns = row.promotions.state === 'applied' ? row.promotions.campaigns ?? [] : [];
  const discount = campaigns.reduce((sum, c) => sum + (c.discountMinor ?? 0), 0);
  const venueShare = campaigns.reduce((sum, c) => sum + (c.venueSponsoredMinor ?? 0), 0);
  const menuValue = basket + discount;
  let base = basket;
  if (terms.base === 'basketBeforeCampaigns') base = menuValue;
  else if (terms.base === 'basketNetOfVat') {
    const gross = row.vatBands.reduce((sum, b) => sum + b.grossMinor, 0);
    if (gross !== 0) {
      const vat = row.vatBands.reduce((sum, b) => {
        const rate = b.vatBp ?? venueVatBp;
        return sum + Math.floor((b.grossMinor * rate + (10000 + rate) / 2) / (10000 + rate));
      }, 0);
      base = basket - Math.floor((basket * vat + gross / 2) / gross);
    }
  }
  const rate = row.orderType === 'take_away' && terms.pickupRateBp !== undefined ? terms.pickupRateBp : terms.rateBp;
  const commission = Math.floor((base * rate + 5000) / 10000);
  const vat = Math.floor((commission * terms.vatOnCommissionBp + 5000) / 10000);
  return {
    menuValueMinor: menuValue, commissionMinor: commission, vatMinor: vat, feeMinor: terms.perOrderMinor, venueShareMinor: venueShare,
    costMinor: commission + vat + terms.perOrderMinor + venueShare,
  };
}

export type PlatformCost = SaleCost & { platform: string; estimated: number; withoutTerms: number; foreign: number; takeRate: number | null };

export function platformCosts(rows: readonly PlatformOrderRow[], allTerms: TermsByListing, venueCurrency: string | null, venueVatBp: number): PlatformCost[] {
  return ordersByPlatform(rows).map(([platform, mine]) => {
    const sum: PlatformCost = {
      platform, estimated: 0, withoutTerms: 0, foreign: 0, takeRate: null,
      menuValueMinor: 0, commissionMinor: 0, vatMinor: 0, feeMinor: 0, venueShareMinor: 0, costMinor: 0,
    };
    // A range holds a few venues and dates among many sales: the terms are looked up once for each.
    const found = new Map<string, Map<string, CommissionTerms | null>>();
    const termsOf = (venue: string, date: string) => {
      let dates = found.get(venue);
      if (!dates) found.set(venue, (dates = new Map()));
      let terms = dates.get(date);
      if (terms === undefined) dates.set(date, (terms = termsFor(allTerms, `${venue}::${platform}`, date)));
      return terms;
    };
    for (const row of mine) {
      if (!row.isSale) continue;
      if (row.currency && venueCurrency && row.currency.toUpperCase() !== venueCurrency) {
        sum.foreign++;
        continue;
      }
      const terms = row.bridgeVenueId ? termsOf(row.bridgeVenueId, row.businessDate) : null;
      if (!terms) {
        sum.withoutTerms++;
        continue;
      }
      const cost = saleCost(row, terms, venueVatBp);
      sum.estimated++;
      sum.menuValueMinor += cost.menuValueMinor;
      sum.commissionMinor += cost.commissionMinor;
      sum.vatMinor += cost.vatMinor;
      sum.feeMinor += cost.feeMinor;
      sum.venueShareMinor += cost.venueShareMinor;
      sum.costMinor += cost.costMinor;
    }
    sum.takeRate = sum.menuValueMinor === 0 ? null : sum.costMinor / sum.menuValueMinor;
    return sum;
  });
}

// ---- campaigns as the orders report them --------------------------------------------------------

export type OrderCampaign = { name: string | null; orders: number; revenueMinor: number; discountMinor: number | null; venueShareMinor: number | null };
export type ReportedCampaigns = {
  platform: string;
  answered: number;
  unresolved: number;
  withCampaign: number;
  campaigns: OrderCampaign[];
  markdownOrders: number;
  markdownLines: number;
  markdownMinor: number;
};

const addKnown = (sum: number | null, value: number | null | undefined) => (value === null || value === undefined ? sum : (sum ?? 0) + value);

/** Campaigns grouped by name (nameless ones together) over orders whose promotions were applied. */
export function groupCampaigns(orders: readonly Pick<PlatformOrderRow, 'promotions' | 'revenueMinor'>[]): OrderCampaign[] {
  const groups = new Map<string, OrderCampaign>();
  for (const order of orders) {
    if (order.promotions.state !== 'applied') continue;
    for (const c of order.promotions.campaigns ?? []) {
      const name = c.name?.trim() ? c.name : null;
      const key = name ?? '\u0000';
      const g = groups.get(key) ?? { name, orders: 0, revenueMinor: 0, discountMinor: null, venueShareMinor: null };
      g.orders++;
      g.revenueMinor += order.revenueMinor;
      g.discountMinor = addKnown(g.discountMinor, c.discountMinor);
      g.venueShareMinor = addKnown(g.venueShareMinor, c.venueSponsoredMinor);
      groups.set(key, g);
    }
  }
  return [...groups.values()];
}

export function reportedCampaigns(rows: readonly PlatformOrderRow[]): ReportedCampaigns[] {
  return ordersByPlatform(rows).map(([platform, mine]) => {
    const applied: PlatformOrderRow[] = [];
    const out: ReportedCampaigns = { platform, answered: 0, unresolved: 0, withCampaign: 0, campaigns: [], markdownOrders: 0, markdownLines: 0, markdownMinor: 0 };
    for (const r of mine) {
      if (!r.isSale) continue;
      if (r.promotions.state === 'applied') {
        applied.push(r);
        if ((r.promotions.campaigns ?? []).length > 0) out.withCampaign++;
      } else if (r.promotions.state === 'unresolved') out.unresolved++;
      if (r.markdowns.length === 0) continue;
      out.markdownOrders++;
      out.markdownLines += r.markdowns.length;
      for (const m of r.markdowns) out.markdownMinor += (m.unitPriceOriginalMinor - m.unitPriceMinor) * m.qty;
    }
    out.answered = applied.length;
    out.campaigns = groupCampaigns(applied).sort((a, b) => b.orders - a.orders);
    return out;
  });
}

// ---- the listing's promotions page --------------------------------------------------------------

export type DiscountSummary =
  | { kind: 'none' }
  | { kind: 'every'; count: number; percent: number }
  | { kind: 'one'; count: number; total: number; percent: number }
  | { kind: 'between'; count: number; total: number; low: number; high: number };

/** Products listed below their undiscounted price, and by how much. */
export function discountSummary(products: readonly { price?: unknown; priceOriginal?: unknown }[]): DiscountSummary {
  const percents = products.flatMap((p) =>
    typeof p.price === 'number' && typeof p.priceOriginal === 'number' && p.priceOriginal > p.price ? [Math.round(((p.priceOriginal - p.price) / p.priceOriginal) * 100)] : []);
  if (percents.length === 0) return { kind: 'none' };
  const low = Math.min(...percents);
  const high = Math.max(...percents);
  if (low !== high) return { kind: 'between', count: percents.length, total: products.length, low, high };
  if (percents.length === products.length) return { kind: 'every', count: percents.length, percent: low };
  return { kind: 'one', count: percents.length, total: products.length, percent: low };
}

/** The campaigns on the platform orders recorded here: most discount first (none as −1), then most orders. */
export function recordedCampaigns(orders: readonly Pick<PlatformOrderRow, 'promotions' | 'revenueMinor'>[]): OrderCampaign[] {
  return groupCampaigns(orders).sort((a, b) => (b.discountMinor ?? -1) - (a.discountMinor ?? -1) || b.orders - a.orders);
}
