// The banners over the board for orders a platform cancelled because nobody accepted them in time:
// on every device, with the listing's reopening on the master, where the bridge is reached.
import { useState, useSyncExternalStore } from 'react';

import { formatTimeOnly } from '../format/dates';
import type { ExternalOrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { intakeBoard, subscribeIntakeBoard } from '../intake/board';
import { boardLink } from '../intake/board-link';
import { dismissOpenCheck } from '../listings/OpenCheck';
import { listingKey } from '../listings/openness';
import { platformLabel } from '../platform/platforms';
import { offersReopen, stateSince, unacceptedCancels, type Unaccepted } from './banners';

export function UnacceptedBanners({ rows, now, master }: { rows: readonly ExternalOrderView[]; now: number; master: boolean }) {
  const board = useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
  const [dismissed, setDismissed] = useState<ReadonlySet<string>>(new Set());
  const shown = unacceptedCancels(rows, now).filter((c) => !dismissed.has(c.id) && stateSince(c, board.alerts, board.listings) !== 'open');
  if (shown.length === 0) return null;
  return (
    <div className="delivery-banners">
      {shown.map((c) => (
        <Banner key={c.id} cancel={c} since={stateSince(c, board.alerts, board.listings)} master={master}
          onDismiss={() => setDismissed((d) => new Set(d).add(c.id))} />
      ))}
    </div>
  );
}

function Banner({ cancel, since, master, onDismiss }: { cancel: Unaccepted; since: 'closed' | 'unknown' | 'open'; master: boolean; onDismiss: () => void }) {
  const { t } = useT();
  const [working, setWorking] = useState(false);
  const [answer, setAnswer] = useState<{ tone: 'info' | 'error'; text: string } | null>(null);
  const platform = platformLabel(cancel.platform, cancel.platformBrand);
  const reopen = async () => {
    const link = boardLink();
    if (!link || !cancel.venueId) return setAnswer({ tone: 'error', text: t('corvanto.intake.not_connected') });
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
      <p>{t('corvanto.delivery_page.unaccepted', { platform, order: cancel.displayCode ?? cancel.id, time: formatTimeOnly(cancel.at) })}</p>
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
