// "Floor": the floor plan switched on, table service, the zones and the tables drawn on them.
// One working copy, saved through the save bar as the plan's six keys at once.
import { useState } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { offeredTypes } from '../order/frame-settings';
import { readSettingText, writeSettings } from '../platform/settings';
import { showToast } from '../platform/toasts';
import { FloorCanvas } from '../tables/FloorCanvas';
import type { FloorTable } from '../tables/floor-plan';
import { loadFloorPlanStrict, readDecor } from '../tables/plan';
import { addTable, duplicateTable, editable, floorEntries, floorProblems, nothingDrawn, roomOf, turnPlanOn, type FloorCopy, type Shape } from './floor-editor';
import { Choice, FieldRow, SwitchRow } from './rows';
import { useSettingsSection } from './sections';

type Loaded = { copy: FloorCopy; dineIn: boolean };

async function readAll(): Promise<Loaded> {
  const [plan, types] = await Promise.all([loadFloorPlanStrict(), readSettingText('service.manualOrderTypes')]);
  return { copy: editable(plan), dineIn: offeredTypes(types).includes('dine_in') };
}

export function FloorTab() {
  const { t } = useT();
  const [saved, setSaved] = useState<FloorCopy | null>(null);
  const [copy, setCopy] = useState<FloorCopy | null>(null);
  const [dineIn, setDineIn] = useState(true);
  const [view, setView] = useState<'plan' | 'zones' | 'service'>('plan');
  const [zone, setZone] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const read = useLoaderInto(readAll, 'floor editor plan', (data) => {
    setSaved(data.copy);
    setCopy(data.copy);
    setDineIn(data.dineIn);
  });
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
    reset: () => saved && setCopy(saved),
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
  const table = copy.tables.find((x) => x.id === selected) ?? null;
  const add = (shape: Shape) => {
    const made = addTable(copy, shown.id, shape);
    setCopy(made.copy);
    setSelected(made.id);
  };
  const changeTable = (patch: Partial<FloorTable>) => {
    if (!table) return;
    setCopy({ ...copy, tables: copy.tables.map((x) => (x === table ? { ...x, ...patch } : x)) });
    if (patch.id !== undefined) setSelected(patch.id);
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
              <input type="text" aria-label={t('corvanto.floor_tab.zone_name')} value={z.name} onChange={(e) => edit({ zones: copy.zones.map((x) => (x === z ? { ...x, name: e.target.value } : x)) })} />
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
          <div className="settings-floor">
            <FloorCanvas tables={copy.tables.filter((x) => x.zone === shown.id)} decor={readDecor(copy.decor.filter((d) => typeof d === 'object' && d !== null && Reflect.get(d, 'zone') === shown.id))}
              floorW={room.w} floorH={room.h} grid onTableClick={(x) => setSelected(x.id)}
              lookOf={(x) => ({ className: x.id === selected ? 'settings-floor__selected' : undefined, style: x.active ? undefined : { opacity: 0.5, borderStyle: 'dashed' } })} />
          </div>
          {copy.tables.every((x) => x.zone !== shown.id) ? <p>{t(copy.tableService ? 'corvanto.floor_tab.empty_service' : 'corvanto.floor_tab.empty_map')}</p> : null}
          {table ? (
            <div className="settings-block" role="group" aria-label={t('corvanto.floor_tab.selected', { name: table.name || table.id })}>
              <FieldRow label={t('corvanto.floor_tab.id')}>
                {(id) => <input id={id} type="text" value={table.id} onChange={(e) => changeTable({ id: e.target.value.trim() })} />}
              </FieldRow>
              <FieldRow label={t('corvanto.floor_tab.name')}>
                {(id) => <input id={id} type="text" value={table.name} onChange={(e) => changeTable({ name: e.target.value })} />}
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
              <button type="button" className="button-outline" onClick={() => {
                const made = duplicateTable(copy, table.id);
                if (made) { setCopy(made.copy); setSelected(made.id); }
              }}>{t('corvanto.floor_tab.duplicate')}</button>
              <button type="button" className="button-outline" onClick={() => { setCopy({ ...copy, tables: copy.tables.filter((x) => x !== table) }); setSelected(null); }}>{t('corvanto.floor_tab.remove')}</button>
            </div>
          ) : null}
        </section>
      )}
    </div>
  );
}
