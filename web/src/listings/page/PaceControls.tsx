// The listing's default prep time and its almost-ready mode. The platform never reports the prep
// time back, so the last one sent is remembered on this device, and only once accepted.
import { useEffect, useState } from 'react';

import { formatDateTime } from '../../format/dates';
import { useT } from '../../i18n/react';
import { failureMessage } from '../../intake/errors';
import { isObject } from '../../platform/guards';
import { store } from '../../store';
import { listingKey, type ListingRow } from '../openness';
import { NoteLine } from './NoteLine';
import { PREP_KEY, PREP_MAX, PREP_MIN, prepMinutes, READY_SOON_MODES, readSentPrep, readySoonMode, readySoonPatch, type ReadySoonMode, type SentPrep } from './steer';
import { useAction, type ListingContext } from './useListing';

type Props = { context: ListingContext & { row: ListingRow } };

async function rememberPrep(key: string, sent: SentPrep): Promise<void> {
  const stored = await store.getItem(PREP_KEY);
  await store.setItem(PREP_KEY, { ...(isObject(stored) ? stored : {}), [key]: sent });
}

export function PrepControl({ context }: Props) {
  const { t } = useT();
  const { row, client, mayWrite } = context;
  const key = listingKey(row.bridgeVenueId, row.platform);
  const [typed, setTyped] = useState('');
  const [sent, setSent] = useState<SentPrep | null>(null);
  const { busy, note, run } = useAction();
  useEffect(() => {
    void store.getItem(PREP_KEY).then((stored) => setSent(readSentPrep(stored, key)), () => undefined);
  }, [key]);
  const minutes = prepMinutes(typed);
  const send = () => minutes !== null && client && run(async () => {
    await client.setPace(row.platform, { defaultPrepMinutes: minutes });
    const remembered = { minutes, at: new Date().toISOString() };
    await rememberPrep(key, remembered);
    setSent(remembered);
    setTyped('');
    return null;
  }, t('corvanto.listing_page.refused'));
  return (
    <div className="listing-control" role="group" aria-label={t('corvanto.listing_page.prep')}>
      <h3>{t('corvanto.listing_page.prep')}</h3>
      {sent ? <p>{t('corvanto.listing_page.prep_sent', { minutes: sent.minutes, time: formatDateTime(sent.at) })}</p> : null}
      <div className="listing-form__row">
        <label>
          <span>{t('corvanto.listing_page.prep_minutes', { min: PREP_MIN, max: PREP_MAX })}</span>
          <input type="text" inputMode="numeric" value={typed} onChange={(e) => setTyped(e.target.value)} aria-invalid={typed !== '' && minutes === null} />
        </label>
        <button type="button" className="till-button" disabled={busy || !mayWrite || !client || minutes === null} onClick={() => void send()}>
          {t('corvanto.listing_page.prep_send')}
        </button>
      </div>
      {typed !== '' && minutes === null ? <p className="listing-form__hint">{t('corvanto.listing_page.prep_bad', { min: PREP_MIN, max: PREP_MAX })}</p> : null}
      <NoteLine note={note} />
    </div>
  );
}

export function ReadySoonControl({ context }: Props) {
  const { t } = useT();
  const { row, client, mayWrite } = context;
  const [mode, setMode] = useState<ReadySoonMode | null>(null);
  const { busy, note, setNote, run } = useAction();
  useEffect(() => {
    if (!client) return;
    let live = true;
    client.getPlatformSettings(row.platform).then(
      (answer) => live && setMode(readySoonMode(answer.settings)),
      (failure) => live && setNote({ tone: 'error', text: t('corvanto.listing_page.settings_unreadable', { message: failureMessage(failure) }) }),
    );
    return () => {
      live = false;
    };
  }, [client, row.platform, setNote, t]);
  if (row.listing.capabilities.supportsReadySoon === false) return null;
  const choose = (next: ReadySoonMode) => client && run(async () => {
    const answer = await client.updatePlatformSettings(row.platform, readySoonPatch(next));
    // What the bridge now holds, which need not be what was asked.
    setMode(readySoonMode(answer.settings));
    return null;
  }, t('corvanto.listing_page.refused'));
  return (
    <fieldset className="listing-control" disabled={busy || !mayWrite || !client}>
      <legend>{t('corvanto.listing_page.ready_soon')}</legend>
      {READY_SOON_MODES.map((m) => (
        <label key={m} className="listing-choice">
          <input type="radio" name="ready-soon" checked={mode === m} onChange={() => void choose(m)} />
          {t(`corvanto.listing_page.ready_${m}`)}
        </label>
      ))}
      <NoteLine note={note} />
    </fieldset>
  );
}
