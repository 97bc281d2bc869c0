// What a split order was split into: its parts, each with what it still owes and a way to open the
// others here; or its checks, each with its customer, its amount and its receipt (a bill while it
// is unpaid). Read again whenever the order moves.
import { useEffect, useState } from 'react';

import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { CheckView, OrderListRow, OrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { BillDialog } from '../order/receipts/ReceiptDialog';
import { orderNumberText } from './list';

function useSplit(order: OrderView): { parts: OrderListRow[]; checks: CheckView[] } {
  const [split, setSplit] = useState<{ parts: OrderListRow[]; checks: CheckView[] }>({ parts: [], checks: [] });
  useEffect(() => {
    let live = true;
    void Promise.all([
      commands.siblingOrders({ orderId: order.id }).catch(() => null),
      commands.orderChecks({ orderId: order.id }).catch(() => null),
    ]).then(([parts, checks]) => {
      if (!live) return;
      setSplit({ parts: parts?.status === 'ok' ? parts.data : [], checks: checks?.status === 'ok' ? [...checks.data].sort((a, b) => a.seq - b.seq) : [] });
    });
    return () => {
      live = false;
    };
  }, [order]);
  return split;
}

export function OrderParts({ order, onOpen }: { order: OrderView; onOpen: (orderId: string) => void }) {
  const { t } = useT();
  const { parts, checks } = useSplit(order);
  const [bill, setBill] = useState<CheckView | null>(null);
  return (
    <>
      {parts.length > 0 ? (
        <section role="region" aria-label={t('corvanto.orders.split_parts', { count: parts.length })}>
          <h3>{t('corvanto.orders.split_parts', { count: parts.length })}</h3>
          <ul className="order-parts">
            {parts.map((part) => {
              const due = part.totalMinor - part.paidMinor;
              return (
                <li key={part.id} className="order-parts__row">
                  <span>
                    {orderNumberText(part)} · {due > 0 ? formatMoney(due) : t('corvanto.split.paid')}
                  </span>
                  <span>{formatMoney(part.totalMinor)}</span>
                  {part.id !== order.id ? (
                    <button type="button" className="till-button till-button--outline" aria-label={`${t('corvanto.orders.open_part')} ${orderNumberText(part)}`} onClick={() => onOpen(part.id)}>
                      {t('corvanto.orders.open_part')}
                    </button>
                  ) : null}
                </li>
              );
            })}
          </ul>
        </section>
      ) : null}
      {checks.length > 0 ? (
        <section role="region" aria-label={t('corvanto.orders.split_checks', { count: checks.length })}>
          <h3>{t('corvanto.orders.split_checks', { count: checks.length })}</h3>
          <ul className="order-parts">
            {checks.map((check) => (
              <li key={check.id} className="order-parts__row">
                <span>{[t('corvanto.split.part', { n: check.seq + 1 }), check.customerDisplayName].filter(Boolean).join(' · ')}</span>
                <span>{formatMoney(check.amountMinor)}</span>
                <button type="button" className="till-button till-button--outline" aria-label={`${t('corvanto.orders.receipt')} ${t('corvanto.split.part', { n: check.seq + 1 })}`} onClick={() => setBill(check)}>
                  {t('corvanto.orders.receipt')}
                </button>
              </li>
            ))}
          </ul>
        </section>
      ) : null}
      {bill ? <BillDialog order={order} check={{ check: bill, n: bill.seq + 1, of: checks.length }} onClose={() => setBill(null)} /> : null}
    </>
  );
}
