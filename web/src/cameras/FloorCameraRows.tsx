// The floor editor's camera placements of one zone: which camera each shows, where it stands,
// which way it looks, how wide and how far, and its zone. The editor owns the working copy.
import { useT } from '../i18n/react';
import { cameraAreas } from './rules';
import { newPlacement, placementsOf, storedDirection, type Placement } from './floor';
import type { CameraEntry } from './settings';

type Zone = { id: string; name: string };

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Number.isFinite(v) ? v : lo));

/** The stored list with one placement changed (by id), others kept as stored. */
export function withPlacement(stored: readonly unknown[], id: string, change: Partial<Placement>): unknown[] {
  return stored.map((p) => (typeof p === 'object' && p !== null && Reflect.get(p, 'id') === id ? { ...p, ...change } : p));
}

export function CamerasToolbar({ stored, zone, room, registry, onAdd }: { stored: readonly unknown[]; zone: string; room: { w: number; h: number }; registry: readonly CameraEntry[]; onAdd: (next: unknown[]) => void }) {
  const { t } = useT();
  const add = () => {
    const placed = placementsOf(stored);
    onAdd([...stored, { ...newPlacement(zone, registry, placed), x: room.w / 2, y: room.h / 2 }]);
  };
  return (
    <div className="settings-toolbar">
      <span>{t('corvanto.floor_tab.cameras_row')}</span>
      <button type="button" className="button-outline" onClick={add}>
        + {t('corvanto.floor_tab.camera_add')}
      </button>
      <span className="settings-row__hint">{t(registry.length === 0 ? 'corvanto.floor_tab.camera_empty_registry' : 'corvanto.floor_tab.camera_drag_hint')}</span>
    </div>
  );
}

export function FloorCameraRows({ stored, zone, zones, room, registry, onChange }: { stored: readonly unknown[]; zone: string; zones: readonly Zone[]; room: { w: number; h: number }; registry: readonly CameraEntry[]; onChange: (next: unknown[], key?: string) => void }) {
  const { t } = useT();
  const here = placementsOf(stored).filter((p) => p.zone === zone);
  const areas = cameraAreas(registry);
  const grouped = areas.length > 0;
  const option = (c: CameraEntry) => (
    <option key={c.id} value={c.id}>
      {c.name || c.externalId || c.id}
    </option>
  );
  return (
    <>
      {here.map((p) => {
        const set = (change: Partial<Placement>, key?: string) => onChange(withPlacement(stored, p.id, change), key);
        const bound = registry.find((c) => c.id === p.cameraId);
        const number = (label: string, value: number, min: number, max: number, step: number, apply: (v: number) => Partial<Placement>, key: string) => (
          <label className="cameras-tab__field">
            <span>{label}</span>
            <input type="number" min={min} max={max} step={step} value={value} onChange={(e) => set(apply(Number(e.target.value)), `${key}:${p.id}`)} />
          </label>
        );
        return (
          <div key={p.id} className="settings-block" role="group" aria-label={t('corvanto.floor_tab.camera_selected', { name: bound?.name || p.cameraId || p.id })}>
            <label className="cameras-tab__field">
              <span>{t('corvanto.floor_tab.camera')}</span>
              <select value={p.cameraId} onChange={(e) => set({ cameraId: e.target.value })}>
                <option value="">{t('corvanto.floor_tab.camera_unbound')}</option>
                {grouped
                  ? [...areas.map((area) => ({ area, list: registry.filter((c) => c.area?.trim() === area) })), { area: t('corvanto.cameras.unfiled'), list: registry.filter((c) => !c.area?.trim()) }]
                      .filter((g) => g.list.length > 0)
                      .map((g) => (
                        <optgroup key={g.area} label={g.area}>
                          {g.list.map(option)}
                        </optgroup>
                      ))
                  : registry.map(option)}
              </select>
            </label>
            {number(t('corvanto.floor_tab.camera_x'), Math.round(p.x * 10) / 10, 0, room.w, 1, (v) => ({ x: clamp(v, 0, room.w) }), 'camera-x')}
            {number(t('corvanto.floor_tab.camera_y'), Math.round(p.y * 10) / 10, 0, room.h, 1, (v) => ({ y: clamp(v, 0, room.h) }), 'camera-y')}
            {number(t('corvanto.floor_tab.camera_direction'), storedDirection(p.rotation), 0, 359, 15, (v) => ({ rotation: storedDirection(v) }), 'camera-direction')}
            {number(t('corvanto.floor_tab.camera_angle'), p.fovDeg, 10, 360, 5, (v) => ({ fovDeg: clamp(Math.round(v), 10, 360) }), 'camera-angle')}
            {number(t('corvanto.floor_tab.camera_reach'), p.rangeUnits, 4, 200, 2, (v) => ({ rangeUnits: clamp(Math.round(v), 4, 200) }), 'camera-reach')}
            <label className="cameras-tab__field">
              <span>{t('corvanto.floor_tab.zone')}</span>
              <select value={p.zone} onChange={(e) => set({ zone: e.target.value })}>
                {zones.map((z) => (
                  <option key={z.id} value={z.id}>
                    {z.name || z.id}
                  </option>
                ))}
              </select>
            </label>
            <button type="button" className="button-outline" onClick={() => onChange(stored.filter((s) => !(typeof s === 'object' && s !== null && Reflect.get(s, 'id') === p.id)))}>
              {t('corvanto.floor_tab.remove')}
            </button>
            <p className="settings-row__hint">{t('corvanto.floor_tab.cone_hint')}</p>
            {!bound ? <p className="settings-row__hint">{t('corvanto.floor_tab.camera_unbound_note')}</p> : null}
          </div>
        );
      })}
    </>
  );
}
