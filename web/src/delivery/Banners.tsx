// The banners over the board for orders a platform cancelled because nobody accepted them in time:
// one for each cancel the master's intake recorded, on every device (a terminal reads them from what
// the master publishes), with the listing's reopening on the master, where the bridge is reached.
import { useState, useSyncExternalStore } from 'react';

import { formatTimeOnly } from '../format/dates';
import { useT } from '../i18n/react';
import { intakeBoard, subscribeIntakeBoard, updateIntakeBoard, type UnacceptedCancel } from '../intake/board';
import { boardLink } from '../intake/board-link';
import { dismissOpenCheck } from '../listings/OpenCheck';
import { listingKey } from '../listings/openness';
import { useMasterListings } from '../listings/relay';
import { platformLabel } from '../platform/platforms';
import { offersReopen, stateSince, standingCancels, type Since } from './banners';

// What this terminal dismissed of the master's record, kept while the program runs.
const dismissedHere = new Set<string>();

export function UnacceptedBanners({ master }: { master: boolean }) {
  const own = useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
  const published = useMasterListings(!master);
  const board = master ? own : published;
  const [, setDismissals] = useState(0);
  if (!board) return null;
  const shown = standingCancels(board.unaccepted, dismissedHere)
    .map((cancel) => ({ cancel, since: stateSince(cancel, board.alerts, board.listings) }))
    .filter((b) => b.since !== 'open');
  if (shown.length === 0) return null;
  // The master's record is the board's own, so dismissing there forgets the cancel.
  const dismiss = (orderId: string) => {
    if (master) updateIntakeBoard((b) => ({ unaccepted: b.unaccepted.filter((c) => c.orderId !== orderId) }));
    else dismissedHere.add(orderId);
    setDismissals((n) => n + 1);
  };
  return (
    <div className="delivery-banners">
      {shown.map(({ cancel, since }) => (
        <Banner key={cancel.orderId} cancel={cancel} since={since} master={master} onDismiss={() => dismiss(cancel.orderId)} />
      ))}
    </div>
  );
}

function Banner({ cancel, since, master, onDismiss }: { cancel: UnacceptedCancel; since: Since; master: boolean; onDismiss: () => void }) {
  const { t } = useT();
  const [working, setWorking] = useState(false);
  const [answer, setAnswer] = useState<{ tone: 'info' | 'error'; text: string } | null>(null);
  const platform = platformLabel(cancel.platform, cancel.platformBrand);
  const reopen = async () => {
    const link = boardLink();
    if (!link) return setAnswer({ tone: 'error', text: t('corvanto.intake.not_connected') });
    setWorking(true);
    try {
      const open = await link.reopen(cancel.venueId, cancel.platform);
      // A listing left be for today is judged again now that it was reopened; the mark is only
      // this device's, so failing to clear it does not undo the reopening.
      await dismissOpenCheck(listingKey(cancel.venueId, cancel.platform), null).catch(() => undefined);
      setAnswer(open ? { tone: 'info', text: t('corvanto.delivery_page.reopened', { platform }) }
        : { tone: 'error', text: t('corvanto.delivery_page.still_closed', { platform }) });
    } catch (failure) {
      setAnswer({ tone: 'error', text: failure instanceof Error ? failure.message : String(failure) });
    } finally {
      setWorking(false);
    }
  };
  return (
    <div className="delivery-banner" role="alert">
      <p>{t('corvanto.delivery_page.unaccepted', { platform, order: cancel.displayCode ?? cancel.orderId, time: formatTimeOnly(cancel.at) })}</p>
      {cancel.platform === 'bolt' ? <p>{t('corvanto.delivery_page.unaccepted_bolt', { platform })}</p> : null}
      <p>{t(since === 'closed' ? 'corvanto.delivery_page.reported_closed' : 'corvanto.delivery_page.not_heard', { platform })}</p>
      {answer ? <p className={answer.tone === 'error' ? 'delivery-card__error' : 'delivery-card__info'}>{answer.text}</p> : null}
      <div className="delivery-card__actions">
        {master && offersReopen(cancel.platform, since) ? (
          <button type="button" className="till-button" disabled={working} onClick={() => void reopen()}>{working ? '⏳' : null}{t('corvanto.delivery_page.reopen')}</button>
        ) : null}
        <button type="button" className="till-button till-button--outline" onClick={onDismiss}>{t('common.dismiss')}</button>
      </div>
    </div>
  );
}
