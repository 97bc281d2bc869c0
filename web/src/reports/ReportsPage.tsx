// The reports page: who may open it, what it reads once for every tab, the tabs, and this
// terminal's report preferences with their dialog.
import { useCallback, useEffect, useState } from 'react';

import { venueLocale, type Holiday, type WeekStart } from '../format/dates';
import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { failureLine, type Translate } from '../platform/failure-text';
import { defaultPreferences, loadPreferences, updatePreferences, type DevicePreferences } from '../platform/preferences';
import { readSettingOrNull } from '../platform/client';
import { holdsPermission, permissionsKnown, useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { DayTab } from './day/DayTab';
import { brandLabelsOf, type BrandLabel } from './frame/brands';
import { SalesTab } from './sales/SalesTab';
import { LogTab } from './log/LogTab';
import { ServiceTab } from './service/ServiceTab';
import { TrendsTab } from './trends/TrendsTab';
import { ALL, type SalesFilters } from './sales/items';
import type { DefaultRange } from './frame/ranges';
import { StaffTab } from './staff/StaffTab';
import './reports.css';

/** The brand, channel and platform filters the tabs share. */
export type SharedFilters = Pick<SalesFilters, 'brand' | 'channel' | 'platform'>;

export type ReportPreferences = DevicePreferences['reports'];

const RANGES: DefaultRange[] = ['today', 'yesterday', 'last7', 'last30', 'month'];
export const defaultRangeOf = (prefs: ReportPreferences): DefaultRange => RANGES.find((range) => range === prefs.defaultRange) ?? 'last7';

const TABS = [
  { id: 'day', label: 'corvanto.reports.tab_day' },
  { id: 'sales', label: 'corvanto.reports.tab_sales' },
  { id: 'staff', label: 'corvanto.reports.tab_staff' },
  { id: 'trends', label: 'corvanto.reports.tab_trends' },
  { id: 'service', label: 'corvanto.reports.tab_service' },
  { id: 'log', label: 'corvanto.event_log.tab' },
] as const;
type TabId = (typeof TABS)[number]['id'];

type Today = { status: 'reading' } | { status: 'failed'; error: string } | { status: 'ok'; date: string; rollover: number };

async function readToday(t: Translate): Promise<Today> {
  const [date, rollover] = await Promise.all([commands.getBusinessDate(), readSettingOrNull('businessDate.rolloverHour')]);
  if (date.status !== 'ok') return { status: 'failed', error: failureLine(date.error, t, 'settings') };
  return { status: 'ok', date: date.data.slice(0, 10), rollover: rollover ?? 6 };
}

// The trends tab's week starts on Monday or Saturday when the locale says so, else on Sunday.
async function readLocale(): Promise<{ holidays: Holiday[]; weekStart: WeekStart }> {
  const locale = await readSettingOrNull('locale');
  const stated = locale?.weekStart;
  return { holidays: venueLocale(locale).holidays, weekStart: stated === 'mon' || stated === 'sat' ? stated : 'sun' };
}

async function readBrands(): Promise<BrandLabel[]> {
  return brandLabelsOf(await readSettingOrNull('brands'));
}

function PreferencesDialog({ prefs, holidays, onChange, onClose }: { prefs: ReportPreferences; holidays: number; onChange: (change: Partial<ReportPreferences>) => void; onClose: () => void }) {
  const { t } = useT();
  return (
    <TillDialog title={t('corvanto.reports.prefs.title')} onClose={onClose}>
      <div className="reports-field">
        <label htmlFor="reports-default-range">{t('corvanto.reports.prefs.default_range')}</label>
        <select id="reports-default-range" value={defaultRangeOf(prefs)} onChange={(event) => onChange({ defaultRange: event.target.value })} aria-describedby="reports-range-hint">
          {RANGES.map((range) => (
            <option key={range} value={range}>{t(`corvanto.reports.range.${range}`)}</option>
          ))}
        </select>
      </div>
      <p id="reports-range-hint" className="reports-hint">{t('corvanto.reports.prefs.default_range_hint')}</p>
      <label className="reports-switch">
        <input type="checkbox" role="switch" checked={prefs.showHolidays} onChange={(event) => onChange({ showHolidays: event.target.checked })} />
        <span>{t('corvanto.reports.prefs.show_holidays')}</span>
      </label>
      <label className="reports-switch">
        <input type="checkbox" role="switch" checked={prefs.excludeHolidaysFromAverages} disabled={!prefs.showHolidays}
          onChange={(event) => onChange({ excludeHolidaysFromAverages: event.target.checked })} aria-describedby="reports-exclude-hint" />
        <span>{t('corvanto.reports.prefs.exclude_holidays')}</span>
      </label>
      <p id="reports-exclude-hint" className="reports-hint">{t('corvanto.reports.prefs.exclude_holidays_hint')}</p>
      <p className="reports-hint">{holidays === 0 ? t('corvanto.reports.prefs.calendar_empty') : t('corvanto.reports.prefs.calendar_where', { count: holidays })}</p>
    </TillDialog>
  );
}

export function ReportsPage({ master }: { master: boolean }) {
  const { t } = useT();
  const staff = useStaffState();
  const allowed = permissionsKnown(staff) && holdsPermission('reports.read', staff);
  const [today, setToday] = useState<Today>({ status: 'reading' });
  const [holidays, setHolidays] = useState<Holiday[]>([]);
  const [weekStart, setWeekStart] = useState<WeekStart>('sun');
  const [openingHours, setOpeningHours] = useState<unknown>(null);
  const [brands, setBrands] = useState<BrandLabel[]>([]);
  const [filters, setFilters] = useState<SharedFilters>({ brand: ALL, channel: ALL, platform: ALL });
  const changeFilters = useCallback((part: Partial<SharedFilters>) => setFilters((current) => ({ ...current, ...part })), []);
  const [prefs, setPrefs] = useState<ReportPreferences | null>(null);
  const [tab, setTab] = useState<TabId>('day');
  const [dialog, setDialog] = useState(false);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    if (!allowed) return;
    let live = true;
    setToday({ status: 'reading' });
    readToday(t).then((read) => live && setToday(read), (error: unknown) => live && setToday({ status: 'failed', error: String(error) }));
    return () => {
      live = false;
    };
  }, [allowed, attempt]);
  useEffect(() => {
    if (!allowed) return;
    let live = true;
    readLocale().then((read) => {
      if (!live) return;
      setHolidays(read.holidays);
      setWeekStart(read.weekStart);
    }, () => undefined);
    readSettingOrNull('openingHours').then((read) => live && setOpeningHours(read), () => undefined);
    readBrands().then((read) => live && setBrands(read), () => undefined);
    loadPreferences().then((read) => live && setPrefs(read.reports), () => live && setPrefs(defaultPreferences().reports));
    return () => {
      live = false;
    };
  }, [allowed]);

  const change = useCallback((part: Partial<ReportPreferences>) => {
    setPrefs((current) => ({ ...(current ?? defaultPreferences().reports), ...part }));
    updatePreferences({ reports: part }).catch(() => undefined);
  }, []);

  const title = <h1 className="reports-page__title">{t('corvanto.reports.title')}</h1>;
  if (!permissionsKnown(staff)) return <main className="reports-page">{title}</main>;
  if (!allowed) {
    return (
      <main className="reports-page">
        {title}
        <p>{t('corvanto.reports.managers_only')}</p>
      </main>
    );
  }
  if (today.status === 'failed') {
    return (
      <main className="reports-page">
        {title}
        <div role="alert" className="reports-notice reports-notice--danger">
          <p>{t('corvanto.reports.load_failed')}</p>
          <p>{today.error}</p>
          <button type="button" className="till-button" onClick={() => setAttempt((n) => n + 1)}>{t('common.retry')}</button>
        </div>
      </main>
    );
  }
  const shownPrefs = prefs ?? defaultPreferences().reports;
  const calendar = shownPrefs.showHolidays ? holidays : [];
  return (
    <main className="reports-page">
      <header className="reports-page__head">
        {title}
        <button type="button" className="till-button till-button--outline" onClick={() => setDialog(true)}>{t('corvanto.reports.prefs.button')}</button>
      </header>
      {today.status === 'ok' && prefs ? (
        <>
          <div role="tablist" className="reports-tabs">
            {TABS.map((entry) => (
              <button key={entry.id} type="button" role="tab" id={`reports-tab-${entry.id}`} aria-selected={tab === entry.id} aria-controls="reports-panel"
                className="till-button till-button--outline" onClick={() => setTab(entry.id)}>
                {t(entry.label)}
              </button>
            ))}
          </div>
          <section role="tabpanel" id="reports-panel" aria-labelledby={`reports-tab-${tab}`} className="reports-panel">
            {tab === 'day' ? <DayTab today={today.date} master={master} rollover={today.rollover} brands={brands} holidays={calendar} filters={filters} onFilters={changeFilters} /> : null}
            {tab === 'sales' ? <SalesTab today={today.date} brands={brands} defaultRange={defaultRangeOf(shownPrefs)} filters={filters} onFilters={changeFilters} /> : null}
            {tab === 'trends' ? (
              <TrendsTab today={today.date} weekStart={weekStart} openingHours={openingHours} holidays={calendar} excludeHolidays={shownPrefs.excludeHolidaysFromAverages}
                onExcludeHolidays={(value) => change({ excludeHolidaysFromAverages: value })} brands={brands} defaultRange={defaultRangeOf(shownPrefs)} filters={filters} onFilters={changeFilters} />
            ) : null}
            {tab === 'service' ? <ServiceTab today={today.date} rollover={today.rollover} openingHours={openingHours} defaultRange={defaultRangeOf(shownPrefs)} /> : null}
            {tab === 'log' ? <LogTab today={today.date} defaultRange={defaultRangeOf(shownPrefs)} /> : null}
            {tab === 'staff' ? <StaffTab today={today.date} defaultRange={defaultRangeOf(shownPrefs)} /> : null}
          </section>
        </>
      ) : null}
      {dialog ? <PreferencesDialog prefs={shownPrefs} holidays={holidays.length} onChange={change} onClose={() => setDialog(false)} /> : null}
    </main>
  );
}
