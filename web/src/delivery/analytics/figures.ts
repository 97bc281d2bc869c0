// What the delivery analytics tab draws from the figures the back end counts
// (`report_platform_analytics`): platform names and colours, the endings' order, durations, the
// order among equal counts in the page's language, and the listing's promotions page's own figures.
import type { AnalyticsPlatform, PlatformAnalyticsView, PlatformOrderRow } from '../../generated/records';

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

// ---- endings ------------------------------------------------------------------------------------

export const ENDINGS = ['sale', 'live', 'rejected', 'unaccepted', 'cancelled_before', 'cancelled_after_accept', 'cancelled_after_ready', 'voided'] as const;
export type Ending = (typeof ENDINGS)[number];

// ---- the answer as the cards draw it ------------------------------------------------------------

/** The dishes the tab lists; the rest is only counted. */
export const DISHES_SHOWN = 15;

/** A platform's figures with its times as the speed card shows them. */
export type PlatformFigures = AnalyticsPlatform & { accept: string; ready: string };
export type Figures = Omit<PlatformAnalyticsView, 'platforms'> & { platforms: PlatformFigures[] };

const byText = (a: string | null, b: string | null) => (a ?? '').localeCompare(b ?? '');

/**
 * The back end's answer as the cards draw it. Equal counts and equal dish totals go by the page's
 * collation of their text, which the back end does not know: it sends every dish tied with the
 * last one listed, and the page picks among them.
 */
export function drawnFigures(answer: PlatformAnalyticsView): Figures {
  return {
    ...answer,
    platforms: answer.platforms.map((p) => ({
      ...p,
      refusedReasons: [...p.refusedReasons].sort((a, b) => b.count - a.count || byText(a.reason, b.reason)),
      accept: formatPercentiles(p.acceptP50, p.acceptP90),
      ready: formatPercentiles(p.readyP50, p.readyP90),
    })),
    dishes: [...answer.dishes].sort((a, b) => b.grossMinor - a.grossMinor || a.name.localeCompare(b.name)).slice(0, DISHES_SHOWN),
  };
}

// ---- durations ----------------------------------------------------------------------------------

export function formatDuration(seconds: number | null): string {
  if (seconds === null) return '—';
  if (seconds < 60) return `${seconds}s`;
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, '0')}m`;
}

/** "p50 · p90 p90", or "—" without values. */
export function formatPercentiles(p50: number | null, p90: number | null): string {
  return p50 === null || p90 === null ? '—' : `${formatDuration(p50)} · p90 ${formatDuration(p90)}`;
}

/** The ending kinds that occur on any platform, in their fixed order. */
export function endingsPresent(summaries: readonly Pick<AnalyticsPlatform, 'endings'>[]): Ending[] {
  return ENDINGS.filter((e) => summaries.some((s) => s.endings[e] > 0));
}

/** The shade step 0 to 4 of a value against the highest of all grids. */
export function shadeStep(value: number, max: number): number {
  return max <= 0 ? 0 : Math.min(4, Math.floor((value / max) * 5));
}

// ---- campaigns as the orders report them --------------------------------------------------------

export type OrderCampaign = { name: string | null; orders: number; revenueMinor: number; discountMinor: number | null; venueShareMinor: number | null };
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
