// The settings' "History" sub-tab: every mapped venue's platform orders as the ordering service
// recorded them, or one venue's, counted back from the business date.
import { useEffect, useState } from 'react';

import { commands } from '../../generated/bindings';
import { useT } from '../../i18n/react';
import type { IntakeBoard } from '../../intake/board';
import { failureMessage } from '../../intake/errors';
import { dayAnchor } from '../../listings/history/orders';
import { OrdersHistory, type HistoryVenue } from '../../listings/history/OrdersHistory';
import { LoadFailedNotice } from '../../notices';
import { S } from './SetupScreen';

type Opening = { status: 'reading' } | { status: 'failed'; error: string } | { status: 'ok'; today: number; enrolled: boolean };

async function open(): Promise<{ today: number; enrolled: boolean }> {
  const date = await commands.getBusinessDate();
  if (date.status !== 'ok') throw new Error(failureMessage(date.error));
  const enrolled = await commands.secretIsSet({ key: 'intake_device' }).then((a) => a.status === 'ok' && a.data === true, () => false);
  return { today: dayAnchor(date.data) ?? Date.now(), enrolled };
}

/** A venue by its first listing's venue name, else its id. */
export function historyVenues(venueIds: readonly string[], board: Pick<IntakeBoard, 'listings'>): HistoryVenue[] {
  return venueIds.map((id) => {
    const read = board.listings[id];
    const first = read && 'platforms' in read ? read.platforms[0]?.venueName : undefined;
    return { id, name: first || id };
  });
}

export function HistoryTab({ venues }: { venues: readonly HistoryVenue[] }) {
  const { t } = useT();
  const [opening, setOpening] = useState<Opening>({ status: 'reading' });
  const [chosen, setChosen] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    open().then((o) => live && setOpening({ status: 'ok', ...o }), (f: unknown) => live && setOpening({ status: 'failed', error: failureMessage(f) }));
    return () => {
      live = false;
    };
  }, [attempt]);
  if (opening.status === 'failed') return <LoadFailedNotice title={t('corvanto.settings_page.load_failed')} detail={opening.error || null} onRetry={() => setAttempt((n) => n + 1)} />;
  if (opening.status === 'reading') return <p role="status">{t('common.loading')}</p>;
  if (!opening.enrolled) return <p role="alert">{t(`${S}issue_not_enrolled`)}</p>;
  const shown = chosen === null ? venues : venues.filter((v) => v.id === chosen);
  return (
    <section role="region" className="settings-block" aria-label={t(`${S}tab_history`)}>
      {venues.length > 1 ? (
        <div className="settings-inner" role="group" aria-label={t(`${S}history_which`)}>
          {[{ id: null, name: t(`${S}history_all`) }, ...venues].map((v) => (
            <button key={v.id ?? ''} type="button" aria-pressed={chosen === v.id} className={chosen === v.id ? 'settings-inner__tab is-chosen' : 'settings-inner__tab'} onClick={() => setChosen(v.id)}>
              {v.name}
            </button>
          ))}
        </div>
      ) : null}
      <OrdersHistory key={chosen ?? ''} venues={shown} today={opening.today} label={t(`${S}tab_history`)} />
    </section>
  );
}
