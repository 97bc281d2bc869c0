// The listing's clock and its regular week on the platform. The zone only changes how this
// terminal reads the listing's hours; the week is sent to the platform, and recorded here once
// the platform took it, because some platforms never serve it back.
import { useEffect, useMemo, useState } from 'react';

import { weekdayName } from '../../format/dates';
import { useT } from '../../i18n/react';
import { failureMessage } from '../../intake/errors';
import { member } from '../../platform/guards';
import { changeSentHours, readSentHours, writeListingZone } from '../../platform/listing-settings';
import { platformLabel } from '../../platform/platforms';
import { readRanges, listingKey, type DayRange, type ListingRow } from '../openness';
import { validZone } from '../zone';
import { NoteLine } from './NoteLine';
import { PageSection } from './OverviewPage';
import { daysWithoutHours, startingWeek, weekWindows, withSentWeek } from './steer';
import { rereadListings, useAction, useListing, type ListingContext } from './useListing';

type Props = { context: ListingContext & { row: ListingRow } };

const deviceZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone;

/** Every zone the web view knows, with the current one, the venue's and UTC, each once. */
export function zoneChoices(current: string | null, venue: string | null): string[] {
  // Older web views lack the list; the current, the venue's and UTC are offered all the same.
  const list: unknown = Reflect.get(Intl, 'supportedValuesOf');
  const known: unknown = typeof list === 'function' ? Reflect.apply(list, Intl, ['timeZone']) : [];
  return [...new Set([...(Array.isArray(known) ? known : []), current, venue, 'UTC'].filter((z): z is string => typeof z === 'string' && validZone(z) !== null))].sort();
}

function ZoneChooser({ context }: Props) {
  const { t } = useT();
  const { row, actor, mayWrite } = context;
  const zone = row.timeZone ?? deviceZone();
  const [chosen, setChosen] = useState(zone);
  const { busy, note, run } = useAction();
  const choices = useMemo(() => zoneChoices(row.timeZone, row.venueTimeZone), [row.timeZone, row.venueTimeZone]);
  const save = () => run(async () => {
    await writeListingZone(actor, row.bridgeVenueId, row.platform, chosen);
    return { tone: 'ok', text: t('corvanto.listing_page.zone_saved') };
  }, t('corvanto.listing_page.zone_failed'));
  return (
    <div className="listing-control" role="group" aria-label={t('corvanto.listing_page.zone')}>
      <p>{t(row.timeZoneConfigured ? 'corvanto.listing_page.zone_configured' : 'corvanto.listing_page.zone_assumed', { zone })}</p>
      {row.venueTimeZone && row.venueTimeZone !== zone ? <p>{t('corvanto.listing_page.zone_venue_differs', { zone: row.venueTimeZone })}</p> : null}
      <div className="listing-form__row">
        <label>
          <span>{t('corvanto.listing_page.zone')}</span>
          <select aria-label={t('corvanto.listing_page.zone')} value={chosen} onChange={(e) => setChosen(e.target.value)}>
            {choices.map((z) => <option key={z} value={z}>{z}</option>)}
          </select>
        </label>
        <button type="button" className="till-button" disabled={busy || !mayWrite || (chosen === row.timeZone && row.timeZoneConfigured)} onClick={() => void save()}>
          {t('corvanto.listing_page.zone_save')}
        </button>
      </div>
      <NoteLine note={note} />
    </div>
  );
}

