// One bridge order as the ordering service recorded it: who, what, how it went and how it ended.
import { formatDateTime } from '../../format/dates';
import { formatMoneyIn } from '../../format/money';
import { useT } from '../../i18n/react';
import { ORDER_STATES, type BridgeOrder } from '../../intake/records';
import { platformLabel } from '../../platform/platforms';
import { TillDialog } from '../../ui/Dialog';
import { brandBadge, endReason, reviewText } from './orders';

const H = 'corvanto.listing_orders.';

export function OrderDetails({ order, venue, onClose }: { order: BridgeOrder; venue: string; onClose: () => void }) {
  const { t } = useT();
  const code = order.displayCode ? `#${order.displayCode}` : order.externalId;
  const ended = endReason(order);
  const review = reviewText(order.review);
  const currency = order.totals.currency.toUpperCase();
  // A state the bridge adds later shows as it sent it.
  const stateText = (state: string) => (ORDER_STATES.some((s) => s === state) ? t(`${H}state_${state}`) : state);
  return (
    <TillDialog title={code} onClose={onClose} wide
      footer={<button type="button" className="till-button till-button--outline" onClick={onClose}>{t(`${H}close_details`)}</button>}>
      <div className="listing-orders__details">
        <p>{brandBadge(order.platformBrand) ?? platformLabel(order.platform)} · {venue} · {code} · {stateText(order.state)}</p>
        {ended ? <p role="note">{t(ended.kind === 'venue' ? `${H}rejected_by_venue` : `${H}end_reason`, { reason: ended.reason })}</p> : null}
        {(order.stateHistory ?? []).length > 0 ? (
          <section aria-label={t(`${H}timeline`)}>
            <h3>{t(`${H}timeline`)}</h3>
            <ol>{order.stateHistory!.map((s, i) => <li key={i}>{formatDateTime(s.at)} · {stateText(s.state)}</li>)}</ol>
          </section>
        ) : null}
        <dl className="listing-orders__facts">
          <dt>{t('corvanto.kds.customer')}</dt><dd>{order.customer.name?.trim() || t(`${H}name_withheld`)}</dd>
          {order.customer.phone ? <><dt>{t('corvanto.customers.form.phone')}</dt><dd>{order.customer.phone}</dd></> : null}
          {order.customer.note ? <><dt>{t('corvanto.customers.form.note')}</dt><dd>{order.customer.note}</dd></> : null}
          {review ? <><dt>★</dt><dd>{review}{order.review?.comment ? ` — ${order.review.comment}` : ''}</dd></> : null}
        </dl>
        {order.paymentType === 'cash_on_delivery' ? <p role="note">{t(`${H}cash_note`)}</p> : null}
        {order.isPreOrder ? <p role="note">{t(`${H}preorder_note`, { time: formatDateTime(order.scheduledFor ?? order.placedAt) })}</p> : null}
        <section aria-label={t('corvanto.kiosk.items')}>
          <h3>{t('corvanto.kiosk.items')}</h3>
          <ul className="listing-orders__items">
            {order.items.map((line, i) => (
              <li key={`${line.externalId}-${i}`}>
                <span>{line.quantity} × {line.name}</span> <span>{formatMoneyIn(line.unitPrice * line.quantity, currency)}</span>
                {line.modifiers.length > 0 ? (
                  <ul>{line.modifiers.map((m, j) => <li key={j}>+ {m.name}{m.price ? ` ${formatMoneyIn(m.price, currency)}` : ''}</li>)}</ul>
                ) : null}
                {line.notes ? <div>{line.notes}</div> : null}
              </li>
            ))}
          </ul>
          <p><strong>{formatMoneyIn(order.totals.grandTotal, currency)}</strong></p>
        </section>
      </div>
    </TillDialog>
  );
}

