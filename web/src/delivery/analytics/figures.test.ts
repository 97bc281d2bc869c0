import { describe, expect, it } from 'vitest';

import type { AnalyticsDish, AnalyticsPlatform, PlatformAnalyticsView } from '../../generated/records';
import { discountSummary, drawnFigures, recordedCampaigns, formatDuration, formatPercentiles, shadeStep } from './figures';

describe('durations', () => {
  it.each([
    [59, '59s'], [60, '1m'], [89, '1m'], [90, '2m'], [3569, '59m'], [3570, '1h 00m'], [3600 + 5 * 60, '1h 05m'], [null, '—'],
  ])('%s seconds read %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  it('shades arrivals by fifths of the highest', () => {
    expect([shadeStep(0.1, 2), shadeStep(0.4, 2), shadeStep(1.9, 2), shadeStep(2, 2), shadeStep(1, 0)]).toEqual([0, 1, 4, 4, 0]);
  });

  it('shows the pair, or a dash for none', () => {
    expect(formatPercentiles(20, 40)).toBe('20s · p90 40s');
    expect(formatPercentiles(null, null)).toBe('—');
  });
});

describe('the answer as the cards draw it', () => {
  const platform = (over: Partial<AnalyticsPlatform>): AnalyticsPlatform => ({
    platform: 'wolt', offers: 1, endings: { sale: 1, live: 0, rejected: 0, unaccepted: 0, cancelled_before: 0, cancelled_after_accept: 0, cancelled_after_ready: 0, voided: 0 },
    revenueMinor: 100, sales: 1, averageBasketMinor: 100, share: 1, acceptP50: null, acceptP90: null, readyP50: null, readyP90: null, promised: 0, late: 0, refusedReasons: [], ...over,
  });
  const dish = (name: string, grossMinor: number): AnalyticsDish => ({ brand: 'main', catalogItemId: name, name, grossMinor, linked: true, byPlatform: [] });
  const answer = (over: Partial<PlatformAnalyticsView>): PlatformAnalyticsView => ({
    orders: 1, platforms: [], arrivals: { grids: [], hours: [], max: 0, holidaysLeftOut: 0 }, costs: [], reported: [], listings: [], dishes: [], dishCount: 0, campaigns: [], ...over,
  });

  // The back end orders equal counts by their bytes; the page's collation puts "été" before "Zu".
  it('orders equal counts by the page\'s collation, a missing reason first, and shows the times', () => {
    const [p] = drawnFigures(answer({
      platforms: [platform({ acceptP50: 20, acceptP90: 40, refusedReasons: [{ reason: 'Zu voll', count: 2 }, { reason: 'été', count: 2 }, { reason: null, count: 2 }, { reason: 'Closed', count: 5 }] })],
    })).platforms;
    expect(p!.refusedReasons.map((r) => r.reason)).toEqual(['Closed', null, 'été', 'Zu voll']);
    expect([p!.accept, p!.ready]).toEqual(['20s · p90 40s', '—']);
  });

  // Sixteen dishes sent, the last two tied at the cut: the page's collation picks the one shown.
  it('lists the fifteen biggest dishes, picking among those tied at the cut by name', () => {
    const sent = [...Array.from({ length: 14 }, (_, i) => dish(`Dish ${String.fromCharCode(65 + i)}`, 1000 - i)), dish('Zucchini', 500), dish('éclair', 500)];
    const shown = drawnFigures(answer({ dishes: sent, dishCount: 40 })).dishes;
    expect(shown).toHaveLength(15);
    expect(shown[14]!.name).toBe('éclair');
  });
});

describe('the listing\'s promotions', () => {
  it.each([
    ['none', [{ price: 100, priceOriginal: 100 }, { price: 90 }], { kind: 'none' }],
    ['every product at one percentage', [{ price: 90, priceOriginal: 100 }, { price: 180, priceOriginal: 200 }], { kind: 'every', count: 2, percent: 10 }],
    ['some at one percentage', [{ price: 90, priceOriginal: 100 }, { price: 200 }], { kind: 'one', count: 1, total: 2, percent: 10 }],
    ['a spread, rounded', [{ price: 90, priceOriginal: 100 }, { price: 2, priceOriginal: 3 }, { price: 5 }], { kind: 'between', count: 2, total: 3, low: 10, high: 33 }],
  ])('%s', (_name, products, summary) => {
    expect(discountSummary(products)).toEqual(summary);
  });

  it('sorts the recorded campaigns by discount, an unreported one last', () => {
    const applied = (name: string, discountMinor?: number) => ({ revenueMinor: 1, promotions: { state: 'applied', campaigns: [{ name, discountMinor }] } });
    expect(recordedCampaigns([applied('a'), applied('a'), applied('b', 0), applied('c', 50)]).map((c) => c.name)).toEqual(['c', 'b', 'a']);
  });
});
