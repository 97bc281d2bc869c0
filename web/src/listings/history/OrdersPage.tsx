// A listing's "Orders" page: the bridge venue's orders on this platform as the ordering service
// recorded them, each beside the order it became on this terminal.
import { useT } from '../../i18n/react';
import { platformLabel } from '../../platform/platforms';
import { splitListingId } from '../openness';
import { OrdersHistory } from './OrdersHistory';

export function OrdersPage({ listingId }: { listingId: string }) {
  const { t } = useT();
  const { bridgeVenueId, platform } = splitListingId(listingId);
  const venues = [{ id: bridgeVenueId, name: bridgeVenueId }];
  return <OrdersHistory venues={venues} platform={platform} lead={t('corvanto.listing_orders.title', { venue: bridgeVenueId, platform: platformLabel(platform) })} />;
}
