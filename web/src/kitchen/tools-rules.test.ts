// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';

import { allDay, catalogItems, componentsOf, ingredients } from './allday';
import { at, line, ticket } from './fixtures';
import { DEFAULT_KEYS, keyLabel, keyName, keysLabel, keyTakenBy, matchAction, resolveKeyMap, type Press } from './keys';
import { pace } from './pace';
import { RECALL_LIMIT, recallList } from './recall';
import { markSeen, readSeen, SEEN_KEY } from './seen';
import { moveSelection, reselect } from './selection';

const collator = new Intl.Collator('en');
const never = () => false;

describe('all day', () => {
  const onion = { id: 'm1', groupId: 'g', modifierId: 'onion', name: 'Onion', priceDeltaMinor: 0, kind: 'remove' };

  it('sums soups to start and cooking, with a second variant without onion', () => {
    const soups = ticket('t1', [line('soup1', { qty: 2 }), line('soup2', { kitchenState: 'in_progress' })]);
    let { rows } = allDay([soups], never, collator);
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ key: 'main/soup', plates: 3, toStart: 2, cooking: 1 });
    expect(rows[0]!.variants.map((v) => v.key)).toEqual(['']);
    const more = ticket('t2', [line('soup3', { modifiers: [onion] }), line('soup4', { qty: 3, modifiers: [onion] })]);
    ({ rows } = allDay([soups, more], never, collator));
    expect(rows[0]).toMatchObject({ plates: 7, toStart: 6, cooking: 1 });
    // The plain variant first even though the onion-less one is larger.
    expect(rows[0]!.variants.map((v) => [v.key, v.toStart, v.cooking])).toEqual([['', 2, 1], ['remove:onion', 4, 0]]);
  });

  it('leaves held, voided and ready lines out; held pieces only count as held for later', () => {
    const tickets = [
      ticket('pre', [line('soup1', { qty: 4 })], { scheduledFor: '2026-03-14T19:00:00Z' }),
      ticket('t', [line('soup2', { status: 'voided' }), line('soup3', { kitchenState: 'ready' }), line('bread1')]),
    ];
    const result = allDay(tickets, (t) => t.id === 'pre', collator);
    expect(result.heldForLater).toBe(4);
    expect(result.rows.map((r) => [r.key, r.plates])).toEqual([['main/bread', 1]]);
  });

  it('orders rows by plates, then by name; measured amounts in thousandths', () => {
    const t = ticket('t', [line('b1', { name: 'Beef' }), line('a1', { name: 'Apple' }), line('c1', { name: 'Cheese', measure: 'kg', qtyMilli: 750 }),
      line('z1', { name: 'Zest', qty: 2 })]);
    const { rows } = allDay([t], never, collator);
    expect(rows.map((r) => [r.name, r.toStart])).toEqual([['Zest', 2], ['Apple', 1], ['Beef', 1], ['Cheese', 750]]);
  });
});

