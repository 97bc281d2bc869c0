// The floor editor's working copy: loading a plan for editing, adding and duplicating tables at
// a free place, what blocks a save, and the six entries a save writes.
import type { FloorCorners, FloorPlan, FloorTable, FloorZone } from '../tables/floor-plan';
import type { FloorTableDocInput } from '../generated/records';
import type { SettingEntry } from '../platform/settings';
import { FLOOR_HEIGHT, FLOOR_WIDTH, readDecor } from '../tables/plan';
import { translate } from '../i18n/i18n';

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

/** The smallest number no table of the venue goes by, as its id or as an id of the older "t-2" form.
 * A new table's id is that number, the one staff call the table by, so "Table 2" reads the same on
 * the order, the ticket and the receipt. */
export function nextTableNumber(tables: readonly Pick<FloorTable, 'id'>[]): number {
  const taken = new Set(tables.map((t) => t.id.trim().replace(/^t-/u, '')));
  for (let n = 1; ; n += 1) if (!taken.has(String(n))) return n;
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

/** A new table of `shape` in `zone`, named after its id ("Table 3" for "3"). */
export function addTable(copy: FloorCopy, zone: string, shape: Shape = 'rect'): { copy: FloorCopy; id: string } {
  const n = nextTableNumber(copy.tables);
  const size = SIZES[shape];
  const table: FloorTable = {
    id: String(n), name: translate('corvanto.table', { id: String(n) }), zone, seats: size.seats, active: true, shape, ...freeSpot(copy, zone, size.w, size.h),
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
  const table: FloorTable = { ...source, id: String(n), name: stem === '' ? translate('corvanto.table', { id: String(n) }) : `${stem} ${n}`, ...(beside ?? freeSpot(copy, source.zone, w, h)) };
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

function tableDocument(t: FloorTable): FloorTableDocInput {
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

export function floorEntries(copy: FloorCopy): SettingEntry[] {
  return [
    ['floor.enabled', copy.enabled],
    ['floor.tableService', copy.tableService],
    ['zones', copy.zones],
    ['tables', copy.tables.map(tableDocument)],
    ['floorDecor', readDecor(copy.decor)],
    ['cameras', copy.cameras],
  ];
}

// ---- drawing: decor, moving, resizing and the undo history ----------------------------------

export type DecorPreset = 'wall' | 'counter' | 'label' | 'column';
const DECOR_PRESETS: Record<DecorPreset, Record<string, unknown> & { w: number; h: number }> = {
  wall: { form: 'rect', fill: 'solid', w: 24, h: 1.5 },
  counter: { form: 'rect', fill: 'outline', w: 18, h: 6, text: 'corvanto.floor_tab.decor_counter' },
  label: { form: 'rect', fill: 'text', w: 14, h: 4, text: 'corvanto.floor_tab.decor_label' },
  column: { form: 'ellipse', fill: 'outline', w: 4, h: 4 },
};

/** A decor element of the preset at the zone's first free spot. */
export function addDecor(copy: FloorCopy, zone: string, preset: DecorPreset): { copy: FloorCopy; id: string } {
  // A preset's text is a key, read in the language of the screen placing it.
  const { text, ...shape } = DECOR_PRESETS[preset];
  const look = typeof text === 'string' ? { ...shape, text: translate(text) } : shape;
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
 *  inside its room as drawn, turned by its rotation. */
export function moveElement(copy: FloorCopy, grab: Grab, from: Box, dx: number, dy: number): FloorCopy {
  const room = roomOf(copy.zones.find((z) => z.id === zoneOfGrab(copy, grab)));
  const moved = { x: snap(from.x + dx), y: snap(from.y + dy), w: from.w, h: from.h };
  return withBox(copy, grab, { ...moved, ...keepInside(moved, rotationOfGrab(copy, grab), room) });
}

/** The element's far corner dragged by (dx, dy), in the element's own turned frame so the near
 *  corner stays where it is drawn: snapped, no smaller than 4 units for a table or 1 for decor,
 *  and its far edges kept inside the room. */
export function resizeElement(copy: FloorCopy, grab: Grab, from: Box, dx: number, dy: number): FloorCopy {
  const room = roomOf(copy.zones.find((z) => z.id === zoneOfGrab(copy, grab)));
  const least = grab.kind === 'table' ? 4 : 1;
  const rotation = rotationOfGrab(copy, grab);
  const [cos, sin] = turn(rotation);
  const anchor = cornerAt(from, rotation, -1);
  const sized = (w: number, h: number): Box => {
    const cx = anchor.x + (w / 2) * cos - (h / 2) * sin;
    const cy = anchor.y + (w / 2) * sin + (h / 2) * cos;
    return { x: cx - w / 2, y: cy - h / 2, w, h };
  };
  const fits = (w: number, h: number) => insideTurned(sized(w, h), rotation, room);
  const wantW = Math.max(least, snap(from.w + dx * cos + dy * sin));
  const wantH = Math.max(least, snap(from.h - dx * sin + dy * cos));
  // Each side grows as far as the room lets it, the width first; growing one side only ever
  // pushes the far corner further out, so the largest size that fits is found by halving.
  const largest = (lo: number, hi: number, fit: (v: number) => boolean) => {
    if (fit(hi) || !fit(lo)) return fit(hi) ? hi : lo;
    for (let i = 0; i < 40; i += 1) {
      const mid = (lo + hi) / 2;
      if (fit(mid)) lo = mid;
      else hi = mid;
    }
    return Math.max(least, Math.floor(lo * 2 + 1e-6) / 2);
  };
  const startH = Math.min(from.h, wantH);
  const w = largest(Math.min(from.w, wantW), wantW, (v) => fits(v, startH));
  const h = largest(startH, wantH, (v) => fits(w, v));
  const box = sized(w, h);
  return withBox(copy, grab, rotation === 0 ? { x: from.x, y: from.y, w, h } : { ...box, x: round(box.x), y: round(box.y) });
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
    id: String(n), name: text !== '' ? text : translate('corvanto.floor_tab.bar_numbered', { n }), zone: decor.zone, seats: decor.seats > 0 ? decor.seats : 6, active: true, shape: 'counter',
    x: decor.x, y: decor.y, w: decor.w, h: decor.h, rotation: decor.rotation, seatSide: decor.seatSide,
    ...(decor.color ? { color: decor.color } : {}), ...(decor.corners ? { corners: decor.corners } : {}),
  };
  return { copy: { ...copy, tables: [...copy.tables, table], decor: copy.decor.filter((d) => idOf(d) !== id) }, id: table.id };
}


// ---- the room, turning, colours and corners --------------------------------------------------

export const ROOM_MIN = 20;
export const ROOM_MAX = 300;
export const ROOM_STEP = 5;
export const ROOM_PRESETS = [
  { id: 'wide', w: 100, h: 62.5 },
  { id: 'tall', w: 62.5, h: 100 },
  { id: 'square', w: 80, h: 80 },
] as const;
export const FLOOR_COLORS = ['#b91c1c', '#c2410c', '#b45309', '#15803d', '#0f766e', '#1d4ed8', '#6d28d9', '#be185d'] as const;
export const ROTATION_STEP = 15;
export const CORNER_RADIUS = 3;
export const CORNER_KEYS = ['tl', 'tr', 'br', 'bl'] as const;

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);
// Positions are kept to 1e-9 so that turning by 90° leaves no 6e-17 behind.
const round = (v: number) => Math.round(v * 1e9) / 1e9;
const turn = (rotation: number): [number, number] => {
  const a = (rotation * Math.PI) / 180;
  return [round(Math.cos(a)), round(Math.sin(a))];
};

/** Half the width and height of the upright box around `box` turned by `rotation` degrees
 *  clockwise about its centre. */
export function halfReach(w: number, h: number, rotation: number): { x: number; y: number } {
  const [cos, sin] = turn(rotation);
  return { x: (w * Math.abs(cos) + h * Math.abs(sin)) / 2, y: (w * Math.abs(sin) + h * Math.abs(cos)) / 2 };
}

/** Where a corner of the box is drawn once turned: sign -1 the top-left corner of its own frame,
 *  +1 the bottom-right one (where the resize handle sits). */
export function cornerAt(box: Box, rotation: number, sign: 1 | -1): { x: number; y: number } {
  const [cos, sin] = turn(rotation);
  const [u, v] = [(sign * box.w) / 2, (sign * box.h) / 2];
  return { x: round(box.x + box.w / 2 + u * cos - v * sin), y: round(box.y + box.h / 2 + u * sin + v * cos) };
}

function insideTurned(box: Box, rotation: number, room: { w: number; h: number }): boolean {
  const half = halfReach(box.w, box.h, rotation);
  const [cx, cy] = [box.x + box.w / 2, box.y + box.h / 2];
  const e = 1e-9;
  return cx - half.x >= -e && cy - half.y >= -e && cx + half.x <= room.w + e && cy + half.y <= room.h + e;
}

// The top-left corner on the half-unit grid nearest `x` for which the element, as drawn, lies
// within [0, length]; the centre when it cannot.
function placeOnAxis(x: number, size: number, half: number, length: number): number {
  const lo = Math.ceil((half - size / 2) * 2 - 1e-9) / 2;
  const hi = Math.floor((length - half - size / 2) * 2 + 1e-9) / 2;
  // (+ 0 turns the -0 that ceil gives near the wall into 0.)
  if (lo > hi) return round((length - size) / 2) + 0;
  return clamp(snap(x), lo, hi) + 0;
}

/** The top-left corner that keeps the box, as drawn turned, inside the room. */
export function keepInside(box: Box, rotation: number, room: { w: number; h: number }): { x: number; y: number } {
  const half = halfReach(box.w, box.h, rotation);
  return { x: placeOnAxis(box.x, box.w, half.x, room.w), y: placeOnAxis(box.y, box.h, half.y, room.h) };
}

/** A typed or stepped room side: rounded to halves and held within 20 to 300. */
export const roomSide = (value: number) => clamp(snap(value), ROOM_MIN, ROOM_MAX);

/** The zone given a new floor size; each of its tables and decor shrunk to fit and moved back inside. */
export function resizeRoom(copy: FloorCopy, zoneId: string, w: number, h: number): FloorCopy {
  const room = { w: roomSide(w), h: roomSide(h) };
  const fit = <T extends Box>(e: T, rotation: number): T => {
    const size = { w: Math.min(e.w, room.w), h: Math.min(e.h, room.h) };
    return { ...e, ...size, ...keepInside({ x: e.x, y: e.y, ...size }, rotation, room) };
  };
  return {
    ...copy,
    zones: copy.zones.map((z) => (z.id === zoneId ? { ...z, w: room.w, h: room.h } : z)),
    tables: copy.tables.map((t) => (t.zone === zoneId ? fit(t, t.rotation) : t)),
    decor: copy.decor.map((d) => {
      const box = boxOf(d);
      return box && zoneOf(d) === zoneId && typeof d === 'object' ? fit({ ...d, ...box }, rotationOf(d)) : d;
    }),
  };
}

const rotationOf = (e: unknown) => (typeof e === 'object' && e !== null ? num(e, 'rotation') ?? 0 : 0);
const rotationOfGrab = (copy: FloorCopy, grab: Grab) =>
  grab.kind === 'table' ? copy.tables.find((t) => t.id === grab.id)?.rotation ?? 0 : rotationOf(copy.decor.find((d) => idOf(d) === grab.id));

/** A slider's rotation: whole steps of 15° from 0 to 345. */
export const rotationStep = (deg: number) => (((Math.round(deg / ROTATION_STEP) * ROTATION_STEP) % 360) + 360) % 360;

/** The element turned to `deg` (0 stored as no rotation) and moved back inside its room. */
export function rotateElement(copy: FloorCopy, grab: Grab, deg: number): FloorCopy {
  const box = boxOfElement(copy, grab);
  if (!box) return copy;
  const rotation = rotationStep(deg);
  const room = roomOf(copy.zones.find((z) => z.id === zoneOfGrab(copy, grab)));
  const place = keepInside(box, rotation, room);
  if (grab.kind === 'table') return { ...copy, tables: copy.tables.map((t) => (t.id === grab.id ? { ...t, ...place, rotation } : t)) };
  return {
    ...copy,
    decor: copy.decor.map((d) => {
      if (idOf(d) !== grab.id || typeof d !== 'object' || d === null) return d;
      const rest = Object.fromEntries(Object.entries(d).filter(([key]) => key !== 'rotation'));
      return { ...rest, ...place, ...(rotation ? { rotation } : {}) };
    }),
  };
}

/** The largest corner radius a w × h element takes. */
export const cornerRadiusMax = (w: number, h: number) => Math.max(1, Math.floor(Math.min(w, h) / 2));

/** One corner's toggle flipped; the first one on starts at radius 3, none on removes the corners. */
export function toggleCorner(corners: FloorCorners | undefined, corner: (typeof CORNER_KEYS)[number], w: number, h: number): FloorCorners | undefined {
  const next: FloorCorners = { r: clamp(CORNER_RADIUS, 1, cornerRadiusMax(w, h)), tl: false, tr: false, br: false, bl: false, ...corners };
  next[corner] = !next[corner];
  return CORNER_KEYS.some((k) => next[k]) ? next : undefined;
}

/** The radius stepped by `by` (−1 or +1), held within 1 and the element's largest. */
export const stepCornerRadius = (corners: FloorCorners, by: number, w: number, h: number): FloorCorners =>
  ({ ...corners, r: clamp(Math.round(corners.r + by), 1, cornerRadiusMax(w, h)) });

/** A number field's typed text: rounded and held within its range; not a number keeps `old`. */
export function steppedValue(text: string, old: number, min: number, max: number): number {
  const value = text.trim() === '' ? Number.NaN : Number(text.replace(',', '.'));
  return Number.isFinite(value) ? clamp(Math.round(value), min, max) : old;
}

/** How many orders sit at tables now: open ones that carry a table. */
export const seatedOrders = (rows: readonly { status: string; tableId: string | null }[]) => rows.filter((row) => row.status === 'open' && row.tableId !== null).length;

/**
 * Which switch, saved on and now off, leaves orders seated at tables without it: table service
 * (they stay on the picker) or the plan (they stay on the plan). Only with orders seated.
 */
export function seatedWarnings(saved: Pick<FloorCopy, 'enabled' | 'tableService'>, copy: Pick<FloorCopy, 'enabled' | 'tableService'>, seated: number): { service: boolean; plan: boolean } {
  return { service: seated > 0 && saved.tableService && !copy.tableService, plan: seated > 0 && saved.enabled && !copy.enabled };
}
