// A busy table's orders: resume one, move it to another table, or cancel an order nothing was
// put on; or open another order at the same table.
import { useState } from 'react';

import { formatMoney } from '../format/money';
import type { OrderListRow } from '../generated/records';
import { useT } from '../i18n/react';
import { TillDialog } from '../ui/Dialog';
import type { Submit } from '../staff/commands';
import { showToast } from '../platform/toasts';
import { ageLabel } from './names';
import type { FloorTable } from '../tables/plan';

/** Only an order with no items and nothing to pay may be cancelled from the floor. */
export const cancellable = (order: Pick<OrderListRow, 'itemCount' | 'totalMinor'>) => order.itemCount === 0 && order.totalMinor === 0;

export function TableDialog({ table, orders, now, submit, onResume, onMove, onNewOrder, onClose, onLookAt }: {
  table: FloorTable;
  orders: OrderListRow[];
  now: number;
  submit: Submit;
  onResume: (orderId: string) => void;
  onMove: (order: OrderListRow) => void;
  onNewOrder: () => void;
  onClose: () => void;
  /** Opens the nearest camera that sees the table; absent when none does. */
  onLookAt?: () => void;
}) {
  const { t } = useT();
  const [busy, setBusy] = useState<string | null>(null);
  const cancel = async (order: OrderListRow) => {
    setBusy(order.id);
    const done = await submit('order.close', { orderId: order.id });
    setBusy(null);
    if (done) showToast({ tone: 'info', title: t('corvanto.floor.empty_removed'), detail: null });
  };
  return (
    <TillDialog title={table.name || t('corvanto.table', { id: table.id })} onClose={onClose}>
      <ul className="table-dialog__orders">
        {orders.map((order) => {
          const facts = [
            formatMoney(order.totalMinor),
            t('corvanto.floor.items', { count: order.itemCount }),
            ageLabel(order.openedAt, now),
            ...(order.guestCount ? [t('corvanto.floor.guests', { count: order.guestCount })] : []),
          ];
          return (
            <li key={order.id} className="table-dialog__order">
              <span>{facts.join(' · ')}</span>
              <span className="table-dialog__actions">
                {cancellable(order) ? (
                  <button type="button" className="till-button till-button--danger" disabled={busy !== null} onClick={() => void cancel(order)}>
                    {t('corvanto.floor.cancel_empty')}
                  </button>
                ) : null}
                <button type="button" className="till-button" onClick={() => onMove(order)}>
                  {t('corvanto.floor.move')}
                </button>
                <button type="button" className="till-button till-button--primary" onClick={() => onResume(order.id)}>
                  {t('corvanto.floor.resume')}
                </button>
              </span>
            </li>
          );
        })}
      </ul>
      {onLookAt ? (
        <button type="button" className="till-button till-button--outline" onClick={onLookAt}>
          {t('corvanto.floor.look_at_table')}
        </button>
      ) : null}
      <button type="button" className="till-button till-button--outline" onClick={onNewOrder}>
        {t('corvanto.floor.new_order_here')}
      </button>
    </TillDialog>
  );
}

