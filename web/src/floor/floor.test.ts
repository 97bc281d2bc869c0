import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';

import { ageText, chairFills, chairPositions, isLongRunning, ageMinutes, partyColor, partyGrid, seatedText, tableClasses, tableOccupancy } from '../tables/look';
import { clampZoom, loadFloorPlanStrict, readDecor } from '../tables/plan';

const table = (shape: 'rect' | 'round' | 'counter', seats: number, extra = {}) => ({ shape, seats, seatSide: 'bottom' as const, w: 10, h: 9, ...extra });

describe('chairs', () => {
  it('places them by shape', () => {
    const round = chairPositions(table('round', 12));
    expect(round).toHaveLength(12);
    const [first] = round;
    expect([first!.x, first!.y, first!.dx, first!.dy].map((v) => Math.round(v * 1000) / 1000)).toEqual([0.5, 0, 0, -11]);
    // The fourth of twelve, a quarter turn on, sits at the right edge, pushed outward.
    expect(round[3]!.x).toBeCloseTo(1);
    expect(round[3]!.dx).toBeCloseTo(11);

    const rect = chairPositions(table('rect', 20));
    expect(rect.filter((c) => c.y === 0)).toHaveLength(6);
    expect(rect.filter((c) => c.y === 1)).toHaveLength(6);
    const five = chairPositions(table('rect', 5));
    expect([five.filter((c) => c.y === 0).length, five.filter((c) => c.y === 1).length]).toEqual([3, 2]);

    const counter = chairPositions(table('counter', 20, { seatSide: 'left' }));
    expect(counter).toHaveLength(16);
    expect(counter.every((c) => c.x === 0 && c.dx === -11)).toBe(true);
    expect(counter[0]!.y).toBeCloseTo(1 / 17);
    expect(chairPositions(table('rect', 0))).toEqual([]);
  });

  it.each([
    ['nothing given', undefined, ['faint', 'faint', 'faint', 'faint']],
    ['a count', 2, [true, true, false, false]],
    ['a count over the chairs', 7, [true, true, true, true]],
  ])('fills them from %s', (_, occupancy, expected) => {
    const fills = chairFills(4, occupancy as number | undefined);
    expect(fills.map((f) => (f === 'faint' ? f : f.filled))).toEqual(expected);
  });

  it('colours the chairs of two parties sharing a 4-seat table, and flags the overflow', () => {
    const parties = [{ guestCount: 3 }, { guestCount: 2 }];
    const fills = chairFills(4, tableOccupancy(parties));
    expect(fills).toEqual([
      { filled: true, color: partyColor(0) },
      { filled: true, color: partyColor(0) },
      { filled: true, color: partyColor(0) },
      { filled: true, color: partyColor(1) },
    ]);
    expect(seatedText(parties, 4)).toEqual({ text: '5/4', over: true });
    expect(seatedText([{ guestCount: null }], 0)).toEqual({ text: '1/?', over: false });
    // One party: the guests seated, a missing count as one.
    expect(tableOccupancy([{ guestCount: null }])).toBe(1);
    expect(tableOccupancy([{ guestCount: 0 }, { guestCount: null }])).toEqual([partyColor(0), partyColor(1)]);
  });
});

