// "Stations": the kitchen stations, where each item is routed, and the options every station
// screen shares. The switch writes at once; everything else waits for the save bar.
import { useMemo, useState } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { commands } from '../generated/bindings';
import { readSettingOrNull, readSettings } from '../platform/client';
import { isPackaging, localised, readCatalog, type CatalogSection } from '../order/catalog/catalog';
import { writeSetting, writeSettingEntries } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { showToast } from '../platform/toasts';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';
import {
  assignItems, matchKindOf, newStation, previewMinutes, printsNowhere, readStations, resolveStation, stationEntries, stationPrintersOf, stationProblems,
  STATION_KEYS, type MatchKind, type StationPrinters, type Output, type RoutedItem, type StationsCopy,
} from './stations';

type Item = RoutedItem & { name: string; section: string };
type Loaded = { on: boolean; copy: StationsCopy; printers: StationPrinters; items: Item[]; sections: { id: string; brand: string; name: string }[]; brands: string[] };

async function readItems(language: string, brands: string[]): Promise<Pick<Loaded, 'items' | 'sections' | 'brands'>> {
  const items: Item[] = [];
  const sections: Loaded['sections'] = [];
  for (const brand of brands) {
    // A brand whose menu cannot be read is left out of the routing table.
    const text = await commands.getCatalog({ brand }).then((r) => (r.status === 'ok' ? r.data : null), () => null);
    if (typeof text !== 'string') continue;
    const walk = (list: CatalogSection[]) => {
      for (const section of list) {
        const title = localised(section.title, language);
        sections.push({ id: section.id, brand, name: title });
        for (const item of section.items) {
          if (items.some((i) => i.brand === brand && i.id === item.id)) continue;
          items.push({ id: item.id, brand, sectionId: section.id, name: localised(item.name, language), section: title, packaging: isPackaging(item) });
        }
        walk(section.sections);
      }
    };
    for (const read of readCatalog(text)) walk(read.sections);
  }
  return { items, sections, brands };
}

async function readAll(language: string): Promise<Loaded> {
  const docs = await readSettings([...STATION_KEYS, 'stations.enabled', 'brands']);
  // The printers offered; a list that cannot be read offers none rather than hiding the tab.
  const printers = stationPrintersOf(await readSettings(['printers']).then((read) => read.printers, () => null));
  // On as the engine reads the switch, which is what it routes by.
  const on = docs['stations.enabled'] !== false;
  return { on, copy: readStations(docs), printers, ...(await readItems(language, (docs.brands ?? []).map((b) => b.slug))) };
}

const PAGE = 50;

