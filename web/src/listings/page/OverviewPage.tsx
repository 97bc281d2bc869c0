import { NotAvailable } from '../../ui/NotAvailable';

export function OverviewPage(_props: { listingId: string }) {
  return <NotAvailable surface="corvanto.listing_page.tab_overview" />;
}