describe('table look', () => {
  it.each([
    [1, { columns: 2, rows: 1 }],
    [2, { columns: 2, rows: 2 }],
    [3, { columns: 2, rows: 2 }],
    [4, { columns: 3, rows: 2 }],
    [8, { columns: 3, rows: 3 }],
  ])('lays %i parties out on a grid', (n, grid) => expect(partyGrid(n)).toEqual(grid));

  const now = Date.parse('2026-12-18T20:00:00Z');
  const opened = (minutes: number) => ({ openedAt: new Date(now - minutes * 60_000).toISOString() });

  it.each([
    ['free', [], false, false, ['floor-table--free']],
    ['free and reserved', [], false, true, ['floor-table--free', 'floor-table--reserved']],
    ['queued offline', [], true, false, ['floor-table--queued']],
    ['89 minutes', [opened(89)], false, false, ['floor-table--busy']],
    ['90 minutes', [opened(90)], false, false, ['floor-table--long']],
    ['two parties, the older long', [opened(5), opened(95)], false, false, ['floor-table--long', 'floor-table--parties']],
  ])('classes a table %s', (_, orders, queued, reserved, expected) => {
    expect(tableClasses({ orders, queued, reserved }, now)).toEqual(expected);
  });

  it.each([
    [0, 'corvanto.floor.age_min', { count: 0 }],
    [59, 'corvanto.floor.age_min', { count: 59 }],
    [60, 'corvanto.floor.age_hours', { hours: 1 }],
    [61, 'corvanto.floor.age_hours_minutes', { hours: 1, mins: 1 }],
    [1439, 'corvanto.floor.age_hours_minutes', { hours: 23, mins: 59 }],
    [1440, 'corvanto.floor.age_days', { days: 1 }],
  ])('reads an age of %i minutes', (minutes, key, values) => expect(ageText(minutes)).toEqual({ key, values }));

  it('never ages an order opened in the future, and turns long at 90 minutes', () => {
    expect(ageMinutes(new Date(now + 120_000).toISOString(), now)).toBe(0);
    expect([isLongRunning(89), isLongRunning(90)]).toEqual([false, true]);
  });
});

describe('plan', () => {
  it('reads older decor kinds as form and fill', () => {
    const read = readDecor([{ id: 'w', kind: 'wall' }, { id: 'p', kind: 'plant', fill: 'solid' }, { id: 'n', form: 'ellipse', fill: 'text', text: 'Bar' }, 'junk']);
    expect(read.map((d) => [d.id, d.form, d.fill])).toEqual([['w', 'rect', 'solid'], ['p', 'ellipse', 'outline'], ['n', 'ellipse', 'text']]);
  });

  it('keeps the zoom within 100 to 300', () => {
    expect([clampZoom(80), clampZoom(212.6), clampZoom(400)]).toEqual([100, 213, 300]);
  });
});

describe('strict plan read', () => {
  afterEach(() => setTransport(undefined));

  it('takes the plan as the engine read it, and fails whole with the engine\'s failure', async () => {
    let answer: () => unknown = () => ({ 'floor.enabled': true, 'floor.tableService': null, tables: [{ id: 't-8', x: 4, y: 16, w: 10, h: 9 }] });
    setTransport(async (cmd) => (cmd === 'read_settings' ? answer() : null));
    const plan = await loadFloorPlanStrict();
    expect([plan.enabled, plan.tableService]).toEqual([true, true]);
    expect(plan.tables[0]).toMatchObject({ id: 't-8', x: 4, y: 16, w: 10, h: 9 });
    answer = () => {
      throw { kind: 'internal', message: 'venue_config tables is not readable JSON' };
    };
    await expect(loadFloorPlanStrict()).rejects.toThrow('venue_config tables is not readable JSON');
  });
});

describe('pinch', () => {
  it('ignores a tap during a pinch and for 350 ms after it', async () => {
    const { createTapGate, pinchZoom, anchoredScroll } = await import('./pinch');
    let now = 1000;
    const gate = createTapGate({ now: () => now });
    expect(gate.allows()).toBe(true);
    gate.pinchStarted();
    expect(gate.allows()).toBe(false);
    gate.pinchEnded();
    now += 349;
    expect(gate.allows()).toBe(false);
    now += 51;
    expect(gate.allows()).toBe(true);
    // The zoom follows the fingers within 100 to 300; the point between them stays put.
    expect([pinchZoom(100, 100, 150), pinchZoom(100, 100, 50), pinchZoom(200, 100, 300)]).toEqual([150, 100, 300]);
    expect(anchoredScroll(0, 100, 100, 200)).toBe(100);
  });
});
