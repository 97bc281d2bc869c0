// The listing page as the Online orders page opens it: the listing named in the path, and back to
// the Platform listings tab.
import { useNavigate, useParams } from 'react-router-dom';

import { ListingPage } from '../listings/page/ListingPage';
import { PromotionsPage } from './analytics/PromotionsPage';

export const LISTINGS_TAB_STATE = { tab: 'listings' } as const;

export function ListingRoute() {
  const { listingId = '' } = useParams();
  const navigate = useNavigate();
  return <ListingPage key={listingId} listingId={listingId} promotions={PromotionsPage} onBack={() => navigate('/delivery', { state: LISTINGS_TAB_STATE })} />;
}
