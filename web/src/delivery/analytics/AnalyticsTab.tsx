// The Online orders page's "Analytics" tab: the platforms compared over a range of business dates,
// every figure worked out here from the two platform reports' rows and the venue's own inputs.
import { useEffect, useMemo, useState } from 'react';

import { venueLocale, type Holiday, type WeekStart } from '../../format/dates';
import { formatMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { PlatformItemRow, PlatformOrderRow } from '../../generated/records';
import { useT } from '../../i18n/react';
import { logger } from '../../logger';
import { readSettings } from '../../platform/client';
import { ANALYTICS_KEYS, readAnalyticsSetting } from '../../platform/listing-settings';
import { defaultPreferences, loadPreferences, updatePreferences } from '../../platform/preferences';
import { holdsPermission, permissionsKnown, useStaffState } from '../../staff/state';
import { CampaignsCards } from './CampaignsCards';
import { CampaignDialog, TermsDialog } from './InputsDialogs';
import { summarisePlatforms } from './figures';
import { measurementFrom } from './measure';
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

export type Reports = { orders: PlatformOrderRow[]; items: PlatformItemRow[] };

export async function readReports(from: string, to: string, withItems = true): Promise<Reports> {
  const [orders, items] = await Promise.all([
    commands.reportPlatformOrders({ from, to }),
    withItems ? commands.reportPlatformItems({ from, to }) : Promise.resolve(null),
  ]);
  if (orders.status !== 'ok' || (items !== null && items.status !== 'ok')) throw new Error('report read failed');
  return { orders: orders.data, items: items?.status === 'ok' ? items.data : [] };
}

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
  const [measured, setMeasured] = useState<Load<PlatformOrderRow[]> | null>(null);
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

  // The declared campaigns' own rows reach from weeks before the first campaign to today. When
  // they hold the range, the range's orders are taken from them rather than read a second time: the
  // report keeps an order by its business date, so the same rows come back either way.
  const measureFrom = inputs ? measurementFrom(inputs.campaigns) : null;
  const day = today.status === 'ok' ? today.value : null;
  const measureStart = measureFrom && day ? (measureFrom < day ? measureFrom : day) : null;
  const covered = measureStart !== null && range !== null && measureStart <= range.from;
  useEffect(() => {
    if (!measureStart || !day) return;
    let live = true;
    setMeasured({ status: 'reading' });
    readReports(measureStart, day, false).then((r) => live && setMeasured({ status: 'ok', value: r.orders }), () => live && setMeasured({ status: 'failed' }));
    return () => {
      live = false;
    };
  }, [measureStart, day, inputs?.campaigns]);

  const [rangeRead, setRangeRead] = useState<Load<{ orders: PlatformOrderRow[] | null; items: PlatformItemRow[] }>>({ status: 'reading' });
  useEffect(() => {
    if (!range) return;
    let live = true;
    setRangeRead({ status: 'reading' });
    const read = covered
      ? commands.reportPlatformItems({ from: range.from, to: range.to }).then((items) => {
        if (items.status !== 'ok') throw new Error('report read failed');
        return { orders: null, items: items.data };
      })
      : readReports(range.from, range.to);
    read.then((value) => live && setRangeRead({ status: 'ok', value }), () => live && setRangeRead({ status: 'failed' }));
    return () => {
      live = false;
    };
  }, [range?.from, range?.to, covered]);

  const reports = useMemo((): Load<Reports> => {
    if (rangeRead.status !== 'ok' || !range) return rangeRead.status === 'failed' ? rangeRead : { status: 'reading' };
    const { orders, items } = rangeRead.value;
    if (orders) return { status: 'ok', value: { orders, items } };
    if (measured?.status !== 'ok') return measured?.status === 'failed' ? measured : { status: 'reading' };
    const inRange = measured.value.filter((r) => r.businessDate >= range.from && r.businessDate <= range.to);
    return { status: 'ok', value: { orders: inRange, items } };
  }, [rangeRead, measured, range?.from, range?.to]);

  const platforms = useMemo(() => (reports.status === 'ok' ? summarisePlatforms(reports.value.orders) : []), [reports]);
  const holidaysInRange = useMemo(
    () => (inputs && range && prefs.showHolidays ? inputs.holidays.filter((h) => h.date >= range.from && h.date <= range.to) : []),
    [inputs, range, prefs.showHolidays],
  );
  const excluded = useMemo(() => new Set(prefs.excludeHolidaysFromAverages ? holidaysInRange.map((h) => h.date) : []), [holidaysInRange, prefs.excludeHolidaysFromAverages]);

  if (!permissionsKnown(staff)) return null;
  if (!allowed) return <p className="analytics-note" role="status">{t('corvanto.reports.managers_only')}</p>;
  if (today.status === 'failed') return <p role="alert">{t('corvanto.reports.load_failed')}</p>;
  if (today.status === 'reading' || !range || !inputs) return <p role="status">{t('common.loading')}</p>;

  const rows = reports.status === 'ok' ? reports.value.orders : [];
  const changeInputs = (change: Partial<VenueInputs>) => setInputs((i) => (i ? { ...i, ...change } : i));
  const toggleHolidays = (on: boolean) => {
    setPrefs((p) => ({ ...p, excludeHolidaysFromAverages: on }));
    updatePreferences({ reports: { excludeHolidaysFromAverages: on } }).catch(() => undefined);
  };
  return (
    <div className="analytics" aria-label={t(`${A}tab`)}>
      <RangeChoice range={range} today={today.value} onChange={setRange} />
      {reports.status === 'reading' ? <p role="status">{t('common.loading')}</p> : null}
      {reports.status === 'failed' ? <p role="alert">{t('corvanto.reports.load_failed')}</p> : null}
      {reports.status === 'ok' && rows.length === 0 ? <p role="status">{t(`${A}no_orders`)}</p> : null}
      {reports.status === 'ok' && rows.length > 0 ? (
        <>
          <SideBySideCard platforms={platforms} />
          <EndingsCard platforms={platforms} />
          <SpeedCard platforms={platforms} />
          <ArrivalsCard rows={rows} range={range} inputs={inputs} excluded={excluded} holidays={holidaysInRange.length}
            withoutHolidays={prefs.excludeHolidaysFromAverages} onWithoutHolidays={toggleHolidays} />
          <DishesCard items={reports.value.items} />
          <CostsCard rows={rows} inputs={inputs} onTerms={() => setDialog('terms')} />
        </>
      ) : null}
      {reports.status === 'ok' && (rows.length > 0 || inputs.campaigns.length > 0) ? (
        <CampaignsCards rows={rows} measured={measured} inputs={inputs} today={today.value} onDeclare={() => setDialog('campaign')}
          onCampaigns={(campaigns) => changeInputs({ campaigns })} />
      ) : null}
      {reports.status === 'ok' && rows.length === 0 && inputs.campaigns.length === 0 ? (
        <button type="button" className="till-button till-button--outline" onClick={() => setDialog('campaign')}>{t(`${A}declare`)}</button>
      ) : null}
      {dialog === 'terms' ? (
        <TermsDialog terms={inputs.terms} rows={rows} rangeFrom={range.from} today={today.value} onClose={() => setDialog(null)}
          onSaved={(terms) => changeInputs({ terms })} />
      ) : null}
      {dialog === 'campaign' ? (
        <CampaignDialog terms={inputs.terms} rows={rows} today={today.value} weekStart={inputs.weekStart} onClose={() => setDialog(null)}
          onSaved={(campaigns) => changeInputs({ campaigns })} />
      ) : null}
    </div>
  );
}

export const money = (minor: number | null) => (minor === null ? '—' : formatMoney(minor));
