// The pay view over the till's main area: payment option tiles, the amount (and tip) on the
// keypad, quick amounts, the rounding and fee notes, and "Apply payment". It sends what staff
// confirmed; the master counts the money and answers with the change.
import { useState } from 'react';
import { createPortal } from 'react-dom';
import { useNavigate } from 'react-router-dom';

import { commands } from '../../generated/bindings';
import type { CheckView, CommandPayloads, OrderView } from '../../generated/records';
import { decimalSeparatorChar, formatMoney, moneyInputText, moneySettings } from '../../format/money';
import { useT } from '../../i18n/react';
import { OrderMemberState } from '../customer/MemberBadge';
import { useCustomerSettings } from '../customer/settings';
import { useTill } from '../../order/context';
import { currentOrderStore } from '../../platform/current-order';
import { NumericKeypad } from '../../ui/NumericKeypad';
import { RegisterOpening } from './RegisterOpening';
import { BillDialog } from '../../order/receipts/ReceiptDialog';
import { showToast } from '../../platform/toasts';
import { openEntry, payFigures, pickEntry, quickAmounts, settleEntry, tapQuickAmount, typeEntry, type Owing, type PayEntry, type PaymentOption } from '../../order/pay-math';
import type { PaySettings } from '../../order/pay-settings';

const unpaid = (checks: readonly CheckView[]) => checks.filter((c) => c.amountMinor > c.paidMinor);

