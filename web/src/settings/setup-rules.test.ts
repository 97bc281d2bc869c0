import type { FloorTableDoc } from '../generated/records';
import { describe, expect, it } from 'vitest';

import { readOrderSettings } from '../order/order-settings';
import { settingEntry } from '../platform/settings';
import { readFloorPlan } from '../tables/floor-plan';
import { displayProblems, formOf, saveEntries, switchedEntry, tickKind } from '../displays/displays-form';
import { addTable, duplicateTable, editable, floorEntries, floorProblems, nextTableNumber, turnPlanOn } from '../floor/floor-editor';
import { addBlock, addCourse, approvalFor, approvalMode, orderEntries, returnWindow, tickType } from '../orders/orders-tab';
import { clockEntries, historyOf, longShiftHours, typedTime, weekEnding, zoneParts } from '../timeclock/shifts';
import { grantSummary, initials, roleIdFor, roleLabel, storedLabel } from '../staff/staff-roles';
import type { Printer, Station as StoredStation } from '../generated/records';
import { settingText } from '../platform/settings';
import { assignItems, previewMinutes, printsNowhere, readStations, resolveStation, stationEntries, stationPrintersOf, stationProblems, type StationsCopy } from '../kitchen/stations';

const station = (s: Pick<StoredStation, 'id'> & Partial<StoredStation>): StoredStation =>
  ({ name: null, description: null, output: null, printerId: null, itemLabels: null, ...s });
const copy = (change: Partial<StationsCopy> = {}): StationsCopy => ({ ...readStations({}), ...change });

// The orders tab's save as the texts it stores.
const storedEntries = (s: Parameters<typeof orderEntries>[0]) => orderEntries(s).map(([key, value]) => settingEntry(key, value));

