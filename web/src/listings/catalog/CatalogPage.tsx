import { NotAvailable } from '../../ui/NotAvailable';

export function CatalogPage(_props: { listingId: string }) {
  return <NotAvailable surface="corvanto.listing_page.tab_catalog" />;
}
