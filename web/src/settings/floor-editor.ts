// The floor editor's working copy: loading a plan for editing, adding and duplicating tables at
// a free place, what blocks a save, and the six entries a save writes.
import type { FloorPlan, FloorTable, FloorZone } from '../tables/floor-plan';
import { FLOOR_HEIGHT, FLOOR_WIDTH, readDecor } from '../tables/plan';

export type FloorCopy = { enabled: boolean; tableService: boolean; zones: FloorZone[]; tables: FloorTable[]; decor: unknown[]; cameras: unknown[] };
type Box = { x: number; y: number; w: number; h: number };
export type Shape = FloorTable['shape'];

const zoneOf = (value: unknown) => (typeof value === 'object' && value !== null && 'zone' in value ? Reflect.get(value, 'zone') : undefined);

/** The plan as the editor holds it: a first zone when there is none, every stray element in the first zone. */
export function editable(plan: FloorPlan): FloorCopy {
  const zones = plan.zones.length > 0 ? plan.zones : [{ id: 'zone-main', name: 'Main hall' }];
  const first = zones[0]!.id;
  const known = (id: unknown) => typeof id === 'string' && zones.some((z) => z.id === id);
  const moved = <T>(list: T[]) => list.map((e) => (known(zoneOf(e)) || typeof e !== 'object' || e === null ? e : { ...e, zone: first }));
  return {
    enabled: plan.enabled,
    tableService: plan.tableService,
    zones,
    tables: plan.tables.map((t) => (known(t.zone) ? t : { ...t, zone: first })),
    decor: moved(plan.decor),
    cameras: moved(plan.cameras),
  };
}

export const roomOf = (zone: FloorZone | undefined) => ({ w: zone?.w ?? FLOOR_WIDTH, h: zone?.h ?? FLOOR_HEIGHT });

/** "t-" and the smallest number from one past the table count that no table uses. */
export function nextTableNumber(tables: readonly Pick<FloorTable, 'id'>[]): number {
  for (let n = tables.length + 1; ; n += 1) if (!tables.some((t) => t.id === `t-${n}`)) return n;
}

const num = (e: object, key: string): number | null => {
  const v: unknown = Reflect.get(e, key);
  return typeof v === 'number' ? v : null;
};
const boxOf = (e: unknown): Box | null => {
  if (typeof e !== 'object' || e === null) return null;
  const [x, y, w, h] = [num(e, 'x'), num(e, 'y'), num(e, 'w'), num(e, 'h')];
  return x !== null && y !== null && w !== null && h !== null ? { x, y, w, h } : null;
};

const overlaps = (a: Box, b: Box, margin: number) =>
  a.x - margin < b.x + b.w && b.x < a.x + a.w + margin && a.y - margin < b.y + b.h && b.y < a.y + a.h + margin;

function occupied(copy: FloorCopy, zone: string, except?: string): Box[] {
  const tables = copy.tables.filter((t) => t.zone === zone && t.id !== except);
  const decor = copy.decor.filter((d) => zoneOf(d) === zone).map(boxOf).filter((b): b is Box => b !== null);
  return [...tables, ...decor];
}

const inside = (b: Box, room: { w: number; h: number }) => b.x >= 0 && b.y >= 0 && b.x + b.w <= room.w && b.y + b.h <= room.h;
const snap = (v: number) => Math.round(v * 2) / 2;

/** The first place on the 2-unit grid where w × h, grown by 1 on every side, touches nothing; else the centre. */
export function freeSpot(copy: FloorCopy, zone: string, w: number, h: number): { x: number; y: number } {
  const room = roomOf(copy.zones.find((z) => z.id === zone));
  const taken = occupied(copy, zone);
  for (let y = 2; y + h <= room.h - 2; y += 2)
    for (let x = 2; x + w <= room.w - 2; x += 2) if (!taken.some((b) => overlaps({ x, y, w, h }, b, 1))) return { x, y };
  return { x: snap((room.w - w) / 2), y: snap((room.h - h) / 2) };
}

const SIZES: Record<Shape, { w: number; h: number; seats: number }> = { rect: { w: 10, h: 9, seats: 4 }, round: { w: 9, h: 9, seats: 4 }, counter: { w: 18, h: 6, seats: 6 } };

/** A new table of `shape` in `zone`, named after its id ("Table 3" for "t-3"). */
export function addTable(copy: FloorCopy, zone: string, shape: Shape = 'rect'): { copy: FloorCopy; id: string } {
  const n = nextTableNumber(copy.tables);
  const size = SIZES[shape];
  const table: FloorTable = {
    id: `t-${n}`, name: `Table ${n}`, zone, seats: size.seats, active: true, shape, ...freeSpot(copy, zone, size.w, size.h),
    w: size.w, h: size.h, rotation: 0, seatSide: 'bottom',
  };
  return { copy: { ...copy, tables: [...copy.tables, table] }, id: table.id };
}

