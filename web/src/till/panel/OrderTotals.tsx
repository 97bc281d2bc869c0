// The order's discounts, charges, payments and total under its lines. Each payment is listed here
// once, with its tip, refunds and receipt numbers, and the buttons that add a number or refund it.
import { useState } from 'react';

import { chargeDetail } from '../../format/charges';
import { formatMoney } from '../../format/money';
import type { OfflineOrderView, OrderView, TenderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { platformLabel } from '../../platform/platforms';
import { useTill } from '../../order/context';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { RemoveChargeButton } from '../adjust/controls';
import { ReferenceDialog, RefundDialog } from '../../order/pay-dialogs';
import type { PaymentOption } from '../../order/pay-math';
import { usePaySettings } from '../../order/pay-settings';
import { refundableOf } from '../../documents/return-math';

const countable = (status: string) => status !== 'voided' && status !== 'comped';

export function itemCount(order: OrderView | null, offline: OfflineOrderView | null): number {
  if (order) return order.items.filter((l) => countable(l.status)).reduce((sum, l) => sum + l.qty, 0);
  return offline ? offline.items.reduce((sum, l) => sum + l.qty, 0) : 0;
}

type Translate = (key: string, values?: Record<string, unknown>) => string;

/** An option id as words when no configured option carries it: "gift-card_2" reads "Gift Card 2". */
const idWords = (id: string) =>
  id
    .split(/[-_ ]+/)
    .filter((w) => w !== '')
    .map((w) => w[0]!.toUpperCase() + w.slice(1))
    .join(' ');

/** The payment's method as staff know it: the configured option's label, else the method's name. */
export function tenderLabel(tender: Pick<TenderView, 'method' | 'methodId'>, options: PaymentOption[], t: Translate): string {
  if (tender.methodId !== null) return options.find((o) => o.id === tender.methodId)?.label ?? idWords(tender.methodId);
  const key = `corvanto.method.${tender.method}`;
  return t(key) === key ? tender.method : t(key);
}

/** The payment's row text: method, platform, amount, tip, refunds and receipt numbers. */
export function tenderText(tender: TenderView, label: string, t: Translate): string {
  let text = label;
  if (tender.platform) text += ` (${platformLabel(tender.platform)})`;
  text += ` ${formatMoney(tender.amountMinor - tender.changeMinor)}`;
  if (tender.tipMinor > 0) text += ` ${t('corvanto.order.tip_suffix', { amount: formatMoney(tender.tipMinor) })}`;
  if (tender.refundedMinor > 0) text += ` (${t('corvanto.order.refunded_suffix', { amount: formatMoney(tender.refundedMinor) })})`;
  if (tender.fiscalReceiptRef) text += ` · ${t('corvanto.order.fiscal_ref', { ref: tender.fiscalReceiptRef })}`;
  if (tender.terminalReceiptRef) text += ` · ${t('corvanto.order.terminal_ref', { ref: tender.terminalReceiptRef })}`;
  return text;
}

type Open = { kind: 'refund' | 'terminal' | 'fiscal'; tender: TenderView };

function TenderRows({ order }: { order: OrderView }) {
  const { t } = useT();
  const settings = usePaySettings();
  const [open, setOpen] = useState<Open | null>(null);
  const close = () => setOpen(null);
  const labelOf = (tender: TenderView) => tenderLabel(tender, settings.options, t);
  return (
    <>
      <ul className="pay-tenders" aria-label={t('corvanto.order.payments')}>
        {order.tenders.map((tender) => {
          const label = labelOf(tender);
          const amount = formatMoney(tender.amountMinor - tender.changeMinor);
          const platform = tender.method === 'platform';
          return (
            <li key={tender.id}>
              <span>{tenderText(tender, label, t)}</span>
              {tender.method === 'card' && tender.terminalReceiptRef === null ? (
                <button type="button" className="till-button" aria-label={t('corvanto.order.terminal_ref_named', { tender: label, amount })} onClick={() => setOpen({ kind: 'terminal', tender })}>
                  {t('corvanto.order.terminal_ref_button')}
                </button>
              ) : null}
              {tender.fiscalPath === 'manual' && tender.fiscalReceiptRef === null ? (
                <button type="button" className="till-button" aria-label={t('corvanto.order.fiscal_named', { tender: label, amount })} onClick={() => setOpen({ kind: 'fiscal', tender })}>
                  {t('corvanto.order.fiscal_number_button')}
                </button>
              ) : null}
              {/* A deposit is given back where it was taken, with its pre-order. */}
              {refundableOf(tender) > 0 && tender.method !== 'deposit' ? (
                <button
                  type="button"
                  className="till-button"
                  aria-label={t(platform ? 'corvanto.order.record_platform_refund_named' : 'corvanto.order.refund_named', { tender: label, amount })}
                  onClick={() => setOpen({ kind: 'refund', tender })}
                >
                  {t(platform ? 'corvanto.order.record_platform_refund' : 'corvanto.order.refund')}
                </button>
              ) : null}
            </li>
          );
        })}
      </ul>
      {open?.kind === 'refund' ? <RefundDialog tender={open.tender} label={labelOf(open.tender)} chips={settings.refundChips} options={settings.options} onClose={close} /> : null}
      {open?.kind === 'terminal' || open?.kind === 'fiscal' ? <ReferenceDialog tender={open.tender} kind={open.kind} onClose={close} /> : null}
    </>
  );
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
        .map((c) => {
          const detail = order ? chargeDetail(c, order.guestCount, t) : null;
          return (
            <p key={c.chargeId} className={c.removed ? 'order-totals__row order-totals__row--removed' : 'order-totals__row'}>
              <span>
                {c.kind === 'discount' ? '− ' : ''}
                {c.label}
                {detail ? ` · ${detail}` : ''}
              </span>
              <span>{c.kind === 'discount' ? `−${formatMoney(c.amountMinor)}` : formatMoney(c.amountMinor)}</span>
              {order ? <RemoveChargeButton order={order} charge={c} /> : null}
            </p>
          );
        })}
      {order && order.tenders.length > 0 ? <TenderRows order={order} /> : null}
      <p className="order-totals__total">
        <span>{t('corvanto.order.total_items', { count: itemCount(order, offline) })}</span>
        <strong>{formatMoney(total)}</strong>
      </p>
    </div>
  );
}
