// The actions under the order: a new order, sending to the kitchen and discarding an order nothing
// was done with. Payment and adjustment controls join this bar with the pay view.
import type { CommandPayloads } from '../../generated/records';
import { useT } from '../../i18n/react';
import type { TillState } from '../order-state';
import { PayActions } from '../pay/PayActions';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { useCourseLabel } from './OrderLines';
import { OrderDiscountButton, VoidOrderButton } from '../adjust/controls';
import { SplitControls } from '../split/SplitControls';

type Send = { payload: CommandPayloads['order.send']; label: string | null };

export function OrderActionBar({ state, onNewOrder, coursing, addingCourse }: {
  state: TillState;
  onNewOrder: () => void;
  coursing: boolean;
  addingCourse: number | null;
}) {
  const { t } = useT();
  const courseLabel = useCourseLabel();
  const { context, dismissOffline, clearOrder } = state;
  const { order, offlineOrder, canAct, busy, run, submit, settings } = context;
  const shown = order !== null || offlineOrder !== null;
  const settled = order !== null && order.status !== 'open';

  const pending = order ? order.items.filter((l) => l.status === 'pending') : [];
  const sendCount = order ? pending.length : offlineOrder && !offlineOrder.sentToKitchen ? offlineOrder.items.length : 0;

  let send: Send | null = null;
  if (order && coursing && addingCourse === null && pending.some((l) => l.course === null)) {
    send = { payload: { orderId: order.id, courses: [], withUncoursed: true }, label: t('corvanto.order.course_send_uncoursed') };
  } else if (order && coursing && pending.some((l) => l.course !== null)) {
    const lowest = Math.min(...pending.flatMap((l) => (l.course === null ? [] : [l.course])));
    send = { payload: { orderId: order.id, courses: [lowest], withUncoursed: true }, label: t('corvanto.order.course_send', { course: courseLabel(lowest) }) };
  } else if (order) {
    send = { payload: { orderId: order.id }, label: null };
  } else if (offlineOrder) {
    send = { payload: { orderId: offlineOrder.localOrderId }, label: null };
  }
  const sendText =
    busy === 'send' ? t('corvanto.order.working') : (send?.label ?? (sendCount > 0 ? t('corvanto.order.send_count', { count: sendCount }) : t('corvanto.order.send_to_kitchen')));

  const discardable = order !== null && order.status === 'open' && order.tenders.length === 0 && order.items.every((l) => l.status === 'pending' || l.status === 'no_kitchen');

  return (
    <div className={order?.status === 'open' ? 'order-actions order-actions--open' : 'order-actions'}>
      <button type="button" className={shown ? 'till-button till-button--outline' : 'till-button till-button--primary'} disabled={busy !== null || !state.settingsRead} onClick={onNewOrder}>
        {t('corvanto.order.new_order')}
      </button>
      <PayActions registerOpen={state.registerOpen} />
      {order ? <SplitControls order={order} /> : null}
      {settled ? (
        <p className="till__hint">
          {t(order.tenders.some((tender) => tender.amountMinor - tender.changeMinor > tender.refundedMinor) ? 'corvanto.order.settled_hint' : 'corvanto.order.settled_hint_no_refund')}
        </p>
      ) : (
        <>
          {settings.kitchenScreens && send ? (
            <button
              type="button"
              className={sendCount > 0 ? 'till-button till-button--primary' : 'till-button'}
              disabled={!canAct || sendCount === 0 || busy !== null}
              onClick={() => {
                const chosen = send;
                if (chosen) void run('send', () => submit('order.send', chosen.payload, chosen.label ?? 'order.send'));
              }}
            >
              {sendText}
            </button>
          ) : null}
          <OrderDiscountButton order={order} />
          {offlineOrder && !order ? (
            <ConfirmButton disabled={busy !== null} onConfirm={() => void dismissOffline(offlineOrder.localOrderId)}>
              {t('corvanto.order.discard')}
            </ConfirmButton>
          ) : discardable && order ? (
            <ConfirmButton
              className="till-button till-button--danger"
              disabled={busy !== null}
              onConfirm={() =>
                void run('discard', async () => {
                  if (await submit('order.close', { orderId: order.id })) clearOrder();
                })
              }
            >
              {t('corvanto.order.discard_order')}
            </ConfirmButton>
          ) : order ? (
            <VoidOrderButton order={order} />
          ) : null}
        </>
      )}
    </div>
  );
}
