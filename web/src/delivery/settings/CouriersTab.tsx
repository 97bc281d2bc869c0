// The settings' "Couriers" tab: what booking a courier for the venue's own orders needs, each row
// ready or missing. Couriers go through the Online orders connection of the first mapped venue.
import { useEffect, useState, useSyncExternalStore } from 'react';

import { useT } from '../../i18n/react';
import { intakeBoard, subscribeIntakeBoard } from '../../intake/board';
import { courierLink } from '../../intake/couriers';
import { failureMessage } from '../../intake/errors';
import { readSettings } from '../../platform/client';
import { S } from './SetupScreen';

type Providers = { names: string[] } | { error: string } | null;

function Check({ title, ready, children }: { title: string; ready: boolean; children: React.ReactNode }) {
  const { t } = useT();
  return (
    <li className="settings-row" aria-label={title}>
      <strong>{title}</strong>
      <span className={ready ? 'online-setup__ready' : 'online-setup__missing'}>{t(ready ? `${S}ready` : `${S}missing`)}</span>
      <div>{children}</div>
    </li>
  );
}

export function CouriersTab({ open }: { open: (tab: string) => void }) {
  const { t } = useT();
  const board = useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
  const [venue, setVenue] = useState<string | null | undefined>(undefined);
  const [providers, setProviders] = useState<Providers>(null);
  useEffect(() => {
    let live = true;
    void readSettings(['intake.enabled', 'intake.venueMap']).then((read) => {
      const first = read['intake.enabled'] === true ? read['intake.venueMap']?.[0]?.bridgeVenueId ?? null : null;
      if (live) setVenue(first);
    }, () => live && setVenue(null));
    return () => {
      live = false;
    };
  }, []);
  useEffect(() => {
    if (!venue) return;
    let live = true;
    const link = courierLink();
    if (!link) return;
    link.providers().then((names) => live && setProviders({ names }), (failure: unknown) => live && setProviders({ error: failureMessage(failure) }));
    return () => {
      live = false;
    };
  }, [venue, board.expected]);
  if (venue === undefined) return <p role="status">{t('common.loading')}</p>;
  const read = venue ? board.listings[venue] : undefined;
  const venueName = (read && 'platforms' in read ? read.platforms[0]?.venueName : undefined) || venue;
  const linked = providers !== null && 'names' in providers && providers.names.length > 0;
  return (
    <section role="region" className="settings-block online-setup" aria-label={t(`${S}couriers_title`)}>
      <h2 className="settings-block__title">{t(`${S}couriers_title`)}</h2>
      <ul className="online-setup__listings">
        <Check title={t(`${S}courier_connection`)} ready={!!venue}>
          {venue ? t(`${S}courier_through`, { venue: venueName }) : (
            <>
              <p>{t(`${S}courier_connect_first`)}</p>
              <button type="button" className="till-button" onClick={() => open('delivery')}>{t(`${S}open_online_orders`)}</button>
            </>
          )}
        </Check>
        <Check title={t(`${S}courier_provider`)} ready={linked}>
          {providers === null || ('names' in providers && providers.names.length === 0) ? t(`${S}courier_none`)
            : 'error' in providers ? t(`${S}inspect_failed`, { message: providers.error }) : providers.names.join(', ')}
        </Check>
      </ul>
    </section>
  );
}