describe('all day by ingredient', () => {
  const cream = { id: 'x1', groupId: 'extras', modifierId: 'cream', name: 'Cream', priceDeltaMinor: 50, kind: 'add' };
  const menu = [
    { id: 'soup', stockComponents: [{ unit: 'A', perMilli: 333 }],
      modifications: [{ slug: 'extras', options: [{ slug: 'cream', stockComponents: [{ unit: 'A', perMilli: 50 }] }, { slug: 'bread' }] }] },
    { id: 'stew', stockComponents: [{ unit: 'B', per: 2 }, { unit: 'A' }] },
    { id: 'cheese', stockComponents: [{ unit: 'C', perMilli: 333 }] },
  ];
  // As the catalog store keeps it: brands, sections and subsections.
  const components = componentsOf('main', catalogItems({ brands: [{ sections: [{ items: [menu[0]], sections: [{ items: menu.slice(1) }] }] }] }));
  const units = [{ id: 'A', name: 'Stock A', unit: 'l' }, { id: 'B', name: null, unit: null }];
  const sums = (tickets: Parameters<typeof ingredients>[0], held: Parameters<typeof ingredients>[1] = never) =>
    ingredients(tickets, held, components, units).map((r) => [r.unit, r.name, r.measure, r.toStartMilli, r.cookingMilli]);

  it.each<[string, Parameters<typeof ingredients>[0], unknown[]]>([
    ['two soups with an extra each', [ticket('t', [line('soup1', { qty: 2, modifiers: [cream] })])], [['A', 'Stock A', 'l', 766, 0]]],
    ['to start and cooking apart', [ticket('t', [line('soup1'), line('soup2', { kitchenState: 'in_progress', modifiers: [cream] })])], [['A', 'Stock A', 'l', 333, 383]]],
    // perMilli, else whole units, else one unit; a unit not in the stock list shows by its id.
    ['the engine\'s defaults for a component', [ticket('t', [line('stew1', { qty: 3 })])], [['B', 'B', null, 6000, 0], ['A', 'Stock A', 'l', 3000, 0]]],
    ['a measured line by its whole units, to the nearest thousandth', [ticket('t', [line('cheese1', { measure: 'kg', qtyMilli: 500 })])], [['C', 'C', null, 167, 0]]],
    ['an option without components and a dish without them draw nothing',
      [ticket('t', [line('bread1'), line('soup1', { modifiers: [{ ...cream, modifierId: 'bread' }] })])], [['A', 'Stock A', 'l', 333, 0]]],
    ['voided, ready and other brands\' lines left out',
      [ticket('t', [line('soup1', { status: 'voided' }), line('soup2', { kitchenState: 'ready' }), line('soup3', { brand: 'other' })])], []],
  ])('%s', (_, tickets, expected) => {
    expect(sums(tickets)).toEqual(expected);
  });

  it('leaves held tickets out', () => {
    const tickets = [ticket('pre', [line('soup1', { qty: 4 })]), ticket('now', [line('soup2')])];
    expect(sums(tickets, (t) => t.id === 'pre')).toEqual([['A', 'Stock A', 'l', 333, 0]]);
  });
});

describe('service pace', () => {
  const th = { amberMin: 8, redMin: 15 };
  const readyAfter = (id: string, minutes: number) =>
    ticket(id, [line('x', { kitchenState: 'ready' })], { status: 'ready', readyAt: new Date(at('12:00') + minutes * 60_000).toISOString() });

  it('scores 3, 9 and 20 minutes as on time, slow and late with median 9', () => {
    const tickets = [readyAfter('a', 3), readyAfter('b', 9), readyAfter('c', 20)];
    expect(pace(tickets, at('12:25'), 30, th)).toEqual({ cleared: 3, onTime: 1, slow: 1, late: 1, medianMin: 9, lateNow: 0 });
  });

  it('counts a ticket ready before its due time as cleared and on time', () => {
    const early = ticket('e', [line('x', { holdMinutes: 10, kitchenState: 'ready' })], { readyAt: '2026-03-14T12:08:00Z' });
    expect(pace([early, readyAfter('b', 9)], at('12:20'), 30, th)).toMatchObject({ cleared: 2, onTime: 1, slow: 1, medianMin: 5 });
  });

  it('keeps to the window, skips scheduled tickets, counts late-now by due time, rounds the median', () => {
    const tickets = [
      readyAfter('old', 1), // ready 12:01, outside a 15-minute window at 12:20
      { ...readyAfter('sched', 1), scheduledFor: '2026-03-14T12:00:00Z' },
      readyAfter('a', 5),
      readyAfter('b', 6),
      ticket('waiting', [line('x')]), // due 12:00, 20 minutes ago
      ticket('held', [line('x', { holdMinutes: 10 })]), // due 12:10, 10 minutes ago
      ticket('served', [line('x')], { status: 'served' }),
    ];
    expect(pace(tickets, at('12:20'), 15, th)).toEqual({ cleared: 2, onTime: 2, slow: 0, late: 0, medianMin: 6, lateNow: 1 });
    expect(pace([], at('12:20'), 15, th).medianMin).toBeNull();
  });
});

