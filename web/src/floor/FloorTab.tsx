// "Floor": the floor plan switched on, table service, the zones and the tables drawn on them.
// One working copy, saved through the save bar as the plan's six keys at once.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { offeredTypes } from '../order/frame-settings';
import { readSetting } from '../platform/client';
import { commands } from '../generated/bindings';
import { writeSettingEntries } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { showToast } from '../platform/toasts';
import { FloorCanvas, ZoomControl } from '../tables/FloorCanvas';
import type { FloorTable, FloorZone } from '../tables/floor-plan';
import { loadFloorPlanStrict, readDecor, type FloorDecor } from '../tables/plan';
import {
  addDecor, addTable, boxOfElement, convertDecorToBar, cornerAt, duplicateDecor, duplicateTable, editable, floorEntries, floorProblems, moveElement, noHistory,
  nothingDrawn, nudgeElement, seatedOrders, seatedWarnings, recordEdit, redo, resizeElement, resizeRoom, rotateElement, roomOf, ROOM_MAX, ROOM_MIN, ROOM_PRESETS, ROOM_STEP, turnPlanOn, undo,
  type DecorPreset, type FloorCopy, type Grab, type History, type Shape,
} from './floor-editor';
import { ColorChoice, CornerToggles, RotationSlider, StepNumber } from './floor-controls';
import { CameraLayer, CAMERAS_OFF, CamerasToolbar, FloorCameraRows, placementsOf, readCameraSettings, withPlacement, type CameraSettings } from '../cameras';
import { useVenueSettings } from '../platform/venue-settings';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';

type Loaded = { copy: FloorCopy; dineIn: boolean };
type Work = { copy: FloorCopy; history: History };
// A drag under way: what is held, its box when the drag began, where the pointer began, plan
// units per pixel, and the key its moves share in the undo history.
type Drag = { grab: Grab; resize: boolean; from: { x: number; y: number; w: number; h: number }; px: number; py: number; scale: number; key: string };

const DECOR_PRESETS: readonly DecorPreset[] = ['wall', 'counter', 'label', 'column'];
const typing = (target: EventTarget | null) => target instanceof HTMLElement && (target.isContentEditable || ['INPUT', 'SELECT', 'TEXTAREA'].includes(target.tagName));
const pct = (value: number, of: number) => `${(value / of) * 100}%`;

async function readAll(): Promise<Loaded> {
  const [plan, types] = await Promise.all([loadFloorPlanStrict(), readSetting('service.manualOrderTypes')]);
  return { copy: editable(plan), dineIn: offeredTypes(types).includes('dine_in') };
}

const withColor = (zone: FloorZone, color: string | undefined): FloorZone => {
  const { color: _old, ...rest } = zone;
  return color ? { ...rest, color } : rest;
};

// Dragging the empty background scrolls the plan's view.
function scrollByDrag(view: HTMLElement, x: number, y: number) {
  const start = { x, y, left: view.scrollLeft, top: view.scrollTop };
  const onMove = (move: PointerEvent) => {
    view.scrollLeft = start.left - (move.clientX - start.x);
    view.scrollTop = start.top - (move.clientY - start.y);
  };
  const onUp = () => {
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
  };
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', onUp);
}

