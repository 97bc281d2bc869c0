// The "Online orders" page: the master's busy switch and listings badge at its head, then the
// board of the open platform orders, answered from their cards, and the history of the finished
// ones; on the master a tab shows the platform listings.
import { useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';

import { useT } from '../i18n/react';
import { BusyControl } from '../listings/BusyControl';
import { ListingsBadge, ListingsTab } from '../listings/ListingsTab';
import { INTAKE_SETTINGS_RIGHTS } from '../platform/intake-link';
import { holdsAnyPermission, useStaffState } from '../staff/state';
import { AnalyticsTab } from './analytics/AnalyticsTab';
import { CatalogsTab } from './CatalogsTab';
import { HistoryTab } from './History';
import { OrderBoard } from './OrderBoard';
import './delivery.css';

type Tab = 'board' | 'history' | 'catalogs' | 'listings' | 'analytics';
const TAB_KEYS: Record<Tab, string> = {
  board: 'corvanto.delivery_page.tab_board',
  history: 'corvanto.shifts_tab.history',
  catalogs: 'corvanto.platform_catalog.tab',
  listings: 'corvanto.listings.tab_listings',
  analytics: 'corvanto.delivery_analytics.tab',
};

export function DeliveryPage({ master = false }: { master?: boolean }) {
  const { t } = useT();
  const navigate = useNavigate();
  const staff = useStaffState();
  // Back from a listing's page, the Platform listings tab is where the manager came from.
  const state: unknown = useLocation().state;
  const back = typeof state === 'object' && state !== null && 'tab' in state && state.tab === 'listings';
  const [tab, setTab] = useState<Tab>(back && master ? 'listings' : 'board');
  const tabs: Tab[] = master ? ['board', 'history', 'catalogs', 'listings', 'analytics'] : ['board', 'history'];
  return (
    <section className="delivery-page" aria-labelledby="delivery-title">
      <header className="delivery-page__header">
        <h1 id="delivery-title">{t('corvanto.shell.delivery')}</h1>
        <BusyControl />
        {master ? <ListingsBadge onOpen={() => setTab('listings')} /> : null}
      </header>
      <div className="delivery-page__nav">
        <div className="delivery-page__tabs" role="tablist">
          {tabs.map((k) => (
            <button key={k} type="button" role="tab" className="till-button till-button--outline" aria-selected={tab === k} onClick={() => setTab(k)}>
              {t(TAB_KEYS[k])}
            </button>
          ))}
        </div>
        {holdsAnyPermission([...INTAKE_SETTINGS_RIGHTS], staff) ? (
          <button type="button" className="till-button till-button--outline delivery-page__settings" onClick={() => navigate('/settings', { state: { tab: 'delivery' } })}>
            {t('corvanto.delivery_page.settings_link')}
          </button>
        ) : null}
      </div>
      {tab === 'analytics' && master ? <AnalyticsTab /> : tab === 'catalogs' && master ? <CatalogsTab /> : tab === 'listings' && master ? <ListingsTab /> : tab === 'history' ? <HistoryTab /> : <OrderBoard master={master} />}
    </section>
  );
}
