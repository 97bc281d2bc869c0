// The venue's cameras on the floor plan: each placement's view drawn as a cone that stops at solid
// walls, a round marker that opens the camera's pictures, and the nearest camera that can see a
// table. Plan units throughout; a direction of 0 looks up the plan and turns clockwise.
import { useState } from 'react';

import { useT } from '../i18n/react';
import { TillDialog } from '../ui/Dialog';
import { CameraView } from './CameraView';
import { camerasSeeing, contains, corners, direction, type CameraPlacement, type Occluder, type Point } from './seeing';
import { newId, type CameraEntry, type CameraSettings } from './settings';
import { useStill } from './stills';
import { CameraTile } from './stills';

export type Placement = CameraPlacement & { zone: string };

const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The stored "cameras" list read as placements; anything but a list is none. */
export function placementsOf(raw: unknown): Placement[] {
  if (!Array.isArray(raw)) return [];
  return raw.filter(isRecord).filter((p) => typeof p.id === 'string').map((p) => ({
    id: String(p.id),
    cameraId: typeof p.cameraId === 'string' ? p.cameraId : '',
    zone: typeof p.zone === 'string' ? p.zone : '',
    x: num(p.x, 0),
    y: num(p.y, 0),
    rotation: num(p.rotation, 0),
    fovDeg: num(p.fovDeg, 90),
    rangeUnits: num(p.rangeUnits, 28),
  }));
}

/** A new placement at the view's origin, with the first registry camera not yet placed. */
export function newPlacement(zone: string, registry: readonly CameraEntry[], placed: readonly Placement[]): Placement {
  const free = registry.find((c) => !placed.some((p) => p.cameraId === c.id));
  return { id: newId('cam'), cameraId: free?.id ?? '', zone, x: 0, y: 0, rotation: 0, fovDeg: 90, rangeUnits: 28 };
}

/** A direction as stored: whole steps taken modulo 360. */
export const storedDirection = (degrees: number) => ((Math.round(degrees) % 360) + 360) % 360;

const EPS = 1e-9;

/** How far a ray from the camera goes before a blocker's edge stops it, at most the reach. */
export function rayLength(from: Point, angle: number, reach: number, blockers: readonly Occluder[]): number {
  const d = { x: Math.cos(angle), y: Math.sin(angle) };
  let best = reach;
  for (const o of blockers) {
    const c = corners(o);
    for (let i = 0; i < 4; i++) {
      const a = c[i]!;
      const b = c[(i + 1) % 4]!;
      const e = { x: b.x - a.x, y: b.y - a.y };
      const det = d.x * e.y - d.y * e.x;
      if (Math.abs(det) < 1e-12) continue;
      const f = { x: a.x - from.x, y: a.y - from.y };
      const t = (f.x * e.y - f.y * e.x) / det;
      const u = (f.x * d.y - f.y * d.x) / det;
      if (t > EPS && u >= 0 && u <= 1 && t < best) best = t;
    }
  }
  return best;
}

/** The cone's outline: the camera, then the ray ends from one edge of the view to the other. */
export function coneOutline(p: CameraPlacement, allBlockers: readonly Occluder[]): Point[] {
  const at = { x: p.x, y: p.y };
  const reach = Math.max(0, p.rangeUnits);
  const opening = Math.min(360, Math.max(1, p.fovDeg));
  const half = (opening * Math.PI) / 360;
  const mid = direction(p);
  const blockers = allBlockers.filter((o) => !contains(o, at));
  const full = opening >= 360;
  const steps = Math.max(24, Math.ceil(opening / 2));
  const angles: number[] = [];
  for (let i = 0; i <= steps; i++) angles.push(full ? mid - Math.PI + (2 * Math.PI * i) / steps : mid - half + (2 * half * i) / steps);
  for (const o of blockers)
    for (const c of corners(o)) {
      const toward = Math.atan2(c.y - at.y, c.x - at.x);
      let off = toward - mid;
      off = Math.atan2(Math.sin(off), Math.cos(off));
      if (!full && Math.abs(off) > half) continue;
      const base = mid + off;
      angles.push(base - 0.0004, base, base + 0.0004);
    }
  const kept = angles.filter((a) => full || Math.abs(a - mid) <= half + EPS).sort((a, b) => a - b);
  const ends = kept.map((a) => {
    const r = rayLength(at, a, reach, blockers);
    return { x: at.x + r * Math.cos(a), y: at.y + r * Math.sin(a) };
  });
  return full ? ends : [at, ...ends];
}

const pathOf = (points: readonly Point[]) => points.map((pt, i) => `${i === 0 ? 'M' : 'L'}${pt.x.toFixed(3)} ${pt.y.toFixed(3)}`).join(' ') + ' Z';

