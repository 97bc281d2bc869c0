import { describe, expect, it } from 'vitest';
import { takeWrittenMenu } from '../order/catalog/written';
import { installStandIn } from '../testing/bridge';
import { setTransport } from '../ipc';
import { translate } from '../i18n/i18n';
import type { LanStatus, SettingsRead } from '../generated/records';
import { settingEntry } from '../platform/settings';
import { catalogWrites, readLocalCatalog, writeLocalCatalog } from '../order/catalog/local-catalog';
import {
  categoryOf, currencyBoundModuleOn, filteredGroups, heldReason, listedModules, MODULES, moduleById, moduleStates, noticeKey, notConfiguredKey, railCounts,
  searchedKeys, switchDisabled, switchPlan, venuePlace, type ModuleContext, type States,
} from './modules';

const english = (key: string, values?: Record<string, unknown>) => translate(key, values);
const row = (id: string) => moduleById(id)!;
const everyPage = new Set(MODULES.flatMap((m) => m.pages));
const lan = (enabled: boolean): LanStatus => ({ enabled, answered: true, advertise: false, port: 8443, listeningOn: null, advertising: false, error: null, certSha256: null, addresses: [], masterDeviceId: 'm' });
const allOff: States = Object.fromEntries(MODULES.map((m) => [m.id, false]));
const at = (states: Partial<Record<string, boolean | null>>, country: string | null = 'FR', currency: string | null = 'EUR', pages: ReadonlySet<string> = everyPage): ModuleContext =>
  ({ states: { ...allOff, ...states } as States, country, currency, pages });

describe('module states', () => {
  it.each<[string, SettingsRead, LanStatus | null, Record<string, boolean | null>]>([
    ['each switch as the engine reads it', { 'floor.enabled': true, 'scan.enabled': true, 'scale.enabled': false, 'agent.enabled': true, 'stations.enabled': false },
      lan(true), { floor: true, scanning: true, scale: false, agent: true, stations: false, devices: true }],
    ['loyalty only while customers is on', { 'loyalty.enabled': true, 'customers.enabled': false }, null, { loyalty: false, customers: false, devices: null }],
    ['loyalty with customers', { 'loyalty.enabled': true, 'customers.enabled': true }, lan(false), { loyalty: true, customers: true, devices: false }],
    ['the revenue service only in GE with GEL', { 'b2b.enabled': true, 'venue.country': 'GE', 'venue.currency': 'EUR' }, null, { b2b: false }],
    ['the revenue service in GE with GEL', { 'b2b.enabled': true, 'venue.country': 'ge', 'venue.currency': 'GEL' }, null, { b2b: true }],
    ['languages on with more than one', { 'catalog.languages': ['en', 'ka'] }, null, { languages: true }],
    ['languages off with the base only', { 'catalog.languages': ['en'] }, null, { languages: false }],
  ])('%s', (_case, settings, server, expected) => {
    expect(moduleStates({ settings, lan: server })).toMatchObject(expected);
  });

  it('a failed read leaves the modules it feeds unknown, never off', () => {
    const states = moduleStates({ settings: null, lan: lan(true) });
    expect(MODULES.filter((m) => states[m.id] !== null).map((m) => m.id)).toEqual(['devices']);
    expect(moduleStates({ settings: {}, lan: null }).devices).toBeNull();
  });

  it('reads the country and the currency trimmed and upper-cased, none when empty', () => {
    expect(venuePlace({ 'venue.country': ' ge ', 'venue.currency': 'gel ' })).toEqual({ country: 'GE', currency: 'GEL' });
    expect(venuePlace({ 'venue.country': '', 'venue.currency': '  ' })).toEqual({ country: null, currency: null });
  });
});

