import { afterEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { alertToast, publicationToast } from './alerts';
import { activeMarks, BUSY_KEY, endBusy, offeredDelays, startBusy } from './busy';
import { DeliveryApiError } from './errors';
import type { Listing } from './records';

afterEach(() => setTransport(undefined));

const T0 = Date.parse('2026-03-14T12:00:00Z');

function listing(platform: string, busy: { maxDelayMinutes: number; maxForMinutes: number } | null): Listing {
  return {
    platform, venueType: 'restaurant', enabled: true, catalogCapabilities: {},
    capabilities: { canReject: true, canCancelAfterAccept: true, hasAcceptTimeout: true, supportsAutoAccept: true, supportsScheduledOrders: true },
    venueCapabilities: { pace: { defaultPrepTime: true, busy } },
  } as Listing;
}

describe('busy mode', () => {
  it('asks each supporting listing within its limits and stores the marks it took', async () => {
    const standIn = installStandIn({}, {});
    const woltPace = vi.fn(async () => ({ ok: true }));
    const boltPace = vi.fn(async () => {
      throw new DeliveryApiError(409, 'conflict', 'already busy');
    });
    const { started, failed } = await startBusy(20, [
      { bridgeVenueId: 'v1', platform: 'wolt', listing: listing('wolt', { maxDelayMinutes: 15, maxForMinutes: 120 }), client: { setPace: woltPace } },
      { bridgeVenueId: 'v1', platform: 'bolt', listing: listing('bolt', { maxDelayMinutes: 30, maxForMinutes: 45 }), client: { setPace: boltPace } },
      { bridgeVenueId: 'v1', platform: 'glovo', listing: listing('glovo', null), client: { setPace: vi.fn() } },
    ], T0);
    expect(woltPace).toHaveBeenCalledWith('wolt', { busy: { delayMinutes: 15, forMinutes: 60 } });
    expect(boltPace).toHaveBeenCalledWith('bolt', { busy: { delayMinutes: 20, forMinutes: 45 } });
    expect(failed).toEqual([{ bridgeVenueId: 'v1', platform: 'bolt', error: 'already busy' }]);
    expect(started).toEqual([{ bridgeVenueId: 'v1', platform: 'wolt', delayMinutes: 15, until: '2026-03-14T13:00:00.000Z' }]);
    expect(standIn.store.get(BUSY_KEY)).toEqual({ 'v1/wolt': started[0] });
  });

  it('offers only the delays some listing allows, and counts a passed mark as none', () => {
    expect(offeredDelays([listing('wolt', { maxDelayMinutes: 20, maxForMinutes: 60 }), listing('bolt', null)])).toEqual([10, 20]);
    expect(offeredDelays([listing('bolt', null)])).toEqual([]);
    const stored = {
      'v1/wolt': { bridgeVenueId: 'v1', platform: 'wolt', delayMinutes: 10, until: '2026-03-14T12:30:00Z' },
      'v1/bolt': { bridgeVenueId: 'v1', platform: 'bolt', delayMinutes: 10, until: '2026-03-14T11:59:00Z' },
      broken: { platform: 'glovo' },
    };
    expect(activeMarks(stored, T0).map((m) => m.platform)).toEqual(['wolt']);
    expect(activeMarks('not a record', T0)).toEqual([]);
  });

  it('ends every mark the platforms let go of, and keeps the one refused', async () => {
    const standIn = installStandIn({}, {
      [BUSY_KEY]: {
        'v1/wolt': { bridgeVenueId: 'v1', platform: 'wolt', delayMinutes: 10, until: '2026-03-14T12:30:00Z' },
        'v2/bolt': { bridgeVenueId: 'v2', platform: 'bolt', delayMinutes: 10, until: '2026-03-14T12:30:00Z' },
      },
    });
    const pace = vi.fn(async () => ({ ok: true }));
    const { failed } = await endBusy((venue) => (venue === 'v1' ? { setPace: pace } : null), T0);
    expect(pace).toHaveBeenCalledWith('wolt', { busy: null });
    expect(failed).toEqual([{ bridgeVenueId: 'v2', platform: 'bolt', error: 'intake is not connected' }]);
    expect(Object.keys(standIn.store.get(BUSY_KEY) as object)).toEqual(['v2/bolt']);
  });
});

describe('venue alerts and publications', () => {
  it.each([
    { kind: 'venue_offline', status: 'recovered', tone: 'info', title: 'Wolt reports the venue resumed. Opening hours still apply.', detail: undefined },
    { kind: 'venue_offline', status: 'triggered', tone: 'error', title: 'Delivery platform alert', detail: 'Wolt reports the store closed — no orders arrive until it is open again' },
    { kind: 'integration_removed', status: 'triggered', tone: 'error', title: 'Delivery platform alert', detail: "Wolt ended this store's link — no orders arrive until it is connected again from your account" },
    { kind: 'menu_refresh_requested', status: 'info', tone: 'error', title: 'Delivery platform alert', detail: "Wolt asked for this store's menu, and none has been published yet — publish it from this terminal" },
    { kind: 'rejection_streak', status: 'triggered', tone: 'error', title: 'Delivery platform alert', detail: 'Wolt: rejection_streak (triggered)' },
  ])('$kind $status', ({ kind, status, tone, title, detail }) => {
    expect(alertToast({ platform: 'wolt', kind, status })).toEqual({ tone, title, ms: 15_000, ...(detail ? { detail } : {}) });
  });

  it('tells a publication that ended after polling, under the listing id, and nothing else', () => {
    const at = (phase: string, platform = 'bolt', lastError?: string) => ({ venueId: 'v1', platform, phase, ...(lastError ? { lastError } : {}) });
    expect(publicationToast(at('pushing'), at('idle'), 'Main St', 'store')).toBeNull();
    expect(publicationToast(undefined, at('error'), null, null)).toBeNull();
    const woltBefore = at('polling', 'wolt');
    expect(publicationToast(woltBefore, at('idle', 'wolt'), 'Main St', 'restaurant'))
      .toEqual({ id: 'catalog-publish:v1/wolt', tone: 'success', title: 'Catalog publication confirmed', detail: 'Main St · Wolt', ms: 15_000 });
    expect(publicationToast(at('polling'), at('idle'), null, 'store')?.detail).toMatch(/^v1 · Bolt\. Bolt can finish processing new photos/);
    expect(publicationToast(at('polling'), at('error', 'bolt', 'photo too large'), null, 'store'))
      .toEqual({ id: 'catalog-publish:v1/bolt', tone: 'error', title: 'Catalog publication failed', detail: 'photo too large', ms: 30_000 });
  });
});
