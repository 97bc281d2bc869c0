// The unfinished work a restore or a reset throws away: the counts first, what would strand
// upstream before what is deleted here, and on the master the open orders themselves, oldest first,
// so that whoever approves sees which tables are still running.
import { useState } from 'react';

import { formatBusinessDate, formatTimeOnly } from '../../format/dates';
import { formatMoney } from '../../format/money';
import type { DatabaseCounts, OpenOrderRow } from '../../generated/records';
import { useT } from '../../i18n/react';

const D = 'corvanto.data.';
/** Open orders listed before "Show more". */
export const ORDERS_SHOWN = 5;

/** The unfinished work the act discards, as the counts name it; zero counts are left out. */
export function unfinished(counts: DatabaseCounts): { key: string; count: number }[] {
  return [
    { key: 'outstanding_pending_closes', count: counts.pendingCloses },
    { key: 'outstanding_pending_offline', count: counts.pendingOfflineCommands },
    { key: 'outstanding_open_orders', count: counts.openOrders },
    { key: 'outstanding_register_open', count: counts.openRegisterSessions },
  ].filter((item) => item.count > 0);
}

/** `orders` is null on a replica, or until it is read: then only the counts show. */
export function UnfinishedWork({ counts, orders }: { counts: DatabaseCounts; orders: OpenOrderRow[] | null }) {
  const { t } = useT();
  const [all, setAll] = useState(false);
  const work = unfinished(counts);
  if (work.length === 0) return null;
  const listed = orders ?? [];
  const shown = all ? listed : listed.slice(0, ORDERS_SHOWN);
  const hidden = listed.length - ORDERS_SHOWN;
  const total = listed.reduce((sum, o) => sum + o.outstandingMinor, 0);
  return (
    <div className="backup-unfinished">
      <ul>{work.map((item) => <li key={item.key}>{t(`${D}${item.key}`, { count: item.count })}</li>)}</ul>
      {listed.length > 0 ? (
        <>
          <ul className="backup-open-orders" aria-label={t(`${D}outstanding_open_orders`, { count: listed.length })}>
            {shown.map((o) => (
              <li key={o.id}>
                <span>{o.tableId ?? o.tabName ?? t(`${D}check_no_table`)}</span>
                <span>{`${formatBusinessDate(o.businessDate)} ${formatTimeOnly(o.openedAt)}`}</span>
                <span>{formatMoney(o.outstandingMinor)}</span>
              </li>
            ))}
          </ul>
          <p>{t(`${D}checks_total`, { count: listed.length, amount: formatMoney(total) })}</p>
          {hidden > 0 ? (
            <button type="button" className="till-button till-button--outline" aria-expanded={all} onClick={() => setAll((was) => !was)}>
              {all ? t(`${D}show_fewer`) : t(`${D}show_more_checks`, { count: hidden })}
            </button>
          ) : null}
        </>
      ) : null}
    </div>
  );
}
