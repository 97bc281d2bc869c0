// A queued order on the handheld: the bar at the foot of the order view and its sheet, for an
// order this device holds while the master is away.
import { formatMoney } from '../format/money';
import { useT } from '../i18n/react';
import { QueuedChargesNote, ReplayRefusalView } from '../offline/ReplayRefusalView';
import { canSend, isRefused, queuedTotal } from '../offline/refusals';
import { ConfirmButton } from '../ui/ConfirmButton';
import type { TillState } from '../till/order-state';

function useQueuedSend(state: TillState) {
  const { offlineOrder, submit, busy, run } = state.context;
  return {
    sending: busy === 'send',
    send: () =>
      void run('send', async () => {
        if (!offlineOrder) return;
        await submit('order.send', { orderId: offlineOrder.localOrderId });
      }),
  };
}

export function QueuedCartBar({ state, onOpen }: { state: TillState; onOpen: () => void }) {
  const { t } = useT();
  const view = state.context.offlineOrder;
  const { sending, send } = useQueuedSend(state);
  if (!view) return null;
  return (
    <div className="handheld__cart">
      <button type="button" className="till-button till-button--outline handheld__cart-open" onClick={onOpen}>
        {t('corvanto.handheld.items', { count: view.items.length })} · {formatMoney(queuedTotal(view))}
      </button>
      {state.context.settings.kitchenScreens ? (
        <button type="button" className="till-button till-button--primary" disabled={!canSend(view) || sending} onClick={send}>
          {sending ? t('corvanto.order.working') : view.sentToKitchen ? t('corvanto.handheld.sent') : t('corvanto.order.send_to_kitchen')}
        </button>
      ) : null}
    </div>
  );
}

export function QueuedOrderSheet({ state, onClose, onTables }: { state: TillState; onClose: () => void; onTables: () => void }) {
  const { t } = useT();
  const view = state.context.offlineOrder;
  const { sending, send } = useQueuedSend(state);
  if (!view) return null;
  const refused = isRefused(view);
  const title = view.tableId ? t('corvanto.table', { id: view.tableId }) : (view.tabName ?? t('corvanto.order.queued_offline'));
  return (
    <div className="handheld__sheet" role="dialog" aria-label={title}>
      <h2>{title}</h2>
      <span className={refused ? 'handheld__badge handheld__badge--danger' : 'handheld__badge handheld__badge--warn'}>
        {t(refused ? 'corvanto.order.replay_refused_badge' : 'corvanto.order.offline_badge')}
      </span>
      {refused ? <ReplayRefusalView view={view} /> : null}
      {view.items.length === 0 ? <p className="handheld__hint">{t('corvanto.handheld.no_items')}</p> : null}
      <ul className="handheld__lines">
        {view.items.map((item, i) => (
          <li key={i} className={item.refusal ? 'handheld__line handheld__line--refused' : 'handheld__line'}>
            <div>
              <strong>{item.qty} × {item.name}</strong>
              {item.refusal ? null : <small className="handheld__amber">{t('corvanto.order.queued_offline')}</small>}
            </div>
            <span>{formatMoney(item.lineTotalMinor)}</span>
          </li>
        ))}
      </ul>
      <QueuedChargesNote view={view} />
      <p className="handheld__total">
        <span>{t('corvanto.handheld.total')}</span> <strong>{formatMoney(queuedTotal(view))}</strong>
      </p>
      {state.context.settings.kitchenScreens ? (
        view.sentToKitchen ? (
          <p role="status">{t('corvanto.handheld.queued_sent')}</p>
        ) : (
          <button type="button" className="till-button till-button--primary" disabled={!canSend(view) || sending} onClick={send}>
            {sending ? t('corvanto.order.working') : t('corvanto.order.send_to_kitchen')}
          </button>
        )
      ) : null}
      <div className="handheld__sheet-acts">
        <button type="button" className="till-button till-button--outline" onClick={onTables}>{t('corvanto.handheld.back_tables')}</button>
        <ConfirmButton
          onConfirm={() => void state.dismissOffline(view.localOrderId).then((gone) => gone && onTables())}
        >
          {t('corvanto.order.discard')}
        </ConfirmButton>
        <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.close')}</button>
      </div>
    </div>
  );
}