export function StationsTab() {
  const { t, language } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [saved, setSaved] = useState<StationsCopy | null>(null);
  const [copy, setCopy] = useState<StationsCopy | null>(null);
  const [on, setOn] = useState(true);
  const [switching, setSwitching] = useState(false);
  const [sub, setSub] = useState<'stations' | 'routing' | 'screens'>('stations');
  const read = useLoaderInto(() => readAll(language), 'stations settings', (data) => {
    setLoaded(data);
    setSaved(data.copy);
    setCopy(data.copy);
    setOn(data.on);
  });
  const dirty = saved !== null && copy !== null && JSON.stringify(saved) !== JSON.stringify(copy);
  useSettingsSection('stations', {
    isDirty: dirty,
    problems: copy && on ? stationProblems(copy) : [],
    submit: async () => {
      if (!copy) return;
      await writeSettingEntries(settingsActor(), stationEntries(copy));
      setSaved(copy);
    },
    reset: () => saved && setCopy(saved),
  }, { label: t('corvanto.settings_nav.stations') });

  if (read.status === 'failed' && loaded === null)
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  if (!loaded || !copy) return null;

  const turn = async (next: boolean) => {
    setSwitching(true);
    try {
      await writeSetting(settingsActor(), 'stations.enabled', next);
      setOn(next);
      showToast({ tone: 'success', title: t(next ? 'corvanto.stations_tab.on_toast' : 'corvanto.stations_tab.off_toast') });
    } catch (error) {
      showToast({ tone: 'error', title: error instanceof Error && error.message ? error.message : t('corvanto.stations_tab.save_failed') });
      setOn((await readSettingOrNull('stations.enabled')) !== false);
    } finally {
      setSwitching(false);
    }
  };

  if (!on) {
    const configured = copy.stations.length > 0 || copy.rules.length > 0;
    return (
      <section className="settings-block">
        <h2>{t(configured ? 'corvanto.stations_tab.off_title' : 'corvanto.stations_tab.offer_title')}</h2>
        <p>{t(configured ? 'corvanto.stations_tab.off_body' : 'corvanto.stations_tab.offer_body')}</p>
        {configured ? null : (
          <ul>
            {['screens', 'printers', 'routing', 'pass'].map((point) => (
              <li key={point}><strong>{t(`corvanto.stations_tab.point_${point}`)}</strong> {t(`corvanto.stations_tab.point_${point}_body`)}</li>
            ))}
          </ul>
        )}
        <button type="button" disabled={switching} onClick={() => void turn(true)}>
          {t(configured ? 'corvanto.stations_tab.turn_back_on' : 'corvanto.stations_tab.turn_on')}
        </button>
        {configured ? null : <p className="settings-row__hint">{t('corvanto.stations_tab.turn_on_hint')}</p>}
      </section>
    );
  }

  const edit = (change: Partial<StationsCopy>) => setCopy({ ...copy, ...change });
  const stationName = (id: string) => copy.stations.find((s) => s.id === id)?.name?.trim() || id;
  const stationOptions = copy.stations.map((s) => ({ value: s.id, label: s.name?.trim() || s.id || '—' }));
  return (
    <div className="settings-stack">
      <section className="settings-block">
        <label className="settings-switch">
          <input type="checkbox" role="switch" checked disabled={switching || dirty} onChange={() => void turn(false)} />
          <span>{t('corvanto.stations_tab.enable')}</span>
        </label>
        <p className="settings-row__hint">{dirty ? t('corvanto.stations_tab.save_first') : t('corvanto.stations_tab.on_body')}</p>
      </section>
      <div role="tablist" className="settings-subtabs">
        {(['stations', 'routing', 'screens'] as const).map((id) => (
          <button key={id} type="button" role="tab" aria-selected={sub === id} onClick={() => setSub(id)}>{t(`corvanto.stations_tab.tab_${id}`)}</button>
        ))}
      </div>
      {sub === 'stations' ? (
        <StationsList copy={copy} edit={edit} printers={loaded.printers} />
      ) : sub === 'routing' ? (
        <Routing copy={copy} edit={edit} loaded={loaded} stationOptions={stationOptions} stationName={stationName} />
      ) : (
        <Screens copy={copy} edit={edit} />
      )}
    </div>
  );
}

type Edit = { copy: StationsCopy; edit: (change: Partial<StationsCopy>) => void };

/** The printers offered, and a stored one no longer in the list, kept so that it is not lost unseen. */
function choices(list: StationPrinters['kitchen'], current: string | undefined) {
  const options = list.map((p) => ({ value: p.id, label: p.name }));
  return current && !list.some((p) => p.id === current) ? [...options, { value: current, label: current }] : options;
}

