// A listing's "Orders" page: the bridge venue's orders on this platform as the ordering service
// recorded them, each beside the order it became on this terminal.
import { useEffect, useState } from 'react';

import { commands } from '../../generated/bindings';
import { useT } from '../../i18n/react';
import { platformLabel } from '../../platform/platforms';
import { splitListingId } from '../openness';
import { OrdersHistory } from './OrdersHistory';

export function OrdersPage({ listingId }: { listingId: string }) {
  const { t } = useT();
  const { bridgeVenueId, platform } = splitListingId(listingId);
  // Without the device's credential the bridge would only refuse: say so instead of asking it.
  const [enrolled, setEnrolled] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    void commands.secretIsSet({ key: 'intake_device' }).then((a) => a.status === 'ok' && a.data === true, () => false).then((is) => live && setEnrolled(is));
    return () => {
      live = false;
    };
  }, []);
  if (enrolled === null) return <p role="status">{t('common.loading')}</p>;
  if (!enrolled) return <p role="alert">{t('corvanto.online_setup.issue_not_enrolled')}</p>;
  const venues = [{ id: bridgeVenueId, name: bridgeVenueId }];
  return <OrdersHistory venues={venues} platform={platform} lead={t('corvanto.listing_orders.title', { venue: bridgeVenueId, platform: platformLabel(platform) })} />;
}
