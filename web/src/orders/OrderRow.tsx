// One order in the list: number and receipt, status, name and what it holds, its age and money.
import { formatTimeOnly } from '../format/dates';
import { formatMoney } from '../format/money';
import type { OrderListRow } from '../generated/records';
import { useT } from '../i18n/react';
import { platformLabel } from '../platform/platforms';
import { ageText, moneyNotes, orderNumberText, receiptText, rowMeta, rowName, statusBadge } from './list';

export function OrderRow({ row, now, selected, server, onOpen, buttonRef }: {
  row: OrderListRow;
  now: number;
  selected: boolean;
  server: (staffId: string) => string;
  onOpen: () => void;
  buttonRef: (el: HTMLButtonElement | null) => void;
}) {
  const { t } = useT();
  const number = orderNumberText(row);
  const receipt = receiptText(row);
  const badge = statusBadge(row.status, t);
  const notes = moneyNotes(row, t, formatMoney);
  return (
    <button
      type="button"
      ref={buttonRef}
      className={selected ? 'order-row order-row--selected' : 'order-row'}
      aria-current={selected ? 'true' : undefined}
      aria-label={number}
      aria-describedby={`order-row-${row.id}`}
      onClick={onOpen}
    >
      <span className="order-row__number">
        {number}
        {receipt ? <small className="order-row__receipt">{receipt}</small> : null}
      </span>
      <span id={`order-row-${row.id}`} className="order-row__body">
        <span className="order-row__top">
          <span className={`badge badge--${badge.tone === 'positive' ? 'success' : badge.tone}`}>{badge.text}</span>
          {row.arrivingFrom ? <span className="badge badge--warning">{t('corvanto.orders.arriving', { device: row.arrivingFrom })}</span> : null}
          {row.fiscalExpected > 0 && row.fiscalMissing > 0 ? <span className="badge badge--warning">{t('corvanto.orders.no_fiscal')}</span> : null}
          <span className="order-row__name">
            {row.platform ? <span className="order-row__platform">{platformLabel(row.platform)} </span> : null}
            {rowName(row, t)}
            {row.platform ? <span className="order-row__bridge" role="img" title={t('corvanto.orders.via_bridge')} aria-label={t('corvanto.orders.via_bridge')}> ⇄</span> : null}
          </span>
        </span>
        <span className="order-row__meta">{rowMeta(row, t, server)}</span>
      </span>
      <span className="order-row__side">
        <span className="order-row__age">{ageText(row.openedAt, now, t, formatTimeOnly)}</span>
        <span className={row.status === 'voided' ? 'order-row__total order-row__total--struck' : 'order-row__total'}>{formatMoney(row.totalMinor)}</span>
        {notes ? <span className="order-row__notes">{notes}</span> : null}
      </span>
    </button>
  );
}
