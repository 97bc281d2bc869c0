import type { FloorDecorDoc, FloorTableDoc } from '../generated/records';
import { describe, expect, it } from 'vitest';

import { translate } from '../i18n/i18n';
import { readFloorPlan } from '../tables/floor-plan';
import { readDecor } from '../tables/plan';
import {
  addDecor, convertDecorToBar, cornerAt, editable, halfReach, moveElement, noHistory, nudgeElement, recordEdit, redo, resizeElement, resizeRoom, roomOf, ROOM_PRESETS,
  roomSide, rotateElement, rotationStep, seatedOrders, seatedWarnings, stepCornerRadius, steppedValue, toggleCorner, undo, UNDO_STEPS, type FloorCopy,
} from './floor-editor';

const plan = (tables: FloorTableDoc[], decor: FloorDecorDoc[] = []): FloorCopy =>
  editable(readFloorPlan({ 'floor.enabled': true, 'floor.tableService': true, tables, floorDecor: decor }));
const t1 = { id: 't-1', name: 'Table 1', zone: 'zone-main', seats: 4, x: 10, y: 10, w: 10, h: 9 };
const wall = { id: 'd-1', zone: 'zone-main', form: 'rect', fill: 'solid', x: 40, y: 30, w: 24, h: 1.5 };
const table = (copy: FloorCopy) => copy.tables[0]!;
const box = ({ x, y, w, h }: { x: number; y: number; w: number; h: number }) => ({ x, y, w, h });

describe('drawing on the floor plan', () => {
  it.each([
    ['moves by halves', 3.3, -2.2, { x: 13.5, y: 8, w: 10, h: 9 }],
    ['stops at the left and top walls', -50, -50, { x: 0, y: 0, w: 10, h: 9 }],
    ['stops at the right and bottom walls', 500, 500, { x: 90, y: 53.5, w: 10, h: 9 }],
  ])('a table %s', (_, dx, dy, expected) => {
    const copy = plan([t1]);
    expect(box(table(moveElement(copy, { kind: 'table', id: 't-1' }, table(copy), dx, dy)))).toEqual(expected);
  });

  it.each([
    ['grows by its corner, snapped', 'table', 5.2, 1.1, { w: 15, h: 10 }],
    ['keeps a table at least 4 units', 'table', -50, -50, { w: 4, h: 4 }],
    ['keeps its far edges inside the room', 'table', 500, 500, { w: 90, h: 52.5 }],
    ['lets decor shrink to 1 unit', 'decor', -50, -50, { w: 1, h: 1 }],
  ] as const)('resizing %s', (_, kind, dx, dy, expected) => {
    const copy = plan([t1], [wall]);
    const grab = { kind, id: kind === 'table' ? 't-1' : 'd-1' };
    const from = kind === 'table' ? table(copy) : readDecor(copy.decor)[0]!;
    const resized = resizeElement(copy, grab, from, dx, dy);
    const got = kind === 'table' ? table(resized) : readDecor(resized.decor)[0]!;
    expect({ w: got.w, h: got.h }).toEqual(expected);
    expect({ x: got.x, y: got.y }).toEqual({ x: from.x, y: from.y });
  });

  it('nudges by half a unit, by 2 with Shift, and only with an arrow', () => {
    const copy = plan([t1]);
    const grab = { kind: 'table', id: 't-1' } as const;
    expect(table(nudgeElement(copy, grab, 'ArrowRight', false)!).x).toBe(10.5);
    expect(table(nudgeElement(copy, grab, 'ArrowUp', true)!).y).toBe(8);
    expect(nudgeElement(copy, grab, 'a', false)).toBeNull();
  });

  it('adds the decor presets at a free spot and makes a rectangle a bar', () => {
    const copy = plan([t1]);
    const looks = (['wall', 'counter', 'label', 'column'] as const).map((preset) => {
      const made = addDecor(copy, 'zone-main', preset);
      const d = readDecor(made.copy.decor)[0]!;
      expect(made.id).toMatch(/^d-[0-9a-f]{8}$/);
      return [d.form, d.fill, d.w, d.h, d.text];
    });
    expect(looks).toEqual([['rect', 'solid', 24, 1.5, undefined], ['rect', 'outline', 18, 6, 'Counter'], ['rect', 'text', 14, 4, 'Label'], ['ellipse', 'outline', 4, 4, undefined]]);
    // Not over the table at (10, 10).
    const first = readDecor(addDecor(copy, 'zone-main', 'wall').copy.decor)[0]!;
    expect([first.x, first.y]).toEqual([2, 2]);
    const counter = addDecor(copy, 'zone-main', 'counter');
    const bar = convertDecorToBar(counter.copy, counter.id)!;
    expect(bar.copy.decor).toEqual([]);
    expect(bar.copy.tables[1]).toMatchObject({ id: '2', name: 'Counter', shape: 'counter', seats: 6, seatSide: 'bottom', w: 18, h: 6, active: true });
    const column = addDecor(copy, 'zone-main', 'column');
    expect(convertDecorToBar(column.copy, column.id)).toBeNull();
  });
});

