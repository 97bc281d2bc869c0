// The settings' "History" sub-tab: every mapped venue's platform orders as the ordering service
// recorded them, or one venue's, counted back from the business date.
import { useState } from 'react';

import { useT } from '../../i18n/react';
import type { IntakeBoard } from '../../intake/board';
import { HistoryOpening } from '../../listings/history/HistoryOpening';
import { OrdersHistory, type HistoryVenue } from '../../listings/history/OrdersHistory';
import { S } from './SetupScreen';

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
  const [chosen, setChosen] = useState<string | null>(null);
  const shown = chosen === null ? venues : venues.filter((v) => v.id === chosen);
  return (
    <HistoryOpening>
      {(today) => (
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
          <OrdersHistory key={chosen ?? ''} venues={shown} today={today} label={t(`${S}tab_history`)} />
        </section>
      )}
    </HistoryOpening>
  );
}
