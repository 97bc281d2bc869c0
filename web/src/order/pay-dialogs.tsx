// The prompts and small dialogs around paying: lines not yet sent to the kitchen, a refund of one
// payment, and the card terminal's and the fiscal device's receipt numbers of a payment.
import { useState } from 'react';

import type { OrderItemView, TenderView } from '../generated/records';
import { decimalSeparatorChar, formatMoney, moneyInputText, moneySettings } from '../format/money';
import { useT } from '../i18n/react';
import { useTill } from './context';
import { TillDialog } from '../ui/Dialog';
import { NumericKeypad } from '../ui/NumericKeypad';
import { refundableOf } from '../documents/return-math';
import { handBackOf, minorOfText, type PaymentOption } from './pay-math';
import { currentSkin } from '../skin/skin';

export function UnsentItemsDialog({ lines, orderId, onPay, onClose }: { lines: OrderItemView[]; orderId: string; onPay: () => void; onClose: () => void }) {
  const { t } = useT();
  const { submit, run, busy } = useTill();
  const sendThenPay = () =>
    void run('send', async () => {
      if (await submit('order.send', { orderId }, 'order.send')) onPay();
    });
  return (
    <TillDialog
      title={t('corvanto.order.unsent_title', { count: lines.length })}
      onClose={onClose}
      cancel="till-plain"
      footer={
        <>
          <button type="button" className="till-button till-button--outline" onClick={onPay}>
            {t('corvanto.order.pay_anyway')}
          </button>
          <button type="button" className="till-button till-button--primary" disabled={busy !== null} onClick={sendThenPay}>
            {busy === 'send' ? t('corvanto.order.working') : t('corvanto.order.send_then_pay')}
          </button>
        </>
      }
    >
      <ul className="pay-list">
        {lines.map((line) => (
          <li key={line.id}>
            <span>{line.measure ? `${line.qtyMilli / 1000} ${line.measure}` : `${line.qty} ×`}</span> <span>{line.name}</span> <span>{formatMoney(line.lineTotalMinor)}</span>
          </li>
        ))}
      </ul>
    </TillDialog>
  );
}

/** Where a refund of a deposit paid earlier goes back: the venue's enabled options a refund can take. */
export const depositRefundOptions = (options: readonly PaymentOption[]) => options.filter((o) => o.enabled);

/** "How does the money go back?": one button per option, one to pick. */
export function DepositMethodChoice({ options, picked, onPick }: { options: readonly PaymentOption[]; picked: PaymentOption | null; onPick: (option: PaymentOption) => void }) {
  const { t } = useT();
  return (
    <div className="pay-chips" role="group" aria-label={t('corvanto.order.refund_deposit_method')}>
      <p>{t('corvanto.order.refund_deposit_method')} {t('corvanto.order.refund_deposit_paid_before')}</p>
      {depositRefundOptions(options).map((option) => (
        <button key={option.id} type="button" className="till-button" aria-pressed={picked?.id === option.id} onClick={() => onPick(option)}>
          {option.label}
        </button>
      ))}
    </div>
  );
}

/** The method and option a refund names: a deposit's goes back by the picked option, any other by its own. */
export const refundMethodOf = (picked: PaymentOption | null) => (picked ? { method: picked.kind, methodId: picked.id } : {});