describe('stations', () => {
  const printer = (p: Pick<Printer, 'id' | 'name' | 'transport'> & Partial<Printer>): Printer => ({
    address: null, port: null, vendorId: null, productId: null, roles: null, paperWidth: null, encoding: null, cutFeedLines: null,
    ownerDeviceId: null, label: null, sheet: null, ...p,
  });
  const PRINTERS = [
    printer({ id: 'grill', name: 'Grill', transport: 'network', roles: ['kitchen'] }),
    printer({ id: 'till', name: 'Till', transport: 'network', roles: ['receipt'] }),
    printer({ id: 'cups', name: 'Cups', transport: 'usb', roles: [], label: { language: 'tspl', widthMm: null, heightMm: null, gapMm: null, dpi: null } }),
    printer({ id: 'office', name: 'Office', transport: 'document', roles: ['kitchen'] }),
  ];
  it('offers the kitchen printers for tickets and the label printers for item labels, and warns of a printing station on none', () => {
    const printers = stationPrintersOf(PRINTERS);
    expect(printers).toEqual({ kitchen: [{ id: 'grill', name: 'Grill' }], labels: [{ id: 'cups', name: 'Cups' }] });
    expect(printsNowhere({ id: 'k', output: 'printer' }, printers)).toBe(true);
    expect(printsNowhere({ id: 'k', output: 'both', printerId: 'till' }, printers)).toBe(true);
    expect(printsNowhere({ id: 'k', output: 'both', printerId: 'grill' }, printers)).toBe(false);
    expect(printsNowhere({ id: 'k', output: 'screen' }, printers)).toBe(false);
    expect(printsNowhere({ id: 'k', output: 'printer' }, stationPrintersOf([PRINTERS[1]!]))).toBe(false);
  });

  it('keeps a station\'s label printer and its switch through a save', () => {
    const copy = readStations({ stations: [station({ id: 'bar', output: 'both', printerId: 'grill', itemLabels: { printerId: 'cups', auto: true } }), station({ id: 'k', itemLabels: { printerId: '' } })] });
    expect(stationEntries(copy)[0]![1]).toEqual([{ id: 'bar', output: 'both', printerId: 'grill', itemLabels: { printerId: 'cups', auto: true } }, { id: 'k', output: 'screen' }]);
  });

  it.each([
    ['sends the picked items to one station, replacing their own rules', ['soup', 'cola'], 'bar',
      [{ kind: 'sectionId', value: 'food', stationId: 'kitchen' }, { kind: 'catalogItemId', value: 'fries', stationId: 'kitchen' },
        { kind: 'catalogItemId', value: 'soup', stationId: 'bar' }, { kind: 'catalogItemId', value: 'cola', stationId: 'bar' }]],
    ['gives them back to what they inherit', ['soup', 'fries'], '',
      [{ kind: 'sectionId', value: 'food', stationId: 'kitchen' }]],
  ] as const)('assigning in bulk %s', (_, ids, station, expected) => {
    const rules = [{ kind: 'sectionId', value: 'food', stationId: 'kitchen' }, { kind: 'catalogItemId', value: 'soup', stationId: 'kitchen' },
      { kind: 'catalogItemId', value: 'fries', stationId: 'kitchen' }] as const;
    expect(assignItems([...rules], ids, station)).toEqual(expected);
  });

  it.each([['15', '20', 15, 20], ['', 'x', 8, 15], ['1.5', '30', 8, 30]])('previews amber %j and red %j as %i and %i minutes', (amber, red, a, r) => {
    expect(previewMinutes({ amber, red })).toEqual({ amber: a, red: r });
  });

  it('reads defaults, older keys and the decision point as the engine answers them', () => {
    expect(readStations({})).toEqual({ stations: [], rules: [], amber: '8', red: '15', grace: '10', decision: 'front', itemTiming: false });
    const older = readStations({
      'kds.ageThresholds': { amberMin: 5, redMin: 9 }, 'stations.bumpGraceSeconds': 30, 'stations.intakeDecisionPoint': 'expo',
      stations: [station({ id: 'k', printerId: 'p1' }), station({ id: 'p', output: 'sideways' })],
      routing: [{ match: { catalogItemId: null, sectionId: 'drinks', brand: null }, stationId: 'p' }, { match: { catalogItemId: null, sectionId: null, brand: null }, stationId: 'k' }],
    });
    expect(older).toMatchObject({ amber: '5', red: '9', grace: '30', decision: 'expo', stations: [{ id: 'k', output: 'both', printerId: 'p1' }, { id: 'p', output: 'screen' }],
      rules: [{ kind: 'sectionId', value: 'drinks', stationId: 'p' }] });
    expect(readStations({ 'stations.ageThresholds': { amberMin: 2, redMin: 4 }, 'kds.ageThresholds': { amberMin: 5, redMin: 9 }, 'stations.intakeDecisionPoint': 'station:bar' }))
      .toMatchObject({ amber: '2', red: '4', decision: 'station:bar' });
    // Stored " 12" and {"amberMin": -3}: the tab once showed 12 and -3; the engine's undo waits the
    // default 10 seconds and the screens turn amber at 8, and so the tab shows.
    expect(readStations({ 'stations.bumpGraceSeconds': 10, 'stations.ageThresholds': { amberMin: 8, redMin: 20 } })).toMatchObject({ grace: '10', amber: '8', red: '20' });
    expect(readStations({ 'stations.intakeDecisionPoint': 'nowhere' }).decision).toBe('front');
  });

  it.each<[string, Partial<StationsCopy>, string[]]>([
    ['amber 15, red 15', { amber: '15', red: '15' }, ['Station screens: the red threshold must be later than the amber one']],
    ['bump 121', { grace: '121' }, ['Station screens: bump undo must be between 1 and 120 seconds']],
    ['bump 0', { grace: '0' }, ['Station screens: bump undo must be between 1 and 120 seconds']],
    ['bump 120', { grace: '120' }, []],
    ['a fraction of a minute', { amber: '2.5' }, ['Station screens: the thresholds must be positive whole minutes']],
    ['equal ids after trimming', { stations: [{ id: 'bar', output: 'screen' }, { id: 'bar ', output: 'screen' }] }, ['station ids must be unique']],
    ['a renamed station leaves its rule pointing nowhere', { stations: [{ id: 'kitchen2', output: 'screen' }], rules: [{ kind: 'sectionId', value: 'food', stationId: 'kitchen' }] },
      ['a routing rule points at a station that does not exist']],
    ['a rule without a value', { stations: [{ id: 'k', output: 'screen' }], rules: [{ kind: 'sectionId', value: '', stationId: 'k' }] }, ['every routing rule needs a match and a station']],
    ['the decision station prints only', { stations: [{ id: 'bar', output: 'printer' }], decision: 'station:bar' },
      ['choose an existing station with screen output for online-order decisions']],
  ])('%s', (_case, change, problems) => {
    expect(stationProblems(copy(change))).toEqual(problems);
  });

  it('routes by the most specific rule, the later of equal ones', () => {
    const stations = [{ id: 'kitchen', output: 'screen' as const }, { id: 'bar', output: 'screen' as const }, { id: 'grill', output: 'screen' as const }];
    const soup = { id: 'soup', sectionId: 'food', brand: 'house' };
    const item = { kind: 'catalogItemId' as const, value: 'soup', stationId: 'grill' };
    const category = { kind: 'sectionId' as const, value: 'food', stationId: 'bar' };
    expect(resolveStation(soup, { stations, rules: [item, category] })).toEqual({ stationId: 'grill', source: 'item' });
    expect(resolveStation(soup, { stations, rules: [category, item] })).toEqual({ stationId: 'grill', source: 'item' });
    expect(resolveStation(soup, { stations, rules: [category, { ...category, stationId: 'kitchen' }] })).toEqual({ stationId: 'kitchen', source: 'category' });
    expect(resolveStation(soup, { stations: [], rules: [] })).toEqual({ stationId: 'kitchen', source: 'default' });
    expect(resolveStation({ ...soup, packaging: true }, { stations, rules: [item] })).toEqual({ stationId: null, source: 'packaging' });
  });

  it('saves a station and a category rule in their stored forms', () => {
    const entries = Object.fromEntries(stationEntries(copy({
      stations: [{ id: 'bar', name: 'Bar', description: ' ', output: 'screen' }],
      rules: [{ kind: 'sectionId', value: 'drinks', stationId: 'bar' }], amber: '6', red: '12', grace: '120',
    })).map(([key, value]) => [key, settingText(key, value)]));
    expect(entries).toEqual({
      stations: '[{"id":"bar","name":"Bar","output":"screen"}]',
      routing: '[{"match":{"sectionId":"drinks"},"stationId":"bar"}]',
      'stations.ageThresholds': '{"amberMin":6,"redMin":12}',
      'stations.bumpGraceSeconds': '120',
      'stations.acceptIntake': 'false',
      'stations.intakeDecisionPoint': 'front',
      'stations.itemTiming': 'false',
    });
  });
});

