// The guest's view of one order: the idle picture, the lines and charges while it is rung up, or
// the thank-you once it is paid. Drawn by the customer display and by the till's mirror of it.
import { useState, type Ref } from 'react';

import { formatMoney } from '../format/money';
import type { OrderChargeView, OrderItemView, OrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { product } from '../skin/product';
import type { OrderDisplayConfig } from './settings';
import './displays.css';

type IdleProps = { showLogo: boolean; logoUrl: string | null; venueName: string; idleLine: string; signatureLine: string | null };

export function IdleScreen({ showLogo, logoUrl, venueName, idleLine, signatureLine }: IdleProps) {
  const [logoLoaded, setLogoLoaded] = useState(false);
  return (
    <div className="display-idle">
      {showLogo && logoUrl ? (
        <img className="display-idle__logo" src={logoUrl} alt={venueName} hidden={!logoLoaded} onLoad={() => setLogoLoaded(true)} />
      ) : null}
      {showLogo && !logoUrl && venueName !== idleLine ? <h1 className="display-idle__name">{venueName}</h1> : null}
      <p className="display-idle__line">{idleLine}</p>
      {signatureLine ? <p className="display-idle__signature">{signatureLine}</p> : null}
    </div>
  );
}

function ChargeRow({ charge, guests }: { charge: OrderChargeView; guests: number }) {
  const { t } = useT();
  const discount = charge.kind === 'discount';
  let detail: string | null = null;
  if (charge.basis === 'percent' && charge.percentBp !== null) {
    detail = t('corvanto.order.charge_percent_detail', { rate: charge.percentBp / 100 });
  } else if (charge.basis === 'fixed_per_guest' && charge.unitAmountMinor !== null) {
    detail = `${formatMoney(charge.unitAmountMinor)} × ${t('corvanto.order.guests_n', { count: Math.max(1, guests) })}`;
  } else if (charge.basis === 'fixed_per_order') {
    detail = t('corvanto.order.charge_per_order_detail');
  }
  const amount = formatMoney(Math.abs(charge.amountMinor));
  return (
    <div className="display-order__row">
      <span>
        {discount ? '− ' : ''}
        {charge.label}
        {detail ? ` · ${detail}` : ''}
      </span>
      <span>{discount ? `−${amount}` : amount}</span>
    </div>
  );
}

function Line({ item, showModifiers }: { item: OrderItemView; showModifiers: boolean }) {
  const { t } = useT();
  return (
    <li className="display-order__line">
      <div className="display-order__row">
        <span>
          <span className="display-order__qty">{item.qty}×</span> {item.name}
        </span>
        <span>{formatMoney(item.lineTotalMinor)}</span>
      </div>
      {showModifiers
        ? item.modifiers.map((modifier) => (
            <div key={modifier.id} className="display-order__modifier">
              {modifier.kind === 'remove' ? `${t('corvanto.order.no_prefix')} ${modifier.name}` : `+ ${modifier.name}`}
            </div>
          ))
        : null}
    </li>
  );
}

export type OrderDisplayBodyProps = {
  order: OrderView | null;
  venueName: string;
  config: OrderDisplayConfig;
  signature: boolean;
  /** The scrolling list of lines, for its owner to scroll. */
  listRef?: Ref<HTMLUListElement>;
  onListScroll?: (list: HTMLUListElement) => void;
};

export function OrderDisplayBody({ order, venueName, config, signature, listRef, onListScroll }: OrderDisplayBodyProps) {
  const { t } = useT();
  if (!order) {
    return (
      <IdleScreen
        showLogo={config.showLogo}
        logoUrl={config.logoUrl}
        venueName={venueName}
        idleLine={config.idleText ?? venueName}
        signatureLine={signature ? t('corvanto.signature.powered_by', { name: product.name }) : null}
      />
    );
  }
  if (order.status === 'closed') {
    const change = order.tenders.reduce((sum, tender) => sum + tender.changeMinor, 0);
    return (
      <div className="display-thanks">
        <h1 className="display-thanks__text">{config.thanksText ?? t('corvanto.display.thanks')}</h1>
        <p className="display-thanks__total">{formatMoney(order.totalMinor)}</p>
        {change > 0 ? (
          <p className="display-thanks__change">
            {t('corvanto.display.change')} {formatMoney(change)}
          </p>
        ) : null}
      </div>
    );
  }
  const due = Math.max(0, order.totalMinor - order.paidMinor);
  return (
    <div className="display-order">
      <ul className="display-order__lines" ref={listRef} onScroll={onListScroll ? (e) => onListScroll(e.currentTarget) : undefined}>
        {order.items
          .filter((item) => item.status !== 'voided')
          .map((item) => (
            <Line key={item.id} item={item} showModifiers={config.showModifiers} />
          ))}
      </ul>
      <div className="display-order__foot">
        {order.charges
          .filter((charge) => !charge.removed)
          .map((charge) => (
            <ChargeRow key={charge.chargeId} charge={charge} guests={order.guestCount ?? 1} />
          ))}
        <div className="display-order__row display-order__total">
          <span>{t('corvanto.display.total')}</span>
          <span>{formatMoney(order.totalMinor)}</span>
        </div>
        {order.paidMinor > 0 ? (
          <div className="display-order__row">
            <span>{t('corvanto.display.paid')}</span>
            <span>{formatMoney(order.paidMinor)}</span>
          </div>
        ) : null}
        {order.paidMinor > 0 && due > 0 ? (
          <div className="display-order__row">
            <span>{t('corvanto.display.due')}</span>
            <span>{formatMoney(due)}</span>
          </div>
        ) : null}
      </div>
    </div>
  );
}
