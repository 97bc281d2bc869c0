import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { deliver } from '../../events';
import { setTransport } from '../../ipc';
import { installStandIn } from '../../testing/bridge';
import { publishBrandsIfNone, removeBrand } from './brands';

afterEach(() => setTransport(undefined));

describe('publishing the brands before the first menu', () => {
  it('asks whether "brands" names one only until a change of "brands" is heard', async () => {
    const asked: string[] = [];
    installStandIn({ read_settings: ({ keys }) => {
      const read = Array.isArray(keys) ? keys.map(String) : [];
      asked.push(...read);
      return read.includes('brands') ? { brands: [{ slug: 'house', name: 'House' }] } : {};
    } });
    const brandReads = () => asked.filter((key) => key === 'brands').length;
    await publishBrandsIfNone();
    await publishBrandsIfNone();
    expect(brandReads()).toBe(1);
    await act(async () => deliver('corvanto://event', { type: 'config.updated', payload: { keys: ['venue.name'] } }));
    await publishBrandsIfNone();
    expect(brandReads()).toBe(1);
    await act(async () => deliver('corvanto://event', { type: 'config.updated', payload: { keys: ['brands'] } }));
    await publishBrandsIfNone();
    expect(brandReads()).toBe(2);
    // Events that never arrived may have changed it too.
    await act(async () => deliver('corvanto://event', null));
    await publishBrandsIfNone();
    expect(brandReads()).toBe(3);
  });
});

describe('deleting a brand', () => {
  // The venue's brands, and the venue map as the engine answers it: settled, each fallback among its brands.
  const venue = (venueMap: unknown) => installStandIn({
    read_settings: ({ keys }) => {
      const read = Array.isArray(keys) ? keys.map(String) : [];
      if (read.includes('intake.venueMap')) {
        if (venueMap instanceof Error) throw { kind: 'internal', message: venueMap.message };
        return { 'intake.venueMap': venueMap };
      }
      return { brands: [{ slug: 'house', name: 'House' }, { slug: 'pizza', name: 'Pizza' }, { slug: 'sushi', name: 'Sushi' }] };
    },
    set_venue_config: () => [],
    set_catalog_cache: () => null,
  });
  const map = [{ bridgeVenueId: 'v1', brands: ['pizza', 'sushi'], fallbackBrand: 'sushi' }];
  const booked = 'Platform orders book to this brand — take it off the terminal on Settings → Online orders first, then delete it here.';

  it.each([['one of its brands', 'pizza'], ['its fallback', 'sushi']])('is refused for %s, writing nothing', async (_, slug) => {
    const standIn = venue(map);
    await expect(removeBrand(slug)).rejects.toThrow(booked);
    expect(standIn.callsOf('set_venue_config')).toEqual([]);
    expect(standIn.callsOf('set_catalog_cache')).toEqual([]);
  });

  it('is refused when the map cannot be read, and goes ahead for a brand no venue books to', async () => {
    const failing = venue(new Error('database is locked'));
    await expect(removeBrand('house')).rejects.toThrow();
    expect(failing.callsOf('set_venue_config')).toEqual([]);
    for (const none of [map, null]) {
      const standIn = venue(none);
      await removeBrand('house');
      const [entries] = standIn.callsOf('set_venue_config').map((args) => args.entries);
      expect(entries).toContainEqual(['brands', JSON.stringify([{ slug: 'pizza', name: 'Pizza' }, { slug: 'sushi', name: 'Sushi' }])]);
      expect(standIn.callsOf('set_catalog_cache')).toEqual([expect.objectContaining({ brand: 'house' })]);
    }
  });
});
