// The strip across the top of the till: which order this is and its quick controls (its name, the
// business date, rush, guests and the order note).
import { useState, type ReactNode } from 'react';

import { formatBusinessDate } from '../../format/dates';
import type { OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { useTill } from '../../order/context';
import type { TillState } from '../order-state';
import { orderLabel } from '../../format/order-label';
import { OrderNoteDialog, TabNameDialog } from '../../order/panel-dialogs';
import { PricedFrom } from '../catalog/PricedFrom';
import { OrderTypeControl } from '../adjust/OrderTypeControl';
import { VatExemptionChip } from '../adjust/VatExemption';
import { OrderCustomer, SaleEarned } from '../customer/OrderCustomer';
import { KioskPauseButton } from '../../kiosk';
import { tabNameShown } from '../../platform/platforms';

const SETTLED_BADGE: Record<string, [string, string]> = {
  voided: ['corvanto.order.voided_badge', 'danger'],
  written_off: ['corvanto.order.written_off_badge', 'warning'],
};

function place(order: { tableId: string | null; tabName: string | null; platform?: string | null }, t: (key: string, values?: Record<string, unknown>) => string): string | null {
  if (order.tableId) return t('corvanto.table', { id: order.tableId });
  return order.tabName === null ? null : tabNameShown(order.tabName, order.platform);
}

export const rushShown = (order: OrderView) =>
  order.status === 'open' && (order.rushAt !== null || order.items.some((l) => l.status !== 'voided' && l.kitchenState !== null && l.kitchenState !== 'served'));

/** The order's name or place, its date and its type: the header's first row. */
function OpenOrderIdentity({ order, onName }: { order: OrderView; onName: () => void }) {
  const { t } = useT();
  const named = order.tableId === null && order.source === 'pos';
  return (
    <>
      {named ? (
        <button type="button" className={order.tabName ? 'till-button till-button--outline order-header__name' : 'till-button till-button--outline order-header__name order-header__name--prompt'} onClick={onName}>
          {order.tabName ?? t('corvanto.orders.name_button')} ✎
        </button>
      ) : (
        <span>{place(order, t)}</span>
      )}
      <span className="order-header__date">{formatBusinessDate(order.businessDate)}</span>
    </>
  );
}

/** Rush, guests, the note, VAT exemption and the customer: the header's second row, which stands
 *  reserved whether or not any of them shows, so that nothing under the header moves when Rush
 *  comes after a send or a customer is attached. */
function OpenOrderControls({ order, onNote }: { order: OrderView; onNote: () => void }) {
  const { t } = useT();
  const { submit, settings, busy } = useTill();
  const guests = order.guestCount ?? 1;
  const rushed = order.rushAt !== null;
  return (
    <>
      {rushShown(order) ? (
        <button
          type="button"
          className={rushed ? 'till-button till-button--danger' : 'till-button till-button--outline'}
          aria-pressed={rushed}
          aria-label={rushed ? undefined : t('corvanto.order.rush')}
          onClick={() => void submit('order.set_rush', { orderId: order.id, rush: !rushed })}
        >
          {rushed ? `${t('corvanto.order.rush_on_take_off')} ×` : t('corvanto.order.rush_short')}
        </button>
      ) : null}
      {order.orderType === 'dine_in' && settings.askGuestCount ? (
        <span className="order-header__guests">
          <button type="button" className="till-button till-button--step" aria-label={t('corvanto.order.guests_fewer')} disabled={guests <= 1 || busy !== null} onClick={() => void submit('order.update', { orderId: order.id, guestCount: guests - 1 })}>
            −
          </button>
          <span>{t('corvanto.order.guests_n', { count: guests })}</span>
          <button type="button" className="till-button till-button--step" aria-label={t('corvanto.order.guests_more_one')} disabled={busy !== null} onClick={() => void submit('order.update', { orderId: order.id, guestCount: guests + 1 })}>
            +
          </button>
        </span>
      ) : null}
      {order.note ? (
        <button type="button" className="till-button order-header__note" onClick={onNote}>
          {order.note}
        </button>
      ) : settings.orderNote ? (
        <button type="button" className="till-button till-button--outline" onClick={onNote}>
          {t('corvanto.order.add_note')}
        </button>
      ) : null}
      <VatExemptionChip order={order} />
      <OrderCustomer order={order} />
    </>
  );
}

export function OrderHeader({ state, mirror }: { state: TillState; mirror?: ((orderId: string) => ReactNode) | undefined }) {
  const { t } = useT();
  const { submit } = useTill();
  const { order, offlineOrder } = state.context;
  // Kept with the order it was opened on: another order shown meanwhile closes it.
  const [opened, setOpened] = useState<{ orderId: string; kind: 'name' | 'note' } | null>(null);
  const dialog = order && opened?.orderId === order.id ? opened.kind : null;
  const setDialog = (kind: 'name' | 'note' | null) => setOpened(order && kind ? { orderId: order.id, kind } : null);
  let first;
  let second = null;
  if (order === null && offlineOrder !== null) {
    const refused = offlineOrder.status === 'rejected';
    first = (
      <>
        <span className={refused ? 'badge badge--danger' : 'badge badge--warning'}>{t(refused ? 'corvanto.order.replay_refused_badge' : 'corvanto.order.offline_badge')}</span>
        <span>{place(offlineOrder, t)}</span>
        <PricedFrom priceListId={offlineOrder.priceListId} />
      </>
    );
  } else if (order !== null) {
    const badge = SETTLED_BADGE[order.status] ?? ['corvanto.order.settled_badge', 'success'];
    const open = order.status === 'open';
    first = (
      <>
        <h1 className="order-header__label">{t('corvanto.order.number', { n: orderLabel(order) })}</h1>
        <PricedFrom priceListId={order.priceListId} />
        {open && mirror ? mirror(order.id) : null}
        {open ? (
          <OpenOrderIdentity order={order} onName={() => setDialog('name')} />
        ) : (
          <>
            <span>{place(order, t)}</span>
            <span className={`badge badge--${badge[1]}`}>{t(badge[0])}</span>
          </>
        )}
        {/* One place in the tree, open or paid: the payment that settles the order keeps the
            control (and its settings) rather than mounting another one in the frame of "Paid". */}
        {open || order.status === 'closed' ? <OrderTypeControl order={order} /> : null}
      </>
    );
    second = open ? <OpenOrderControls order={order} onNote={() => setDialog('note')} /> : <SaleEarned order={order} />;
  } else {
    first = <span className="order-header__label">{t('corvanto.order.no_open_order')}</span>;
  }
  return (
    <header className="order-header">
      <div className="order-header__row">
        {first}
        <KioskPauseButton submit={submit} />
      </div>
      <div className="order-header__row">{second}</div>
      {order && dialog === 'name' ? <TabNameDialog current={order.tabName ?? ''} orderId={order.id} onClose={() => setDialog(null)} /> : null}
      {order && dialog === 'note' ? <OrderNoteDialog current={order.note} orderId={order.id} onClose={() => setDialog(null)} /> : null}
    </header>
  );
}
