// The venue's floor plan as the engine reads it (the lists leniently, a table without a place put on
// its zone's grid), completed here with the members the record leaves optional. The till's table
// lists read it leniently: a failed key counts as absent, so that orders can still be opened.
import type { SettingsRead } from '../generated/records';
import { readSettings } from '../platform/client';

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
export type StoredPlan = Pick<SettingsRead, (typeof FLOOR_PLAN_KEYS)[number]>;

const SIDES = ['bottom', 'top', 'left', 'right'] as const;
const SHAPES = ['rect', 'round', 'counter'] as const;
export const seatSideOf = (value: unknown) => SIDES.find((side) => side === value) ?? 'bottom';
const shapeOf = (value: unknown) => SHAPES.find((shape) => shape === value) ?? 'rect';

/** A rounding as the engine answers it, every corner named. */
export const cornersOf = (c: { r: number; tl?: boolean; tr?: boolean; br?: boolean; bl?: boolean } | null | undefined): FloorCorners | undefined =>
  c ? { r: c.r, tl: c.tl ?? false, tr: c.tr ?? false, br: c.br ?? false, bl: c.bl ?? false } : undefined;

/** The plan as the engine read it; a key it answered null for reads as absent. */
export function readFloorPlan(read: StoredPlan): FloorPlan {
  const tables = (read.tables ?? []).map((t): FloorTable => {
    const corners = cornersOf(t.corners);
    return {
      id: t.id, name: t.name ?? '', zone: t.zone ?? '', seats: t.seats ?? 0, active: t.active ?? true, shape: shapeOf(t.shape),
      x: t.x ?? 0, y: t.y ?? 0, w: t.w ?? 0, h: t.h ?? 0, rotation: t.rotation ?? 0, seatSide: seatSideOf(t.seatSide),
      ...(t.color ? { color: t.color } : {}),
      ...(corners ? { corners } : {}),
    };
  });
  const zones = (read.zones ?? []).map((z): FloorZone => ({
    id: z.id, name: z.name ?? '',
    ...(z.color != null ? { color: z.color } : {}),
    ...(z.w != null ? { w: z.w } : {}),
    ...(z.h != null ? { h: z.h } : {}),
  }));
  const enabled = read['floor.enabled'] ?? false;
  return { enabled, tableService: read['floor.tableService'] ?? enabled, zones, tables, decor: read.floorDecor ?? [], cameras: read.cameras ?? [] };
}

/** Every key of the plan at once; the engine's failure (a list that is no JSON) fails the read. */
export const readStoredPlan = (): Promise<StoredPlan> => readSettings(FLOOR_PLAN_KEYS);

export async function loadFloorPlanLenient(): Promise<FloorPlan> {
  const whole = await readStoredPlan().catch(() => null);
  if (whole) return readFloorPlan(whole);
  // One key failed the read: each is read alone, a failed one as absent.
  const each = await Promise.all(FLOOR_PLAN_KEYS.map((key) => readSettings([key]).catch(() => ({}))));
  return readFloorPlan(Object.assign({}, ...each));
}

/** Whether a dine-in order can be opened at a table; when not, pickers get no zones and tables. */
export function tableServiceUsable(plan: FloorPlan, manualOrderTypes: readonly string[]): boolean {
  return manualOrderTypes.includes('dine_in') && plan.enabled && plan.tableService && plan.tables.some((t) => t.active);
}

export type TableGroup = { zone: FloorZone | null; tables: FloorTable[] };

/** The active tables for a table select, under their zones in zone order; tables of unlisted zones last. */
export function tableChoices(plan: FloorPlan, manualOrderTypes: readonly string[]): TableGroup[] {
  if (!tableServiceUsable(plan, manualOrderTypes)) return [];
  const active = plan.tables.filter((table) => table.active);
  const groups: TableGroup[] = plan.zones
    .map((zone) => ({ zone, tables: active.filter((table) => table.zone === zone.id) }))
    .filter((group) => group.tables.length > 0);
  const listed = new Set(plan.zones.map((zone) => zone.id));
  const rest = active.filter((table) => !listed.has(table.zone));
  return rest.length > 0 ? [...groups, { zone: null, tables: rest }] : groups;
}

/** The table a new dine-in order starts at: table 1 when the floor has it ("1", or "t-1" as older
 * plans named it), else the first active one. */
export function firstTable(groups: TableGroup[]): string {
  const all = groups.flatMap((group) => group.tables);
  return all.find((table) => table.id === '1' || table.id === 't-1')?.id ?? all[0]?.id ?? '';
}
