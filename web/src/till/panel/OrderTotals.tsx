// The order's discounts, charges, payments and total under its lines.
import { formatMoney } from '../../format/money';
import type { OfflineOrderView, OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { useTill } from '../context';
import { ConfirmButton } from './ConfirmButton';
import { RemoveChargeButton } from '../adjust/controls';

const countable = (status: string) => status !== 'voided' && status !== 'comped';

export function itemCount(order: OrderView | null, offline: OfflineOrderView | null): number {
  if (order) return order.items.filter((l) => countable(l.status)).reduce((sum, l) => sum + l.qty, 0);
  return offline ? offline.items.reduce((sum, l) => sum + l.qty, 0) : 0;
}

export function OrderTotals({ order, offline }: { order: OrderView | null; offline: OfflineOrderView | null }) {
  const { t } = useT();
  const { submit, busy } = useTill();
  const total = order ? order.totalMinor : (offline?.items ?? []).filter((l) => l.refusal === null).reduce((sum, l) => sum + l.lineTotalMinor, 0);
  return (
    <div className="order-totals">
      {(order?.discounts ?? []).map((d) => (
        <p key={d.id} className="order-totals__row">
          <span>
            {'− '}
            {t(d.orderItemId === null ? 'corvanto.order.discount_scope_order' : 'corvanto.order.discount_scope_line')}
            {d.kind === 'percent' ? ` ${d.value / 100}%` : ''}
            {d.reason ? ` (${d.reason})` : ''}
          </span>
          <span>−{formatMoney(d.amountMinor)}</span>
          {order?.status === 'open' ? (
            <ConfirmButton className="till-button till-button--step" label={t('common.remove')} disabled={busy !== null} onConfirm={() => void submit('discount.remove', { discountId: d.id })}>
              ×
            </ConfirmButton>
          ) : null}
        </p>
      ))}
      {(order?.charges ?? [])
        .filter((c) => !(c.removed && c.chargeId === 'loyalty_tier'))
        .map((c) => (
          <p key={c.chargeId} className={c.removed ? 'order-totals__row order-totals__row--removed' : 'order-totals__row'}>
            <span>
              {c.kind === 'discount' ? '− ' : ''}
              {c.label}
            </span>
            <span>{c.kind === 'discount' ? `−${formatMoney(c.amountMinor)}` : formatMoney(c.amountMinor)}</span>
            {order ? <RemoveChargeButton order={order} charge={c} /> : null}
          </p>
        ))}
      {(order?.tenders ?? []).map((tender) => (
        <p key={tender.id} className="order-totals__row">
          <span>{t(`corvanto.method.${tender.method}`) === `corvanto.method.${tender.method}` ? tender.method : t(`corvanto.method.${tender.method}`)}</span>
          <span>{formatMoney(tender.amountMinor - tender.changeMinor)}</span>
        </p>
      ))}
      <p className="order-totals__total">
        <span>{t('corvanto.order.total_items', { count: itemCount(order, offline) })}</span>
        <strong>{formatMoney(total)}</strong>
      </p>
    </div>
  );
}
