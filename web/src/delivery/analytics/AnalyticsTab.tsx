// The Online orders page's "Analytics" tab: the platforms compared over a range of business dates,
// every figure worked out here from the two platform reports' rows and the venue's own inputs.
import { useCallback, useEffect, useMemo, useState } from 'react';

import { venueLocale, type Holiday, type WeekStart } from '../../format/dates';
import { formatMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import { invokeText } from '../../ipc';
import { useT } from '../../i18n/react';
import { logger } from '../../logger';
import { readSettings } from '../../platform/client';
import { ANALYTICS_KEYS, readAnalyticsSetting } from '../../platform/listing-settings';
import { defaultPreferences, loadPreferences, updatePreferences } from '../../platform/preferences';
import { holdsPermission, permissionsKnown, useStaffState } from '../../staff/state';
import { CampaignsCards } from './CampaignsCards';
import { CampaignDialog, TermsDialog } from './InputsDialogs';
import { figuresWorkers, type FiguresWorkers, type Lane } from './figures-client';
import { measurementFrom, type CampaignMeasure } from './measure';
import type { FigureInputs, ItemFigures, OrderFigures } from './tab-figures';
import { ArrivalsCard, CostsCard, DishesCard, EndingsCard, SideBySideCard, SpeedCard } from './cards';
import { readCampaigns, readCommissionTerms, type DeclaredCampaign, type TermsByListing } from './terms';
import './analytics.css';

export const A = 'corvanto.delivery_analytics.';

type Preset = 'today' | 'yesterday' | 'last7' | 'last30' | 'month' | 'custom';
const PRESETS: Preset[] = ['today', 'yesterday', 'last7', 'last30', 'month', 'custom'];
export type Range = { preset: Preset; from: string; to: string };

export function addDays(date: string, days: number): string {
  const d = new Date(`${date}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + days);
  return d.toISOString().slice(0, 10);
}

export function presetRange(preset: Preset, today: string): Range {
  const back = { today: 0, yesterday: 1, last7: 6, last30: 29, month: 0, custom: 0 }[preset];
  if (preset === 'month') return { preset, from: `${today.slice(0, 8)}01`, to: today };
  if (preset === 'yesterday') return { preset, from: addDays(today, -1), to: addDays(today, -1) };
  return { preset, from: addDays(today, -back), to: today };
}

export type VenueInputs = {
  rolloverHour: number;
  weekStart: WeekStart;
  holidays: Holiday[];
  currency: string | null;
  vatBp: number;
  terms: TermsByListing;
  campaigns: DeclaredCampaign[];
};

// A setting that cannot be read keeps its default: no terms, no campaigns, roll-over 6, Monday.
async function readInputs(): Promise<VenueInputs> {
  const [read, terms, campaigns] = await Promise.all([
    readSettings(['businessDate.rolloverHour', 'locale', 'venue.currency', 'venue.vatRateBp']).catch(() => null),
    readAnalyticsSetting(ANALYTICS_KEYS.terms),
    readAnalyticsSetting(ANALYTICS_KEYS.campaigns),
  ]);
  const locale = venueLocale(read?.locale ?? null);
  return {
    rolloverHour: read?.['businessDate.rolloverHour'] ?? 6,
    weekStart: locale.weekStart,
    holidays: locale.holidays,
    currency: read?.['venue.currency']?.toUpperCase() ?? null,
    vatBp: read?.['venue.vatRateBp'] ?? 0,
    terms: readCommissionTerms(terms),
    campaigns: readCampaigns(campaigns),
  };
}

// Names the kept reports apart across the tab's openings.
let readCount = 0;

export type Load<T> = { status: 'reading' } | { status: 'failed' } | { status: 'ok'; value: T };

function RangeChoice({ range, today, onChange }: { range: Range; today: string; onChange: (r: Range) => void }) {
  const { t } = useT();
  const setEnd = (end: 'from' | 'to', value: string) => {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(value) || value > today) return;
    const next = { ...range, [end]: value };
    if (next.from > next.to) next[end === 'from' ? 'to' : 'from'] = value;
    onChange(next);
  };
  return (
    <div className="analytics-range" role="group" aria-label={t('corvanto.reports.range.label')}>
      <label>
        <span>{t('corvanto.reports.range.label')}</span>
        <select className="till-input" value={range.preset} onChange={(e) => onChange(presetRange(PRESETS.find((p) => p === e.target.value) ?? 'last7', today))}>
          {PRESETS.map((p) => <option key={p} value={p}>{t(`corvanto.reports.range.${p}`)}</option>)}
        </select>
      </label>
      {range.preset === 'custom' ? (['from', 'to'] as const).map((end) => (
        <label key={end}>
          <span>{t(`corvanto.reports.range.${end}`)}</span>
          <input className="till-input" type="date" value={range[end]} max={today} onChange={(e) => setEnd(end, e.target.value)} />
        </label>
      )) : null}
    </div>
  );
}

export function AnalyticsTab() {
  const { t } = useT();
  const staff = useStaffState();
  const allowed = permissionsKnown(staff) && holdsPermission('reports.read', staff);
  const [today, setToday] = useState<Load<string>>({ status: 'reading' });
  const [inputs, setInputs] = useState<VenueInputs | null>(null);
  const [prefs, setPrefs] = useState(defaultPreferences().reports);
  const [range, setRange] = useState<Range | null>(null);
  const [dialog, setDialog] = useState<'terms' | 'campaign' | null>(null);

  useEffect(() => {
    if (!allowed) return;
    let live = true;
    void (async () => {
      const [date, read, stored] = await Promise.all([
        commands.getBusinessDate().catch(() => null), readInputs(), loadPreferences().catch(() => defaultPreferences()),
      ]);
      if (!live) return;
      setInputs(read);
      setPrefs(stored.reports);
      if (date?.status !== 'ok') {
        logger.warn('analytics: the business date could not be read').catch(() => undefined);
        setToday({ status: 'failed' });
        return;
      }
      const day = date.data.slice(0, 10);
      setToday({ status: 'ok', value: day });
      setRange(presetRange(PRESETS.find((p) => p === stored.reports.defaultRange) ?? 'last7', day));
    })();
    return () => {
      live = false;
    };
  }, [allowed]);

  // The reports are read as text and handed to the figures' workers, which keep the rows; the page
  // holds only the figures. The declared campaigns' own rows reach from weeks before the first
  // campaign to today. When they hold the range, the range's orders are taken from them rather
  // than read a second time: the report keeps an order by its business date, so the same rows come
  // back either way.
  // The workers live while the tab is open; each read below names the workers that keep its rows.
  const [workers, setWorkers] = useState<FiguresWorkers | null>(null);
  useEffect(() => {
    const made = figuresWorkers();
    setWorkers(made);
    return () => made.close();
  }, []);
  // A read is named as soon as its text is handed over: a worker answers in the order it is asked,
  // so the figures asked next wait there behind the reading, not for the page to hear it, and
  // fail when the text could not be read.
  const keep = useCallback(async (lane: Lane, cmd: string, args: { from: string; to: string }) => {
    if (!workers) throw new Error('no-figures-workers');
    const name = `${cmd}#${(readCount += 1)}`;
    workers.keep(lane, name, await invokeText(cmd, args)).catch(() => undefined);
    return name;
  }, [workers]);
  const drop = useCallback((lane: Lane, name: string | null | undefined) => {
    if (name) workers?.drop(lane, name);
  }, [workers]);

  const measureFrom = inputs ? measurementFrom(inputs.campaigns) : null;
  const day = today.status === 'ok' ? today.value : null;
  const measureStart = measureFrom && day ? (measureFrom < day ? measureFrom : day) : null;
  const covered = measureStart !== null && range !== null && measureStart <= range.from;
  const [measuredRead, setMeasured] = useState<Load<{ by: FiguresWorkers; name: string }> | null>(null);
  useEffect(() => {
    if (!measureStart || !day || !workers) return;
    let live = true;
    let name: string | null = null;
    setMeasured({ status: 'reading' });
    keep('orders', 'report_platform_orders', { from: measureStart, to: day }).then((kept) => {
      name = kept;
      if (live) setMeasured({ status: 'ok', value: { by: workers, name: kept } });
      else drop('orders', kept);
    }, () => live && setMeasured({ status: 'failed' }));
    return () => {
      live = false;
      drop('orders', name);
    };
  }, [measureStart, day, inputs?.campaigns, workers, keep, drop]);
  const measured = useMemo((): Load<string> | null => (measuredRead?.status === 'ok'
    ? (measuredRead.value.by === workers ? { status: 'ok', value: measuredRead.value.name } : { status: 'reading' })
    : measuredRead), [measuredRead, workers]);

  const [rangeRead, setRangeRead] = useState<Load<{ by: FiguresWorkers; orders: string | null; items: string }>>({ status: 'reading' });
  useEffect(() => {
    if (!range || !workers) return;
    let live = true;
    let names: { by: FiguresWorkers; orders: string | null; items: string } | null = null;
    setRangeRead({ status: 'reading' });
    const args = { from: range.from, to: range.to };
    const ordersRead = covered ? Promise.resolve(null) : keep('orders', 'report_platform_orders', args);
    const itemsRead = keep('items', 'report_platform_items', args);
    Promise.allSettled([ordersRead, itemsRead]).then(([orders, items]) => {
      if (orders.status === 'fulfilled' && items.status === 'fulfilled') {
        names = { by: workers, orders: orders.value, items: items.value };
        if (live) return setRangeRead({ status: 'ok', value: names });
      } else if (live) setRangeRead({ status: 'failed' });
      if (orders.status === 'fulfilled') drop('orders', orders.value);
      if (items.status === 'fulfilled') drop('items', items.value);
    });
    return () => {
      live = false;
      drop('orders', names?.orders);
      drop('items', names?.items);
    };
  }, [range?.from, range?.to, covered, workers, keep, drop]);

  const holidaysInRange = useMemo(
    () => (inputs && range && prefs.showHolidays ? inputs.holidays.filter((h) => h.date >= range.from && h.date <= range.to) : []),
    [inputs, range, prefs.showHolidays],
  );
  const excluded = useMemo(() => (prefs.excludeHolidaysFromAverages ? holidaysInRange.map((h) => h.date) : []), [holidaysInRange, prefs.excludeHolidaysFromAverages]);
  const figureInputs = useMemo((): FigureInputs | null => inputs && ({
    rolloverHour: inputs.rolloverHour, currency: inputs.currency, vatBp: inputs.vatBp, terms: inputs.terms, campaigns: inputs.campaigns,
    holidays: inputs.holidays.map((h) => h.date),
  }), [inputs]);

  // The range's figures, kept on screen while the same rows are counted again under new inputs.
  const ranged = rangeRead.status === 'ok' && rangeRead.value.by === workers ? rangeRead.value : null;
  const ordersName = ranged ? ranged.orders ?? (measured?.status === 'ok' ? measured.value : null) : null;
  const itemsName = ranged?.items ?? null;
  const [figures, setFigures] = useState<Load<{ rows: string; orders: OrderFigures; items: ItemFigures }>>({ status: 'reading' });
  useEffect(() => {
    if (!ordersName || !itemsName || !range || !figureInputs || !workers) return;
    let live = true;
    const asked = { from: range.from, to: range.to, excluded, inputs: figureInputs };
    Promise.all([
      workers.orders(ordersName, measured?.status !== 'ok' || ordersName !== measured.value, asked),
      workers.items(itemsName),
    ]).then(([orders, items]) => live && setFigures({ status: 'ok', value: { rows: `${ordersName} ${itemsName}`, orders, items } }),
      () => live && setFigures({ status: 'failed' }));
    return () => {
      live = false;
    };
  }, [workers, ordersName, itemsName, range?.from, range?.to, excluded, figureInputs]);
  const [declared, setDeclared] = useState<Load<Record<string, CampaignMeasure>> | null>(null);
  useEffect(() => {
    if (measured?.status !== 'ok' || !figureInputs || !day || !workers) return setDeclared(measured?.status === 'failed' ? measured : null);
    let live = true;
    workers.campaigns(measured.value, figureInputs, day)
      .then((value) => live && setDeclared({ status: 'ok', value }), () => live && setDeclared({ status: 'failed' }));
    return () => {
      live = false;
    };
  }, [workers, measured, figureInputs, day]);

  const reports: Load<{ orders: OrderFigures; items: ItemFigures }> = rangeRead.status === 'failed' || (rangeRead.status === 'ok' && !rangeRead.value.orders && measured?.status === 'failed')
    ? { status: 'failed' }
    : figures.status === 'ok' && figures.value.rows === `${ordersName} ${itemsName}` ? figures : figures.status === 'failed' ? figures : { status: 'reading' };

  // The cards are drawn once for each count: the declared campaigns' measures, which land after
  // them, redraw their own card only.
  const counted = reports.status === 'ok' ? reports.value : null;
  const holidaysShown = holidaysInRange.length;
  const withoutHolidays = prefs.excludeHolidaysFromAverages;
  const cards = useMemo(() => {
    if (!counted || counted.orders.orders === 0 || !inputs) return null;
    const toggleHolidays = (on: boolean) => {
      setPrefs((p) => ({ ...p, excludeHolidaysFromAverages: on }));
      updatePreferences({ reports: { excludeHolidaysFromAverages: on } }).catch(() => undefined);
    };
    return (
      <>
        <SideBySideCard platforms={counted.orders.platforms} />
        <EndingsCard platforms={counted.orders.platforms} />
        <SpeedCard platforms={counted.orders.platforms} />
        <ArrivalsCard grid={counted.orders.arrivals} inputs={inputs} holidays={holidaysShown}
          withoutHolidays={withoutHolidays} onWithoutHolidays={toggleHolidays} />
        <DishesCard figures={counted.items} />
        <CostsCard costs={counted.orders.costs} inputs={inputs} onTerms={() => setDialog('terms')} />
      </>
    );
  }, [counted, inputs, holidaysShown, withoutHolidays]);

  if (!permissionsKnown(staff)) return null;
  if (!allowed) return <p className="analytics-note" role="status">{t('corvanto.reports.managers_only')}</p>;
  if (today.status === 'failed') return <p role="alert">{t('corvanto.reports.load_failed')}</p>;
  if (today.status === 'reading' || !range || !inputs) return <p role="status">{t('common.loading')}</p>;

  const listings = counted?.orders.listings ?? [];
  const changeInputs = (change: Partial<VenueInputs>) => setInputs((i) => (i ? { ...i, ...change } : i));
  return (
    <div className="analytics" aria-label={t(`${A}tab`)} data-figures-thread={workers?.thread}>
      <RangeChoice range={range} today={today.value} onChange={setRange} />
      {reports.status === 'reading' ? <p role="status">{t('common.loading')}</p> : null}
      {reports.status === 'failed' ? <p role="alert">{t('corvanto.reports.load_failed')}</p> : null}
      {counted && counted.orders.orders === 0 ? <p role="status">{t(`${A}no_orders`)}</p> : null}
      {cards}
      {counted && (counted.orders.orders > 0 || inputs.campaigns.length > 0) ? (
        <CampaignsCards reported={counted.orders.orders > 0 ? counted.orders.reported : null} declared={declared} inputs={inputs}
          onDeclare={() => setDialog('campaign')} onCampaigns={(campaigns) => changeInputs({ campaigns })} />
      ) : null}
      {counted && counted.orders.orders === 0 && inputs.campaigns.length === 0 ? (
        <button type="button" className="till-button till-button--outline" onClick={() => setDialog('campaign')}>{t(`${A}declare`)}</button>
      ) : null}
      {dialog === 'terms' ? (
        <TermsDialog terms={inputs.terms} rows={listings} rangeFrom={range.from} today={today.value} onClose={() => setDialog(null)}
          onSaved={(terms) => changeInputs({ terms })} />
      ) : null}
      {dialog === 'campaign' ? (
        <CampaignDialog terms={inputs.terms} rows={listings} today={today.value} weekStart={inputs.weekStart} onClose={() => setDialog(null)}
          onSaved={(campaigns) => changeInputs({ campaigns })} />
      ) : null}
    </div>
  );
}

export const money = (minor: number | null) => (minor === null ? '—' : formatMoney(minor));