export function RefundDialog({ tender, label, chips, options, onClose }: { tender: TenderView; label: string; chips: string[]; options: readonly PaymentOption[]; onClose: () => void }) {
  const { t } = useT();
  const { submit, run, busy } = useTill();
  const money = moneySettings();
  const max = refundableOf(tender);
  const [text, setText] = useState(moneyInputText(max, money.digits));
  const [pristine, setPristine] = useState(true);
  const [reason, setReason] = useState('');
  const [handled, setHandled] = useState(false);
  const [picked, setPicked] = useState<PaymentOption | null>(null);
  const typed = minorOfText(text, money.digits);
  const amount = Math.min(typed, max);
  const platform = tender.method === 'platform';
  const deposit = tender.method === 'deposit';
  const cash = tender.method === 'cash' || (deposit && picked?.kind === 'cash');
  const back = handBackOf(amount, max, cash, money.cashRounding);
  const ready = reason.trim() !== '' && amount > 0 && back.state === 'fine' && busy === null && (!platform || handled) && (!deposit || picked !== null);
  const act = platform ? t('corvanto.order.record_platform_refund_title') : t('corvanto.order.refund_tender');

  const type = (value: string) => {
    setPristine(false);
    // More than the payment can give back becomes all it can give back.
    setText(minorOfText(value, money.digits) > max ? moneyInputText(max, money.digits) : value);
  };
  const confirm = () => {
    if (!ready) return;
    onClose();
    const payload = { originalTenderId: tender.id, amountMinor: amount, reason: reason.trim(), ...(deposit ? refundMethodOf(picked) : {}) };
    void run('refund', () => submit('refund.apply', payload, act));
  };

  let note: string | null = null;
  if (amount > 0 && back.state === 'nothing') note = t('corvanto.order.refund_nothing');
  else if (back.state === 'over') note = t('corvanto.order.refund_over', { amount: formatMoney(back.handBack), max: formatMoney(max) });
  else if (back.rounding !== 0)
    note = t(back.rounding > 0 ? 'corvanto.order.refund_asked_up' : 'corvanto.order.refund_asked_down', {
      asked: formatMoney(amount),
      amount: formatMoney(back.handBack),
      delta: formatMoney(Math.abs(back.rounding)),
    });
  let button = t('corvanto.order.refund');
  if (busy === 'refund') button = t('corvanto.order.working');
  else if (platform) button = t('corvanto.order.record_refund');
  else if (back.state === 'fine' && amount > 0) button = t(back.rounding === 0 ? 'corvanto.order.refund_button' : 'corvanto.order.hand_back_button', { amount: formatMoney(back.handBack) });
  let title = t('corvanto.order.refund_tender_max', { max: formatMoney(max) });
  if (platform) title = t('corvanto.order.record_platform_refund_title');
  else if (label) title = t('corvanto.order.refund_tender_named', { tender: label, max: formatMoney(max) });

  return (
    <TillDialog
      title={title}
      onClose={onClose}
      cancel="till-plain"
      footer={
        <button type="button" className="till-button till-button--danger" disabled={!ready} onClick={confirm}>
          {button}
        </button>
      }
    >
      {platform ? <p className="pay-view__note">{t('corvanto.order.platform_refund_hint', { product: currentSkin().productName })}</p> : null}
      <label className="pay-field">
        <span>{t('corvanto.order.refund_amount')}</span>
        <input inputMode="decimal" value={text} onFocus={(e) => e.currentTarget.select()} onChange={(e) => type(e.currentTarget.value)} />
      </label>
      <NumericKeypad value={pristine ? '' : text} onChange={type} hideActions decimals={money.digits > 0} maxDecimals={money.digits} separator={decimalSeparatorChar()} />
      {deposit ? <DepositMethodChoice options={options} picked={picked} onPick={setPicked} /> : null}
      {note ? (
        <p className="pay-view__note" role={back.state === 'fine' ? 'status' : 'alert'}>
          {note}
        </p>
      ) : null}
      <div className="pay-chips" role="group" aria-label={t('corvanto.order.quick_reasons')}>
        {chips.map((chip) => (
          <button key={chip} type="button" className="till-button" aria-pressed={reason.trim() === chip} onClick={() => setReason(chip)}>
            {chip}
          </button>
        ))}
      </div>
      <label className="pay-field">
        <span>{t('corvanto.order.refund_reason')}</span>
        <input value={reason} onChange={(e) => setReason(e.currentTarget.value)} onKeyDown={(e) => e.key === 'Enter' && confirm()} />
      </label>
      {platform ? (
        <label className="pay-check">
          <input type="checkbox" checked={handled} onChange={(e) => setHandled(e.currentTarget.checked)} />
          <span>{t('corvanto.order.platform_refund_handled')}</span>
        </label>
      ) : null}
    </TillDialog>
  );
}

/** A number typed once from a printed slip and kept on the payment: the terminal's or the fiscal device's. */
export function ReferenceDialog({ tender, kind, onClose }: { tender: TenderView; kind: 'terminal' | 'fiscal'; onClose: () => void }) {
  const { t } = useT();
  const { submit } = useTill();
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  const ready = text.trim() !== '' && !saving;
  const save = async () => {
    if (!ready) return;
    setSaving(true);
    const outcome =
      kind === 'terminal'
        ? await submit('tender.record_terminal_ref', { tenderId: tender.id, terminalReceiptRef: text.trim() }, t('corvanto.order.terminal_ref_title'))
        : await submit('tender.fiscalize', { tenderId: tender.id, fiscalReceiptRef: text.trim() }, t('corvanto.order.fiscal_title'));
    setSaving(false);
    // A refused number keeps the dialog open with what was typed.
    if (outcome) {
      setText('');
      onClose();
    }
  };
  return (
    <TillDialog
      title={t(kind === 'terminal' ? 'corvanto.order.terminal_ref_title' : 'corvanto.order.fiscal_title')}
      onClose={onClose}
      cancel="till-plain"
      footer={
        <button type="button" className="till-button till-button--primary" disabled={!ready} onClick={() => void save()}>
          {saving ? t('corvanto.order.working') : t('common.save')}
        </button>
      }
    >
      <p>{t(kind === 'terminal' ? 'corvanto.order.terminal_ref_hint' : 'corvanto.order.fiscal_hint')}</p>
      <input
        className="pay-field__input"
        aria-label={t(kind === 'terminal' ? 'corvanto.order.terminal_ref_title' : 'corvanto.order.fiscal_title')}
        inputMode={kind === 'terminal' ? 'numeric' : undefined}
        maxLength={kind === 'terminal' ? 40 : undefined}
        placeholder={kind === 'fiscal' ? t('corvanto.order.fiscal_placeholder') : undefined}
        value={text}
        onChange={(e) => setText(e.currentTarget.value)}
        onKeyDown={(e) => e.key === 'Enter' && void save()}
      />
    </TillDialog>
  );
}
