// Which of a zone's camera placements see a point of the floor plan, nearest first: within the
// reach, within the opening, and with no solid decor in between. Plan units throughout; a
// direction of 0 points up the plan and turns clockwise, as the floor stores it.

export type Point = { x: number; y: number };

export type CameraPlacement = {
  id: string;
  cameraId: string;
  x: number;
  y: number;
  rotation: number;
  fovDeg: number;
  rangeUnits: number;
};

/** Solid decor, drawn as a box from its top-left corner turned about its centre. */
export type Occluder = { x: number; y: number; w: number; h: number; rotation: number };

const EPS = 1e-9;

/** The box's corners in order round its edge. */
export function corners(o: Occluder): Point[] {
  const cx = o.x + o.w / 2;
  const cy = o.y + o.h / 2;
  const turn = (o.rotation * Math.PI) / 180;
  const cos = Math.cos(turn);
  const sin = Math.sin(turn);
  return [
    [-o.w / 2, -o.h / 2],
    [o.w / 2, -o.h / 2],
    [o.w / 2, o.h / 2],
    [-o.w / 2, o.h / 2],
  ].map(([dx, dy]) => ({ x: cx + dx! * cos - dy! * sin, y: cy + dx! * sin + dy! * cos }));
}

export function contains(o: Occluder, p: Point): boolean {
  const turn = (-o.rotation * Math.PI) / 180;
  const dx = p.x - (o.x + o.w / 2);
  const dy = p.y - (o.y + o.h / 2);
  const lx = dx * Math.cos(turn) - dy * Math.sin(turn);
  const ly = dx * Math.sin(turn) + dy * Math.cos(turn);
  return Math.abs(lx) <= o.w / 2 + EPS && Math.abs(ly) <= o.h / 2 + EPS;
}

const cross = (a: Point, b: Point) => a.x * b.y - a.y * b.x;

/** Whether the way from `from` to `to` crosses the edge a–b before reaching `to`. */
function blocks(from: Point, to: Point, a: Point, b: Point): boolean {
  const d = { x: to.x - from.x, y: to.y - from.y };
  const e = { x: b.x - a.x, y: b.y - a.y };
  const denominator = cross(d, e);
  if (Math.abs(denominator) < 1e-12) return false;
  const f = { x: a.x - from.x, y: a.y - from.y };
  const t = cross(f, e) / denominator;
  const u = cross(f, d) / denominator;
  return t > EPS && t < 1 - EPS && u >= -EPS && u <= 1 + EPS;
}

/** The placement's direction in radians of the plan's axes (x to the right, y down). */
export function direction(p: CameraPlacement): number {
  return ((p.rotation - 90) * Math.PI) / 180;
}

export function sees(camera: CameraPlacement, at: Point, occluders: readonly Occluder[]): boolean {
  const lens = { x: camera.x, y: camera.y };
  const dx = at.x - lens.x;
  const dy = at.y - lens.y;
  const distance = Math.hypot(dx, dy);
  if (distance === 0) return true;
  if (distance > Math.max(0, camera.rangeUnits) + EPS) return false;
  const opening = Math.min(360, Math.max(1, camera.fovDeg));
  if (opening < 360) {
    let off = Math.atan2(dy, dx) - direction(camera);
    off = Math.atan2(Math.sin(off), Math.cos(off));
    if (Math.abs(off) > (opening * Math.PI) / 360 + EPS) return false;
  }
  for (const o of occluders) {
    if (contains(o, lens) || contains(o, at)) continue;
    const c = corners(o);
    for (let i = 0; i < 4; i++) if (blocks(lens, at, c[i]!, c[(i + 1) % 4]!)) return false;
  }
  return true;
}

/** The placements that see `at`, nearest first. */
export function camerasSeeing(at: Point, cameras: readonly CameraPlacement[], occluders: readonly Occluder[]): CameraPlacement[] {
  return cameras
    .filter((c) => sees(c, at, occluders))
    .map((c) => ({ c, d: Math.hypot(at.x - c.x, at.y - c.y) }))
    .sort((a, b) => a.d - b.d)
    .map(({ c }) => c);
}
