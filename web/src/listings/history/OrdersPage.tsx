import { NotAvailable } from '../../ui/NotAvailable';

export function OrdersPage(_props: { listingId: string }) {
  return <NotAvailable surface="corvanto.listing_page.tab_orders" />;
}