describe('keys', () => {
  const press = (code: string, key: string, mods: Partial<Press> = {}): Press => ({ code, key, ctrlKey: false, altKey: false, metaKey: false, ...mods });

  it('name presses by code with their modifiers, and match by name or plain value', () => {
    expect(keyName(press('KeyB', 'b', { ctrlKey: true, metaKey: true }))).toBe('Control+Meta+KeyB');
    expect(keyName(press('', 'Unidentified'))).toBe('Unidentified');
    const cases: [Press, string | null][] = [
      [press('Enter', 'Enter'), 'bump'],
      [press('NumpadEnter', 'Enter'), 'bump'],
      [press('Space', ' '), 'bump'],
      [press('KeyR', 'r'), 'recall'],
      [press('KeyR', 'r', { ctrlKey: true }), null],
      [press('ControlLeft', 'Control', { ctrlKey: true }), null],
      // A layout whose Enter key sends another code still matches by its value.
      [press('Unknown', 'Enter'), 'bump'],
    ];
    for (const [p, action] of cases) expect(matchAction(DEFAULT_KEYS, p), keyName(p)).toBe(action);
  });

  it('let a stored action replace its defaults and keep the rest', () => {
    const map = resolveKeyMap({ bump: ['KeyB'], next: [], undo: 'x' });
    expect(matchAction(map, press('Enter', 'Enter'))).toBeNull();
    expect(matchAction(map, press('KeyB', 'b'))).toBe('bump');
    expect([map.next, map.undo]).toEqual([['ArrowRight'], ['Backspace']]);
  });

  it('refuse a key another action has, and write keys for people', () => {
    expect(keyTakenBy(DEFAULT_KEYS, 'next', 'ArrowLeft')).toBe('prev');
    expect(keyTakenBy(DEFAULT_KEYS, 'prev', 'ArrowLeft')).toBeNull();
    expect(['ArrowLeft', 'Control+Alt+KeyB', 'Digit7', 'Numpad7', 'NumpadEnter', 'Home'].map(keyLabel)).toEqual([
      '←', 'Ctrl+Alt+B', '7', 'Num 7', 'Num Enter', 'Home']);
    expect(keysLabel(DEFAULT_KEYS.bump)).toBe('Enter / Num Enter / Space');
  });
});

describe('selection', () => {
  const lanes = [['a:new', 'b:new', 'c:new'], [], ['a:ready']];

  it('moves within a lane to its ends and across to the nearest non-empty lane', () => {
    const cases: [string | null, Parameters<typeof moveSelection>[2], string | null][] = [
      [null, 'next', 'a:new'],
      ['c:new', 'first', 'a:new'],
      ['b:new', 'prev', 'a:new'],
      ['a:new', 'prev', 'a:new'],
      ['c:new', 'next', 'c:new'],
      ['c:new', 'lane_next', 'a:ready'],
      ['a:ready', 'lane_prev', 'a:new'],
      ['a:ready', 'lane_next', 'a:ready'],
    ];
    for (const [from, action, to] of cases) expect(moveSelection(lanes, from, action), `${from} ${action}`).toBe(to);
  });

  it('follows a card that left: the same ticket elsewhere, the card in its place, else the first', () => {
    expect(reselect(lanes, [['b:new', 'c:new'], ['a:in_progress'], []], 'a:new')).toBe('a:in_progress');
    expect(reselect(lanes, [['a:new', 'c:new'], [], ['a:ready']], 'b:new')).toBe('c:new');
    expect(reselect(lanes, [['a:new'], [], ['a:ready']], 'c:new')).toBe('a:new');
    expect(reselect(lanes, [[], [], ['x:ready']], 'c:new')).toBe('x:ready');
  });
});

describe('recall and seen', () => {
  afterEach(() => localStorage.clear());

  it('lists at most 20 served tickets of the station, newest served first', () => {
    const served = Array.from({ length: 25 }, (_, i) =>
      ticket(`t${i}`, [], { status: 'served', servedAt: new Date(at('12:00') + i * 60_000).toISOString(), station: i === 24 ? 'cold' : 'hot' }));
    const open = ticket('open', [], { status: 'ready', servedAt: null });
    const all = recallList([...served, open], null);
    expect(all).toHaveLength(RECALL_LIMIT);
    expect(all.slice(0, 2).map((t) => t.id)).toEqual(['t24', 't23']);
    expect(recallList(served, 'hot')[0]!.id).toBe('t23');
  });

  it('keeps only the newest 300 seen ids, a repeat moved to the newest', () => {
    for (let i = 0; i < 301; i += 1) markSeen(`id${i}`);
    expect(readSeen()).toHaveLength(300);
    expect(readSeen()[0]).toBe('id1');
    markSeen('id1');
    expect(readSeen()[299]).toBe('id1');
    localStorage.setItem(SEEN_KEY, '{not json');
    expect(readSeen()).toEqual([]);
  });
});