describe('the orders tab', () => {
  const read = readOrderSettings({});
  const types = (s: typeof read) => Object.fromEntries(storedEntries(s))['service.manualOrderTypes'];
  it('stores "[]" for all three types and the ticked ones in the fixed order otherwise', () => {
    expect(types(read)).toBe('[]');
    expect(types(tickType(read, 'take_away', false))).toBe('["dine_in","delivery"]');
  });
  it('keeps the last type and moves an unticked default to the first remaining', () => {
    const one = tickType(tickType(read, 'take_away', false), 'delivery', false);
    expect(one.manualOrderTypes).toEqual(['dine_in']);
    expect(tickType(one, 'dine_in', false)).toBe(one);
    expect(tickType({ ...read, defaultType: 'dine_in' }, 'dine_in', false).defaultType).toBe('take_away');
  });
  it('writes all 23 keys, the defaults as empty text', () => {
    const entries = Object.fromEntries(storedEntries(read));
    expect(Object.keys(entries)).toHaveLength(23);
    expect([entries['coursing.names'], entries['orders.noteBlocks'], entries['orders.reasonBlocks'], entries['approvals.voidThresholdMinor']]).toEqual(['', '', '', '']);
    expect([entries['service.askCustomerName'], entries['coursing.enabled'], entries['returns.windowDays'], entries['orders.defaultType']]).toEqual(['true', 'false', '30', 'dine_in']);
  });
  it.each<[string, number | null]>([['0', null], ['5000', null], ['14', 14], ['3650', 3650], ['1.5', null]])('return window "%s"', (typed, taken) => {
    expect(returnWindow(typed)).toBe(taken);
  });
  it('approval modes', () => {
    expect([approvalFor('never', 500), approvalFor('always', 500), approvalFor('amount', 500), approvalFor('amount', 0)]).toEqual([null, 0, 500, 1]);
    // The engine reads a stored "-5" as -5, which asks for every one.
    expect([approvalMode(null), approvalMode(0), approvalMode(-5), approvalMode(500)]).toEqual(['never', 'always', 'always', 'amount']);
  });
});

