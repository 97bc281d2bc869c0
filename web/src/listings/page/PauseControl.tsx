// Pausing a listing on the platform and reopening it. What the platform last said decides which
// of the two is offered; a pause dismisses the listing's open check for the business day, so the
// check does not ask to reopen what was closed on purpose.
import { useEffect, useState } from 'react';

import { commands } from '../../generated/bindings';
import { useT } from '../../i18n/react';
import { platformLabel } from '../../platform/platforms';
import { dismissOpenCheck } from '../OpenCheck';
import { listingKey, openAt, type ListingRow } from '../openness';
import { NoteLine } from './NoteLine';
import { closureDurations, PAUSE_REASONS, pauseBody, supportsCloseReason, type ClosureDuration, type PauseChoice } from './steer';
import { rereadListings, useAction, type ListingContext } from './useListing';

const calendarDay = (c: ListingRow['clock']) => `${c.year}-${String(c.month).padStart(2, '0')}-${String(c.day).padStart(2, '0')}`;

export function PauseControl({ context }: { context: ListingContext & { row: ListingRow } }) {
  const { t } = useT();
  const { row, client, mayWrite } = context;
  const durations = closureDurations(row.listing);
  const [choice, setChoice] = useState<PauseChoice>({ duration: durations[0] ?? 'today', date: '', time: '', reason: null });
  const [asking, setAsking] = useState(false);
  const [businessDate, setBusinessDate] = useState<string | null>(null);
  const { busy, note, run } = useAction();
  useEffect(() => {
    void commands.getBusinessDate().then((r) => r.status === 'ok' && setBusinessDate(r.data), () => undefined);
  }, []);
  const platform = platformLabel(row.platform);
  if (durations.length === 0) return <p>{t('corvanto.listing_page.cannot_pause', { platform })}</p>;

  const key = listingKey(row.bridgeVenueId, row.platform);
  const said = row.said.verdict;
  const outsideHours = row.hours !== null && !openAt(row.hours.ranges, row.clock);
  const built = pauseBody(choice, row.listing, row.clock);
  const disabled = busy || !mayWrite || !client;

  const afterChange = async (done: string) => {
    const reread = await rereadListings();
    return { tone: 'ok' as const, text: reread ? done : `${done} ${t('corvanto.listing_page.refresh_failed')}` };
  };
  const pause = () => built.ok && client && run(async () => {
    await client.setVenueStatus(row.platform, built.value);
    await dismissOpenCheck(key, businessDate);
    setAsking(false);
    return afterChange(t('corvanto.listing_page.paused'));
  }, t('corvanto.listing_page.refused'));
  const reopen = () => client && run(async () => {
    await client.setVenueStatus(row.platform, { state: 'open' });
    await dismissOpenCheck(key, null);
    return afterChange(t('corvanto.listing_page.reopened'));
  }, t('corvanto.listing_page.refused'));

  return (
    <div className="listing-control" role="group" aria-label={t('corvanto.listing_page.pause_group')}>
      <div className="listing-control__buttons">
        {said !== 'open' ? (
          <button type="button" className="till-button" disabled={disabled} onClick={() => void reopen()}>
            {t(outsideHours ? 'corvanto.listing_page.resume_hours' : 'corvanto.listing_page.reopen')}
          </button>
        ) : null}
        {said !== 'closed' && !asking ? (
          <button type="button" className="till-button till-button--outline" disabled={disabled} onClick={() => setAsking(true)}>
            {t('corvanto.listing_page.pause')}
          </button>
        ) : null}
      </div>
      {asking ? (
        <div className="listing-form">
          <fieldset>
            <legend>{t('corvanto.listing_page.duration')}</legend>
            {durations.map((d: ClosureDuration) => (
              <label key={d} className="listing-choice">
                <input type="radio" name="pause-duration" checked={choice.duration === d} onChange={() => setChoice({ ...choice, duration: d })} />
                {t(`corvanto.listing_page.duration_${d}`)}
              </label>
            ))}
          </fieldset>
          {choice.duration === 'until' ? (
            <div className="listing-form__row">
              <label>
                <span>{t('corvanto.listing_page.until_date')}</span>
                <input type="text" inputMode="numeric" placeholder="YYYY-MM-DD" value={choice.date} onChange={(e) => setChoice({ ...choice, date: e.target.value })} />
              </label>
              <button type="button" className="till-button till-button--outline" onClick={() => setChoice({ ...choice, date: calendarDay(row.clock) })}>
                {t('common.date_picker.today')}
              </button>
              <label>
                <span>{t('corvanto.listing_page.until_time')}</span>
                <input type="text" inputMode="numeric" placeholder="HH:MM" value={choice.time} onChange={(e) => setChoice({ ...choice, time: e.target.value })} />
              </label>
            </div>
          ) : null}
          {supportsCloseReason(row.listing) ? (
            <label className="listing-form__row">
              <span>{t('corvanto.listing_page.reason')}</span>
              <select aria-label={t('corvanto.listing_page.reason')} value={choice.reason ?? 'too_busy'} onChange={(e) => setChoice({ ...choice, reason: e.target.value })}>
                {PAUSE_REASONS.map((r) => <option key={r} value={r}>{t(`corvanto.listing_page.${r}_reason`)}</option>)}
              </select>
            </label>
          ) : null}
          {!built.ok ? <p className="listing-form__hint">{t(built.key)}</p> : null}
          <div className="listing-control__buttons">
            <button type="button" className="till-button" disabled={disabled || !built.ok} onClick={() => void pause()}>{t('corvanto.listing_page.send_pause')}</button>
            <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => setAsking(false)}>{t('common.cancel')}</button>
          </div>
        </div>
      ) : null}
      <NoteLine note={note} />
    </div>
  );
}
