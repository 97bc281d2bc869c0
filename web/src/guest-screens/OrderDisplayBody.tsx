// The guest's view of one order: the idle picture, the lines with their discounts and comps, the
// order's discounts and charges while it is rung up, or the thank-you once it is paid. Drawn by the customer display and by the till's mirror of it.
import { useState, type Ref } from 'react';

import { useShareOf, shareLineText, sharePartText, type ShareOf } from '../documents/share';
import { chargeDetail } from '../format/charges';
import { formatMoney } from '../format/money';
import type { DiscountView, OrderChargeView, OrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { product } from '../skin/product';
import { chargeEffect, guestRows, type GuestLine } from './guest-rows';
import type { OrderDisplayConfig } from '../venue/display-settings';
import type { DisplayMember, DisplayMemberProgram } from './member';
import './guest-screens.css';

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

function Row({ label, amountMinor, className = 'display-order__row' }: { label: string; amountMinor: number; className?: string }) {
  return (
    <div className={className}>
      <span>{label}</span>
      <span>{amountMinor < 0 ? `−${formatMoney(-amountMinor)}` : formatMoney(amountMinor)}</span>
    </div>
  );
}

/** A discount in the order panel's words: "− order 10% (Regular guest)". */
function discountLabel(discount: DiscountView, t: (key: string) => string): string {
  const scope = t(discount.orderItemId === null ? 'corvanto.order.discount_scope_order' : 'corvanto.order.discount_scope_line');
  const rate = discount.kind === 'percent' ? ` ${discount.value / 100}%` : '';
  return `− ${scope}${rate}${discount.reason ? ` (${discount.reason})` : ''}`;
}

function ChargeRow({ charge, guests }: { charge: OrderChargeView; guests: number | null }) {
  const { t } = useT();
  const detail = chargeDetail(charge, guests, t);
  return <Row label={`${charge.kind === 'discount' ? '− ' : ''}${charge.label}${detail ? ` · ${detail}` : ''}`} amountMinor={chargeEffect(charge)} />;
}

function Line({ line, showModifiers }: { line: Extract<GuestLine, { kind: 'item' }>; showModifiers: boolean }) {
  const { t } = useT();
  const { item } = line;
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
      {line.adjustments.map(({ adjustment, amountMinor }) => (
        <Row
          key={adjustment.id}
          className="display-order__row display-order__adjustment"
          label={adjustment.kind === 'comp' ? `− ${t('corvanto.status.comped')}` : discountLabel(adjustment.discount, t)}
          amountMinor={amountMinor}
        />
      ))}
    </li>
  );
}

/** A part of a split bill: what it is a share of, and the whole order's lines once. */
function ShareLine({ line, share }: { line: Extract<GuestLine, { kind: 'share' }>; share: ShareOf | null }) {
  const { t } = useT();
  return (
    <li className="display-order__line">
      <Row label={share ? `${line.name} · ${sharePartText(share, t, 'screen')}` : line.name} amountMinor={line.amountMinor} />
      {(share?.lines ?? []).map((whole, i) => (
        <div key={i} className="display-order__modifier">
          {shareLineText(whole)}
        </div>
      ))}
    </li>
  );
}

function memberCount(program: DisplayMemberProgram, t: (key: string, values?: Record<string, unknown>) => string): string {
  if (program.unitLabel) return t('corvanto.display.member_count_custom', { unit: program.unitLabel, count: program.units });
  return t(`corvanto.display.member_count_${program.unit}`, { count: program.units });
}

/** The member's greeting above the lines: the first name and what there is to spend per programme. */
function MemberGreeting({ member }: { member: DisplayMember }) {
  const { t } = useT();
  return (
    <header className="display-member">
      <h2 className="display-member__hello">{t('corvanto.display.member_hello', { name: member.firstName })}</h2>
      {member.programs.map((program) => (
        <p key={program.id} className="display-member__program">
          <span>{program.name}</span> <span className="display-member__count">{memberCount(program, t)}</span>
        </p>
      ))}
    </header>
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
  /** The member's greeting, for an open order whose customer is a member. */
  member?: DisplayMember | null;
};

export function OrderDisplayBody({ order, venueName, config, signature, listRef, onListScroll, member = null }: OrderDisplayBodyProps) {
  const { t } = useT();
  const share = useShareOf(order);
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
  const rows = guestRows(order);
  return (
    <div className="display-order">
      {member ? <MemberGreeting member={member} /> : null}
      <ul className="display-order__lines" ref={listRef} onScroll={onListScroll ? (e) => onListScroll(e.currentTarget) : undefined}>
        {rows.lines.map((line) =>
          line.kind === 'share' ? (
            <ShareLine key={line.id} line={line} share={share} />
          ) : (
            <Line key={line.item.id} line={line} showModifiers={config.showModifiers} />
          ),
        )}
      </ul>
      <div className="display-order__foot">
        {rows.orderDiscounts.map((discount) => (
          <Row key={discount.id} label={discountLabel(discount, t)} amountMinor={-discount.amountMinor} />
        ))}
        {rows.charges.map((charge) => (
          <ChargeRow key={charge.chargeId} charge={charge} guests={order.guestCount} />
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
