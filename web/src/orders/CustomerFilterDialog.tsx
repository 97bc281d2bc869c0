// "Show one customer's orders": a search over the venue's customers, read again as it is typed;
// choosing one filters the orders page to her orders. The answer to the last text typed wins.
import { useEffect, useRef, useState } from 'react';

import type { CustomerView } from '../generated/records';
import { guestName } from '../format/guest-name';
import { useT } from '../i18n/react';
import { findCustomers } from '../ui/CustomerChoice';
import { TillDialog } from '../ui/Dialog';

export function CustomerFilterDialog({ onChoose, onClose }: { onChoose: (customer: { id: string; name: string }) => void; onClose: () => void }) {
  const { t } = useT();
  const [search, setSearch] = useState('');
  const [found, setFound] = useState<CustomerView[] | null>(null);
  const asked = useRef(0);
  useEffect(() => {
    const mine = ++asked.current;
    void findCustomers(search).then(
      (rows) => mine === asked.current && setFound(rows),
      () => mine === asked.current && setFound([]),
    );
  }, [search]);
  return (
    <TillDialog title={t('corvanto.orders.customer_dialog')} onClose={onClose}>
      <input type="search" className="orders-customers__search" aria-label={t('corvanto.orders.customer_search')} placeholder={t('corvanto.orders.customer_search')} value={search} onChange={(e) => setSearch(e.target.value)} />
      {found !== null && found.length === 0 ? <p>{t('corvanto.orders.customer_no_match')}</p> : null}
      <ul className="orders-customers">
        {(found ?? []).map((c) => {
          const name = guestName(c.fields.displayName);
          return (
            <li key={c.customerId}>
              <button type="button" className="orders-customers__row" aria-label={name} onClick={() => onChoose({ id: c.customerId, name })}>
                <span>{name}</span>
                <span className="badge">{t(c.fields.kind === 'company' ? 'corvanto.orders.kind_company' : 'corvanto.orders.kind_individual')}</span>
                {c.fields.vatTreatment === 'exempt' ? <span className="badge badge--warning">{t('corvanto.orders.vat_exempt')}</span> : null}
              </button>
            </li>
          );
        })}
      </ul>
    </TillDialog>
  );
}
