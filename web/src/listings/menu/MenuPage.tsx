import { NotAvailable } from '../../ui/NotAvailable';

export function MenuPage(_props: { listingId: string }) {
  return <NotAvailable surface="corvanto.listing_page.tab_menu" />;
}
