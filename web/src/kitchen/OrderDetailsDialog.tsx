// The order behind a card: its lines, note and total, and the rush button.
import { useCallback, useEffect, useRef, useState } from 'react';

import { formatMoneyIn, formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { OrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { orderLabelPrinter, printOrderLabels, type BoardTicket, type KitchenPrinting } from '../printing/kitchen-tools';
import { kitchenNotice } from './notice';
import { Dialog } from './Dialog';
import { amountText, modifierText } from './text';
import { onAnyEvent, payloadOrderId } from '../platform/client';
import { tabNameShown } from '../platform/platforms';

export function OrderDetailsDialog({ orderId, onRush, onClose, printing, tickets }: {
  orderId: string; onRush: (orderId: string, rush: boolean) => Promise<boolean>; onClose: () => void;
  /** What this device prints, and the order's tickets on the board, for the item labels. */
  printing: KitchenPrinting | null; tickets: readonly BoardTicket[];
}) {
  const { t } = useT();
  const [order, setOrder] = useState<OrderView | null>(null);
  const [failed, setFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  const live = useRef(true);
  const load = useCallback(() => {
    void commands.getOrder({ orderId }).then(
      (r) => {
        if (!live.current) return;
        if (r.status === 'ok' && r.data) {
          setOrder(r.data);
          setFailed(false);
        } else setFailed(true);
      },
      () => live.current && setFailed(true),
    );
  }, [orderId]);
  useEffect(() => {
    live.current = true;
    load();
    const stop = onAnyEvent((event) => {
      if (event === null || event.orderId === orderId || payloadOrderId(event) === orderId) load();
    });
    return () => {
      live.current = false;
      stop();
    };
  }, [load, orderId]);
  const rush = async () => {
    if (!order || busy) return;
    setBusy(true);
    await onRush(order.id, !order.rushAt);
    setBusy(false);
    load();
  };
  const [labelling, setLabelling] = useState(false);
  const labels = async () => {
    if (!printing || labelling) return;
    setLabelling(true);
    const result = await printOrderLabels(printing, orderId, tickets).catch(() => ({ failure: null }));
    setLabelling(false);
    if ('count' in result) kitchenNotice('success', t('corvanto.kds.labels_printed', { count: result.count }));
    else kitchenNotice('error', result.failure ?? t('corvanto.kds.labels_failed'));
  };
  const offersLabels = printing !== null && orderLabelPrinter(printing, tickets) !== null;
  const title = order?.tabName ? t('corvanto.kds.order_details_tab', { tab: tabNameShown(order.tabName, order.platform) }) : t('corvanto.kds.order_details');
  return (
    <Dialog title={title} onClose={onClose}>
      {order === null && !failed ? <p>{t('common.loading')}</p> : null}
      {failed ? (
        <div role="alert">
          <p>{order === null ? t('corvanto.kds.detail_failed') : t('common.refresh_failed')}</p>
          <button type="button" className="kds-button" onClick={load}>{t('common.retry')}</button>
        </div>
      ) : null}
      {order ? (
        <>
          {order.note ? <p className="kds-card__note">{order.note}</p> : null}
          <ul className="kds-details__lines">
            {order.items.map((line) => (
              <li key={line.id} className={line.status === 'voided' ? 'kds-line--voided' : ''}>
                {amountText(line)} {line.name}
                {line.modifiers.map((m) => <div key={m.id} className="kds-line__modifier">{modifierText(t, m)}</div>)}
                {line.note ? <div className="kds-line__note">— {line.note}</div> : null}
              </li>
            ))}
          </ul>
          <p className="kds-details__total">
            {t('corvanto.kds.total')}: {order.currency ? formatMoneyIn(order.totalMinor, order.currency) : formatMoney(order.totalMinor)}
          </p>
          <button type="button" className="kds-button" disabled={busy} onClick={() => void rush()}>
            {busy ? t('common.working') : t(order.rushAt ? 'corvanto.kds.unrush_order' : 'corvanto.kds.rush_order')}
          </button>
          {offersLabels ? (
            <button type="button" className="kds-button" disabled={labelling} onClick={() => void labels()}>
              {labelling ? t('common.working') : t('corvanto.kds.print_labels')}
            </button>
          ) : null}
        </>
      ) : null}
    </Dialog>
  );
}

