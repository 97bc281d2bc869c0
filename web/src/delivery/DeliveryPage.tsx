// The "Online orders" page. The master's busy switch stands at its head; the order board, its
// history and the listings are not in this build yet, and the page says so.
import { useT } from '../i18n/react';
import { BusyControl } from '../listings/BusyControl';
import { NotAvailable } from '../ui/NotAvailable';
import './delivery.css';

export function DeliveryPage() {
  const { t } = useT();
  return (
    <section className="delivery-page" aria-labelledby="delivery-title">
      <header className="delivery-page__header">
        <h1 id="delivery-title">{t('corvanto.shell.delivery')}</h1>
        <BusyControl />
      </header>
      <NotAvailable surface="corvanto.delivery_page.board" />
    </section>
  );
}
