// The "Online orders" page: the master's busy switch at its head, then the board of the open
// platform orders, answered from their cards. The history and the listings are not in this build yet.
import { useT } from '../i18n/react';
import { BusyControl } from '../listings/BusyControl';
import { OrderBoard } from './OrderBoard';
import './delivery.css';

export function DeliveryPage({ master }: { master: boolean }) {
  const { t } = useT();
  return (
    <section className="delivery-page" aria-labelledby="delivery-title">
      <header className="delivery-page__header">
        <h1 id="delivery-title">{t('corvanto.shell.delivery')}</h1>
        <BusyControl />
      </header>
      <OrderBoard master={master} />
    </section>
  );
}