/** A copy beside its source (right, below, left, above), renamed by the new number. */
export function duplicateTable(copy: FloorCopy, id: string): { copy: FloorCopy; id: string } | null {
  const source = copy.tables.find((t) => t.id === id);
  if (!source) return null;
  const n = nextTableNumber(copy.tables);
  const stem = source.name.replace(/[\d\s]+$/u, '');
  const room = roomOf(copy.zones.find((z) => z.id === source.zone));
  const taken = occupied(copy, source.zone);
  const { w, h } = source;
  const beside = [
    { x: source.x + w + 2, y: source.y }, { x: source.x, y: source.y + h + 2 },
    { x: source.x - w - 2, y: source.y }, { x: source.x, y: source.y - h - 2 },
  ].find((p) => inside({ ...p, w, h }, room) && !taken.some((b) => overlaps({ ...p, w, h }, b, 1)));
  const table: FloorTable = { ...source, id: `t-${n}`, name: `${stem === '' ? 'Table' : stem} ${n}`, ...(beside ?? freeSpot(copy, source.zone, w, h)) };
  return { copy: { ...copy, tables: [...copy.tables, table] }, id: table.id };
}

export function floorProblems(copy: FloorCopy): string[] {
  const problems: string[] = [];
  const ids = copy.tables.map((t) => t.id.trim());
  if (ids.some((id) => id === '')) problems.push('every table needs an id');
  if (new Set(ids.filter((id) => id !== '')).size !== ids.filter((id) => id !== '').length) problems.push('table ids must be unique');
  if (copy.zones.some((z) => z.name.trim() === '')) problems.push('every zone needs a name');
  return problems;
}

export const nothingDrawn = (copy: FloorCopy) => copy.tables.length === 0 && copy.decor.length === 0 && copy.cameras.length === 0;

/** The plan turned on; with nothing drawn, table service follows whether dine-in is offered. */
export const turnPlanOn = (copy: FloorCopy, dineIn: boolean): FloorCopy => ({ ...copy, enabled: true, ...(nothingDrawn(copy) ? { tableService: dineIn } : {}) });

function tableDocument(t: FloorTable): Record<string, unknown> {
  const { rotation, color, corners, seatSide, ...rest } = t;
  return {
    ...rest,
    id: t.id.trim(),
    ...(rotation ? { rotation } : {}),
    ...(t.shape === 'counter' ? { seatSide } : {}),
    ...(color ? { color } : {}),
    ...(corners ? { corners } : {}),
  };
}

export function floorEntries(copy: FloorCopy): [string, string][] {
  return [
    ['floor.enabled', copy.enabled ? 'true' : 'false'],
    ['floor.tableService', copy.tableService ? 'true' : 'false'],
    ['zones', JSON.stringify(copy.zones)],
    ['tables', JSON.stringify(copy.tables.map(tableDocument))],
    ['floorDecor', JSON.stringify(copy.decor)],
    ['cameras', JSON.stringify(copy.cameras)],
  ];
}

// ---- drawing: decor, moving, resizing and the undo history ----------------------------------

export type DecorPreset = 'wall' | 'counter' | 'label' | 'column';
const DECOR_PRESETS: Record<DecorPreset, Record<string, unknown> & { w: number; h: number }> = {
  wall: { form: 'rect', fill: 'solid', w: 24, h: 1.5 },
  counter: { form: 'rect', fill: 'outline', w: 18, h: 6, text: 'Counter' },
  label: { form: 'rect', fill: 'text', w: 14, h: 4, text: 'Label' },
  column: { form: 'ellipse', fill: 'outline', w: 4, h: 4 },
};

/** A decor element of the preset at the zone's first free spot. */
export function addDecor(copy: FloorCopy, zone: string, preset: DecorPreset): { copy: FloorCopy; id: string } {
  const look = DECOR_PRESETS[preset];
  const id = `d-${crypto.randomUUID().split('-')[0]}`;
  const decor = { id, zone, ...look, ...freeSpot(copy, zone, look.w, look.h) };
  return { copy: { ...copy, decor: [...copy.decor, decor] }, id };
}

/** A decor element's copy beside it, under a new id. */
export function duplicateDecor(copy: FloorCopy, id: string): { copy: FloorCopy; id: string } | null {
  const source = copy.decor.find((d) => idOf(d) === id);
  const box = boxOf(source);
  if (!source || !box || typeof source !== 'object') return null;
  const zone = String(zoneOf(source) ?? '');
  const room = roomOf(copy.zones.find((z) => z.id === zone));
  const taken = occupied(copy, zone);
  const { w, h } = box;
  const beside = [
    { x: box.x + w + 2, y: box.y }, { x: box.x, y: box.y + h + 2 }, { x: box.x - w - 2, y: box.y }, { x: box.x, y: box.y - h - 2 },
  ].find((p) => inside({ ...p, w, h }, room) && !taken.some((b) => overlaps({ ...p, w, h }, b, 1)));
  const made = { ...source, id: `d-${crypto.randomUUID().split('-')[0]}`, ...(beside ?? freeSpot(copy, zone, w, h)) };
  return { copy: { ...copy, decor: [...copy.decor, made] }, id: made.id };
}

const idOf = (e: unknown) => (typeof e === 'object' && e !== null ? Reflect.get(e, 'id') : undefined);