function StationsList({ copy, edit, printers }: Edit & { printers: StationPrinters }) {
  const { t } = useT();
  const change = (index: number, patch: Partial<StationsCopy['stations'][number]>) =>
    edit({ stations: copy.stations.map((s, i) => (i === index ? { ...s, ...patch } : s)) });
  return (
    <section className="settings-block">
      <p className="settings-block__intro">
        {t('corvanto.stations_tab.intro')} <code>kitchen</code>, <code>bar</code>. <strong>{t('corvanto.stations_tab.first_default')}</strong> {t('corvanto.stations_tab.for_unrouted')}
      </p>
      {copy.stations.map((station, index) => (
        <div key={index} className="settings-station" role="group" aria-label={station.name?.trim() || station.id || t('corvanto.stations_tab.station')}>
          <FieldRow label={t('corvanto.stations_tab.id')}>
            {(id) => <input id={id} type="text" value={station.id} onChange={(e) => change(index, { id: e.target.value.trim() })} />}
          </FieldRow>
          <FieldRow label={t('corvanto.stations_tab.name')}>
            {(id) => <input id={id} type="text" value={station.name ?? ''} onChange={(e) => change(index, { name: e.target.value })} />}
          </FieldRow>
          <FieldRow label={t('corvanto.stations_tab.description')}>
            {(id) => <input id={id} type="text" value={station.description ?? ''} onChange={(e) => change(index, { description: e.target.value })} />}
          </FieldRow>
          {copy.decision === `station:${station.id}` ? <span className="settings-badge">{t('corvanto.stations_tab.accepts_online')}</span> : null}
          <FieldRow label={t('corvanto.stations_tab.output')}>
            {(id) => <Choice<Output> id={id} value={station.output} options={(['screen', 'printer', 'both'] as const).map((o) => ({ value: o, label: t(`corvanto.stations_tab.output_${o}`) }))}
              onChange={(output) => change(index, { output })} />}
          </FieldRow>
          <FieldRow label={t('corvanto.stations_tab.printer')}>
            {(id) => <Choice<string> id={id} value={station.printerId ?? ''} options={[{ value: '', label: t('corvanto.stations_tab.no_printer') }, ...choices(printers.kitchen, station.printerId)]}
              onChange={(printerId) => change(index, printerId ? { printerId } : { printerId: undefined })} />}
          </FieldRow>
          {printsNowhere(station, printers) ? <p role="status" className="settings-warning">{t('corvanto.stations_tab.prints_nowhere')}</p> : null}
          {printers.labels.length > 0 ? (
            <>
              <FieldRow label={t('corvanto.stations_tab.item_labels')}>
                {(id) => <Choice<string> id={id} value={station.itemLabels?.printerId ?? ''} options={[{ value: '', label: t('corvanto.stations_tab.no_labels') }, ...choices(printers.labels, station.itemLabels?.printerId)]}
                  onChange={(printerId) => change(index, { itemLabels: printerId ? { ...station.itemLabels, printerId } : undefined })} />}
              </FieldRow>
              {station.itemLabels?.printerId ? (
                <SwitchRow label={t('corvanto.stations_tab.labels_on_send')} checked={station.itemLabels.auto === true}
                  onChange={(auto) => change(index, { itemLabels: { printerId: station.itemLabels!.printerId!, ...(auto ? { auto: true } : {}) } })} />
              ) : null}
            </>
          ) : null}
          <button type="button" className="button-outline" onClick={() => edit({ stations: copy.stations.filter((_, i) => i !== index) })}>
            {t('corvanto.stations_tab.remove')}
          </button>
        </div>
      ))}
      <button type="button" className="button-outline" onClick={() => edit({ stations: [...copy.stations, newStation(copy.stations)] })}>
        {t('corvanto.stations_tab.add_station')}
      </button>
    </section>
  );
}