describe('why a switch is held', () => {
  // [case, module, context, the held line in English (null: free), switch disabled]
  it.each<[string, string, ModuleContext, string | null, boolean]>([
    ['Inventory while Purchasing is on', 'inventory', at({ inventory: true, purchasing: true }), 'Another module needs this one.', true],
    ['Inventory while Costing is on', 'inventory', at({ inventory: true, costing: true }), 'Another module needs this one.', true],
    ['Inventory with nothing needing it', 'inventory', at({ inventory: true }), null, false],
    ['Costing with Inventory off', 'costing', at({}), 'Needs another module first.', true],
    ['Purchasing with Inventory off', 'purchasing', at({}), 'Needs another module first.', true],
    ['Purchasing with Inventory on', 'purchasing', at({ inventory: true }), null, false],
    ['Loyalty with Customers off', 'loyalty', at({}), 'Needs another module first.', true],
    ['a module not read', 'scanning', at({ scanning: null }), 'Could not be read just now.', true],
    ['Revenue Service without a country', 'b2b', at({}, null, null), 'Which country the venue trades in decides this, and it is not set yet.', true],
    ['Revenue Service off outside GE', 'b2b', at({}, 'FR'), 'Not available in your country.', true],
    ['Revenue Service on after a country change', 'b2b', at({ b2b: true }, 'FR'), 'The venue trades in another country now. It can be switched off here, and not on again.', false],
    ['Revenue Service off in GE with EUR', 'b2b', at({}, 'GE', 'EUR'), "Works only when the venue's currency is GEL.", true],
    ['Revenue Service off in GE without a currency', 'b2b', at({}, 'GE', null), "Works only when the venue's currency is GEL.", true],
    ['Revenue Service off in GE with GEL', 'b2b', at({}, 'GE', 'GEL'), null, false],
    ['Supply off in GE', 'supply', at({}, 'GE', 'EUR'), null, false],
  ])('%s', (_case, id, context, line, disabled) => {
    const held = heldReason(row(id), context);
    expect(held === null ? null : english(held.key, held.values)).toBe(line);
    expect(switchDisabled(row(id), context)).toBe(disabled);
  });

  it('an unread module explains at length that it is left alone', () => {
    const held = heldReason(row('floor'), at({ floor: null }));
    expect(english(held!.more!)).toBe('This module could not be read just now, so it is left alone and its page stays on the board. Close and reopen this list to try again.');
  });
});

describe('which modules are listed', () => {
  const ids = (context: ModuleContext) => listedModules(context).map((m) => m.id);
  it('lists those whose own page is on the board, in catalogue order', () => {
    expect(ids(at({}, 'GE', 'GEL', new Set(['scale', 'devices', 'agent', 'scanning', 'couriers'])))).toEqual(['devices', 'agent', 'scanning', 'scale']);
  });
  it('outside GE, Revenue Service and Supply are left out while off, and Revenue Service listed while on', () => {
    expect(ids(at({}, 'FR'))).not.toContain('b2b');
    expect(ids(at({}, 'FR'))).not.toContain('supply');
    expect(ids(at({ b2b: true }, 'FR'))).toContain('b2b');
    expect(ids(at({}, null))).toEqual(MODULES.map((m) => m.id));
  });
  it('shows a module available here under "country", and every other under its own category', () => {
    expect([categoryOf(row('b2b'), 'GE'), categoryOf(row('b2b'), null), categoryOf(row('b2b'), 'FR'), categoryOf(row('scale'), 'GE')]).toEqual(['country', 'country', 'compliance', 'devices']);
  });
});

describe('the rail and the search', () => {
  const searched = (m: (typeof MODULES)[number]) => searchedKeys(m).map((key) => english(key)).join(' ');
  const context = at({ devices: true, agent: null, scanning: true }, 'FR', 'EUR', new Set(['devices', 'agent', 'scanning', 'scale', 'floor']));
  const listed = listedModules(context);
  it('counts on and off apart from the unknown, and each category present', () => {
    const counts = railCounts(listed, context.states, context.country);
    expect(counts).toEqual({ all: 5, on: 2, off: 2, categories: [['guests', 1], ['devices', 4]] });
    expect(counts.on + counts.off).toBe(counts.all - 1);
  });
  it.each<[string, Partial<Parameters<typeof filteredGroups>[1]>, [string, string[]][]]>([
    ['everything, grouped in display order', {}, [['guests', ['floor']], ['devices', ['devices', 'agent', 'scanning', 'scale']]]],
    ['"barcode" finds Scanning by its description', { query: '  BARCODE ' }, [['devices', ['scanning']]]],
    ['"xyz" finds nothing', { query: 'xyz' }, []],
    ['only the modules that are on', { show: 'on' }, [['devices', ['devices', 'scanning']]]],
    ['only those that are off, in one category', { show: 'off', category: 'devices' }, [['devices', ['scale']]]],
  ])('%s', (_case, filter, groups) => {
    const found = filteredGroups(listed, { show: 'all', category: null, query: '', ...filter }, context.states, context.country, searched);
    expect(found.map((g) => [g.category, g.modules.map((m) => m.id)])).toEqual(groups);
  });
});