describe('the floor editor', () => {
  const plan = (tables: FloorTableDoc[]) => editable(readFloorPlan({ 'floor.enabled': true, tables }));
  it.each([
    ['an empty floor', [], 1],
    ['a gap before the last', ['1', '3'], 2],
    ['numbers in a row', ['1', '2'], 3],
    ['older "t-" ids count as their numbers', ['1', 't-2', ' t-3 '], 4],
    ['other ids take no number', ['bar', 't-x'], 1],
  ])('numbers a new table by the first free number: %s', (_, ids, n) => {
    expect(nextTableNumber(ids.map((id) => ({ id })))).toBe(n);
  });
  it('gives a new table its number as id and name', () => {
    const made = addTable(plan([]), 'zone-main');
    expect(made.copy.tables[0]).toMatchObject({ id: '1', name: 'Table 1', zone: 'zone-main', seats: 4, w: 10, h: 9, x: 2, y: 2 });
    expect(addTable(made.copy, 'zone-main').copy.tables[1]).toMatchObject({ id: '2', name: 'Table 2', x: 14, y: 2 });
  });
  it('duplicates "Table 7" with 8 free as "Table 8", 2 units right', () => {
    const tables = Array.from({ length: 7 }, (_, i) => ({ id: `${i + 1}`, name: `Table ${i + 1}`, zone: 'zone-main', x: 2, y: 2 + i * 7, w: 10, h: 5 }));
    tables[6] = { ...tables[6]!, x: 40, y: 20 };
    const dup = duplicateTable(plan(tables), '7')!;
    expect(dup.copy.tables.slice(-1)[0]).toMatchObject({ id: '8', name: 'Table 8', x: 52, y: 20 });
    expect(duplicateTable(plan([{ id: 'b', name: '12', zone: 'zone-main', x: 2, y: 2, w: 10, h: 9 }]), 'b')!.copy.tables.slice(-1)[0]!.name).toBe('Table 1');
  });
  it('puts strays in the first zone and reports equal ids', () => {
    const strays = plan([{ id: 't-1', zone: 'gone' }, { id: 't-1', zone: 'gone' }]);
    expect(strays.zones).toEqual([{ id: 'zone-main', name: 'Main hall' }]);
    expect(strays.tables.map((t) => t.zone)).toEqual(['zone-main', 'zone-main']);
    expect(floorProblems(strays)).toEqual(['table ids must be unique']);
    expect(floorProblems({ ...strays, tables: [{ ...strays.tables[0]!, id: ' ' }], zones: [{ id: 'z', name: '' }] })).toEqual(['every table needs an id', 'every zone needs a name']);
  });
  it('turns the plan on without dine-in with table service off, and saves the six keys', () => {
    const off = editable(readFloorPlan({ 'floor.enabled': false }));
    const on = turnPlanOn(off, false);
    expect(Object.fromEntries(floorEntries(on))).toMatchObject({ 'floor.enabled': true, 'floor.tableService': false, tables: [], floorDecor: [], cameras: [] });
    expect(turnPlanOn(off, true).tableService).toBe(true);
    const drawn = addTable(off, 'zone-main').copy;
    expect(turnPlanOn({ ...drawn, tableService: true }, false).tableService).toBe(true);
  });
});

