import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { PlatformAnalyticsView } from '../../generated/records';
import { setTransport } from '../../ipc';
import { staffState } from '../../staff/state';
import { installStandIn, storedJsonReads } from '../../testing/bridge';
import { mount, settle, settleUntil } from '../../testing/dom';
import { AnalyticsTab } from './AnalyticsTab';
import { dishBar, HeatGrid } from './cards';

afterEach(() => {
  staffState.logout();
  setTransport(undefined);
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const TERMS = { 'v1::wolt': [{ from: '2026-01-01', rateBp: 3000, base: 'basket', vatOnCommissionBp: 2000, perOrderMinor: 0, pickupRateBp: 1500 }] };
const CAMPAIGNS = [{ id: 'c1', listingKey: 'v1::wolt', from: '2026-03-01', to: '2026-03-01', weekdays: [], description: 'Weekend' }];

// One take-away sale on Wolt, its commission estimated, and the declared campaign too new to compare.
const ANSWER: PlatformAnalyticsView = {
  orders: 1,
  platforms: [{
    platform: 'wolt', offers: 1, endings: { sale: 1, live: 0, rejected: 0, unaccepted: 0, cancelled_before: 0, cancelled_after_accept: 0, cancelled_after_ready: 0, voided: 0 },
    revenueMinor: 2000, sales: 1, averageBasketMinor: 2000, share: 1, acceptP50: 30, acceptP90: 30, readyP50: null, readyP90: null, promised: 0, late: 0, refusedReasons: [],
  }],
  arrivals: { grids: [], hours: [12], max: 0, holidaysLeftOut: 0 },
  costs: [{ platform: 'wolt', estimated: 1, withoutTerms: 0, foreign: 0, takeRate: 0.18, menuValueMinor: 2000, commissionMinor: 300, vatMinor: 60, feeMinor: 0, venueShareMinor: 0, costMinor: 360 }],
  reported: [],
  listings: [{ bridgeVenueId: 'v1', platform: 'wolt' }],
  dishes: [],
  dishCount: 0,
  campaigns: [{ id: 'c1', kind: 'no_days', campaignDays: 0, comparableDays: 0, platforms: [] }],
};

async function open(permissions: string[], figures: (args: Record<string, unknown>) => unknown) {
  const standIn = installStandIn({
    get_permissions: () => permissions,
    get_business_date: () => '2026-03-02',
    report_platform_analytics: figures,
    read_settings: storedJsonReads({ 'intake.commissionTerms': JSON.stringify(TERMS), 'intake.campaigns': JSON.stringify(CAMPAIGNS) }),
  });
  staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
  await staffState.refreshPermissions();
  const view = await mount(<AnalyticsTab />);
  await settle();
  return { view, standIn };
}

describe('the analytics tab', () => {
  it('is for managers: without reports.read it asks for no figures', async () => {
    const { view, standIn } = await open(['order.write'], () => ANSWER);
    expect(view.container.textContent).toBe('Reports are for managers — ask one to sign in.');
    expect(standIn.calls.some((c) => c.cmd.startsWith('report_platform'))).toBe(false);
    await view.unmount();
  });

  it('blocks the figures when their read fails', async () => {
    const { view } = await open(['reports.read'], () => {
      throw new Error('down');
    });
    await settleUntil(() => view.container.textContent?.includes('Could not load this report') ?? false, 'the failure');
    expect(view.container.textContent).not.toContain('Platforms side by side');
    await view.unmount();
  });

  it('asks for the range\'s figures with the venue\'s inputs, and draws the answer', async () => {
    const { view, standIn } = await open(['reports.read'], () => ANSWER);
    await settleUntil(() => view.container.textContent?.includes('Estimated cost') ?? false, 'the costs card');
    const asked = standIn.calls.filter((c) => c.cmd === 'report_platform_analytics');
    expect(asked).toHaveLength(1);
    expect(asked[0]!.args).toMatchObject({
      from: '2026-02-24', to: '2026-03-02', today: '2026-03-02', excluded: [],
      inputs: { rolloverHour: 6, terms: TERMS, campaigns: CAMPAIGNS },
    });
    const costs = view.container.querySelector('[aria-label="≈ What each platform costs"]');
    const cells = [...(costs?.querySelectorAll('tr') ?? [])].map((tr) => tr.textContent ?? '');
    expect(cells.find((c) => c.startsWith('Estimated cost'))).toMatch(/≈ .*3[.,]60/);
    expect(view.container.textContent).toContain('1 sold of 1 offers');
    expect(view.container.textContent).toContain('30s · p90 30s');
    expect(view.container.textContent).toContain('Nothing to compare yet — the campaign has not had a day.');
    await view.unmount();
  });

  // Each card and each heat grid 250 px of the tab's height, the arrivals in two platforms' grids.
  // The first frame holds the parts that begin in the window, the rest land once it is painted,
  // below them: the drawn ones stay the same elements, and the arrivals' notes (under the last grid)
  // wait for the last grid.
  const grid = (platform: string) => ({
    platform, peak: { weekday: 1, hour: 12, value: 1 }, cells: Array.from({ length: 7 }, () => Array.from({ length: 24 }, (_, h) => (h === 12 ? 1 : null))),
  });
  const twoGrids = { ...ANSWER, arrivals: { grids: [grid('wolt'), grid('glovo')], hours: [12], max: 1, holidaysLeftOut: 0 } };
  it.each([
    ['a window that ends in the third card: the three summary cards first', 700, 3, 0],
    ['a window that ends in the first heat grid: that grid too, without the arrivals\' notes', 1000, 4, 1],
    ['a window taller than the tab: every card and grid at once', 4000, 8, 2],
  ])('%s, the rest once that frame is painted', async (_name, height, firstCards, firstGrids) => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => frames.push(f));
    vi.stubGlobal('innerHeight', height);
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return { bottom: 250 * this.querySelectorAll('.analytics-card, .analytics-grid-block').length } as DOMRect;
    });
    const { view } = await open(['reports.read'], () => twoGrids);
    const cards = () => [...view.container.querySelectorAll('.analytics-card')];
    const grids = () => [...view.container.querySelectorAll('.analytics-grid-block h3')].map((h) => h.textContent);
    const notes = () => view.container.textContent?.includes('darkest: 1.0 offers an hour') ?? false;
    await settleUntil(() => cards().length > 0, 'the first cards');
    const first = cards();
    expect(first).toHaveLength(firstCards);
    expect(grids()).toHaveLength(firstGrids);
    expect(notes()).toBe(firstGrids === 2);
    await act(async () => frames.splice(0).forEach((f) => f(0)));
    await settleUntil(() => cards().length === 8, 'the rest of the cards');
    expect(cards().slice(0, firstCards)).toEqual(first);
    expect(cards().slice(-2).map((c) => c.getAttribute('aria-label'))).toEqual(['What the orders say', 'Campaigns you ran']);
    expect(grids()).toEqual(['Wolt', 'Glovo']);
    expect(notes()).toBe(true);
    await view.unmount();
  });
});

