// The "Online orders" page: the master's busy switch at its head, then the board of the open
// platform orders, answered from their cards, and the history of the finished ones. The listings
// tabs are not in this build yet.
import { useState } from 'react';

import { useT } from '../i18n/react';
import { BusyControl } from '../listings/BusyControl';
import { HistoryTab } from './History';
import { OrderBoard } from './OrderBoard';
import './delivery.css';

type Tab = 'board' | 'history';
const TAB_KEYS: Record<Tab, string> = { board: 'corvanto.delivery_page.tab_board', history: 'corvanto.shifts_tab.history' };

export function DeliveryPage({ master }: { master: boolean }) {
  const { t } = useT();
  const [tab, setTab] = useState<Tab>('board');
  return (
    <section className="delivery-page" aria-labelledby="delivery-title">
      <header className="delivery-page__header">
        <h1 id="delivery-title">{t('corvanto.shell.delivery')}</h1>
        <BusyControl />
      </header>
      <div className="delivery-page__tabs" role="tablist">
        {(['board', 'history'] as const).map((k) => (
          <button key={k} type="button" role="tab" className="till-button till-button--outline" aria-selected={tab === k} onClick={() => setTab(k)}>
            {t(TAB_KEYS[k])}
          </button>
        ))}
      </div>
      {tab === 'board' ? <OrderBoard master={master} /> : <HistoryTab />}
    </section>
  );
}
