// The strip that moves between the parts of a split bill and undoes a split while nothing of it is
// paid. The checks of an order split into checks elsewhere are the pay view's.
import { useCallback, useEffect, useRef, useState } from 'react';

import { formatMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { OrderListRow, OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { useTill } from '../../order/context';
import { currentOrderStore } from '../../platform/current-order';
import { orderLabel } from '../../format/order-label';
import { onAnyEvent } from '../../platform/client';

export const undoable = (siblings: OrderListRow[]) => siblings.length > 1 && siblings.every((s) => s.status === 'open' && s.paidMinor === 0);

/** The order's siblings (itself among them), read again whenever one of them changes. */
export function useSiblings(order: OrderView | null): OrderListRow[] {
  const [siblings, setSiblings] = useState<OrderListRow[]>([]);
  const orderId = order?.parentOrderId ? order.id : null;
  const ids = useRef(new Set<string>());
  const read = useCallback(() => {
    if (!orderId) return;
    void commands.siblingOrders({ orderId }).then(
      (answer) => {
        if (answer.status !== 'ok') return;
        ids.current = new Set(answer.data.map((s) => s.id));
        setSiblings(answer.data);
      },
      () => undefined,
    );
  }, [orderId]);
  useEffect(() => {
    setSiblings([]);
    read();
    return onAnyEvent((event) => {
      const about = event?.orderId;
      if (event === null || (typeof about === 'string' && ids.current.has(about))) read();
    });
  }, [read]);
  useEffect(read, [order, read]);
  return orderId ? siblings : [];
}

export function SplitNavigator({ order, siblings }: { order: OrderView; siblings: OrderListRow[] }) {
  const { t } = useT();
  const { submit, run, busy } = useTill();
  const undo = () =>
    void run('unsplit', async () => {
      if ((await submit('order.unsplit_orders', { orderId: order.id })) && order.parentOrderId) {
        currentOrderStore.setOrderId(order.parentOrderId);
      }
    });
  return (
    <nav className="adjust-stack split-nav" aria-label={t('corvanto.split.parts')}>
      {undoable(siblings) ? (
        <button type="button" className="till-button till-button--outline" disabled={busy !== null} onClick={undo}>
          {t('corvanto.split.undo')}
        </button>
      ) : null}
      {siblings.length > 1 ? (
        <div className="adjust-cells">
          {siblings.map((s) => {
            const settled = s.status !== 'open';
            return (
              <button
                key={s.id}
                type="button"
                className={s.id === order.id ? 'till-button till-button--primary' : 'till-button till-button--outline'}
                aria-current={s.id === order.id ? 'true' : undefined}
                disabled={settled}
                onClick={() => currentOrderStore.setOrderId(s.id)}
              >
                #{orderLabel(s)}
                <br />
                {settled ? t('corvanto.split.paid') : formatMoney(s.totalMinor - s.paidMinor)}
              </button>
            );
          })}
        </div>
      ) : null}
    </nav>
  );
}
