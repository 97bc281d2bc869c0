// The floor plan as the floor screen reads it: strictly, since a screen that shows tables as free
// must not draw a plan it could only half read (the engine fails a read of a list that is no JSON).
// The decor comes as the engine read it; the editor's working elements are drawn the same way.
import { isObject } from '../platform/guards';
import { readFloorPlan, readStoredPlan, seatSideOf, type FloorCorners, type FloorPlan, type FloorTable, type FloorZone } from './floor-plan';

export type { FloorPlan, FloorTable, FloorZone };

export type FloorDecor = {
  id: string;
  zone: string;
  x: number;
  y: number;
  w: number;
  h: number;
  rotation: number;
  form: 'rect' | 'ellipse';
  fill: 'outline' | 'solid' | 'text';
  text?: string;
  color?: string;
  corners?: FloorCorners;
  seats: number;
  seatSide: FloorTable['seatSide'];
};

// Older plans name a decor element by what it is rather than how it is drawn.
const KIND_LOOK: Record<string, Pick<FloorDecor, 'form' | 'fill'>> = {
  wall: { form: 'rect', fill: 'solid' },
  counter: { form: 'rect', fill: 'outline' },
  label: { form: 'rect', fill: 'text' },
  column: { form: 'ellipse', fill: 'outline' },
  plant: { form: 'ellipse', fill: 'outline' },
};

const cornersOf = (value: unknown): FloorCorners | undefined =>
  isObject(value) && typeof value.r === 'number' && Number.isFinite(value.r)
    ? { r: value.r, tl: value.tl === true, tr: value.tr === true, br: value.br === true, bl: value.bl === true }
    : undefined;

const num = (value: unknown, otherwise: number) => (typeof value === 'number' && Number.isFinite(value) ? value : otherwise);

/** Decor elements as drawn: the engine's, or the editor's own while it works on them. */
export function readDecor(stored: unknown[]): FloorDecor[] {
  return stored.filter(isObject).map((item, i) => {
    const old = typeof item.kind === 'string' ? KIND_LOOK[item.kind] : undefined;
    const decor: FloorDecor = {
      id: typeof item.id === 'string' ? item.id : `decor-${i}`,
      zone: typeof item.zone === 'string' ? item.zone : '',
      x: num(item.x, 0),
      y: num(item.y, 0),
      w: num(item.w, 10),
      h: num(item.h, 2),
      rotation: num(item.rotation, 0),
      form: old?.form ?? (item.form === 'ellipse' ? 'ellipse' : 'rect'),
      fill: old?.fill ?? (item.fill === 'solid' || item.fill === 'text' ? item.fill : 'outline'),
      seats: Math.max(0, Math.trunc(num(item.seats, 0))),
      seatSide: seatSideOf(item.seatSide),
    };
    if (typeof item.text === 'string') decor.text = item.text;
    if (typeof item.color === 'string') decor.color = item.color;
    const corners = cornersOf(item.corners);
    if (corners) decor.corners = corners;
    return decor;
  });
}

/** The plan, or the read's own failure: "venue_config <key> is not readable JSON" for a stored list that is no JSON. */
export async function loadFloorPlanStrict(): Promise<FloorPlan> {
  return readFloorPlan(await readStoredPlan());
}

export const FLOOR_WIDTH = 100;
export const FLOOR_HEIGHT = 62.5;
export const ZOOM_MIN = 100;
export const ZOOM_MAX = 300;
export const ZOOM_STEP = 25;

export const clampZoom = (zoom: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round(zoom)));
