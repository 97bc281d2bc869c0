import { describe, expect, it } from 'vitest';

import {
  confirmPrice, markUnavailableEverywhere, returnInstant, zonedIso, type AllListingsEntry, type PlatformMenu,
} from './platform-catalog';

describe('the return time of "Sold out today"', () => {
  it.each([
    // [zone, now (UTC), return time, expected return (UTC)]
    ['Europe/Berlin', '2026-06-10T03:00:00Z', '04:00', '2026-06-11T02:00:00Z'], // 05:00 CEST: tomorrow
    ['Europe/Berlin', '2026-06-10T01:00:00Z', '04:00', '2026-06-10T02:00:00Z'], // 03:00 CEST: today
    ['Europe/Berlin', '2026-06-10T02:00:00Z', '04:00', '2026-06-11T02:00:00Z'], // exactly 04:00 is no longer to come
    ['America/New_York', '2026-06-10T09:00:00Z', '04:00', '2026-06-11T08:00:00Z'], // 05:00 EDT
    // The night the clocks go forward: today is still +01:00, tomorrow's 04:00 is +02:00.
    ['Europe/Berlin', '2026-03-28T04:00:00Z', '04:00', '2026-03-29T02:00:00Z'],
    // And back: tomorrow's 04:00 is +01:00 again.
    ['Europe/Berlin', '2026-10-24T03:00:00Z', '04:00', '2026-10-25T03:00:00Z'],
    ['Asia/Kolkata', '2026-06-10T00:00:00Z', '23:45', '2026-06-10T18:15:00Z'],
  ])('%s at %s with %s returns at %s', (zone, now, hhmm, expected) => {
    expect(new Date(returnInstant(Date.parse(now), zone, hhmm)!).toISOString()).toBe(new Date(expected).toISOString());
  });

  it.each(['4:00', '24:00', '12:60', '', 'noon'])('refuses %j', (hhmm) => {
    expect(returnInstant(Date.parse('2026-06-10T03:00:00Z'), 'Europe/Berlin', hhmm)).toBeNull();
  });

  it('writes the instant with the zone offset of that day', () => {
    expect(zonedIso(Date.parse('2026-03-29T02:00:00Z'), 'Europe/Berlin')).toBe('2026-03-29T04:00:00+02:00');
    expect(zonedIso(Date.parse('2026-01-10T09:00:00Z'), 'America/New_York')).toBe('2026-01-10T04:00:00-05:00');
  });
});

const menuWith = (price: number, currency = 'EUR'): PlatformMenu => ({
  items: [{ sku: 'A1', name: 'Soup', price, currency, available: true, images: [], categories: [] }], fetchedAt: '2026-01-01T00:00:00Z', totalPages: 1, truncated: false,
});

describe('confirming a price', () => {
  it.each([
    // [what each read shows (null: the read fails), confirmed, reads made]
    [[900], true, 1],
    [[800, null, 900], true, 3],
    [[800, 800, 800, 800, 800, 800], false, 5],
    [[null, null, null, null, null], false, 5],
    [[800, 800, 800, 800, 900], true, 5],
  ] as const)('reads %j: confirmed %s after %i reads', async (shows, confirmed, reads) => {
    let made = 0;
    const waits: number[] = [];
    const read = async () => {
      const price = shows[Math.min(made++, shows.length - 1)];
      if (price === null) throw new Error('bridge down');
      return menuWith(price!);
    };
    expect(await confirmPrice('A1', 900, 'EUR', { read, sleep: async (ms) => void waits.push(ms) })).toBe(confirmed);
    expect(made).toBe(reads);
    expect(waits).toEqual([1_000, 2_000, 4_000, 8_000].slice(0, reads - 1));
  });

  it('a price in another currency is not the one sent', async () => {
    expect(await confirmPrice('A1', 900, 'EUR', { read: async () => menuWith(900, 'SEK'), sleep: async () => undefined })).toBe(false);
  });
});

describe('marking a product unavailable on all listings', () => {
  const entries: AllListingsEntry[] = [
    { bridgeVenueId: 'v1', platform: 'wolt', listingName: 'Main', sku: 'W1', supportsAvailabilityEdit: true },
    { bridgeVenueId: 'v2', platform: 'wolt', listingName: 'Second', sku: 'W2', supportsAvailabilityEdit: true },
    { bridgeVenueId: 'v1', platform: 'glovo', listingName: 'Main', sku: 'G1', supportsAvailabilityEdit: false },
  ];

  it('a retry sends only to the listing that failed', async () => {
    const sent: string[] = [];
    let down = true;
    const send = async (e: AllListingsEntry) => {
      sent.push(e.sku);
      if (e.sku === 'W2' && down) throw new Error('listing unreachable');
    };
    const first = await markUnavailableEverywhere(entries, send, 'no availability changes');
    expect(sent).toEqual(['W1', 'W2']);
    expect(first.map((e) => e.outcome)).toEqual([
      { done: true }, { done: false, message: 'listing unreachable' }, { done: false, message: 'no availability changes' },
    ]);
    down = false;
    sent.length = 0;
    const second = await markUnavailableEverywhere(first, send, 'no availability changes');
    expect(sent).toEqual(['W2']);
    expect(second.map((e) => e.outcome?.done)).toEqual([true, true, false]);
  });
});
