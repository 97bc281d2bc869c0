import { NotAvailable } from '../../ui/NotAvailable';

export function DeductionsPage(_props: { listingId: string }) {
  return <NotAvailable surface="corvanto.listing_page.tab_deductions" />;
}