/** The placements of a zone that see a table's centre, nearest first. */
export function camerasSeeingTable(table: { x: number; y: number; w: number; h: number }, placements: readonly Placement[], blockers: readonly Occluder[]): Placement[] {
  const seen = camerasSeeing({ x: table.x + table.w / 2, y: table.y + table.h / 2 }, placements, blockers);
  return placements.filter((p) => seen.some((s) => s.id === p.id)).sort((a, b) => seen.findIndex((s) => s.id === a.id) - seen.findIndex((s) => s.id === b.id));
}

/** The cones and markers of a zone's placements; `movable` markers are grabbed by the editor's drag (`data-camera`). */
export function CameraLayer({ placements, blockers, floorW, floorH, selectedId, onMarker, movable = false }: { placements: readonly Placement[]; blockers: readonly Occluder[]; floorW: number; floorH: number; selectedId?: string | null; onMarker?: (p: Placement) => void; movable?: boolean }) {
  const { t } = useT();
  return (
    <>
      <svg className="floor-cameras" viewBox={`0 0 ${floorW} ${floorH}`} preserveAspectRatio="none" aria-hidden="true">
        <defs>
          {placements.map((p) => {
            const selected = p.id === selectedId;
            return (
              <radialGradient key={p.id} id={`cone-${p.id}`} gradientUnits="userSpaceOnUse" cx={p.x} cy={p.y} r={Math.max(0.001, p.rangeUnits)}>
                <stop offset="0%" stopColor="#1565c0" stopOpacity={selected ? 0.22 : 0.13} />
                <stop offset="55%" stopColor="#1565c0" stopOpacity={selected ? 0.1 : 0.055} />
                <stop offset="100%" stopColor="#1565c0" stopOpacity={0} />
              </radialGradient>
            );
          })}
        </defs>
        {placements.map((p) => (
          <path key={p.id} data-cone={p.id} d={pathOf(coneOutline(p, blockers))} fill={`url(#cone-${p.id})`} />
        ))}
      </svg>
      {placements.map((p) => (
        <button
          key={p.id}
          type="button"
          className={movable ? 'floor-camera floor-camera--movable' : 'floor-camera'}
          data-camera={movable ? p.id : undefined}
          style={{ left: `calc(${(p.x / floorW) * 100}% - 24px)`, top: `calc(${(p.y / floorH) * 100}% - 24px)` }}
          aria-label={t('corvanto.cameras.marker', { id: p.cameraId || t('corvanto.cameras.marker_unassigned') })}
          disabled={!onMarker && !movable}
          onClick={() => onMarker?.(p)}
        >
          <span aria-hidden="true">📷</span>
          {!p.cameraId ? <span className="floor-camera__unbound" aria-hidden="true" /> : null}
        </button>
      ))}
    </>
  );
}

/** A placement's camera: its still about once a second, and the way to full screen. */
export function CameraDialog({ placement, settings, states, onClose }: { placement: Placement; settings: CameraSettings; states: ReadonlyMap<string, boolean>; onClose: () => void }) {
  const { t } = useT();
  const entry = settings.registry.find((c) => c.id === placement.cameraId) ?? null;
  const offline = entry !== null && states.get(entry.externalId) === false;
  const still = useStill(entry?.id ?? null, 1000, offline);
  const [full, setFull] = useState(false);
  const title = entry ? entry.name || entry.externalId || t('corvanto.cameras.camera') : t('corvanto.cameras.camera');
  let line: string;
  if (!entry) line = t('corvanto.cameras.dialog_unbound');
  else if (still.picture && !still.stale) line = t('corvanto.cameras.dialog_updating', { seconds: Math.round((still.ageMs ?? 0) / 1000) });
  else line = still.error ?? t('corvanto.cameras.dialog_stills');
  if (full && entry)
    return (
      <CameraView
        entry={entry}
        provider={settings.providers.find((p) => p.id === entry.providerId) ?? null}
        settings={settings}
        online={!offline}
        overlay={settings.overlay}
        preferLive={settings.preferLive}
        onClose={() => setFull(false)}
      />
    );
  return (
    <TillDialog title={title} onClose={onClose} cancel>
      <div className="camera-dialog">
        <CameraTile still={still} label={title} overlay={settings.overlay} />
        <p role="status">{line}</p>
        <div className="camera-dialog__actions">
          <button type="button" className="till-button" disabled={!entry} onClick={() => setFull(true)}>
            {t('corvanto.cameras.full_screen')}
          </button>
          <button type="button" className="till-button till-button--outline" disabled={!entry} onClick={still.refresh}>
            {t('corvanto.cameras.refresh')}
          </button>
        </div>
      </div>
    </TillDialog>
  );
}
