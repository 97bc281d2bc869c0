// Taking goods back from a finished order: which lines come back, what they were paid, and the
// refund shared over the order's own payments, newest first, cash rounded to the venue's step.
import { useState } from 'react';

import { formatBusinessDate } from '../../format/dates';
import { formatMoney, moneyInputText, moneySettings } from '../../format/money';
import type { OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { useTodayBusinessDate } from '../../platform/business-date';
import { useTill } from '../context';
import { TillDialog } from '../../ui/Dialog';
import { orderLabel } from '../../format/order-label';
import { minorOfText, type PaymentOption } from '../pay-math';
import { DepositMethodChoice, refundMethodOf } from '../pay-dialogs';
import { allocate, paidPerLine, refundableTotal, returnHandBack, suggestedRefund } from '../../documents/return-math';
import { isolateLtr } from '../../i18n/i18n';

/** Whole calendar days from one "YYYY-MM-DD" to another. */
const daysBetween = (from: string, to: string) => Math.round((Date.parse(`${to}T00:00:00Z`) - Date.parse(`${from}T00:00:00Z`)) / 86_400_000) || 0;

export function ReturnDialog({ order, windowDays, options, onClose }: { order: OrderView; windowDays: number; options: readonly PaymentOption[]; onClose: () => void }) {
  const { t } = useT();
  const { submit, run, busy } = useTill();
  const money = moneySettings();
  const returnable = order.items.filter((l) => l.status !== 'voided' && l.status !== 'comped' && l.qtyMilli - l.returnedMilli > 0);
  const [back, setBack] = useState<Record<string, number>>({});
  const [shelf, setShelf] = useState<boolean | null>(null);
  const [perLine, setPerLine] = useState<Record<string, boolean>>({});
  const [reason, setReason] = useState('');
  const [typed, setTyped] = useState<string | null>(null);
  const [picked, setPicked] = useState<PaymentOption | null>(null);

  const paid = paidPerLine(order.items, order.discounts);
  const returning = returnable.filter((l) => (back[l.id] ?? 0) > 0).map((l) => ({ orderItemId: l.id, qtyMilli: back[l.id] ?? 0, soldMilli: l.qtyMilli }));
  const suggested = suggestedRefund(paid, returning);
  const payments = order.tenders;
  const refundable = refundableTotal(payments);
  const amount = typed === null ? Math.min(suggested, refundable) : minorOfText(typed, money.digits);
  const allocation = allocate(amount, payments);
  const toDeposit = allocation.refunds.some((r) => r.method === 'deposit');
  // A deposit's share goes back by the option picked for it, and is rounded as that option is.
  const hand = returnHandBack({ ...allocation, refunds: allocation.refunds.map((r) => (r.method === 'deposit' ? { ...r, method: picked?.kind ?? r.method } : r)) }, money.cashRounding);
  const asksShelf = returning.some((r) => order.items.find((l) => l.id === r.orderItemId)?.movesStock);

  // The sale's age counts business days, as the day's figures do.
  const today = useTodayBusinessDate();
  const age = today === null ? null : daysBetween(order.businessDate, today);
  const ready =
    returning.length > 0 && reason.trim() !== '' && (!asksShelf || shelf !== null) && amount >= 0 && allocation.short === 0 && (amount === 0 || !hand.impossible) && (!toDeposit || picked !== null) && busy === null;

  const confirm = () => {
    if (!ready) return;
    const lines = returning.map((r) => {
      const line = order.items.find((l) => l.id === r.orderItemId);
      return { orderItemId: r.orderItemId, qtyMilli: r.qtyMilli, restock: !!line?.movesStock && (perLine[r.orderItemId] ?? shelf ?? false) };
    });
    const refunds = amount > 0 ? allocation.refunds.map((r) => ({ originalTenderId: r.originalTenderId, amountMinor: r.amountMinor, ...(r.method === 'deposit' ? refundMethodOf(picked) : {}) })) : [];
    onClose();
    void run('return', () => submit('return.apply', { orderId: order.id, lines, refunds, reason: reason.trim() }, t('corvanto.order.return_items_act')));
  };

  const step = (id: string, by: number, left: number) => setBack((b) => ({ ...b, [id]: Math.max(0, Math.min(left, (b[id] ?? 0) + by)) }));
  let note = allocation.short > 0 ? t('corvanto.order.return_short', { max: formatMoney(refundable) }) : t('corvanto.order.return_suggested', { suggested: formatMoney(suggested) });
  if (amount > 0 && hand.impossible) note = t('corvanto.order.refund_nothing');
  const rounding = hand.total - amount;
  return (
    <TillDialog
      title={t('corvanto.order.return_title', { number: isolateLtr(orderLabel(order)) })}
      onClose={onClose}
      wide
      cancel="till-plain"
      footer={
        <button type="button" className="till-button till-button--danger" disabled={!ready} onClick={confirm}>
          {t('corvanto.order.return_button', { amount: formatMoney(amount > 0 ? hand.total : amount) })}
        </button>
      }
    >
      <p>{age === null ? null : age === 0 ? t('corvanto.order.sold_today') : t('corvanto.order.sold_days_ago', { date: formatBusinessDate(order.businessDate), count: age })}</p>
      {age !== null && age > windowDays ? <p className="badge badge--warning">{t('corvanto.order.return_late', { count: windowDays })}</p> : null}
      <ul className="pay-list">
        {returnable.map((line) => {
          const left = line.qtyMilli - line.returnedMilli;
          const sold = line.measure ? `${line.qtyMilli / 1000} ${line.measure}` : String(line.qty);
          const chosen = back[line.id] ?? 0;
          return (
            <li key={line.id}>
              <span className="pay-list__name">{line.name}</span>
              <small>
                {line.returnedMilli > 0
                  ? t('corvanto.order.return_line_returned', { sold, returned: line.returnedMilli / 1000 })
                  : t('corvanto.order.return_line_paid', { sold, paid: formatMoney(paid.get(line.id) ?? 0) })}
              </small>
              {line.measure ? (
                <label className="pay-check">
                  <input type="checkbox" checked={chosen > 0} onChange={(e) => setBack((b) => ({ ...b, [line.id]: e.currentTarget.checked ? left : 0 }))} />
                  <span>{t('corvanto.order.return_all_of', { name: line.name })}</span>
                </label>
              ) : (
                <span className="pay-stepper">
                  <button type="button" className="till-button till-button--step" aria-label={t('corvanto.order.return_fewer', { name: line.name })} disabled={chosen <= 0} onClick={() => step(line.id, -1000, left)}>
                    −
                  </button>
                  <span>{chosen / 1000}</span>
                  <button type="button" className="till-button till-button--step" aria-label={t('corvanto.order.return_more', { name: line.name })} disabled={chosen + 1000 > left} onClick={() => step(line.id, 1000, left)}>
                    +
                  </button>
                </span>
              )}
              {line.movesStock && chosen > 0 && shelf !== null ? (
                <label className="pay-check">
                  <input type="checkbox" checked={perLine[line.id] ?? shelf} onChange={(e) => setPerLine((p) => ({ ...p, [line.id]: e.currentTarget.checked }))} />
                  <span>{t('corvanto.order.back_on_shelf')}</span>
                </label>
              ) : null}
            </li>
          );
        })}
      </ul>
      <label className="pay-field">
        <span>{t('corvanto.order.money_back')}</span>
        <input inputMode="decimal" value={typed ?? moneyInputText(amount, money.digits)} onChange={(e) => setTyped(e.currentTarget.value)} />
      </label>
      <p className="pay-view__note" role={allocation.short > 0 || (amount > 0 && hand.impossible) ? 'alert' : 'status'}>
        {note}
      </p>
      {amount > 0 && !hand.impossible && rounding !== 0 ? (
        <p className="pay-view__note">
          {t(rounding > 0 ? 'corvanto.order.refund_asked_up' : 'corvanto.order.refund_asked_down', { asked: formatMoney(amount), amount: formatMoney(hand.total), delta: formatMoney(Math.abs(rounding)) })}
        </p>
      ) : null}
      {toDeposit ? <DepositMethodChoice options={options} picked={picked} onPick={setPicked} /> : null}
      {asksShelf ? (
        <div role="group" aria-label={t('corvanto.order.shelf_question')}>
          <p>{t('corvanto.order.shelf_question')}</p>
          <button type="button" className="till-button" aria-pressed={shelf === true} onClick={() => { setShelf(true); setPerLine({}); }}>
            {t('corvanto.order.shelf_yes')}
          </button>
          <button type="button" className="till-button" aria-pressed={shelf === false} onClick={() => { setShelf(false); setPerLine({}); }}>
            {t('corvanto.order.shelf_no')}
          </button>
        </div>
      ) : null}
      <label className="pay-field">
        <span>{t('corvanto.order.return_why')}</span>
        <input value={reason} onChange={(e) => setReason(e.currentTarget.value)} onKeyDown={(e) => e.key === 'Enter' && confirm()} />
      </label>
    </TillDialog>
  );
}