export type Grab = { kind: 'table' | 'decor'; id: string };
/** The box of a table or decor element, as drawn. */
export function boxOfElement(copy: FloorCopy, grab: Grab): Box | null {
  if (grab.kind === 'table') return copy.tables.find((t) => t.id === grab.id) ?? null;
  return boxOf(copy.decor.find((d) => idOf(d) === grab.id));
}

function withBox(copy: FloorCopy, grab: Grab, box: Box): FloorCopy {
  if (grab.kind === 'table') return { ...copy, tables: copy.tables.map((t) => (t.id === grab.id ? { ...t, ...box } : t)) };
  return { ...copy, decor: copy.decor.map((d) => (idOf(d) === grab.id && typeof d === 'object' ? { ...d, ...box } : d)) };
}

const zoneOfGrab = (copy: FloorCopy, grab: Grab) =>
  grab.kind === 'table' ? copy.tables.find((t) => t.id === grab.id)?.zone : zoneOf(copy.decor.find((d) => idOf(d) === grab.id));

/** The element moved from where a drag began by (dx, dy) plan units, snapped to halves and kept
 *  inside its room. */
export function moveElement(copy: FloorCopy, grab: Grab, from: Box, dx: number, dy: number): FloorCopy {
  const room = roomOf(copy.zones.find((z) => z.id === zoneOfGrab(copy, grab)));
  const x = Math.min(Math.max(0, snap(from.x + dx)), room.w - from.w);
  const y = Math.min(Math.max(0, snap(from.y + dy)), room.h - from.h);
  return withBox(copy, grab, { x: Math.max(0, x), y: Math.max(0, y), w: from.w, h: from.h });
}

/** The element's far corner dragged by (dx, dy): snapped, no smaller than 4 units for a table or
 *  1 for decor, and its far edges kept inside the room. */
export function resizeElement(copy: FloorCopy, grab: Grab, from: Box, dx: number, dy: number): FloorCopy {
  const room = roomOf(copy.zones.find((z) => z.id === zoneOfGrab(copy, grab)));
  const least = grab.kind === 'table' ? 4 : 1;
  const w = Math.min(Math.max(least, snap(from.w + dx)), room.w - from.x);
  const h = Math.min(Math.max(least, snap(from.h + dy)), room.h - from.y);
  return withBox(copy, grab, { x: from.x, y: from.y, w, h });
}

/** An arrow key's nudge: 0.5 units, 2 with Shift. */
export function nudgeElement(copy: FloorCopy, grab: Grab, key: string, shift: boolean): FloorCopy | null {
  const box = boxOfElement(copy, grab);
  const step = shift ? 2 : 0.5;
  const by: Record<string, [number, number]> = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
  const move = by[key];
  if (!box || !move) return null;
  return moveElement(copy, grab, box, move[0], move[1]);
}

export const UNDO_STEPS = 50;
export const MERGE_MS = 1500;
type Step = { copy: FloorCopy; key: string | null; at: number };
export type History = { past: Step[]; future: FloorCopy[] };
export const noHistory: History = { past: [], future: [] };

/** The history after an edit away from `before`. An edit with the same key as the last step,
 *  within 1,500 ms of that step's first edit, belongs to that step. */
export function recordEdit(history: History, before: FloorCopy, key: string | null, now: number): History {
  const last = history.past[history.past.length - 1];
  if (key !== null && last && last.key === key && now - last.at <= MERGE_MS) return { past: history.past, future: [] };
  return { past: [...history.past, { copy: before, key, at: now }].slice(-UNDO_STEPS), future: [] };
}

export function undo(history: History, current: FloorCopy): { history: History; copy: FloorCopy } | null {
  const last = history.past[history.past.length - 1];
  if (!last) return null;
  return { history: { past: history.past.slice(0, -1), future: [current, ...history.future] }, copy: last.copy };
}

export function redo(history: History, current: FloorCopy): { history: History; copy: FloorCopy } | null {
  const [next, ...rest] = history.future;
  if (!next) return null;
  return { history: { past: [...history.past, { copy: current, key: null, at: 0 }], future: rest }, copy: next };
}

/** A rectangle of decor made into a bar counter in its place, named by its text. */
export function convertDecorToBar(copy: FloorCopy, id: string): { copy: FloorCopy; id: string } | null {
  const decor = readDecor(copy.decor).find((d) => d.id === id);
  if (!decor || decor.form !== 'rect') return null;
  const n = nextTableNumber(copy.tables);
  const text = decor.text?.trim() ?? '';
  const table: FloorTable = {
    id: `t-${n}`, name: text !== '' ? text : `Bar ${n}`, zone: decor.zone, seats: decor.seats > 0 ? decor.seats : 6, active: true, shape: 'counter',
    x: decor.x, y: decor.y, w: decor.w, h: decor.h, rotation: decor.rotation, seatSide: decor.seatSide,
    ...(decor.color ? { color: decor.color } : {}), ...(decor.corners ? { corners: decor.corners } : {}),
  };
  return { copy: { ...copy, tables: [...copy.tables, table], decor: copy.decor.filter((d) => idOf(d) !== id) }, id: table.id };
}
