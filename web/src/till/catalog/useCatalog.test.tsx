import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { deliver } from '../../events';
import { setTransport } from '../../ipc';
import { brandItems } from '../../order/catalog/catalog';
import { noteWrittenMenu } from '../../order/catalog/written';
import { installStandIn } from '../../testing/bridge';
import { mount, settle, type Mounted } from '../../testing/dom';
import { useCatalog, type CatalogState } from './useCatalog';

const menu = (priceMinor: number) => JSON.stringify({ brands: [{ brand: 'corvanto', sections: [{ id: 'food', title: 'Food', items: [{ id: 'soup', name: 'Soup', priceMinor }] }] }] });

// Every state the till drew, first draw included.
const drawn: CatalogState[] = [];
function Probe() {
  drawn.push(useCatalog());
  return null;
}
const last = () => drawn[drawn.length - 1];
const soupPrice = (state: CatalogState | undefined) => brandItems(state?.catalog?.find((b) => b.brand === 'corvanto'))[0]?.priceMinor ?? null;

let mounted: Mounted | null = null;
afterEach(async () => {
  await mounted?.unmount();
  mounted = null;
  setTransport(undefined);
});

describe('the till’s catalog, left and come back to', () => {
  it('follows the changes made while the till was away, and draws them on its first draw back', async () => {
    let stored = menu(450);
    let fails = false;
    const bridge = installStandIn({
      get_venue_config: () => null,
      get_catalog: () => {
        if (fails) throw { code: 'INTERNAL', message: 'disk' };
        return stored;
      },
      images_get_many: () => [],
    });
    mounted = await mount(<Probe />);
    await settle();
    expect(soupPrice(last())).toBe(450);
    await mounted.unmount();
    mounted = null;

    // Saved on the settings page meanwhile.
    stored = menu(520);
    await act(async () => deliver('corvanto://event', { type: 'catalog.updated', payload: { brand: 'corvanto', etag: 'local-1' } }));
    await settle();
    const reads = bridge.callsOf('get_catalog').length;
    drawn.length = 0;
    mounted = await mount(<Probe />);
    await settle();
    expect(soupPrice(drawn[0])).toBe(520);
    expect(bridge.callsOf('get_catalog')).toHaveLength(reads);
    await mounted.unmount();
    mounted = null;

    // A read that failed while away is tried again on coming back, the last menu shown meanwhile.
    fails = true;
    stored = menu(600);
    await act(async () => deliver('corvanto://event', { type: 'catalog.updated', payload: { brand: 'corvanto', etag: 'local-2' } }));
    await settle();
    fails = false;
    drawn.length = 0;
    mounted = await mount(<Probe />);
    await settle();
    expect(soupPrice(drawn[0])).toBe(520);
    expect(drawn[0]?.failure).not.toBeNull();
    expect(soupPrice(last())).toBe(600);
    expect(last()?.failure).toBeNull();
  });

  it('takes this window’s own write when its word comes back, and reads any other change', async () => {
    let stored = menu(450);
    const bridge = installStandIn({ get_venue_config: () => null, get_catalog: () => stored, images_get_many: () => [] });
    mounted = await mount(<Probe />);
    await settle();
    const reads = bridge.callsOf('get_catalog').length;

    stored = menu(700);
    noteWrittenMenu('corvanto', 'local-mine', menu(700));
    await act(async () => deliver('corvanto://event', { type: 'catalog.updated', payload: { brand: 'corvanto', etag: 'local-mine' } }));
    await settle();
    expect(soupPrice(last())).toBe(700);
    expect(bridge.callsOf('get_catalog')).toHaveLength(reads);

    // Another device's change (its own etag) is read from the master.
    stored = menu(800);
    await act(async () => deliver('corvanto://event', { type: 'catalog.updated', payload: { brand: 'corvanto', etag: 'local-theirs' } }));
    await settle();
    expect(soupPrice(last())).toBe(800);
    expect(bridge.callsOf('get_catalog')).toHaveLength(reads + 1);
  });
});