describe('staff and roles', () => {
  it('makes role ids from names', () => {
    expect(roleIdFor('Head Chef!', ['owner'])).toBe('head_chef');
    expect(roleIdFor('Head Chef!', ['head_chef'])).toBe('head_chef_2');
    expect(roleIdFor('Head Chef!', ['head_chef', 'head_chef_2'])).toBe('head_chef_3');
    expect(roleIdFor('!!!', [])).toBe('role');
    expect(storedLabel('head_chef', ' Head Chef! ')).toBe('Head Chef!');
    expect(storedLabel('manager', 'Manager')).toBeNull();
  });
  it('reads labels, initials and summaries', () => {
    expect([roleLabel({ role: 'cashier', label: null }), roleLabel({ role: 'cashier', label: ' Till ' }), roleLabel({ role: 'chef', label: '' })]).toEqual(['Cashier', 'Till', 'chef']);
    expect([initials('Ana Maria Lopez'), initials('sam'), initials('  '), initials('ნინო ბერიძე')]).toEqual(['AL', 'SA', '?', 'ნბ']);
    expect(grantSummary(['order.write', 'order.discount', 'order.comp', 'order.void'], [])).toBe('takes orders and payments · voids · approves discounts and comps');
    expect(grantSummary([], [])).toBe('Nothing yet');
  });
});

describe('shifts and the time clock', () => {
  it.each<[string, string, string | null]>([
    ['2026-03-01', '07:05', '2026-03-01T07:05'], ['2026-03-01', '24:00', null], ['2026-03-01', '7:5', null], ['1.3.2026', '07:05', null],
  ])('%s %s', (date, time, sent) => {
    expect(typedTime(date, time)).toBe(sent);
  });
  it('shows the week ending today', () => {
    expect(weekEnding('2026-03-03')).toEqual({ from: '2026-02-25', to: '2026-03-03' });
  });
  it('reads and stores the long-shift hours and the excluded roles', () => {
    expect(['0', '1.5', 'ten', '', null, '10'].map(longShiftHours)).toEqual([14, 14, 14, 14, 14, 10]);
    // The defaults leave nothing stored, as before the write was typed.
    expect(clockEntries(14, []).map(([key, value]) => settingEntry(key, value))).toEqual([['timeclock.longShiftHours', ''], ['timeclock.poolExcludedRoles', '']]);
    expect(clockEntries(10, ['manager']).map(([key, value]) => settingEntry(key, value))).toEqual([['timeclock.longShiftHours', '10'], ['timeclock.poolExcludedRoles', '["manager"]']]);
  });
});

describe('the displays tab', () => {
  const stored = { order: { enabled: true, idleText: 'Hi', orderTypes: ['take_away'] }, pickup: null, cameras: {} };
  const texts = (entries: ReturnType<typeof saveEntries>) => Object.fromEntries(entries.map(([key, value]) => [key, settingText(key, value)]));
  it('needs an order kind; "none" is the Enabled switch', () => {
    const form = formOf(stored);
    expect(displayProblems(form)).toEqual([]);
    const none = { ...form, order: { ...form.order, orderTypes: tickKind(form.order.orderTypes, 'take_away', false) } };
    expect(displayProblems(none)).toEqual(['Customer order display: pick at least one order kind — “none” is the Enabled switch']);
    expect(tickKind(['delivery'], 'dine_in', true)).toEqual(['dine_in', 'delivery']);
  });
  it('saves only what differs from the defaults, with the flags as stored now', () => {
    const form = formOf(stored);
    const changed = { ...form, order: { ...form.order, enabled: false, thanksText: ' Bye ' }, pickup: { ...form.pickup, enabled: true, readyExpiry: '45' } };
    expect(texts(saveEntries(changed, stored))).toEqual({
      'displays.orderDisplay': '{"enabled":true,"idleText":"Hi","thanksText":"Bye","orderTypes":["take_away"]}',
      'displays.pickupBoard': '{"enabled":false,"readyExpiryMinutes":45}',
      'displays.cameraWall': '{"enabled":false}',
    });
  });
  it('an Enabled switch changes only `enabled` of what is stored', () => {
    expect(texts([switchedEntry({ ...stored, order: { enabled: true, idleText: 'Stored' } }, 'order', false)])).toEqual({ 'displays.orderDisplay': '{"enabled":false,"idleText":"Stored"}' });
    expect(texts([switchedEntry(stored, 'cameras', true)])).toEqual({ 'displays.cameraWall': '{"enabled":true}' });
    expect(texts([switchedEntry({ order: null, pickup: null, cameras: null }, 'pickup', true)])).toEqual({ 'displays.pickupBoard': '{"enabled":true}' });
  });
});

