// The venue's floor plan as the till's table lists read it: leniently, so that a failed or
// damaged key counts as absent and orders can still be opened.
import { isObject } from '../platform/guards';
import { jsonOrNull, readSettingTextOrNull } from '../platform/settings';
import type { OrderType } from '../order/frame-settings';

export type FloorZone = { id: string; name: string; color?: string; w?: number; h?: number };
export type FloorTable = {
  id: string;
  name: string;
  zone: string;
  seats: number;
  active: boolean;
  shape: 'rect' | 'round' | 'counter';
  x: number;
  y: number;
  w: number;
  h: number;
  rotation: number;
  seatSide: 'bottom' | 'top' | 'left' | 'right';
  color?: string;
  corners?: FloorCorners;
};
export type FloorCorners = { r: number; tl: boolean; tr: boolean; br: boolean; bl: boolean };
export type FloorPlan = {
  enabled: boolean;
  tableService: boolean;
  zones: FloorZone[];
  tables: FloorTable[];
  decor: unknown[];
  cameras: unknown[];
};

export const FLOOR_PLAN_KEYS = ['floor.enabled', 'floor.tableService', 'zones', 'tables', 'floorDecor', 'cameras'] as const;
type Stored = Partial<Record<(typeof FLOOR_PLAN_KEYS)[number], string | null>>;

const list = (text: string | null | undefined): unknown[] => {
  const value = jsonOrNull(text ?? null);
  return Array.isArray(value) ? value : [];
};
const text = (value: unknown) => (typeof value === 'string' ? value : '');
const finite = (value: unknown): number | undefined => (typeof value === 'number' && Number.isFinite(value) ? value : undefined);
const SIDES = ['bottom', 'top', 'left', 'right'] as const;

/** The corner rounding of a stored element, when it has a radius. */
export function cornersOf(value: unknown): FloorCorners | undefined {
  if (!isObject(value)) return undefined;
  const r = finite(value.r);
  if (r === undefined) return undefined;
  return { r, tl: value.tl === true, tr: value.tr === true, br: value.br === true, bl: value.bl === true };
}
export const seatSideOf = (value: unknown) => SIDES.find((side) => side === value) ?? 'bottom';

function zones(stored: unknown[]): FloorZone[] {
  return stored.filter(isObject).flatMap((zone) => {
    const id = text(zone.id);
    if (!id) return [];
    const read: FloorZone = { id, name: text(zone.name) };
    if (typeof zone.color === 'string') read.color = zone.color;
    const w = finite(zone.w);
    const h = finite(zone.h);
    if (w !== undefined) read.w = w;
    if (h !== undefined) read.h = h;
    return [read];
  });
}

// A table lacking any coordinate goes on its zone's grid of seven columns, in list order.
function tables(stored: unknown[]): FloorTable[] {
  const placedInZone = new Map<string, number>();
  return stored.filter(isObject).flatMap((table) => {
    const id = text(table.id);
    if (!id) return [];
    const zone = text(table.zone);
    const shape = table.shape === 'round' || table.shape === 'counter' ? table.shape : 'rect';
    let [x, y, w, h] = [finite(table.x), finite(table.y), finite(table.w), finite(table.h)];
    if (x === undefined || y === undefined || w === undefined || h === undefined) {
      const k = placedInZone.get(zone) ?? 0;
      placedInZone.set(zone, k + 1);
      [x, y, w, h] = [4 + (k % 7) * 13, 4 + Math.floor(k / 7) * 12, 10, 9];
    }
    const seats = finite(table.seats) ?? 0;
    const corners = cornersOf(table.corners);
    return [{
      id,
      name: text(table.name),
      zone,
      seats: Math.max(0, Math.trunc(seats)),
      active: table.active !== false,
      shape,
      x,
      y,
      w,
      h,
      rotation: finite(table.rotation) ?? 0,
      seatSide: seatSideOf(table.seatSide),
      ...(typeof table.color === 'string' ? { color: table.color } : {}),
      ...(corners ? { corners } : {}),
    }];
  });
}

const flag = (stored: string | null | undefined, otherwise: boolean) =>
  stored === 'true' ? true : stored === 'false' ? false : otherwise;

/** The plan from the stored texts; a missing or unreadable entry reads as absent. */
export function readFloorPlan(stored: Stored): FloorPlan {
  const read = tables(list(stored.tables));
  const enabled = flag(stored['floor.enabled'], read.length > 0);
  return {
    enabled,
    tableService: flag(stored['floor.tableService'], enabled),
    zones: zones(list(stored.zones)),
    tables: read,
    decor: list(stored.floorDecor),
    cameras: list(stored.cameras),
  };
}

export async function loadFloorPlanLenient(): Promise<FloorPlan> {
  const texts = await Promise.all(FLOOR_PLAN_KEYS.map((key) => readSettingTextOrNull(key)));
  return readFloorPlan(Object.fromEntries(FLOOR_PLAN_KEYS.map((key, i) => [key, texts[i]])));
}

/** Whether a dine-in order can be opened at a table; when not, pickers get no zones and tables. */
export function tableServiceUsable(plan: FloorPlan, manualOrderTypes: readonly OrderType[]): boolean {
  return manualOrderTypes.includes('dine_in') && plan.enabled && plan.tableService && plan.tables.some((t) => t.active);
}

export type TableGroup = { zone: FloorZone | null; tables: FloorTable[] };

/** The active tables for a table select, under their zones in zone order; tables of unlisted zones last. */
export function tableChoices(plan: FloorPlan, manualOrderTypes: readonly OrderType[]): TableGroup[] {
  if (!tableServiceUsable(plan, manualOrderTypes)) return [];
  const active = plan.tables.filter((table) => table.active);
  const groups: TableGroup[] = plan.zones
    .map((zone) => ({ zone, tables: active.filter((table) => table.zone === zone.id) }))
    .filter((group) => group.tables.length > 0);
  const listed = new Set(plan.zones.map((zone) => zone.id));
  const rest = active.filter((table) => !listed.has(table.zone));
  return rest.length > 0 ? [...groups, { zone: null, tables: rest }] : groups;
}

/** The table a new dine-in order starts at: "t-1" when the floor has it, else the first active one. */
export function firstTable(groups: TableGroup[]): string {
  const all = groups.flatMap((group) => group.tables);
  return all.find((table) => table.id === 't-1')?.id ?? all[0]?.id ?? '';
}