function WeekEditor({ context }: Props) {
  const { t, language } = useT();
  const { row, client, actor, mayWrite } = context;
  const platform = platformLabel(row.platform);
  const key = listingKey(row.bridgeVenueId, row.platform);
  const [week, setWeek] = useState<DayRange[] | null>(null);
  const { busy, note, run } = useAction();
  useEffect(() => {
    let live = true;
    void readSentHours().then((sent) => {
      const ours = readRanges(member(member(sent, key), 'ranges'));
      const platformWeek = row.hours?.source === 'platform' ? row.hours.ranges : null;
      if (live) setWeek((w) => w ?? startingWeek(ours, platformWeek, row.fallbackHours));
    }, () => live && setWeek((w) => w ?? startingWeek(null, row.hours?.ranges, row.fallbackHours)));
    return () => {
      live = false;
    };
    // The editor starts once; later reads of the listing must not overwrite what is being typed.
  }, [key]);
  const caps = member(row.listing, 'venueCapabilities');
  if (member(caps, 'canWriteOpeningTimes') !== true) return <p>{t('corvanto.listing_page.cannot_hours', { platform })}</p>;
  if (week === null) return <p role="status">{t('common.working')}</p>;

  const built = weekWindows(week);
  const missing = week.length > 0 ? daysWithoutHours(week) : [];
  const setRange = (index: number, change: Partial<DayRange>) => setWeek(week.map((r, i) => (i === index ? { ...r, ...change } : r)));
  const send = () => built.ok && client && run(async () => {
    await client.updateOpeningTimes(row.platform, built.value);
    const done = t('corvanto.listing_page.hours_sent', { platform });
    try {
      await changeSentHours(actor, (sent) => withSentWeek(sent, key, week, Date.now()));
    } catch (failure) {
      return { tone: 'error', text: `${done} ${t('corvanto.listing_page.hours_not_recorded', { message: failureMessage(failure) })}` };
    }
    return { tone: 'ok', text: (await rereadListings()) ? done : `${done} ${t('corvanto.listing_page.refresh_failed')}` };
  }, t('corvanto.listing_page.hours_refused'));
  return (
    <div className="listing-week">
      {[0, 1, 2, 3, 4, 5, 6].map((day) => {
        const name = weekdayName(day, language);
        const own = week.map((range, index) => ({ range, index })).filter(({ range }) => range.day === day);
        return (
          <div key={day} className="listing-week__day" role="group" aria-label={name}>
            <strong>{name}</strong>
            {own.map(({ range, index }) => (
              <div key={index} className="listing-form__row">
                <label>
                  <span>{t('corvanto.hours.opens')}</span>
                  <input type="text" inputMode="numeric" value={range.open} onChange={(e) => setRange(index, { open: e.target.value })} />
                </label>
                <label>
                  <span>{t('corvanto.hours.closes')}</span>
                  <input type="text" inputMode="numeric" value={range.close} onChange={(e) => setRange(index, { close: e.target.value })} />
                </label>
                {range.close < range.open ? <span className="listing-form__hint">{t('corvanto.hours.past_midnight')}</span> : null}
                <button type="button" className="till-button till-button--outline" onClick={() => setWeek(week.filter((_, i) => i !== index))}>
                  {t('corvanto.hours.remove_range', { day: name, open: range.open, close: range.close })}
                </button>
              </div>
            ))}
            <button type="button" className="till-button till-button--outline" onClick={() => setWeek([...week, { day, open: '12:00', close: '22:00' }])}>
              {t('corvanto.hours.add_hours', { day: name })}
            </button>
          </div>
        );
      })}
      {missing.length > 0 ? <p className="listing-page__warning">{t('corvanto.listing_page.hours_missing_days', { days: missing.map((d) => weekdayName(d, language)).join(', ') })}</p> : null}
      {member(caps, 'openingTimesCarryClosingDay') !== true ? <p>{t('corvanto.listing_page.hours_no_closing_day', { platform })}</p> : null}
      {!built.ok ? <p className="listing-form__hint">{t(built.key)}</p> : null}
      <div className="listing-control__buttons">
        {row.fallbackHours ? (
          <button type="button" className="till-button till-button--outline" onClick={() => setWeek(startingWeek(row.fallbackHours))}>{t('corvanto.listing_page.hours_copy_venue')}</button>
        ) : null}
        <button type="button" className="till-button" disabled={busy || !mayWrite || !client || !built.ok} onClick={() => void send()}>{t('corvanto.listing_page.hours_send')}</button>
      </div>
      <NoteLine note={note} />
    </div>
  );
}

export function HoursPage({ listingId }: { listingId: string }) {
  const { t } = useT();
  const context = useListing(listingId);
  if (!context.row) return <p role="status">{t('corvanto.listing_page.unknown_listing')}</p>;
  const withRow = { ...context, row: context.row };
  return (
    <div className="listing-overview">
      <PageSection id="zone" title={t('corvanto.listing_page.zone_title')}>
        <ZoneChooser context={withRow} />
      </PageSection>
      <PageSection id="hours" title={t('corvanto.listing_page.hours')}>
        <WeekEditor context={withRow} />
      </PageSection>
    </div>
  );
}
