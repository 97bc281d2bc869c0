import { NotAvailable } from '../../ui/NotAvailable';

export function PromotionsPage(_props: { listingId: string }) {
  return <NotAvailable surface="corvanto.listing_page.tab_promotions" />;
}
