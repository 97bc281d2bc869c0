// "Floor": the floor plan switched on, table service, the zones and the tables drawn on them.
// One working copy, saved through the save bar as the plan's six keys at once.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { offeredTypes } from '../order/frame-settings';
import { readSettingText, writeSettings } from '../platform/settings';
import { showToast } from '../platform/toasts';
import { FloorCanvas } from '../tables/FloorCanvas';
import type { FloorTable } from '../tables/floor-plan';
import { loadFloorPlanStrict, readDecor, type FloorDecor } from '../tables/plan';
import {
  addDecor, addTable, boxOfElement, convertDecorToBar, duplicateDecor, duplicateTable, editable, floorEntries, floorProblems, moveElement, noHistory,
  nothingDrawn, nudgeElement, recordEdit, redo, resizeElement, roomOf, turnPlanOn, undo, type DecorPreset, type FloorCopy, type Grab, type History, type Shape,
} from './floor-editor';
import { Choice, FieldRow, SwitchRow } from './rows';
import { useSettingsSection } from './sections';

type Loaded = { copy: FloorCopy; dineIn: boolean };
type Work = { copy: FloorCopy; history: History };
// A drag under way: what is held, its box when the drag began, where the pointer began, plan
// units per pixel, and the key its moves share in the undo history.
type Drag = { grab: Grab; resize: boolean; from: { x: number; y: number; w: number; h: number }; px: number; py: number; scale: number; key: string };

const DECOR_PRESETS: readonly DecorPreset[] = ['wall', 'counter', 'label', 'column'];
const typing = (target: EventTarget | null) => target instanceof HTMLElement && (target.isContentEditable || ['INPUT', 'SELECT', 'TEXTAREA'].includes(target.tagName));
const pct = (value: number, of: number) => `${(value / of) * 100}%`;

async function readAll(): Promise<Loaded> {
  const [plan, types] = await Promise.all([loadFloorPlanStrict(), readSettingText('service.manualOrderTypes')]);
  return { copy: editable(plan), dineIn: offeredTypes(types).includes('dine_in') };
}