describe('the arrivals heat grid, one picture', () => {
  // Three weekdays, two hours: every shade class, an empty hour, and hours the range did not hold.
  const cells = [[...Array(12).fill(null), 2, 0], [...Array(12).fill(null), null, 1], [...Array(12).fill(null), 0.5]];
  const hours = [[12, '12:00'], [13, '13:00']] as const;
  const dayName = { 0: 'Mon', 1: 'Tue', 2: 'Wed' };

  it('puts each cell in its shade\'s path at its weekday and hour, and lists the figures for screen readers', async () => {
    const view = await mount(<HeatGrid cells={cells} days={[0, 1, 2]} dayName={dayName} hours={[...hours]} max={2} slot="analytics-slot-1" />);
    const drawn = Object.fromEntries([...view.container.querySelectorAll('path')].map((p) => [
      p.getAttribute('data-shade'),
      [...(p.getAttribute('d') ?? '').matchAll(/M(\d+),(\d+)/g)].map(([, x, y]) => `${(Number(x) - 44) / 30},${(Number(y) - 20) / 18}`),
    ]));
    expect(drawn).toEqual({ none: ['1,0', '2,1'], zero: ['0,1'], 1: ['2,0'], 2: ['1,1'], 4: ['0,0'] });
    expect(view.container.querySelector('path[data-shade="none"]')?.getAttribute('fill')).toMatch(/^url\(#.+\)$/);
    expect(view.container.querySelector('svg')?.getAttribute('aria-hidden')).toBe('true');
    expect([...view.container.querySelectorAll('.analytics-sr li')].map((li) => li.textContent)).toEqual([
      'Mon: 12:00 2.0, 13:00 0.0', 'Tue: 12:00 —, 13:00 1.0', 'Wed: 12:00 0.5, 13:00 —',
    ]);
    await view.unmount();
  });
});

describe('a dish\'s bar', () => {
  it('stacks its platforms\' parts end to end against the top dish, the rest left bare', () => {
    expect(dishBar([{ platform: 'wolt', grossMinor: 500 }, { platform: 'glovo', grossMinor: 250 }], 1000)).toBe(
      'linear-gradient(to right, var(--color-chart-1) 0% 50%, var(--color-chart-2) 50% 75%, transparent 75%)');
    expect(dishBar([{ platform: 'wolt', grossMinor: 0 }], 0)).toBe('linear-gradient(to right, var(--color-chart-1) 0% 0%, transparent 0%)');
  });
});