describe('switching', () => {
  it.each<[string, boolean, ReturnType<typeof switchPlan>]>([
    ['devices', true, { kind: 'lan', enabled: true }],
    ['agent', false, { kind: 'agent', enabled: false }],
    ['languages', true, { kind: 'open', page: 'languages', say: 'corvanto.modules.languages_on_page' }],
    ['languages', false, { kind: 'languages', keep: ['en'] }],
  ])('%s to %s', (id, on, plan) => {
    expect(switchPlan(row(id), on, ['en', 'ka'])).toEqual(plan);
  });
  it('Languages switched on says so and writes nothing; a keyed module writes its switch as text', () => {
    expect(english('corvanto.modules.languages_on_page')).toBe('This one is switched on by adding a language on its page.');
    const plan = switchPlan(row('scanning'), true);
    expect(plan.kind === 'write' ? settingEntry(plan.key, plan.on) : plan).toEqual(['scan.enabled', 'true']);
    const off = switchPlan(row('stations'), false);
    expect(off.kind === 'write' ? settingEntry(off.key, off.on) : off).toEqual(['stations.enabled', 'false']);
  });
});

describe('badges and notices', () => {
  it.each<[string, boolean | null, Parameters<typeof notConfiguredKey>[2], string | null]>([
    ['agent', true, { agentPaired: false }, 'Nothing connected yet'],
    ['agent', true, { agentPaired: true }, null],
    ['agent', false, { agentPaired: false }, null],
    ['agent', true, {}, null],
    ['email', true, { emailSender: false }, 'No sender yet'],
    ['email', null, { emailSender: false }, null],
    ['b2b', true, { revenueAccount: false }, 'No Revenue Service account yet'],
    ['scanning', true, { agentPaired: false, emailSender: false }, null],
  ])('%s on=%s %j', (id, on, setup, text) => {
    const key = notConfiguredKey(row(id), on, setup);
    expect(key === null ? null : english(key)).toBe(text);
  });

  it('the scale carries its notice everywhere but in GE', () => {
    expect(english(noticeKey(row('scale'), 'FR')!)).toMatch(/^In this country, a terminal that prices a customer sale from a scale reading/);
    expect(noticeKey(row('scale'), null)).not.toBeNull();
    expect(noticeKey(row('scale'), 'GE')).toBeNull();
    expect(noticeKey(row('scanning'), 'FR')).toBeNull();
  });

  it('a module on that works only in the current currency is found for the currency warning', () => {
    expect(currencyBoundModuleOn({ ...allOff, b2b: true }, 'GEL')).toBe(true);
    expect(currencyBoundModuleOn({ ...allOff, b2b: false, supply: true }, 'GEL')).toBe(false);
    expect(currencyBoundModuleOn({ ...allOff, b2b: true }, null)).toBe(false);
  });

  it('every module has its English name, description, adds and off texts, and its needs where it has any', () => {
    const missing = MODULES.flatMap((m) => [`corvanto.modules.${m.id}`, ...['description', 'adds', 'off', ...(m.needs ? ['needs'] : [])].map((s) => `corvanto.modules.${m.id}_${s}`)])
      .filter((key) => english(key) === key);
    expect(missing).toEqual([]);
    expect(MODULES.map((m) => m.id)).toHaveLength(24);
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