export function FloorTab() {
  const { t } = useT();
  const [saved, setSaved] = useState<FloorCopy | null>(null);
  const [work, setWork] = useState<Work | null>(null);
  const copy = work?.copy ?? null;
  const [dineIn, setDineIn] = useState(true);
  const [view, setView] = useState<'plan' | 'zones' | 'service'>('plan');
  const [zone, setZone] = useState<string | null>(null);
  const [selected, setSelected] = useState<Grab | null>(null);
  const drag = useRef<Drag | null>(null);
  const serial = useRef(0);
  const read = useLoaderInto(readAll, 'floor editor plan', (data) => {
    setSaved(data.copy);
    setWork({ copy: data.copy, history: noHistory });
    setDineIn(data.dineIn);
  });
  /** An edit of the working copy; edits sharing a key within a moment are one undo step. */
  const change = (edit: (copy: FloorCopy) => FloorCopy | null, key: string | null = null) =>
    setWork((w) => {
      if (!w) return w;
      const next = edit(w.copy);
      return next && next !== w.copy ? { copy: next, history: recordEdit(w.history, w.copy, key, Date.now()) } : w;
    });
  const setCopy = (next: FloorCopy, key: string | null = null) => change(() => next, key);
  const step = (back: boolean) => setWork((w) => {
    const done = w && (back ? undo : redo)(w.history, w.copy);
    return done ? done : w;
  });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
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
  }, [selected]);
  const dirty = saved !== null && copy !== null && JSON.stringify(saved) !== JSON.stringify(copy);
  const save = async (next: FloorCopy) => {
    await writeSettings(floorEntries(next));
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
  const switches = (
    <section className="settings-block">
      <SwitchRow label={t('corvanto.floor_tab.table_service')} checked={copy.tableService} onChange={(tableService) => edit({ tableService })}
        hint={copy.tableService && !dineIn ? t('corvanto.floor_tab.dine_in_off') : t(copy.tableService ? 'corvanto.floor_tab.table_service_on' : 'corvanto.floor_tab.table_service_off')} />
      <SwitchRow label={t('corvanto.floor_tab.plan')} checked={copy.enabled} onChange={(enabled) => edit({ enabled })}
        hint={t(copy.enabled ? 'corvanto.floor_tab.plan_switch_on' : 'corvanto.floor_tab.plan_switch_off')} />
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

  // Pointer-down on a table or decor selects it and starts a move, on the corner handle a resize;
  // the moves of one drag share one undo key.
  const grabAt = (event: ReactPointerEvent<HTMLDivElement>) => {
    const target = event.target instanceof Element ? event.target : null;
    const canvas = event.currentTarget.querySelector('.floor-canvas');
    if (!target || !canvas || event.button !== 0) return;
    const resize = target.closest('[data-resize]') !== null && selected !== null;
    const tableId = target.closest('[data-table]')?.getAttribute('data-table');
    const decorId = target.closest('[data-decor]')?.getAttribute('data-decor');
    const grab: Grab | null = resize ? selected : tableId ? { kind: 'table', id: tableId } : decorId ? { kind: 'decor', id: decorId } : null;
    const from = grab ? boxOfElement(copy, grab) : null;
    if (!grab || !from) return;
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
  const handles = box ? (
    <>
      {selected?.kind === 'decor' ? <span className="settings-floor__outline" style={{ left: pct(box.x, room.w), top: pct(box.y, room.h), width: pct(box.w, room.w), height: pct(box.h, room.h) }} /> : null}
      <span className="settings-floor__handle" data-resize="" title={t('corvanto.floor_tab.resize')} style={{ left: pct(box.x + box.w, room.w), top: pct(box.y + box.h, room.h) }} />
    </>
  ) : null;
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
            while (copy.zones.some((z) => z.id === `zone-${n}` || z.name === `Zone ${n}`)) n += 1;
            edit({ zones: [...copy.zones, { id: `zone-${crypto.randomUUID().split('-')[0]}`, name: `Zone ${n}` }] });
          }}>{t('corvanto.floor_tab.add_zone')}</button>
        </section>
      ) : (
        <section className="settings-block">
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
          <div className="settings-toolbar">
            <button type="button" className="button-outline" aria-label={t('corvanto.floor_tab.undo')} title={t('corvanto.floor_tab.undo')} disabled={!work || work.history.past.length === 0} onClick={() => step(true)}>↶</button>
            <button type="button" className="button-outline" aria-label={t('corvanto.floor_tab.redo')} title={t('corvanto.floor_tab.redo')} disabled={!work || work.history.future.length === 0} onClick={() => step(false)}>↷</button>
          </div>
          <div className="settings-floor" onPointerDown={grabAt}>
            <FloorCanvas tables={copy.tables.filter((x) => x.zone === shown.id)} decor={decorShown}
              floorW={room.w} floorH={room.h} grid onTableClick={(x) => setSelected({ kind: 'table', id: x.id })} overlay={handles}
              lookOf={(x) => ({ className: selected?.kind === 'table' && x.id === selected.id ? 'settings-floor__selected' : undefined, style: x.active ? undefined : { opacity: 0.5, borderStyle: 'dashed' } })} />
          </div>
          {copy.tables.every((x) => x.zone !== shown.id) && decorShown.length === 0 ? <p>{t(copy.tableService ? 'corvanto.floor_tab.empty_service' : 'corvanto.floor_tab.empty_map')}</p> : null}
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
              <FieldRow label={t('corvanto.floor_tab.seats')}>
                {(id) => <input id={id} type="number" min={0} max={table.shape === 'counter' ? 16 : 12} value={table.seats}
                  onChange={(e) => { const n = Number(e.target.value); if (Number.isFinite(n)) changeTable({ seats: Math.max(0, Math.min(table.shape === 'counter' ? 16 : 12, Math.round(n))) }); }} />}
              </FieldRow>
              <FieldRow label={t('corvanto.floor_tab.shape')}>
                {(id) => <Choice<Shape> id={id} value={table.shape} options={(['rect', 'round', 'counter'] as const).map((v) => ({ value: v, label: t(`corvanto.floor_tab.shape_${v}`) }))}
                  onChange={(shape) => changeTable({ shape })} />}
              </FieldRow>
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
