import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { setBusyLink, type BusyListing } from '../intake/busy';
import type { Listing } from '../intake/records';
import { installStandIn } from '../testing/bridge';
import { mount, settle } from '../testing/dom';
import { BusyControl, busySummary } from './BusyControl';

afterEach(() => {
  setTransport(undefined);
  setBusyLink(() => null);
});

const mark = (platform: string, delayMinutes: number, until: string) => ({ bridgeVenueId: 'v', platform, delayMinutes, until });
const listing = (platform: string, busy: unknown): BusyListing => ({
  bridgeVenueId: 'v', platform, client: { setPace: async () => ({ ok: true }) },
  listing: { platform, venueType: 'restaurant', enabled: true, venueCapabilities: busy ? { pace: { busy } } : {} } as unknown as Listing,
});

describe('the busy switch', () => {
  it('heads running marks with the largest delay and the latest end', () => {
    expect(busySummary([])).toBeNull();
    expect(busySummary([mark('wolt', 10, '2026-03-14T13:00:00Z'), mark('bolt', 20, '2026-03-14T12:30:00Z'), mark('glovo', 5, '2026-03-14T13:15:00Z')]))
      .toEqual({ minutes: 20, until: '2026-03-14T13:15:00Z' });
  });

  it('is hidden while no listing allows busy mode and none runs, and offered once one does', async () => {
    for (const [listings, shown] of [[[listing('wolt', null)], false], [[listing('wolt', null), listing('bolt', { maxDelayMinutes: 20, maxForMinutes: 30 })], true]] as const) {
      installStandIn({});
      setBusyLink(() => ({ listings: () => [...listings], clientFor: () => null }));
      const view = await mount(<BusyControl />);
      await settle();
      expect(view.container.textContent === 'Kitchen busy…', String(shown)).toBe(shown);
      await view.unmount();
    }
  });
});