describe('the orders tab’s buttons and courses', () => {
  it.each([
    ['adds an own text at the end', [{ key: 'vegan' }], { text: '  No ice ' }, [{ key: 'vegan' }, { text: 'No ice' }]],
    ['cuts an own text to 32 characters', [], { text: 'x'.repeat(40) }, [{ text: 'x'.repeat(32) }]],
    ['takes a text already there, ignoring case, as no change', [{ text: 'No ice' }], { text: 'NO ICE' }, [{ text: 'No ice' }]],
    ['takes a key already there as no change', [{ key: 'vegan' }], { key: 'vegan' }, [{ key: 'vegan' }]],
    ['ignores a blank text', [{ key: 'vegan' }], { text: '   ' }, [{ key: 'vegan' }]],
    ['keeps a key and a text of the same words apart', [{ key: 'vegan' }], { text: 'vegan' }, [{ key: 'vegan' }, { text: 'vegan' }]],
  ] as const)('%s', (_, list, block, expected) => {
    expect(addBlock<{ key: string } | { text: string }>([...list], block)).toEqual(expected);
  });

  it('adds courses named by their number up to nine, and stores the defaults as empty text', () => {
    const named = (n: number) => `Course ${n}`;
    expect(addCourse(['Starters', 'Mains'], named)).toEqual(['Starters', 'Mains', 'Course 3']);
    const nine = Array.from({ length: 9 }, (_, i) => named(i + 1));
    expect(addCourse(nine, named)).toEqual(nine);
    const base = readOrderSettings({});
    expect(Object.fromEntries(storedEntries({ ...base, courseNames: null }))['coursing.names']).toBe('');
    expect(Object.fromEntries(storedEntries({ ...base, courseNames: ['Soup', ''] }))['coursing.names']).toBe('["Soup",""]');
    // A blank name stored reads back as the defaults.
    expect(readOrderSettings({ 'coursing.names': ['Soup', ''] }).courseNames).toBeNull();
    expect(Object.fromEntries(storedEntries({ ...base, noteBlocks: [] }))['orders.noteBlocks']).toBe('[]');
    expect(Object.fromEntries(storedEntries(base))['orders.reasonBlocks']).toBe('');
  });
});

describe('a shift on the venue’s clock and its history', () => {
  it.each([
    ['Tokyo, past midnight', '2026-03-14T23:30:00Z', 'Asia/Tokyo', { date: '2026-03-15', time: '08:30' }],
    ['Paris in summer', '2026-07-01T06:05:00Z', 'Europe/Paris', { date: '2026-07-01', time: '08:05' }],
    ['no instant', null, 'Europe/Paris', { date: '', time: '' }],
  ])('reads %s', (_, instant, zone, expected) => {
    expect(zoneParts(instant, zone)).toEqual(expected);
  });

  it('keeps the events naming the shift, in order, with who and why', () => {
    const row = (eventType: string, payload: object | string, actorName: string | null = 'Ana') =>
      ({ eventType, createdAt: '2026-03-14T10:00:00Z', actorName, actorStaffId: 'st-ana', payload: typeof payload === 'string' ? payload : JSON.stringify(payload) });
    const rows = [
      row('timeclock.shift_added', { shiftId: 's1', in: '2026-03-14T08:00:00Z', out: '2026-03-14T09:00:00Z', reason: 'forgot' }),
      row('timeclock.clocked_in', { shiftId: 's2', at: 'x' }),
      row('timeclock.corrected', '{not json'),
      row('timeclock.corrected', { shiftId: 's1', before: { in: 'a', out: 'b' }, after: { in: 'a', out: 'c' }, reason: 'late' }, null),
      row('order.opened', { shiftId: 's1' }),
    ];
    expect(historyOf(rows, 's1')).toEqual([
      { kind: 'added', at: '2026-03-14T10:00:00Z', by: 'Ana', reason: 'forgot', after: { in: '2026-03-14T08:00:00Z', out: '2026-03-14T09:00:00Z' } },
      { kind: 'corrected', at: '2026-03-14T10:00:00Z', by: 'st-ana', reason: 'late', before: { in: 'a', out: 'b' }, after: { in: 'a', out: 'c' } },
    ]);
  });
});