export function FloorTab() {
  const { t } = useT();
  const [saved, setSaved] = useState<FloorCopy | null>(null);
  // Orders open at tables, read when a switch that seats them is turned off.
  const [seated, setSeated] = useState(0);
  const [work, setWork] = useState<Work | null>(null);
  const copy = work?.copy ?? null;
  const [dineIn, setDineIn] = useState(true);
  const [view, setView] = useState<'plan' | 'zones' | 'service'>('plan');
  const [zone, setZone] = useState<string | null>(null);
  const cameraSettings = useVenueSettings<CameraSettings>(readCameraSettings, CAMERAS_OFF);
  const [selected, setSelected] = useState<Grab | null>(null);
  const drag = useRef<Drag | null>(null);
  const [zoom, setZoom] = useState(100);
  const [full, setFull] = useState(false);
  // The full-screen "Save floor" button's state: saving, saved, or the refusal's message.
  const [floorSave, setFloorSave] = useState<{ state: 'saving' | 'saved' | 'failed'; message?: string } | null>(null);
  const serial = useRef(0);
  const read = useLoaderInto(readAll, 'floor editor plan', (data) => {
    setSaved(data.copy);
    setWork({ copy: data.copy, history: noHistory });
    setDineIn(data.dineIn);
  });
  /** An edit of the working copy; edits sharing a key within a moment are one undo step. */
  const change = (edit: (copy: FloorCopy) => FloorCopy | null, key: string | null = null) => {
    setFloorSave((s) => (s?.state === 'saving' ? s : null));
    setWork((w) => {
      if (!w) return w;
      const next = edit(w.copy);
      return next && next !== w.copy ? { copy: next, history: recordEdit(w.history, w.copy, key, Date.now()) } : w;
    });
  };
  const setCopy = (next: FloorCopy, key: string | null = null) => change(() => next, key);
  const step = (back: boolean) => setWork((w) => {
    const done = w && (back ? undo : redo)(w.history, w.copy);
    return done ? done : w;
  });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && full) {
        setFull(false);
        return;
      }
      if (typing(event.target)) return;
      const key = event.key.toLowerCase();
      if ((event.ctrlKey || event.metaKey) && (key === 'z' || key === 'y')) {
        event.preventDefault();
        step(key === 'z' && !event.shiftKey);
        return;
      }
      if (selected && event.key.startsWith('Arrow')) {
        event.preventDefault();
        change((c) => nudgeElement(c, selected, event.key, event.shiftKey), `nudge:${selected.kind}:${selected.id}`);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [selected, full]);
  const dirty = saved !== null && copy !== null && JSON.stringify(saved) !== JSON.stringify(copy);
  const save = async (next: FloorCopy) => {
    await writeSettingEntries(settingsActor(), floorEntries(next));
    setSaved(next);
  };
  useSettingsSection('floor', {
    isDirty: dirty,
    problems: copy ? floorProblems(copy) : [],
    submit: async () => {
      if (copy) await save(copy);
    },
    reset: () => saved && setWork({ copy: saved, history: noHistory }),
  }, { label: t('corvanto.settings_nav.floor') });

  const turningOff = saved !== null && copy !== null && ((saved.tableService && !copy.tableService) || (saved.enabled && !copy.enabled));
  useEffect(() => {
    if (!turningOff) return;
    let live = true;
    void commands.listOrders({ businessDate: null, openOnly: true }).then((r) => live && r.status === 'ok' && setSeated(seatedOrders(r.data)), () => undefined);
    return () => {
      live = false;
    };
  }, [turningOff]);
  if (read.status === 'failed' && saved === null)
    return <LoadFailedNotice title={t('corvanto.floor_tab.read_failed')} detail={read.error} onRetry={read.reload} />;
  if (!copy || !saved) return null;

  const turnOn = async () => {
    const next = turnPlanOn(copy, dineIn);
    setCopy(next);
    if (dirty) return;
    try {
      await save(next);
      showToast({ tone: 'success', title: t('corvanto.floor_tab.plan_on') });
    } catch (error) {
      showToast({ tone: 'error', title: error instanceof Error && error.message ? error.message : t('corvanto.floor_tab.save_failed') });
    }
  };
  if (!copy.enabled && !saved.enabled) {
    const drawn = !nothingDrawn(copy);
    return (
      <section className="settings-block">
        <h2>{t(drawn ? 'corvanto.floor_tab.off_title' : 'corvanto.floor_tab.offer_title')}</h2>
        <p>{t(drawn ? 'corvanto.floor_tab.off_configured' : dineIn ? 'corvanto.floor_tab.offer_dine_in' : 'corvanto.floor_tab.offer_plan_only')}</p>
        <button type="button" onClick={() => void turnOn()}>{t(drawn ? 'corvanto.floor_tab.turn_back_on' : 'corvanto.floor_tab.turn_on')}</button>
      </section>
    );
  }
  const edit = (change: Partial<FloorCopy>) => setCopy({ ...copy, ...change });
  const warnings = seatedWarnings(saved, copy, seated);
  const switches = (
    <section className="settings-block">
      <SwitchRow label={t('corvanto.floor_tab.table_service')} checked={copy.tableService} onChange={(tableService) => edit({ tableService })}
        hint={copy.tableService && !dineIn ? t('corvanto.floor_tab.dine_in_off') : t(copy.tableService ? 'corvanto.floor_tab.table_service_on' : 'corvanto.floor_tab.table_service_off')} />
      {warnings.service ? <p className="settings-row__hint" role="alert">{t('corvanto.floor_tab.seated', { count: seated })} {t('corvanto.floor_tab.seated_stay_picker')}</p> : null}
      <SwitchRow label={t('corvanto.floor_tab.plan')} checked={copy.enabled} onChange={(enabled) => edit({ enabled })}
        hint={t(copy.enabled ? 'corvanto.floor_tab.plan_switch_on' : 'corvanto.floor_tab.plan_switch_off')} />
      {warnings.plan ? <p className="settings-row__hint" role="alert">{t('corvanto.floor_tab.seated', { count: seated })} {t('corvanto.floor_tab.seated_stay_plan')}</p> : null}
    </section>
  );
  if (!copy.enabled) return switches;

  const shown = copy.zones.find((z) => z.id === zone) ?? copy.zones[0]!;
  const room = roomOf(shown);
  const table = selected?.kind === 'table' ? copy.tables.find((x) => x.id === selected.id) ?? null : null;
  const decorShown = readDecor(copy.decor.filter((d) => typeof d === 'object' && d !== null && Reflect.get(d, 'zone') === shown.id));
  const decor = selected?.kind === 'decor' ? decorShown.find((d) => d.id === selected.id) ?? null : null;
  const made = (result: { copy: FloorCopy; id: string } | null, kind: Grab['kind']) => {
    if (!result) return;
    setCopy(result.copy);
    setSelected({ kind, id: result.id });
  };
  const add = (shape: Shape) => made(addTable(copy, shown.id, shape), 'table');
  const changeTable = (patch: Partial<FloorTable>, key: string | null = null) => {
    if (!table) return;
    setCopy({ ...copy, tables: copy.tables.map((x) => (x === table ? { ...x, ...patch } : x)) }, key);
    if (patch.id !== undefined) setSelected({ kind: 'table', id: patch.id });
  };
  const changeDecor = (patch: Partial<FloorDecor>, key: string | null = null) => {
    if (!decor) return;
    setCopy({ ...copy, decor: copy.decor.map((d) => (typeof d === 'object' && d !== null && Reflect.get(d, 'id') === decor.id ? { ...d, ...patch } : d)) }, key);
  };
  const box = selected ? boxOfElement(copy, selected) : null;

  // A camera placement moves with the pointer, kept inside the room; it is never resized.
  const moveCamera = (event: ReactPointerEvent<HTMLDivElement>, canvas: Element, id: string) => {
    const from = placementsOf(copy.cameras).find((p) => p.id === id);
    if (!from) return;
    event.preventDefault();
    serial.current += 1;
    const held = { px: event.clientX, py: event.clientY, scale: room.w / Math.max(1, canvas.getBoundingClientRect().width), key: `drag:${serial.current}` };
    const onMove = (move: PointerEvent) => {
      const x = Math.min(room.w, Math.max(0, from.x + (move.clientX - held.px) * held.scale));
      const y = Math.min(room.h, Math.max(0, from.y + (move.clientY - held.py) * held.scale));
      change((c) => ({ ...c, cameras: withPlacement(c.cameras, id, { x: Math.round(x * 10) / 10, y: Math.round(y * 10) / 10 }) }), held.key);
    };
    const onUp = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
  };
  // Pointer-down on a table or decor selects it and starts a move, on the corner handle a resize;
  // the moves of one drag share one undo key.
  const grabAt = (event: ReactPointerEvent<HTMLDivElement>) => {
    const target = event.target instanceof Element ? event.target : null;
    const canvas = event.currentTarget.querySelector('.floor-canvas');
    if (!target || !canvas || event.button !== 0) return;
    const resize = target.closest('[data-resize]') !== null && selected !== null;
    const tableId = target.closest('[data-table]')?.getAttribute('data-table');
    const decorId = target.closest('[data-decor]')?.getAttribute('data-decor');
    const cameraId = target.closest('[data-camera]')?.getAttribute('data-camera');
    if (cameraId && !resize) {
      moveCamera(event, canvas, cameraId);
      return;
    }
    const grab: Grab | null = resize ? selected : tableId ? { kind: 'table', id: tableId } : decorId ? { kind: 'decor', id: decorId } : null;
    const from = grab ? boxOfElement(copy, grab) : null;
    if (!grab || !from) {
      scrollByDrag(event.currentTarget, event.clientX, event.clientY);
      return;
    }
    setSelected(grab);
    serial.current += 1;
    drag.current = { grab, resize, from: { x: from.x, y: from.y, w: from.w, h: from.h }, px: event.clientX, py: event.clientY,
      scale: room.w / Math.max(1, canvas.getBoundingClientRect().width), key: `drag:${serial.current}` };
    const onMove = (move: PointerEvent) => {
      const held = drag.current;
      if (!held) return;
      const dx = (move.clientX - held.px) * held.scale;
      const dy = (move.clientY - held.py) * held.scale;
      change((c) => (held.resize ? resizeElement : moveElement)(c, held.grab, held.from, dx, dy), held.key);
    };
    const onUp = () => {
      drag.current = null;
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
  };
  const turned = table?.rotation ?? decor?.rotation ?? 0;
  const far = box ? cornerAt(box, turned, 1) : null;
  const handles = box && far ? (
    <>
      {selected?.kind === 'decor' ? <span className="settings-floor__outline" style={{ left: pct(box.x, room.w), top: pct(box.y, room.h), width: pct(box.w, room.w), height: pct(box.h, room.h), transform: turned ? `rotate(${turned}deg)` : undefined }} /> : null}
      <span className="settings-floor__handle" data-resize="" title={t('corvanto.floor_tab.resize')} style={{ left: pct(far.x, room.w), top: pct(far.y, room.h) }} />
    </>
  ) : null;
  const problems = floorProblems(copy);
  const saveFloor = async () => {
    setFloorSave({ state: 'saving' });
    try {
      await save(copy);
      setFloorSave({ state: 'saved' });
    } catch (error) {
      setFloorSave({ state: 'failed', message: error instanceof Error && error.message ? error.message : t('corvanto.floor_tab.save_failed') });
    }
  };
  return (
    <div className="settings-stack">
      <div role="tablist" className="settings-subtabs">
        {(['plan', 'zones', 'service'] as const).map((id) => (
          <button key={id} type="button" role="tab" aria-selected={view === id} onClick={() => setView(id)}>{t(`corvanto.floor_tab.tab_${id}`)}</button>
        ))}
      </div>
      {view === 'service' ? switches : view === 'zones' ? (
        <section className="settings-block">
          {copy.zones.map((z, i) => (
            <div key={z.id} className="settings-rule">
              <input type="text" aria-label={t('corvanto.floor_tab.zone_name')} value={z.name} onChange={(e) => setCopy({ ...copy, zones: copy.zones.map((x) => (x === z ? { ...x, name: e.target.value } : x)) }, `zone-name:${z.id}`)} />
              <span>{t('corvanto.floor_tab.zone_tables', { count: copy.tables.filter((x) => x.zone === z.id).length })}</span>
              <ColorChoice label={t('corvanto.floor_tab.zone_color', { name: z.name || z.id })} value={z.color}
                onChange={(color) => edit({ zones: copy.zones.map((x) => (x === z ? withColor(x, color) : x)) })} />
              <button type="button" className="button-outline" aria-label={t('corvanto.floor_tab.zone_up')} disabled={i === 0}
                onClick={() => edit({ zones: copy.zones.map((x, k) => (k === i - 1 ? z : k === i ? copy.zones[i - 1]! : x)) })}>↑</button>
              <button type="button" className="button-outline" aria-label={t('corvanto.floor_tab.zone_down')} disabled={i === copy.zones.length - 1}
                onClick={() => edit({ zones: copy.zones.map((x, k) => (k === i + 1 ? z : k === i ? copy.zones[i + 1]! : x)) })}>↓</button>
              {copy.zones.length > 1 ? (
                <button type="button" className="button-outline" aria-label={t('corvanto.floor_tab.zone_delete', { name: z.name })} onClick={() => {
                  const zones = copy.zones.filter((x) => x !== z);
                  const to = zones[0]!.id;
                  const move = <T,>(list: T[]) => list.map((e) => (typeof e === 'object' && e !== null && Reflect.get(e, 'zone') === z.id ? { ...e, zone: to } : e));
                  setCopy({ ...copy, zones, tables: move(copy.tables), decor: move(copy.decor), cameras: move(copy.cameras) });
                }}>×</button>
              ) : null}
            </div>
          ))}
          <button type="button" className="button-outline" onClick={() => {
            let n = copy.zones.length + 1;
            while (copy.zones.some((z) => z.id === `zone-${n}` || z.name === t('corvanto.floor_tab.zone_numbered', { n }))) n += 1;
            edit({ zones: [...copy.zones, { id: `zone-${crypto.randomUUID().split('-')[0]}`, name: t('corvanto.floor_tab.zone_numbered', { n }) }] });
          }}>{t('corvanto.floor_tab.add_zone')}</button>
        </section>
      ) : (
        <section className={full ? 'settings-block settings-floor-full' : 'settings-block'}>
          <p className="settings-block__intro">{t(copy.tableService ? 'corvanto.floor_tab.intro_service' : 'corvanto.floor_tab.intro_map')}</p>
          {copy.zones.length > 1 ? (
            <div role="tablist" className="settings-subtabs">
              {copy.zones.map((z) => <button key={z.id} type="button" role="tab" aria-selected={z.id === shown.id} onClick={() => setZone(z.id)}>{z.name || z.id}</button>)}
            </div>
          ) : null}
          {copy.tableService ? (
            <div className="settings-toolbar">
              <span>{t('corvanto.floor_tab.seating')}</span>
              <button type="button" className="button-outline" onClick={() => add('rect')}>+ {t('corvanto.floor_tab.table')}</button>
              <button type="button" className="button-outline" onClick={() => add('round')}>+ {t('corvanto.floor_tab.round_table')}</button>
              <button type="button" className="button-outline" onClick={() => add('counter')}>+ {t('corvanto.floor_tab.bar')}</button>
              <span className="settings-row__hint">{t('corvanto.floor_tab.seating_hint')}</span>
            </div>
          ) : null}
          <div className="settings-toolbar">
            <span>{t('corvanto.floor_tab.decor')}</span>
            {DECOR_PRESETS.map((preset) => (
              <button key={preset} type="button" className="button-outline" onClick={() => made(addDecor(copy, shown.id, preset), 'decor')}>+ {t(`corvanto.floor_tab.decor_${preset}`)}</button>
            ))}
            <span className="settings-row__hint">{t('corvanto.floor_tab.decor_hint')}</span>
          </div>
          {cameraSettings.enabled ? <CamerasToolbar stored={copy.cameras} zone={shown.id} room={room} registry={cameraSettings.registry} onAdd={(cameras) => setCopy({ ...copy, cameras })} /> : null}
          <div className="settings-toolbar" role="group" aria-label={t('corvanto.floor_tab.room')}>
            <span>{t('corvanto.floor_tab.room')}</span>
            <StepNumber label={t('corvanto.floor_tab.width')} value={room.w} min={ROOM_MIN} max={ROOM_MAX} step={ROOM_STEP} onChange={(w) => setCopy(resizeRoom(copy, shown.id, w, room.h))} />
            <StepNumber label={t('corvanto.floor_tab.height')} value={room.h} min={ROOM_MIN} max={ROOM_MAX} step={ROOM_STEP} onChange={(h) => setCopy(resizeRoom(copy, shown.id, room.w, h))} />
            {ROOM_PRESETS.map((preset) => (
              <button key={preset.id} type="button" className="button-outline" aria-pressed={room.w === preset.w && room.h === preset.h}
                onClick={() => setCopy(resizeRoom(copy, shown.id, preset.w, preset.h))}>{t(`corvanto.floor_tab.preset_${preset.id}`)}</button>
            ))}
            <button type="button" className="button-outline" aria-label={t('corvanto.floor_tab.undo')} title={t('corvanto.floor_tab.undo')} disabled={!work || work.history.past.length === 0} onClick={() => step(true)}>↶</button>
            <button type="button" className="button-outline" aria-label={t('corvanto.floor_tab.redo')} title={t('corvanto.floor_tab.redo')} disabled={!work || work.history.future.length === 0} onClick={() => step(false)}>↷</button>
            <ZoomControl zoom={zoom} onZoom={setZoom} />
            <button type="button" className="button-outline" aria-pressed={full} onClick={() => setFull(!full)}>{t(full ? 'corvanto.floor_tab.exit_full_screen' : 'corvanto.floor_tab.full_screen')}</button>
            {full && (dirty || floorSave) ? (
              <>
                {dirty ? (
                  <button type="button" className="button-primary" disabled={floorSave?.state === 'saving' || problems.length > 0} onClick={() => void saveFloor()}>{t('corvanto.floor_tab.save_floor')}</button>
                ) : null}
                {floorSave && floorSave.state !== 'saving' ? <span role="status">{floorSave.state === 'saved' ? t('corvanto.floor_tab.saved') : floorSave.message}</span> : null}
              </>
            ) : null}
          </div>
          <div className="settings-floor" onPointerDown={grabAt}>
            <FloorCanvas tables={copy.tables.filter((x) => x.zone === shown.id)} decor={decorShown}
              floorW={room.w} floorH={room.h} zoom={zoom} zoneColor={shown.color} grid onTableClick={(x) => setSelected({ kind: 'table', id: x.id })} overlay={handles}
              underlay={<CameraLayer movable placements={placementsOf(copy.cameras).filter((p) => p.zone === shown.id)} blockers={decorShown.filter((d) => d.fill === 'solid')} floorW={room.w} floorH={room.h} />}
              lookOf={(x) => ({ className: selected?.kind === 'table' && x.id === selected.id ? 'settings-floor__selected' : undefined, style: { ...(x.color ? { backgroundColor: `${x.color}1f` } : {}), ...(x.active ? {} : { opacity: 0.5, borderStyle: 'dashed' }) } })} />
          </div>
          {copy.tables.every((x) => x.zone !== shown.id) && decorShown.length === 0 ? <p>{t(copy.tableService ? 'corvanto.floor_tab.empty_service' : 'corvanto.floor_tab.empty_map')}</p> : null}
          <FloorCameraRows stored={copy.cameras} zone={shown.id} zones={copy.zones} room={room} registry={cameraSettings.registry} onChange={(cameras, key) => setCopy({ ...copy, cameras }, key ?? null)} />
          {table ? (
            <div className="settings-block" role="group" aria-label={t('corvanto.floor_tab.selected', { name: table.name || table.id })}>
              <FieldRow label={t('corvanto.floor_tab.id')}>
                {(id) => <input id={id} type="text" value={table.id} onChange={(e) => changeTable({ id: e.target.value.trim() }, `table-id:${copy.tables.indexOf(table)}`)} />}
              </FieldRow>
              <FieldRow label={t('corvanto.floor_tab.name')}>
                {(id) => <input id={id} type="text" value={table.name} onChange={(e) => changeTable({ name: e.target.value }, `table-name:${table.id}`)} />}
              </FieldRow>
              <FieldRow label={t('corvanto.floor_tab.zone')}>
                {(id) => <Choice<string> id={id} value={table.zone} options={copy.zones.map((z) => ({ value: z.id, label: z.name || z.id }))} onChange={(z) => changeTable({ zone: z })} />}
              </FieldRow>
              <div className="settings-row" data-settings-field="">
                <span className="settings-row__label">{t('corvanto.floor_tab.seats')}</span>
                <StepNumber label={t('corvanto.floor_tab.seats')} value={table.seats} min={0} max={table.shape === 'counter' ? 16 : 12} onChange={(seats) => changeTable({ seats })} />
              </div>
              <FieldRow label={t('corvanto.floor_tab.shape')}>
                {(id) => <Choice<Shape> id={id} value={table.shape} options={(['rect', 'round', 'counter'] as const).map((v) => ({ value: v, label: t(`corvanto.floor_tab.shape_${v}`) }))}
                  onChange={(shape) => changeTable({ shape, seats: Math.min(table.seats, shape === 'counter' ? 16 : 12) })} />}
              </FieldRow>
              {table.shape === 'counter' ? (
                <FieldRow label={t('corvanto.floor_tab.seats_side')}>
                  {(id) => <Choice<FloorTable['seatSide']> id={id} value={table.seatSide} options={(['bottom', 'top', 'left', 'right'] as const).map((v) => ({ value: v, label: t(`corvanto.floor_tab.side_${v}`) }))}
                    onChange={(seatSide) => changeTable({ seatSide })} />}
                </FieldRow>
              ) : null}
              {table.shape !== 'round' ? <CornerToggles corners={table.corners} w={table.w} h={table.h} onChange={(corners) => changeTable({ corners })} /> : null}
              <RotationSlider value={table.rotation} onChange={(deg) => change((c) => rotateElement(c, { kind: 'table', id: table.id }, deg), `rotate:table:${table.id}`)} />
              <ColorChoice label={t('corvanto.floor_tab.color')} value={table.color} onChange={(color) => changeTable({ color })} />
              <SwitchRow label={t('corvanto.floor_tab.active')} checked={table.active} onChange={(active) => changeTable({ active })} />
              <button type="button" className="button-outline" onClick={() => made(duplicateTable(copy, table.id), 'table')}>{t('corvanto.floor_tab.duplicate')}</button>
              <button type="button" className="button-outline" onClick={() => { setCopy({ ...copy, tables: copy.tables.filter((x) => x !== table) }); setSelected(null); }}>{t('corvanto.floor_tab.remove')}</button>
            </div>
          ) : null}
          {decor ? (
            <div className="settings-block" role="group" aria-label={t('corvanto.floor_tab.selected', { name: decor.text?.trim() || decor.id })}>
              <FieldRow label={t('corvanto.floor_tab.form')}>
                {(id) => <Choice<FloorDecor['form']> id={id} value={decor.form} options={(['rect', 'ellipse'] as const).map((v) => ({ value: v, label: t(`corvanto.floor_tab.form_${v}`) }))}
                  onChange={(form) => changeDecor({ form })} />}
              </FieldRow>
              <FieldRow label={t('corvanto.floor_tab.fill')}>
                {(id) => <Choice<FloorDecor['fill']> id={id} value={decor.fill} options={(['solid', 'outline', 'text'] as const).map((v) => ({ value: v, label: t(`corvanto.floor_tab.fill_${v}`) }))}
                  onChange={(fill) => changeDecor({ fill })} />}
              </FieldRow>
              <FieldRow label={t('corvanto.floor_tab.text')}>
                {(id) => <input id={id} type="text" value={decor.text ?? ''} onChange={(e) => changeDecor({ text: e.target.value }, `decor-text:${decor.id}`)} />}
              </FieldRow>
              {decor.form === 'rect' ? <CornerToggles corners={decor.corners} w={decor.w} h={decor.h} onChange={(corners) => changeDecor({ corners })} /> : null}
              <RotationSlider value={decor.rotation} onChange={(deg) => change((c) => rotateElement(c, { kind: 'decor', id: decor.id }, deg), `rotate:decor:${decor.id}`)} />
              <ColorChoice label={t('corvanto.floor_tab.color')} value={decor.color} onChange={(color) => changeDecor({ color })} />
              {decor.form === 'rect' && copy.tableService ? (
                <button type="button" className="button-outline" onClick={() => made(convertDecorToBar(copy, decor.id), 'table')}>{t('corvanto.floor_tab.convert_to_bar')}</button>
              ) : null}
              <button type="button" className="button-outline" onClick={() => made(duplicateDecor(copy, decor.id), 'decor')}>{t('corvanto.floor_tab.duplicate')}</button>
              <button type="button" className="button-outline" onClick={() => { setCopy({ ...copy, decor: copy.decor.filter((d) => typeof d !== 'object' || d === null || Reflect.get(d, 'id') !== decor.id) }); setSelected(null); }}>{t('corvanto.floor_tab.remove')}</button>
            </div>
          ) : null}
        </section>
      )}
    </div>
  );
}
