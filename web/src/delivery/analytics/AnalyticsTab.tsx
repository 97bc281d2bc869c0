// The Online orders page's "Analytics" tab: the platforms compared over a range of business dates.
// The back end counts every figure from the range's rows and the venue's own inputs the tab hands
// it (`report_platform_analytics`); the tab reads that one small answer and draws.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';

import { venueLocale, type Holiday, type WeekStart } from '../../format/dates';
import { formatMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import { useT } from '../../i18n/react';
import { logger } from '../../logger';
import { readSettings } from '../../platform/client';
import { ANALYTICS_KEYS, readAnalyticsSetting } from '../../platform/listing-settings';
import { defaultPreferences, loadPreferences, updatePreferences } from '../../platform/preferences';
import { holdsPermission, permissionsKnown, useStaffState } from '../../staff/state';
import { CampaignsCards } from './CampaignsCards';
import { CampaignDialog, TermsDialog } from './InputsDialogs';
import { drawnFigures, type Figures } from './figures';
import { ArrivalsCard, CostsCard, DishesCard, EndingsCard, SideBySideCard, SpeedCard } from './cards';
import { readCampaigns, readCommissionTerms, type DeclaredCampaign, type TermsByListing } from './terms';
import type { AnalyticsCampaignMeasure, AnalyticsInputsInput } from '../../generated/records';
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

export type Load<T> = { status: 'reading' } | { status: 'failed' } | { status: 'ok'; value: T };
/** The tab's translator, handed to its cards. */
export type Translate = ReturnType<typeof useT>['t'];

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

/** A card, drawn in one or more parts (the first of them, or more). */
type CardPart = { parts: number; draw: (parts: number) => ReactNode };
const whole = (card: ReactNode): CardPart => ({ parts: 1, draw: () => card });

// The first three cards, the platforms' summary in a few rows each, begin in any window the tab is
// shown in: drawn together, they are measured once rather than one by one.
const SUMMARY_PARTS = 3;

/**
 * How many of the tab's cards' parts are in the page. On the first answer: one part after another
 * while the tab still ends inside the window, each measured as it lands (a layout of the few parts
 * so far, which the frame then reuses), and the rest once that first frame is painted. So the
 * answer's frame holds React's drawing and the web view's first style and layout of what is in view
 * only; what follows lands below the window's bottom edge, a frame later, and moves nothing shown.
 * Later answers draw every card at once.
 */
function useFirstScreenful(parts: number): [RefObject<HTMLDivElement>, number] {
  const box = useRef<HTMLDivElement>(null);
  const [drawn, setDrawn] = useState(SUMMARY_PARTS);
  useLayoutEffect(() => {
    if (parts === 0 || drawn >= parts) return;
    const bottom = box.current?.getBoundingClientRect().bottom ?? 0;
    if (bottom < window.innerHeight) {
      setDrawn(drawn + 1);
      return;
    }
    // A window not shown paints no frame to wait for.
    if (document.visibilityState === 'hidden' || typeof requestAnimationFrame !== 'function') {
      setDrawn(Infinity);
      return;
    }
    // A task queued from the frame's callback runs once that frame is painted.
    let after: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      after = setTimeout(() => setDrawn(Infinity));
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(after);
    };
  }, [parts, drawn]);
  return [box, drawn];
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

  const holidaysInRange = useMemo(
    () => (inputs && range && prefs.showHolidays ? inputs.holidays.filter((h) => h.date >= range.from && h.date <= range.to) : []),
    [inputs, range, prefs.showHolidays],
  );
  const excluded = useMemo(() => (prefs.excludeHolidaysFromAverages ? holidaysInRange.map((h) => h.date) : []), [holidaysInRange, prefs.excludeHolidaysFromAverages]);
  const figureInputs = useMemo((): AnalyticsInputsInput | null => inputs && ({
    rolloverHour: inputs.rolloverHour, currency: inputs.currency, vatBp: inputs.vatBp, terms: inputs.terms, campaigns: inputs.campaigns,
    holidays: inputs.holidays.map((h) => h.date),
  }), [inputs]);

  // The range's figures, kept on screen while the same range is counted again under new inputs.
  const day = today.status === 'ok' ? today.value : null;
  const rangeKey = range ? `${range.from} ${range.to}` : '';
  const [answer, setAnswer] = useState<{ range: string; load: Load<Figures> } | null>(null);
  useEffect(() => {
    if (!range || !figureInputs || !day) return;
    let live = true;
    const key = `${range.from} ${range.to}`;
    commands.reportPlatformAnalytics({ from: range.from, to: range.to, today: day, excluded, inputs: figureInputs }).then(
      (read) => live && setAnswer({ range: key, load: read.status === 'ok' ? { status: 'ok', value: drawnFigures(read.data) } : { status: 'failed' } }),
      () => live && setAnswer({ range: key, load: { status: 'failed' } }),
    );
    return () => {
      live = false;
    };
  }, [range?.from, range?.to, day, excluded, figureInputs]);
  const reports: Load<Figures> = answer && answer.range === rangeKey ? answer.load : { status: 'reading' };
  const counted = reports.status === 'ok' ? reports.value : null;
  const declared = useMemo((): Load<Record<string, AnalyticsCampaignMeasure>> | null => (counted
    ? { status: 'ok', value: Object.fromEntries(counted.campaigns.map((m) => [m.id, m])) }
    : reports.status === 'failed' ? { status: 'failed' } : null), [counted, reports.status]);

  // The cards are drawn once for each answer (and language), not on the tab's other changes.
  const holidaysShown = holidaysInRange.length;
  const withoutHolidays = prefs.excludeHolidaysFromAverages;
  const changeInputs = useCallback((change: Partial<VenueInputs>) => setInputs((i) => (i ? { ...i, ...change } : i)), []);
  const onCampaigns = useCallback((campaigns: DeclaredCampaign[]) => changeInputs({ campaigns }), [changeInputs]);
  const onDeclare = useCallback(() => setDialog('campaign'), []);
  const cards = useMemo((): CardPart[] => {
    if (!counted || counted.orders === 0 || !inputs) return [];
    const toggleHolidays = (on: boolean) => {
      setPrefs((p) => ({ ...p, excludeHolidaysFromAverages: on }));
      updatePreferences({ reports: { excludeHolidaysFromAverages: on } }).catch(() => undefined);
    };
    return [
      whole(<SideBySideCard key="side" t={t} platforms={counted.platforms} />),
      whole(<EndingsCard key="endings" t={t} platforms={counted.platforms} />),
      whole(<SpeedCard key="speed" t={t} platforms={counted.platforms} />),
      // A platform's grid is a card's height of its own: the window may end after the first.
      { parts: Math.max(1, counted.arrivals.grids.length), draw: (grids) => (
        <ArrivalsCard key="arrivals" t={t} grid={counted.arrivals} grids={grids} inputs={inputs} holidays={holidaysShown}
          withoutHolidays={withoutHolidays} onWithoutHolidays={toggleHolidays} />
      ) },
      whole(<DishesCard key="dishes" t={t} figures={counted} />),
      whole(<CostsCard key="costs" t={t} costs={counted.costs} inputs={inputs} onTerms={() => setDialog('terms')} />),
    ];
  }, [t, counted, inputs, holidaysShown, withoutHolidays]);
  const campaignCards = useMemo(() => (counted && inputs && (counted.orders > 0 || inputs.campaigns.length > 0) ? [whole(
    <CampaignsCards key="campaigns" t={t} reported={counted.orders > 0 ? counted.reported : null} declared={declared} inputs={inputs}
      onDeclare={onDeclare} onCampaigns={onCampaigns} />,
  )] : []), [t, counted, declared, inputs, onDeclare, onCampaigns]);
  const all = useMemo(() => [...cards, ...campaignCards], [cards, campaignCards]);
  const [box, drawn] = useFirstScreenful(all.reduce((sum, c) => sum + c.parts, 0));
  const shown = useMemo(() => {
    let left = drawn;
    return all.map((c) => {
      const parts = Math.min(c.parts, left);
      left -= parts;
      return parts > 0 ? c.draw(parts) : null;
    });
  }, [all, drawn]);

  if (!permissionsKnown(staff)) return null;
  if (!allowed) return <p className="analytics-note" role="status">{t('corvanto.reports.managers_only')}</p>;
  if (today.status === 'failed') return <p role="alert">{t('corvanto.reports.load_failed')}</p>;
  if (today.status === 'reading' || !range || !inputs) return <p role="status">{t('common.loading')}</p>;

  const listings = counted?.listings ?? [];
  return (
    <div ref={box} className="analytics" aria-label={t(`${A}tab`)}>
      <RangeChoice range={range} today={today.value} onChange={setRange} />
      {reports.status === 'reading' ? <p role="status">{t('common.loading')}</p> : null}
      {reports.status === 'failed' ? <p role="alert">{t('corvanto.reports.load_failed')}</p> : null}
      {counted && counted.orders === 0 ? <p role="status">{t(`${A}no_orders`)}</p> : null}
      {shown}
      {counted && counted.orders === 0 && inputs.campaigns.length === 0 ? (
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
