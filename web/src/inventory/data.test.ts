// The shelf's reads against a stand-in bridge whose brands read is held: a catalog asked on the
// last read's brands goes beside the brands, and what the shelf holds is the brands' answer's.
import { afterEach, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { readBegunNow, readShelf } from './data';

afterEach(() => setTransport(undefined));

const menu = (brand: string) => JSON.stringify({ brands: [{ brand, sections: [{ id: 's', title: 'S', items: [{ id: `${brand}-1`, name: `${brand} one`, priceMinor: 100 }] }] }] });

it('asks the last brands’ catalogs beside the brands, and keeps to the brands answered', async () => {
  let brands: string[] = [];
  let answer: () => void = () => undefined;
  const bridge = installStandIn({
    read_settings: ({ keys }) => {
      if (!(keys as string[]).includes('brands')) return {};
      return new Promise((resolve) => (answer = () => resolve({ brands: brands.map((slug) => ({ slug, name: slug })) })));
    },
    inventory_stock: () => [],
    get_catalog: ({ brand }) => menu(String(brand)),
  });
  const asked = () => bridge.callsOf('get_catalog').map((c) => c.brand);
  const cases: { brands: string[]; before: string[]; after: string[]; items: string[] }[] = [
    // Nothing read yet: the catalogs wait for the brands.
    { brands: ['a'], before: [], after: ['a'], items: ['a-1'] },
    // A brand added since is read after the answer; the known one was asked before it.
    { brands: ['a', 'b'], before: ['a'], after: ['a', 'b'], items: ['a-1', 'b-1'] },
    // A brand gone since: its catalog was asked on the guess, and is left out.
    { brands: ['b'], before: ['a', 'b'], after: ['a', 'b'], items: ['b-1'] },
  ];
  for (const c of cases) {
    bridge.calls.length = 0;
    brands = c.brands;
    const shelf = readShelf();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(asked()).toEqual(c.before);
    answer();
    const read = await shelf;
    expect(asked()).toEqual(c.after);
    expect(read.brands).toEqual(c.brands);
    expect(read.items.map((i) => i.id)).toEqual(c.items);
  }
});

it('hands the read begun at once to the first ask only, and its failure to that ask', async () => {
  const begun: string[] = [];
  let n = 0;
  const ask = readBegunNow(() => {
    n += 1;
    begun.push(`read ${n}`);
    return n === 1 ? Promise.reject(new Error('refused')) : Promise.resolve(n);
  });
  expect(begun).toEqual(['read 1']);
  await new Promise((resolve) => setTimeout(resolve, 0));
  await expect(ask()).rejects.toThrow('refused');
  await expect(ask()).resolves.toBe(2);
  expect(begun).toEqual(['read 1', 'read 2']);
});