describe('the undo history', () => {
  const a = plan([]);
  const b = plan([t1]);
  const c = plan([t1, { ...t1, id: 't-2' }]);

  it.each([
    ['merges a keyed edit into its step within 1,500 ms', 'k', 'k', 1500, 1],
    ['starts a new step after 1,500 ms', 'k', 'k', 1501, 2],
    ['starts a new step for another key', 'k', 'j', 10, 2],
    ['never merges unkeyed edits', null, null, 10, 2],
  ] as const)('%s', (_, first, second, later, steps) => {
    const once = recordEdit(noHistory, a, first, 1000);
    expect(recordEdit(once, b, second, 1000 + later).past).toHaveLength(steps);
  });

  it('measures the merge window from the step’s first edit, not its last', () => {
    let history = recordEdit(noHistory, a, 'k', 0);
    history = recordEdit(history, b, 'k', 1000);
    expect(recordEdit(history, c, 'k', 1600).past).toHaveLength(2);
  });

  it('undoes and redoes, forgets the redo on a new edit, and keeps 50 steps', () => {
    const history = recordEdit(recordEdit(noHistory, a, null, 0), b, null, 1);
    const back = undo(history, c)!;
    expect(back.copy).toBe(b);
    const again = redo(back.history, back.copy)!;
    expect(again.copy).toBe(c);
    expect(recordEdit(back.history, b, null, 2).future).toEqual([]);
    expect(undo(noHistory, a)).toBeNull();
    let long = noHistory;
    for (let i = 0; i < UNDO_STEPS + 5; i += 1) long = recordEdit(long, a, null, i);
    expect(long.past).toHaveLength(UNDO_STEPS);
  });
});

