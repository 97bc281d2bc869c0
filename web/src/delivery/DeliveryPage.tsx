// The "Online orders" page: the master's busy switch and listings badge at its head, then the
// board of the open platform orders; on the master a tab shows the platform listings.
import { useState } from 'react';

import { useT } from '../i18n/react';
import { BusyControl } from '../listings/BusyControl';
import { ListingsBadge, ListingsTab } from '../listings/ListingsTab';
import { OrderBoard } from './OrderBoard';
import './delivery.css';

type Tab = 'board' | 'listings';

export function DeliveryPage({ master = false }: { master?: boolean }) {
  const { t } = useT();
  const [tab, setTab] = useState<Tab>('board');
  const tabs: { id: Tab; label: string }[] = [
    { id: 'board', label: t('corvanto.listings.tab_board') },
    ...(master ? [{ id: 'listings' as const, label: t('corvanto.listings.tab_listings') }] : []),
  ];
  return (
    <section className="delivery-page" aria-labelledby="delivery-title">
      <header className="delivery-page__header">
        <h1 id="delivery-title">{t('corvanto.shell.delivery')}</h1>
        <BusyControl />
        {master ? <ListingsBadge onOpen={() => setTab('listings')} /> : null}
      </header>
      {tabs.length > 1 ? (
        <div className="delivery-page__tabs" role="tablist">
          {tabs.map((x) => (
            <button key={x.id} type="button" role="tab" aria-selected={tab === x.id} className="till-button till-button--outline" onClick={() => setTab(x.id)}>{x.label}</button>
          ))}
        </div>
      ) : null}
      {tab === 'listings' && master ? <ListingsTab /> : <OrderBoard />}
    </section>
  );
}
