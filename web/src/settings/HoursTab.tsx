// "Hours": the week's opening hours, the trading day (roll-over hour and dayparts) and the days the
// venue closes. The closures are saved into "locale"; the week and the trading day are merged
// into the venue identity and published with it.
import { useEffect, useState, type ReactNode } from 'react';

import { weekdayName, type WeekStart } from '../format/dates';
import { useT } from '../i18n/react';
import { useEditedRead } from '../loader';
import { LoadFailedNotice } from '../notices';
import { useTodayBusinessDate } from '../platform/business-date';
import { readSetting, readSettings } from '../platform/client';
import { writeSettingEntries } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import {
  breaksText, durationText, minutesOpen, normaliseClosures, normaliseOpeningHours, openingHoursProblems, seedYear, weekMinutes, type OpeningRange,
} from '../venue/hours';
import { loadCalendar, type Calendar } from './holidays';
import { effectiveIdentity, publishIdentity, readIdentityKeys } from './identity';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';
import { daypartProblems, hoursState, identityMembers, localeEntry, seedYears, tradingChanged, uncovered, weekOrder, type HoursState } from './trading-day';

type Loaded = { state: HoursState; weekStart: WeekStart | undefined; venueCountry: string };

async function readTab(): Promise<Loaded> {
  const read = await readSettings(['locale', 'openingHours', 'dayparts', 'businessDate.rolloverHour', 'venue.country']);
  const locale = read.locale ?? null;
  const state = hoursState({ locale, openingHours: read.openingHours ?? null, dayparts: read.dayparts ?? null, rollover: read['businessDate.rolloverHour'] ?? null });
  return { state, weekStart: locale?.weekStart ?? undefined, venueCountry: (read['venue.country'] ?? '').trim().toUpperCase() };
}

/** The trading week merged into the venue's identity and published with it, in one write. */
async function publishTrading(state: HoursState): Promise<void> {
  const published = await readIdentityKeys();
  await publishIdentity({ ...effectiveIdentity(published), ...identityMembers(state) }, published);
}

const INNER = ['week', 'trading', 'closures'] as const;
type Inner = (typeof INNER)[number];
const TYPES = ['public', 'bank', 'observance'] as const;