describe('the room, turned elements, corners and number fields', () => {
  const inside = (e: { x: number; y: number; w: number; h: number; rotation: number }, room: { w: number; h: number }) => {
    const half = halfReach(e.w, e.h, e.rotation);
    const [cx, cy] = [e.x + e.w / 2, e.y + e.h / 2];
    return cx - half.x >= 0 && cy - half.y >= 0 && cx + half.x <= room.w && cy + half.y <= room.h;
  };

  it('offers the three room presets and holds a typed side within 20 to 300 on halves', () => {
    expect(ROOM_PRESETS.map((p) => [p.id, p.w, p.h])).toEqual([['wide', 100, 62.5], ['tall', 62.5, 100], ['square', 80, 80]]);
    expect([10, 20, 62.3, 62.5, 299.9, 400].map(roomSide)).toEqual([20, 20, 62.5, 62.5, 300, 300]);
  });

  it.each([
    ['a 24-unit wall pulled to 20 and back inside', { ...wall }, { x: 0, y: 18.5, w: 20, h: 1.5 }],
    ['a turned wall kept inside as drawn', { ...wall, rotation: 90 }, { x: 9, y: 9.25, w: 20, h: 1.5 }],
  ])('shrinking a room to 20 × 20 leaves %s', (_, decor, expected) => {
    const small = resizeRoom(plan([{ ...t1, x: 50, y: 40 }], [decor]), 'zone-main', 20, 20);
    expect(roomOf(small.zones[0])).toEqual({ w: 20, h: 20 });
    const d = readDecor(small.decor)[0]!;
    expect(box(d)).toEqual(expected);
    expect(inside(d, { w: 20, h: 20 })).toBe(true);
    expect(box(table(small))).toEqual({ x: 10, y: 11, w: 10, h: 9 });
  });

  it('leaves other zones alone when one room changes', () => {
    const copy = plan([t1]);
    const two = { ...copy, zones: [...copy.zones, { id: 'bar', name: 'Bar' }], tables: [{ ...table(copy), zone: 'bar', x: 80 }] };
    expect(table(resizeRoom(two, 'zone-main', 20, 20)).x).toBe(80);
  });

  it.each([
    [0, 0], [14, 15], [352, 345], [353, 0], [-15, 345], [720, 0], [97, 90],
  ])('a rotation of %s° is stored as %s°', (deg, stored) => expect(rotationStep(deg)).toBe(stored));

  it('keeps a turned table inside the room when moved as far as it goes', () => {
    const copy = plan([{ ...t1, rotation: 90 }]);
    const grab = { kind: 'table', id: 't-1' } as const;
    // Turned a quarter, the 10 × 9 table is drawn 9 wide and 10 high about the same centre.
    expect(box(table(moveElement(copy, grab, table(copy), 500, 500)))).toEqual({ x: 90.5, y: 53, w: 10, h: 9 });
    expect(box(table(moveElement(copy, grab, table(copy), -500, -500)))).toEqual({ x: -0.5, y: 0.5, w: 10, h: 9 });
  });

  it('resizes a turned table in its own frame, its near corner staying put and its far edge inside', () => {
    const copy = plan([{ ...t1, x: 40, y: 20, rotation: 90 }]);
    const grab = { kind: 'table', id: 't-1' } as const;
    const from = table(copy);
    // Pointer straight down: along the turned table's own width.
    const grown = table(resizeElement(copy, grab, from, 0, 5));
    expect([grown.w, grown.h]).toEqual([15, 9]);
    expect(cornerAt(grown, 90, -1)).toEqual(cornerAt(from, 90, -1));
    const far = table(resizeElement(copy, grab, from, 0, 500));
    expect([far.w, far.h]).toEqual([43, 9]);
    expect(inside(far, roomOf(copy.zones[0]))).toBe(true);
  });

  it('turns decor, storing 0 as no rotation, and moves it back inside', () => {
    const copy = plan([], [{ ...wall, x: 40, y: 0 }]);
    const grab = { kind: 'decor', id: 'd-1' } as const;
    const turned = rotateElement(copy, grab, 90);
    const raw = turned.decor[0] as Record<string, unknown>;
    expect(raw.rotation).toBe(90);
    expect(inside(readDecor(turned.decor)[0]!, roomOf(copy.zones[0]))).toBe(true);
    expect('rotation' in (rotateElement(turned, grab, 360).decor[0] as object)).toBe(false);
  });

  it('rounds corners from radius 3 within half the shorter side, and drops them with none on', () => {
    const one = toggleCorner(undefined, 'tl', 10, 9)!;
    expect(one).toEqual({ r: 3, tl: true, tr: false, br: false, bl: false });
    expect(toggleCorner(one, 'tl', 10, 9)).toBeUndefined();
    expect(toggleCorner(undefined, 'br', 24, 1.5)!.r).toBe(1);
    expect([stepCornerRadius(one, 1, 10, 9).r, stepCornerRadius({ ...one, r: 4 }, 1, 10, 9).r, stepCornerRadius(one, -5, 10, 9).r]).toEqual([4, 4, 1]);
  });

  it.each([
    ['62.6', 63], ['400', 300], ['5', 20], ['abc', 100], ['', 100], ['45,4', 45],
  ])('a typed %j in a 20–300 field gives %s', (text, value) => expect(steppedValue(text, 100, 20, 300)).toBe(value));
});

describe('orders seated at tables when a switch goes off', () => {
  const rows = [
    { status: 'open', tableId: 't-1' }, { status: 'open', tableId: 't-2' }, { status: 'open', tableId: null }, { status: 'closed', tableId: 't-3' },
  ];
  it('counts the open orders that carry a table', () => {
    expect(seatedOrders(rows)).toBe(2);
    expect(seatedOrders([])).toBe(0);
  });
  const on = { enabled: true, tableService: true };
  it.each<[string, typeof on, typeof on, number, { service: boolean; plan: boolean }]>([
    ['table service saved on, now off', on, { enabled: true, tableService: false }, 2, { service: true, plan: false }],
    ['the plan saved on, now off', on, { enabled: false, tableService: true }, 1, { service: false, plan: true }],
    ['nobody seated', on, { enabled: false, tableService: false }, 0, { service: false, plan: false }],
    ['off already when saved', { enabled: false, tableService: false }, { enabled: false, tableService: false }, 3, { service: false, plan: false }],
    ['turned on', { enabled: true, tableService: false }, on, 3, { service: false, plan: false }],
  ])('%s', (_case, saved, copy, seated, warned) => {
    expect(seatedWarnings(saved, copy, seated)).toEqual(warned);
  });
  it('says how many in the singular for one', () => {
    expect([translate('corvanto.floor_tab.seated', { count: 1 }), translate('corvanto.floor_tab.seated', { count: 2 })])
      .toEqual(['1 order is open at a table right now.', '2 orders are open at tables right now.']);
  });
});
