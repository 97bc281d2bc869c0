import { describe, expect, it } from 'vitest';
import { takeWrittenMenu } from '../order/catalog/written';
import { installStandIn } from '../testing/bridge';
import { setTransport } from '../ipc';
import { catalogWrites, readLocalCatalog, writeLocalCatalog } from './local-catalog';
import { settingEntry } from '../platform/settings';
import { heldReason, listedModules, MODULES, moduleStates, notConfigured, switchDisabled, switchEntries, type ModuleContext, type ModuleRow } from './modules';

describe('modules', () => {
  it('takes each state from the engine\'s reading of its switch, every one unknown when the read failed', () => {
    expect(moduleStates({ 'floor.enabled': true, 'timeclock.enabled': false, 'packaging.enabled': null, 'stations.enabled': null, 'email.enabled': true }))
      .toEqual({ email: true, floor: true, inventory: false, costing: false, timeclock: false, packaging: false, stations: true, kiosk: false });
    expect(moduleStates({ 'stations.enabled': false }).stations).toBe(false);
    expect(moduleStates(null)).toEqual({ email: null, floor: null, inventory: null, costing: null, timeclock: null, packaging: null, stations: null, kiosk: null });
  });

  it('warns "No sender yet" only while e-mail is on and its transport is known to be incomplete', () => {
    expect(notConfigured('email', true, { email: false })).toBe('No sender yet');
    expect(notConfigured('email', true, { email: true })).toBeNull();
    expect(notConfigured('email', false, { email: false })).toBeNull();
    expect(notConfigured('email', null, { email: false })).toBeNull();
    // Unread: no warning rather than a guess.
    expect(notConfigured('email', true, {})).toBeNull();
  });

  it('switching the time clock on writes its key', () => {
    expect(switchEntries('timeclock', true).map(([key, value]) => settingEntry(key, value))).toEqual([['timeclock.enabled', 'true']]);
  });

  const context: ModuleContext = { states: { floor: true, stations: true, timeclock: false, packaging: null }, country: 'FR', currency: 'EUR', pages: new Set(['floor', 'stations', 'timeclock', 'packaging']) };
  it('lists the modules whose page the person may open; an unread one is held and disabled', () => {
    expect(listedModules(context).map((m) => m.id)).toEqual(['floor', 'packaging', 'timeclock', 'stations']);
    expect(listedModules({ ...context, pages: new Set(['floor']) }).map((m) => m.id)).toEqual(['floor']);
    const packaging = MODULES.find((m) => m.id === 'packaging')!;
    expect(heldReason(packaging, context)).toBe('Could not be read just now.');
    expect(switchDisabled(packaging, context)).toBe(true);
    const timeclock = MODULES.find((m) => m.id === 'timeclock')!;
    expect([heldReason(timeclock, context), switchDisabled(timeclock, context)]).toEqual([null, false]);
  });

  it('holds Inventory while Costing is on, and Costing off while Inventory is', () => {
    const stock: ModuleContext = { states: { inventory: true, costing: true }, country: null, currency: null, pages: new Set(['inventory', 'costing']) };
    const inventory = MODULES.find((m) => m.id === 'inventory')!;
    const costing = MODULES.find((m) => m.id === 'costing')!;
    expect([heldReason(inventory, stock), switchDisabled(inventory, stock)]).toEqual(['Another module needs this one.', true]);
    expect(switchDisabled(costing, stock)).toBe(false);
    const off: ModuleContext = { ...stock, states: { inventory: false, costing: false } };
    expect([heldReason(costing, off), switchDisabled(costing, off), switchDisabled(inventory, off)]).toEqual(['Needs another module first.', true, false]);
    expect(switchEntries('costing', true).map(([key, value]) => settingEntry(key, value))).toEqual([['costing.enabled', 'true']]);
  });

  it('reasons of modules with needs, countries and currencies', () => {
    const b2b: ModuleRow = { id: 'floor', name: 'Revenue Service', page: 'floor', category: 'compliance', countries: ['GE'], currencies: ['GEL'] };
    const held = (states: Record<string, boolean>, country: string | null, currency: string | null) =>
      heldReason(b2b, { ...context, states: { ...context.states, ...states }, country, currency });
    expect(held({ floor: false }, null, null)).toBe('Which country the venue trades in decides this, and it is not set yet.');
    expect(held({ floor: false }, 'FR', 'EUR')).toBe('Not available in your country.');
    expect(held({ floor: true }, 'FR', 'EUR')).toBe('The venue trades in another country now. It can be switched off here, and not on again.');
    expect(held({ floor: false }, 'GE', 'USD')).toBe("Works only when the venue's currency is GEL.");
    expect(held({ floor: false }, 'GE', 'GEL')).toBeNull();
  });
});

describe('the local catalog', () => {
  it('writes only the brands whose menu changed, each with a local etag', () => {
    const before = [{ brand: 'house', menu: { sections: [] } }, { brand: 'bar', menu: { sections: [{ id: 'a' }] } }];
    const after = [{ brand: 'house', menu: { sections: [] } }, { brand: 'bar', menu: { sections: [{ id: 'b' }] } }];
    expect(catalogWrites(before, after, '2026-12-19T10:00:00.000Z')).toEqual([
      { brand: 'bar', etag: 'local-2026-12-19T10:00:00.000Z', payload: '{"sections":[{"id":"b"}]}' }]);
    // A menu given with its text is compared by that text.
    expect(catalogWrites([{ brand: 'bar', menu: { sections: [] }, text: 'kept' }], [{ brand: 'bar', menu: { sections: [{ id: 'b' }] }, text: 'kept' }], 'x')).toEqual([]);
  });

  it('reads the menus of the brands the engine reads in "brands", a bare slug among them', async () => {
    // Stored ["house", {"id": "bar"}]: the page used to find no brand in it (neither has a "slug").
    const bridge = installStandIn({ read_settings: () => ({ brands: [{ slug: 'house', name: null }, { slug: 'bar', name: null }] }), get_catalog: () => '{"brands":[]}' });
    const menus = await readLocalCatalog();
    setTransport(undefined);
    expect(menus.map((m) => m.brand)).toEqual(['house', 'bar']);
    expect(bridge.callsOf('get_venue_config')).toEqual([]);
  });

  it('leaves each menu it writes for the till to take when word of that write comes back', async () => {
    const bridge = installStandIn({ set_catalog_cache: () => [] });
    const menu = { brands: [{ brand: 'bar', sections: [{ id: 'drinks', items: [{ id: 'cola', name: 'Cola', priceMinor: 250 }] }] }] };
    await writeLocalCatalog([], [{ brand: 'bar', menu }]);
    const [write] = bridge.callsOf('set_catalog_cache');
    setTransport(undefined);
    expect(write?.payload).toBe(JSON.stringify(menu));
    expect(takeWrittenMenu('bar', String(write?.etag))?.[0]?.sections[0]?.items[0]?.priceMinor).toBe(250);
  });
});
