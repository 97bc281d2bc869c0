// A listing's "Orders" page: the bridge venue's orders on this platform as the ordering service
// recorded them, each beside the order it became on this terminal, counted back from the business date.
import { useT } from '../../i18n/react';
import { platformLabel } from '../../platform/platforms';
import { splitListingId } from '../openness';
import { findListingRow } from '../page/useListing';
import { useListingRows } from '../useListingRows';
import { HistoryOpening } from './HistoryOpening';
import { OrdersHistory } from './OrdersHistory';

export function OrdersPage({ listingId }: { listingId: string }) {
  const { t } = useT();
  const { rows } = useListingRows();
  const { bridgeVenueId, platform } = splitListingId(listingId);
  // The venue as its listing names it, else its id.
  const name = findListingRow(rows, listingId)?.listing.venueName || bridgeVenueId;
  const venues = [{ id: bridgeVenueId, name }];
  return (
    <HistoryOpening>
      {(today) => <OrdersHistory venues={venues} platform={platform} today={today} lead={t('corvanto.listing_orders.title', { venue: name, platform: platformLabel(platform) })} />}
    </HistoryOpening>
  );
}
