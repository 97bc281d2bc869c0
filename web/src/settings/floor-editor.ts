// The floor editor's working copy: loading a plan for editing, adding and duplicating tables at
// a free place, what blocks a save, and the six entries a save writes.
import type { FloorPlan, FloorTable, FloorZone } from '../tables/floor-plan';
import { FLOOR_HEIGHT, FLOOR_WIDTH } from '../tables/plan';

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