export function PayPanel({ order, checks, settings, registerOpen, chosenOptionId, onChooseOption, onChange, onClose, onMoveTo, onChecksChanged }: {
  order: OrderView;
  checks: CheckView[];
  settings: PaySettings;
  registerOpen: boolean | null;
  /** The option picked last, kept over the parts of a split bill; the first offered one without it. */
  chosenOptionId: string | null;
  onChooseOption: (optionId: string) => void;
  /** The change the master counted for a payment just applied. */
  onChange: (changeMinor: number) => void;
  onClose: () => void;
  /** The pay view goes on with this part of the split order. */
  onMoveTo: (orderId: string) => void;
  onChecksChanged: () => Promise<CheckView[]>;
}) {
  const { t } = useT();
  const customers = useCustomerSettings();
  const navigate = useNavigate();
  const { submit, busy, run } = useTill();
  const digits = moneySettings().digits;
  const offered = settings.options.filter((o) => o.enabled);
  const option = offered.find((o) => o.id === chosenOptionId) ?? offered[0] ?? null;
  const [checkId, setCheckId] = useState<string | null>(() => (unpaid(checks).length > 0 ? (unpaid(checks)[0]?.id ?? null) : null));
  const check = checks.find((c) => c.id === checkId) ?? null;
  const owingWith = (by: PaymentOption | null, owedCheck: CheckView | null): Owing => ({ order, check: owedCheck, option: by, tipsOn: settings.tipsOn, digits });
  const [entry, setEntry] = useState<PayEntry>(() => openEntry(owingWith(option, check)));
  const { amountText, tipText, field, pristine } = entry;
  const [billOpen, setBillOpen] = useState(false);

  const figures = payFigures({ ...owingWith(option, check), amountText, tipText });
  const cash = option?.kind === 'cash';
  const exact = cash ? figures.settle + figures.tip : figures.settle;
  const paying = busy === 'pay';
  const closed = registerOpen === false;

  const pick = (next: PaymentOption) => {
    onChooseOption(next.id);
    setEntry((now) => pickEntry(now, owingWith(next, check)));
  };

  const pickCheck = (next: CheckView) => {
    setCheckId(next.id);
    setEntry((now) => settleEntry(now, owingWith(option, next)));
  };

  const typeAmount = (value: string) => setEntry((now) => typeEntry(now, owingWith(option, check), value));
  const setField = (next: PayEntry['field']) => setEntry((now) => ({ ...now, field: next }));
  // A pristine amount is replaced by the first key, not edited.
  const keypadValue = field === 'tip' ? tipText : pristine ? '' : amountText;

  const apply = () =>
    void run('pay', async () => {
      if (!option || figures.entered <= 0) return;
      const payload: CommandPayloads['tender.apply'] = {
        orderId: order.id,
        method: option.kind,
        methodId: option.id,
        amountMinor: figures.amount,
        surchargeMinor: figures.surcharge,
        tipMinor: figures.tip,
      };
      if (check) payload.checkId = check.id;
      const outcome = await submit('tender.apply', payload, t('corvanto.order.apply_payment'));
      if (!outcome) return;
      const applied = outcome.events[0];
      const change = applied?.type === 'tender.applied' ? applied.payload.changeMinor : undefined;
      if (typeof change === 'number' && change > 0) {
        showToast({ tone: 'success', title: t('corvanto.order.change', { amount: formatMoney(change) }), detail: null, ms: 8000 });
        onChange(change);
      }
      setEntry({ amountText: '', tipText: '', field: 'amount', pristine: true, follows: false });
      if (check) {
        const next = unpaid(await onChecksChanged())[0];
        if (next) {
          setCheckId(next.id);
          setEntry(openEntry(owingWith(option, next)));
          return;
        }
      } else if (order.parentOrderId !== null && outcome.events.some((e) => e.type === 'order.closed')) {
        const siblings = await commands.siblingOrders({ orderId: order.id });
        const open = siblings.status === 'ok' ? siblings.data.find((s) => s.status === 'open' && s.id !== order.id) : undefined;
        if (open) {
          currentOrderStore.setOrderId(open.id);
          onMoveTo(open.id);
          return;
        }
      }
      onClose();
    });

  let status: string | null = null;
  if (cash && figures.change > 0) status = t('corvanto.order.change', { amount: formatMoney(figures.change) });
  else if (figures.blocker === 'overpay_not_cash' && option) status = t('corvanto.order.option_overpay', { option: option.label, amount: formatMoney(figures.settle) });
  else if (figures.blocker === 'not_positive' && option && !closed) status = t('corvanto.order.pay_amount_needed');

  const openChecks = unpaid(checks);
  const checkIndex = check ? checks.findIndex((c) => c.id === check.id) + 1 : 0;
  const title = check
    ? openChecks.length > 1
      ? t('corvanto.order.paying_check_of', { n: checkIndex, amount: formatMoney(figures.due), left: openChecks.length - 1 })
      : t('corvanto.order.paying_check', { n: checkIndex, amount: formatMoney(figures.due) })
    : t('corvanto.order.pay_remaining', { amount: formatMoney(figures.due) });

  const feeLabel = option?.surcharge?.label ?? t('corvanto.order.surcharge_fee', { option: option?.label ?? option?.id ?? '' });
  const view = (
    <section className="pay-view" role="region" aria-label={t('corvanto.order.pay_view')}>
      <header className="pay-view__header">
        <h2>{title}</h2>
        <button type="button" className="till-button till-button--outline" onClick={onClose}>
          {t('common.cancel')}
        </button>
        {/* Always there, empty or not: a hint that came and went would move the keypad under a typing finger. */}
        <p className={status && figures.blocker === 'overpay_not_cash' ? 'pay-view__status pay-view__status--warning' : 'pay-view__status'} role="status">
          {status}
        </p>
      </header>
      <div className="pay-view__body">
        <OrderMemberState customerId={order.customerId} loyaltyOn={customers.loyaltyOn} />
        {checks.length > 0 ? (
          <div className="pay-view__checks" role="group" aria-label={t('corvanto.order.checks')}>
            {checks.map((c, i) => (
              <button key={c.id} type="button" className="till-button" aria-pressed={c.id === checkId} disabled={c.paidMinor >= c.amountMinor} onClick={() => pickCheck(c)}>
                {t('corvanto.order.check_n', { n: i + 1 })} · {formatMoney(c.amountMinor - c.paidMinor)}
              </button>
            ))}
          </div>
        ) : null}
        {check ? (
          <button type="button" className="till-button till-button--outline" onClick={() => setBillOpen(true)}>
            {t('corvanto.order.print_check', { n: checkIndex })}
          </button>
        ) : null}
        {closed ? (
          <div className="pay-view__closed" role="alert">
            <p className="pay-view__strong">{t('corvanto.order.register_closed_title')}</p>
            <p>{t('corvanto.order.register_closed_body')}</p>
            <RegisterOpening />
            <button type="button" className="till-button till-button--outline" onClick={() => navigate('/register')}>
              {t('corvanto.order.go_to_register')}
            </button>
          </div>
        ) : null}
        {offered.length === 0 ? <p className="pay-view__note">{t('corvanto.order.no_payment_options')}</p> : null}
        <div className="pay-view__options" role="group" aria-label={t('corvanto.order.payment_options')}>
          {offered.map((o) => (
            <button key={o.id} type="button" className="pay-view__option" aria-pressed={o.id === option?.id} onClick={() => pick(o)}>
              <span className={`pay-view__icon pay-view__icon--${o.kind}`} aria-hidden="true" />
              {o.label}
              {o.surcharge ? (
                <small> {o.surcharge.basis === 'percent' ? `+${o.surcharge.percentBp / 100}%` : `+${formatMoney(o.surcharge.amountMinor)}`}</small>
              ) : null}
            </button>
          ))}
        </div>
        <div className="pay-view__quick" role="group" aria-label={t('corvanto.order.quick_amounts')}>
          {quickAmounts(exact, digits, cash).map((minor, i) => (
            <button
              key={minor}
              type="button"
              className="till-button"
              onClick={() => setEntry((now) => tapQuickAmount(now, owingWith(option, check), minor, i === 0))}
            >
              {i === 0 ? t('corvanto.order.exact', { amount: formatMoney(minor) }) : formatMoney(minor)}
            </button>
          ))}
        </div>
        {cash && figures.rounding !== 0 ? (
          <p className="pay-view__note">
            {t(figures.rounding > 0 ? 'corvanto.order.cash_rounded_up' : 'corvanto.order.cash_rounded_down', {
              bill: formatMoney(figures.due),
              amount: formatMoney(figures.cashDue),
              delta: formatMoney(Math.abs(figures.rounding)),
            })}
          </p>
        ) : null}
        {figures.surcharge > 0 ? (
          <p className="pay-view__note">{t('corvanto.order.surcharge_notice', { label: feeLabel, fee: formatMoney(figures.surcharge), total: formatMoney(figures.total) })}</p>
        ) : null}
      </div>
      {/* The amount and the keypad stand at the foot of the view, above "Apply payment", whatever the view
          holds above them: a key is where the last panel had it, on every panel of this window size. */}
      <div className="pay-view__entry">
        <div className="pay-view__fields">
          <button type="button" className="pay-view__field" aria-pressed={field === 'amount'} onClick={() => setField('amount')}>
            <span>{t('corvanto.order.amount')}</span> <strong>{amountText || moneyInputText(0, digits)}</strong>
          </button>
          {settings.tipsOn ? (
            <button type="button" className="pay-view__field" aria-pressed={field === 'tip'} onClick={() => setField('tip')}>
              <span>{t('corvanto.order.tip_optional')}</span> <strong>{tipText || moneyInputText(0, digits)}</strong>
            </button>
          ) : null}
          {settings.tipsOn ? (
            <p className="pay-view__note pay-view__tip-total" hidden={figures.tip <= 0}>
              {t(cash ? 'corvanto.order.to_collect_with_tip' : 'corvanto.order.charged_with_tip')} {formatMoney(figures.total)}
            </p>
          ) : null}
        </div>
        <NumericKeypad
          value={keypadValue}
          onChange={typeAmount}
          onDone={apply}
          doneDisabled={figures.blocker !== null || busy !== null || closed}
          hideActions
          decimals={digits > 0}
          maxDecimals={digits}
          separator={decimalSeparatorChar()}
        />
      </div>
      <footer className="pay-view__footer">
        <button
          type="button"
          className="till-button till-button--primary pay-view__apply"
          disabled={!option || figures.blocker !== null || busy !== null || closed}
          onClick={apply}
        >
          {paying ? t('corvanto.order.working') : t('corvanto.order.apply_payment')}
        </button>
      </footer>
      {billOpen && check ? <BillDialog order={order} check={{ check, n: checkIndex, of: checks.length }} onClose={() => setBillOpen(false)} /> : null}
    </section>
  );
  // Drawn in the till's row, whose main area it covers: inside the side panel it would sit in a
  // scrolling box it lies outside of.
  const row = typeof document !== 'undefined' ? document.querySelector('.till__row') : null;
  return row ? createPortal(view, row) : view;
}