function Routing({ copy, edit, loaded, stationOptions, stationName }: Edit & {
  loaded: Loaded; stationOptions: { value: string; label: string }[]; stationName: (id: string) => string;
}) {
  const { t } = useT();
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(0);
  // The ticked items, by brand and id; cleared by a new search and by each assignment.
  const [picked, setPicked] = useState<ReadonlySet<string>>(new Set());
  const [bulkStation, setBulkStation] = useState('');
  const found = useMemo(() => {
    const q = search.trim().toLowerCase();
    return q === '' ? loaded.items : loaded.items.filter((i) => [i.name, i.id, i.section, i.brand].some((x) => x.toLowerCase().includes(q)));
  }, [loaded.items, search]);
  const pages = Math.max(1, Math.ceil(found.length / PAGE));
  const shown = found.slice(page * PAGE, page * PAGE + PAGE);
  const valueOptions = (kind: MatchKind) => [
    { value: '', label: t('corvanto.stations_tab.choose') },
    ...(kind === 'catalogItemId'
      ? loaded.items.filter((i) => !i.packaging).map((i) => ({ value: i.id, label: `${i.name} (${i.brand})` }))
      : kind === 'sectionId'
        ? loaded.sections.map((s) => ({ value: s.id, label: `${s.name} (${s.brand})` }))
        : loaded.brands.map((b) => ({ value: b, label: b }))),
  ];
  const changeRule = (index: number, patch: Partial<StationsCopy['rules'][number]>) =>
    edit({ rules: copy.rules.map((r, i) => (i === index ? { ...r, ...patch } : r)) });
  const keyOf = (item: Item) => `${item.brand}/${item.id}`;
  const assign = (items: readonly Item[], stationId: string) => {
    edit({ rules: assignItems(copy.rules, items.map((i) => i.id), stationId) });
    setPicked(new Set());
  };
  const pickable = shown.filter((i) => !i.packaging);
  const allPicked = pickable.length > 0 && pickable.every((i) => picked.has(keyOf(i)));
  const pick = (items: readonly Item[], on: boolean) => {
    const next = new Set(picked);
    for (const item of items) if (on) next.add(keyOf(item)); else next.delete(keyOf(item));
    setPicked(next);
  };
  const source = (s: ReturnType<typeof resolveStation>['source']) => t(`corvanto.stations_tab.source_${s}`);
  return (
    <section className="settings-block">
      <FieldRow label={t('corvanto.stations_tab.search')}>
        {(id) => <input id={id} type="search" value={search} onChange={(e) => { setSearch(e.target.value); setPage(0); setPicked(new Set()); }} />}
      </FieldRow>
      {picked.size > 0 ? (
        <div className="settings-toolbar" role="group" aria-label={t('corvanto.stations_tab.selection')}>
          <select aria-label={t('corvanto.stations_tab.station_for_selected')} className="settings-select" value={bulkStation} onChange={(e) => setBulkStation(e.target.value)}>
            <option value="">{t('corvanto.stations_tab.inherited')}</option>
            {stationOptions.map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
          </select>
          <button type="button" onClick={() => assign(loaded.items.filter((i) => picked.has(keyOf(i))), bulkStation)}>
            {t('corvanto.stations_tab.assign_selected', { count: picked.size })}
          </button>
        </div>
      ) : null}
      {loaded.items.length === 0 ? <p>{t('corvanto.stations_tab.no_items')}</p> : (
        <>
          <table className="settings-table">
            <thead><tr>
              <th><input type="checkbox" aria-label={t('corvanto.stations_tab.select_page')} checked={allPicked} disabled={pickable.length === 0} onChange={(e) => pick(pickable, e.target.checked)} /></th>
              <th>{t('corvanto.stations_tab.item')}</th><th>{t('corvanto.stations_tab.category')}</th><th>{t('corvanto.stations_tab.prep_station')}</th>
            </tr></thead>
            <tbody>
              {shown.map((item) => {
                const own = [...copy.rules].reverse().find((r) => r.kind === 'catalogItemId' && r.value === item.id);
                const resolved = resolveStation(item, copy);
                return (
                  <tr key={keyOf(item)}>
                    <td>{item.packaging ? null : <input type="checkbox" aria-label={t('corvanto.stations_tab.select_item', { item: item.name })} checked={picked.has(keyOf(item))} onChange={(e) => pick([item], e.target.checked)} />}</td>
                    <td>{item.name} <span className="settings-row__hint">{item.brand}</span></td>
                    <td>{item.section}</td>
                    <td>
                      {item.packaging ? t('corvanto.stations_tab.no_prep') : (
                        <>
                          <select aria-label={t('corvanto.stations_tab.station_for', { item: item.name })} className="settings-select" value={own?.stationId ?? ''}
                            onChange={(e) => assign([item], e.target.value)}>
                            <option value="">{t('corvanto.stations_tab.inherited')}</option>
                            {stationOptions.map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
                          </select>
                          <span className="settings-row__hint" data-testid="resolved">{resolved.stationId ? stationName(resolved.stationId) : ''} · {source(resolved.source)}</span>
                        </>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <p>
            {t('corvanto.stations_tab.count', { count: found.length })} · {page + 1} / {pages}{' '}
            <button type="button" className="button-outline" disabled={page === 0} onClick={() => setPage(page - 1)}>{t('corvanto.stations_tab.previous')}</button>{' '}
            <button type="button" className="button-outline" disabled={page + 1 >= pages} onClick={() => setPage(page + 1)}>{t('corvanto.stations_tab.next')}</button>
          </p>
        </>
      )}
      <details open>
        <summary>{t('corvanto.stations_tab.rules_title')}</summary>
        <p className="settings-row__hint">{t('corvanto.stations_tab.rules_explain')}</p>
        {copy.rules.map((rule, index) => (
          <div key={index} className="settings-rule" role="group" aria-label={t('corvanto.stations_tab.rule_n', { n: index + 1 })}>
            <select aria-label={t('corvanto.stations_tab.rule_kind')} className="settings-select" value={rule.kind}
              onChange={(e) => changeRule(index, { kind: matchKindOf(e.target.value), value: '' })}>
              <option value="catalogItemId">{t('corvanto.stations_tab.kind_item')}</option>
              <option value="sectionId">{t('corvanto.stations_tab.kind_category')}</option>
              <option value="brand">{t('corvanto.stations_tab.kind_brand')}</option>
            </select>
            <select aria-label={t('corvanto.stations_tab.rule_value')} className="settings-select" value={rule.value} onChange={(e) => changeRule(index, { value: e.target.value })}>
              {valueOptions(rule.kind).map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
            </select>
            <span aria-hidden="true"> → </span>
            <select aria-label={t('corvanto.stations_tab.rule_station')} className="settings-select" value={rule.stationId} onChange={(e) => changeRule(index, { stationId: e.target.value })}>
              <option value="">{t('corvanto.stations_tab.choose_station')}</option>
              {stationOptions.map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
            </select>
            <button type="button" className="button-outline" onClick={() => edit({ rules: copy.rules.filter((_, i) => i !== index) })}>{t('corvanto.stations_tab.remove')}</button>
          </div>
        ))}
        <button type="button" className="button-outline" disabled={copy.stations.length === 0}
          onClick={() => edit({ rules: [...copy.rules, { kind: 'sectionId', value: '', stationId: copy.stations[0]?.id ?? '' }] })}>
          {t('corvanto.stations_tab.add_rule')}
        </button>
      </details>
    </section>
  );
}

function Screens({ copy, edit }: Edit) {
  const { t } = useT();
  const printersOnly = copy.stations.length > 0 && copy.stations.every((s) => s.output === 'printer');
  const decisions = [
    { value: 'front', label: t('corvanto.stations_tab.decision_front') },
    { value: 'expo', label: t('corvanto.stations_tab.decision_expo') },
    ...copy.stations.filter((s) => s.output !== 'printer').map((s) => ({ value: `station:${s.id}`, label: s.name?.trim() || s.id })),
  ];
  if (!decisions.some((d) => d.value === copy.decision)) decisions.push({ value: copy.decision, label: copy.decision });
  return (
    <section className="settings-block">
      <p className="settings-block__intro">{t('corvanto.stations_tab.screens_intro')}</p>
      {printersOnly ? <p role="status" className="settings-warning">{t('corvanto.stations_tab.printers_only')}</p> : null}
      <FieldRow label={t('corvanto.stations_tab.amber')}>
        {(id) => <input id={id} type="text" inputMode="numeric" value={copy.amber} onChange={(e) => edit({ amber: e.target.value })} />}
      </FieldRow>
      <FieldRow label={t('corvanto.stations_tab.red')}>
        {(id) => <input id={id} type="text" inputMode="numeric" value={copy.red} onChange={(e) => edit({ red: e.target.value })} />}
      </FieldRow>
      <FieldRow label={t('corvanto.stations_tab.grace')}>
        {(id) => <input id={id} type="text" inputMode="numeric" value={copy.grace} onChange={(e) => edit({ grace: e.target.value })} />}
      </FieldRow>
      <FieldRow label={t('corvanto.stations_tab.decisions')} hint={t('corvanto.stations_tab.decisions_hint')}>
        {(id) => <Choice<string> id={id} value={copy.decision} options={decisions} onChange={(decision) => edit({ decision })} />}
      </FieldRow>
      <div className="settings-row settings-row--switch" data-settings-field="">
        <label className="settings-switch">
          <input type="checkbox" checked={copy.itemTiming} onChange={(e) => edit({ itemTiming: e.target.checked })} />
          <span>{t('corvanto.stations_tab.item_timing')}</span>
        </label>
        <p className="settings-row__hint">{t('corvanto.stations_tab.item_timing_hint')}{copy.itemTiming ? ` ${t('corvanto.stations_tab.item_timing_prep')}` : ''}</p>
      </div>
      <StationsPreview copy={copy} />
    </section>
  );
}

/** One sample ticket in each lane, aged plain, amber and red, as the station screens will colour them. */
function StationsPreview({ copy }: { copy: StationsCopy }) {
  const { t } = useT();
  const { amber, red } = previewMinutes(copy);
  const lanes = [
    { lane: 'new', line: 'preview_line_new', minutes: 2, tone: 'plain' },
    { lane: 'in_progress', line: 'preview_line_progress', minutes: amber, tone: 'amber' },
    { lane: 'ready', line: 'preview_line_ready', minutes: red, tone: 'red' },
  ] as const;
  return (
    <div className="settings-kds-preview" role="group" aria-label={t('corvanto.stations_tab.preview')}>
      {lanes.map(({ lane, line, minutes, tone }) => (
        <section key={lane} className="settings-kds-preview__lane" aria-label={t(`corvanto.kds.lane.${lane}`)}>
          <h3>{t(`corvanto.kds.lane.${lane}`)}</h3>
          <article className={`settings-kds-preview__card settings-kds-preview__card--${tone}`} aria-label={t('corvanto.stations_tab.preview_card', { lane: t(`corvanto.kds.lane.${lane}`), minutes })}>
            <header>
              <strong>#347</strong> <span>{t('corvanto.stations_tab.preview_take_away')}</span>
              <span className="settings-kds-preview__age">{tone === 'red' ? '⚠ ' : ''}{t('corvanto.kds.age', { count: minutes })}</span>
            </header>
            <p>{t(`corvanto.stations_tab.${line}`)}</p>
          </article>
        </section>
      ))}
    </div>
  );
}