/** `managed`: a back office publishes the week and the trading day, so only the closures are edited and saved. */
export function HoursTab({ managed = false }: { managed?: boolean }) {
  const { t, language } = useT();
  const [inner, setInner] = useState<Inner>('week');
  const [calendar, setCalendar] = useState<Calendar | null>(null);
  const today = useTodayBusinessDate();
  const years = seedYears(today);
  const [year, setYear] = useState<string | null>(null);
  const [types, setTypes] = useState<string[]>(['public']);
  const [english, setEnglish] = useState(false);
  const [seeded, setSeeded] = useState<string | null>(null);
  const [newDate, setNewDate] = useState({ date: '', name: '' });
  useEffect(() => {
    let live = true;
    void loadCalendar().then((loaded) => live && setCalendar(loaded));
    return () => {
      live = false;
    };
  }, []);
  const { read, saved, setSaved, edited, setEdited } = useEditedRead(readTab, 'hours settings', (loaded): HoursState => loaded.state);
  // What the back office publishes is not this page's to check, nor to save.
  const weekProblems = edited && !managed ? openingHoursProblems(edited.ranges) : [];
  const partProblems = edited && !managed ? daypartProblems(edited.dayparts) : [];
  const dirty = saved !== null && edited !== null && JSON.stringify(saved.state) !== JSON.stringify(edited);
  useSettingsSection('hours', {
    isDirty: dirty,
    problems: [...weekProblems, ...partProblems],
    submit: async () => {
      if (!edited || !saved) return;
      await writeSettingEntries(settingsActor(), [localeEntry(await readSetting('locale'), edited)]);
      if (!managed && tradingChanged(saved.state, edited)) {
        // The closures are saved now; should the publish fail, the week stays unsaved and the tab dirty.
        setSaved({ ...saved, state: { ...saved.state, holidayCountry: edited.holidayCountry, holidays: edited.holidays } });
        await publishTrading(edited);
      }
      setSaved({ ...saved, state: edited });
    },
    reset: () => saved && setEdited(saved.state),
  }, { label: t('corvanto.settings_nav.hours') });
  if (read.status === 'failed' && saved === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!edited || !saved) return null;
  const set = (change: Partial<HoursState>) => setEdited({ ...edited, ...change });
  const days = weekOrder(saved.weekStart);
  const valid = normaliseOpeningHours(edited.ranges);
  const setRange = (index: number, change: Partial<OpeningRange>) => set({ ranges: edited.ranges.map((r, i) => (i === index ? { ...r, ...change } : r)) });
  const closedDays = valid.length > 0 ? days.filter((d) => !valid.some((r) => r.day === d)) : [];
  const country = edited.holidayCountry ?? (saved.venueCountry || null);
  const chosenYear = year ?? years[1] ?? null;
  const mark = (has: boolean) => (has ? <span className="settings-inner__mark" role="img" aria-label={t('corvanto.hours.tab_problem')}>!</span> : null);

  const week = (
    <section className="settings-block">
      {days.map((day) => {
        const name = weekdayName(day, language);
        const own = edited.ranges.map((range, index) => ({ range, index })).filter(({ range }) => range.day === day);
        const breaks = breaksText(valid, day);
        return (
          <div key={day} className="settings-block settings-charge settings-day" role="group" aria-label={name}>
            <div className="settings-day__head">
              <strong>{name}</strong>
              <span className="settings-day__sum">
                {own.length === 0 ? t(valid.length > 0 ? 'corvanto.hours.closed' : 'corvanto.hours.not_recorded')
                  : [durationText(minutesOpen(valid, day)), breaks].filter(Boolean).join(' · ')}
              </span>
            </div>
            {own.map(({ range, index }) => (
              <div key={index} className="settings-range">
                <label className="settings-range__time">
                  <span>{t('corvanto.hours.opens')}</span>
                  <input type="text" inputMode="numeric" value={range.open} onChange={(event) => setRange(index, { open: event.target.value })} />
                </label>
                <label className="settings-range__time">
                  <span>{t('corvanto.hours.closes')}</span>
                  <input type="text" inputMode="numeric" value={range.close} onChange={(event) => setRange(index, { close: event.target.value })} />
                </label>
                {range.close < range.open ? <span className="settings-row__hint">{t('corvanto.hours.past_midnight')}</span> : null}
                <button type="button" className="button-outline" onClick={() => set({ ranges: edited.ranges.filter((_, i) => i !== index) })}>
                  {t('corvanto.hours.remove_range', { day: name, open: range.open, close: range.close })}
                </button>
              </div>
            ))}
            <button type="button" className="button-outline" onClick={() => set({ ranges: [...edited.ranges, { day, open: '12:00', close: '23:00' }] })}>
              {t('corvanto.hours.add_hours', { day: name })}
            </button>
          </div>
        );
      })}
      {valid.length > 0 ? (
        <p className="settings-block__intro">{t('corvanto.hours.recorded_week', { total: durationText(weekMinutes(valid)) })}</p>
      ) : null}
      {closedDays.length > 0 ? (
        <p className="settings-block__intro">{t('corvanto.hours.closed_on', { days: closedDays.map((d) => weekdayName(d, language)).join(', ') })}</p>
      ) : null}
    </section>
  );

  const gaps = uncovered(edited.dayparts);
  const trading = (
    <section className="settings-block">
      <FieldRow label={t('corvanto.hours.rollover')} hint={t('corvanto.hours.rollover_hint')}>
        {(id) => <Choice<number> id={id} value={edited.rollover} options={Array.from({ length: 24 }, (_, h) => ({ value: h, label: `${String(h).padStart(2, '0')}:00` }))}
          onChange={(rollover) => set({ rollover })} />}
      </FieldRow>
      <h2 className="settings-block__title">{t('corvanto.hours.dayparts')}</h2>
      {edited.dayparts.length === 0 ? <p className="settings-block__intro">{t('corvanto.hours.no_dayparts')}</p> : null}
      {edited.dayparts.map((part, index) => {
        const change = (c: Partial<typeof part>) => set({ dayparts: edited.dayparts.map((p, i) => (i === index ? { ...p, ...c } : p)) });
        return (
          <div key={index} className="settings-range" role="group" aria-label={part.id.trim() || t('corvanto.hours.daypart')}>
            <label className="settings-range__time"><span>{t('corvanto.hours.daypart_name')}</span>
              <input type="text" value={part.id} onChange={(event) => change({ id: event.target.value })} /></label>
            <label className="settings-range__time"><span>{t('corvanto.hours.starts')}</span>
              <input type="text" inputMode="numeric" value={part.start} onChange={(event) => change({ start: event.target.value })} /></label>
            <label className="settings-range__time"><span>{t('corvanto.hours.ends')}</span>
              <input type="text" inputMode="numeric" value={part.end} onChange={(event) => change({ end: event.target.value })} /></label>
            {part.end < part.start ? <span className="settings-row__hint">{t('corvanto.hours.past_midnight')}</span> : null}
            <button type="button" className="button-outline" onClick={() => set({ dayparts: edited.dayparts.filter((_, i) => i !== index) })}>
              {t('corvanto.hours.remove_daypart', { name: part.id.trim() || t('corvanto.hours.daypart') })}
            </button>
          </div>
        );
      })}
      <button type="button" className="button-outline" onClick={() => set({ dayparts: [...edited.dayparts, { id: '', start: '00:00', end: '00:00' }] })}>
        {t('corvanto.hours.add_daypart')}
      </button>
      {edited.dayparts.length > 0 && gaps.length > 0 ? <p className="settings-block__intro">{t('corvanto.hours.not_covered', { spans: gaps.join(', ') })}</p> : null}
    </section>
  );

  const closures = (
    <section className="settings-block">
      <FieldRow label={t('corvanto.hours.holiday_country')} hint={edited.holidayCountry === null && country ? t('corvanto.hours.from_venue_country') : undefined}>
        {(id) => <Choice id={id} value={country ?? ''} options={[
          { value: '', label: t('corvanto.business.not_set') },
          ...(calendar?.countries ?? []).map((c) => ({ value: c.code, label: c.name })),
          ...(country && !calendar?.countries.some((c) => c.code === country) ? [{ value: country, label: country }] : []),
        ]} onChange={(code) => set({ holidayCountry: code === '' ? null : code })} />}
      </FieldRow>
      {calendar && country && chosenYear ? (
        <div className="settings-block settings-charge">
          <FieldRow label={t('corvanto.hours.year')}>
            {(id) => <Choice id={id} value={chosenYear} options={years.map((y) => ({ value: y, label: y }))} onChange={setYear} />}
          </FieldRow>
          <fieldset className="settings-row" data-settings-field="">
            <legend className="settings-row__label">{t('corvanto.hours.types')}</legend>
            <div className="settings-channels">
              {TYPES.map((type) => (
                <label key={type} className="settings-switch">
                  <input type="checkbox" checked={types.includes(type)} onChange={(event) => setTypes(event.target.checked ? [...types, type] : types.filter((x) => x !== type))} />
                  <span>{t(`corvanto.hours.type_${type}`)}</span>
                </label>
              ))}
            </div>
          </fieldset>
          <SwitchRow label={t('corvanto.hours.english_names')} checked={english} onChange={setEnglish} />
          <button type="button" className="button-outline" onClick={() => {
            const result = seedYear(edited.holidays, calendar.holidays(country, Number(chosenYear), english), chosenYear, types);
            set({ holidays: result.list });
            setSeeded(result.message);
          }}>
            {t('corvanto.hours.add_year', { year: chosenYear })}
          </button>
          {seeded ? <p className="settings-block__intro" role="status">{seeded}</p> : null}
        </div>
      ) : null}
      {edited.holidays.length === 0 ? <p className="settings-block__intro">{t('corvanto.hours.no_closures')}</p> : null}
      <ul className="settings-list">
        {edited.holidays.map((closure, index) => {
          const change = (c: Partial<typeof closure>) => set({ holidays: edited.holidays.map((h, i) => (i === index ? { ...h, ...c } : h)) });
          const weekday = weekdayName((new Date(`${closure.date}T00:00:00Z`).getUTCDay() + 6) % 7, language);
          return (
            <li key={closure.date} className="settings-range" role="group" aria-label={closure.date}>
              <span>{closure.date} · {weekday}</span>
              <label className="settings-range__time"><span>{t('corvanto.hours.closure_name')}</span>
                <input type="text" value={closure.name} onChange={(event) => change({ name: event.target.value })} /></label>
              <label className="settings-switch">
                <input type="checkbox" checked={closure.closed === true} onChange={(event) => {
                  const { closed: _closed, ...rest } = closure;
                  set({ holidays: edited.holidays.map((h, i) => (i === index ? (event.target.checked ? { ...rest, closed: true as const } : rest) : h)) });
                }} />
                <span>{t('corvanto.hours.closed')}</span>
              </label>
              <button type="button" className="button-outline" onClick={() => set({ holidays: edited.holidays.filter((_, i) => i !== index) })}>
                {t('corvanto.hours.remove_closure', { date: closure.date })}
              </button>
            </li>
          );
        })}
      </ul>
      <div className="settings-range" role="group" aria-label={t('corvanto.hours.add_date')}>
        <label className="settings-range__time"><span>{t('corvanto.hours.date')}</span>
          <input type="date" value={newDate.date} onChange={(event) => setNewDate({ ...newDate, date: event.target.value })} /></label>
        <label className="settings-range__time"><span>{t('corvanto.hours.closure_name')}</span>
          <input type="text" value={newDate.name} onChange={(event) => setNewDate({ ...newDate, name: event.target.value })} /></label>
        <button type="button" className="button-outline" disabled={!/^\d{4}-\d{2}-\d{2}$/.test(newDate.date)} onClick={() => {
          set({ holidays: normaliseClosures([...edited.holidays, { date: newDate.date, name: newDate.name.trim() }]) });
          setNewDate({ date: '', name: '' });
        }}>
          {t('corvanto.hours.add_date')}
        </button>
      </div>
    </section>
  );

  const panels: Record<Inner, ReactNode> = { week, trading, closures };
  const problemsOf: Record<Inner, boolean> = { week: weekProblems.length > 0, trading: partProblems.length > 0, closures: false };
  return (
    <div className="settings-stack">
      <div className="settings-inner" role="tablist" aria-label={t('corvanto.settings_nav.hours')}>
        {INNER.map((id) => (
          <button key={id} type="button" role="tab" aria-selected={inner === id} className={inner === id ? 'settings-inner__tab is-chosen' : 'settings-inner__tab'} onClick={() => setInner(id)}>
            {t(`corvanto.hours.tab_${id}`)}{mark(problemsOf[id])}
          </button>
        ))}
      </div>
      {/* Every inner tab stays mounted, so edits on one survive a look at another. */}
      {INNER.map((id) => (
        <div key={id} role="tabpanel" className="settings-stack" hidden={inner !== id} aria-label={t(`corvanto.hours.tab_${id}`)}>
          {managed && id !== 'closures' ? <fieldset className="settings-readonly" disabled>{panels[id]}</fieldset> : panels[id]}
        </div>
      ))}
    </div>
  );
}
