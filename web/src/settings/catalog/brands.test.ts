import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { deliver } from '../../events';
import { setTransport } from '../../ipc';
import { installStandIn } from '../../testing/bridge';
import { publishBrandsIfNone } from './brands';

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
