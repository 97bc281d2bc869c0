// What the action bar offers for money: "Pay" with the pay view, the bill, and on a settled order
// the receipt and the return; under them the order's payments with their refund and number entries.
import { useCallback, useEffect, useState } from 'react';

import { commands } from '../../generated/bindings';
import type { CheckView, OrderView, TenderView } from '../../generated/records';
import { formatMoney } from '../../format/money';
import { useT } from '../../i18n/react';
import { useVenueSettings } from '../../platform/venue-settings';
import { useTill } from '../context';
import { BillDialog, ReceiptDialog } from '../receipts/ReceiptDialog';
import { ReturnDialog } from '../receipts/ReturnDialog';
import { refundableOf } from '../receipts/return-math';
import { ReferenceDialog, RefundDialog, UnsentItemsDialog } from './dialogs';
import { PayPanel } from './PayPanel';
import { DEFAULT_PAY_SETTINGS, readPaySettings } from './settings';
import './pay.css';

type Open =
  | { kind: 'unsent' | 'bill' | 'receipt' | 'return' }
  | { kind: 'refund' | 'terminal' | 'fiscal'; tender: TenderView };

function useChecks(order: OrderView | null): [CheckView[], () => Promise<CheckView[]>] {
  const [checks, setChecks] = useState<{ orderId: string; list: CheckView[] } | null>(null);
  const id = order?.id ?? null;
  const read = useCallback(async () => {
    if (id === null) return [];
    const answer = await commands.orderChecks(id).catch(() => null);
    const list = answer?.status === 'ok' ? answer.data : [];
    setChecks({ orderId: id, list });
    return list;
  }, [id]);
  // Checks are read again whenever another order is shown or its payments move.
  useEffect(() => void read(), [read, order?.paidMinor, order?.totalMinor]);
  return [checks && checks.orderId === id ? checks.list : [], read];
}

export function PayActions({ registerOpen }: { registerOpen: boolean | null }) {
  const { t } = useT();
  const { order, busy, settings: frame } = useTill();
  const settings = useVenueSettings(readPaySettings, DEFAULT_PAY_SETTINGS);
  const [checks, readChecks] = useChecks(order);
  const [paying, setPaying] = useState<string | null>(null);
  // The option stays picked from one part of a split bill to the next; "Pay" opens the view on
  // the first option again.
  const [chosenOption, setChosenOption] = useState<string | null>(null);
  const [change, setChange] = useState<{ orderId: string; billId: string | null; minor: number } | null>(null);
  const [open, setOpen] = useState<Open | null>(null);
  const shownId = order?.id ?? null;
  const shownBill = order?.parentOrderId ?? null;
  // The change to hand back stays in view until the screen is tapped or another order is shown
  // (the next part of the same split bill is not another order).
  const changeShown = change !== null && (change.orderId === shownId || (change.billId !== null && change.billId === shownBill));
  useEffect(() => {
    if (change === null) return undefined;
    if (!changeShown) {
      setChange(null);
      return undefined;
    }
    const forget = () => setChange(null);
    document.addEventListener('pointerdown', forget, true);
    return () => document.removeEventListener('pointerdown', forget, true);
  }, [change, changeShown]);
  if (!order) return null;

  const due = order.totalMinor - order.paidMinor;
  const live = order.status === 'open';
  const pending = order.items.filter((l) => l.status === 'pending');
  const openPayView = () => {
    setChosenOption(null);
    setPaying(order.id);
  };
  const startPaying = () => {
    if (frame.kitchenScreens && pending.length > 0) setOpen({ kind: 'unsent' });
    else openPayView();
  };
  const close = () => setOpen(null);
  const methodLabel = (tender: TenderView) => {
    const option = settings.options.find((o) => o.id === tender.methodId);
    const key = `corvanto.method.${tender.method}`;
    return option?.label ?? (t(key) === key ? tender.method : t(key));
  };

  return (
    <>
      {live && due > 0 ? (
        <button type="button" className="till-button till-button--primary" disabled={busy !== null} onClick={startPaying}>
          {t('corvanto.order.pay_amount', { amount: formatMoney(due) })}
        </button>
      ) : null}
      {live && order.items.length > 0 ? (
        <button type="button" className="till-button till-button--outline" onClick={() => setOpen({ kind: 'bill' })}>
          {t('corvanto.order.bill')}
        </button>
      ) : null}
      {order.status === 'closed' ? (
        <>
          <button type="button" className="till-button till-button--outline" onClick={() => setOpen({ kind: 'receipt' })}>
            {t('corvanto.order.receipt')}
          </button>
          <button type="button" className="till-button till-button--outline" onClick={() => setOpen({ kind: 'return' })}>
            {t('corvanto.order.return_items')}
          </button>
        </>
      ) : null}
      {order.tenders.length > 0 ? (
        <ul className="pay-tenders" aria-label={t('corvanto.order.payments')}>
          {order.tenders.map((tender) => {
            const label = methodLabel(tender);
            const amount = formatMoney(tender.amountMinor - tender.changeMinor);
            return (
              <li key={tender.id}>
                <span>
                  {label} {amount}
                  {tender.refundedMinor > 0 ? ` · ${t('corvanto.order.refunded', { amount: formatMoney(tender.refundedMinor) })}` : ''}
                </span>
                {refundableOf(tender) > 0 && tender.method !== 'platform' && tender.method !== 'deposit' ? (
                  <button type="button" className="till-button" aria-label={t('corvanto.order.refund_named', { tender: label, amount })} onClick={() => setOpen({ kind: 'refund', tender })}>
                    {t('corvanto.order.refund')}
                  </button>
                ) : null}
                {tender.method === 'card' && tender.terminalReceiptRef === null ? (
                  <button type="button" className="till-button" aria-label={t('corvanto.order.terminal_ref_named', { tender: label, amount })} onClick={() => setOpen({ kind: 'terminal', tender })}>
                    {t('corvanto.order.terminal_ref_title')}
                  </button>
                ) : null}
                {tender.fiscalPath === 'manual' && tender.fiscalReceiptRef === null ? (
                  <button type="button" className="till-button" aria-label={t('corvanto.order.fiscal_named', { tender: label, amount })} onClick={() => setOpen({ kind: 'fiscal', tender })}>
                    {t('corvanto.order.fiscal_title')}
                  </button>
                ) : null}
              </li>
            );
          })}
        </ul>
      ) : null}
      {change !== null && changeShown ? (
        <output className="pay-change">{t('corvanto.order.change', { amount: formatMoney(change.minor) })}</output>
      ) : null}
      {paying === order.id && live && due > 0 ? (
        <PayPanel
          key={order.id}
          order={order}
          checks={checks}
          settings={settings}
          registerOpen={registerOpen}
          chosenOptionId={chosenOption}
          onChooseOption={setChosenOption}
          onChange={(minor) => setChange({ orderId: order.id, billId: order.parentOrderId, minor })}
          onClose={() => setPaying(null)}
          onMoveTo={setPaying}
          onChecksChanged={readChecks}
        />
      ) : null}
      {open?.kind === 'unsent' ? (
        <UnsentItemsDialog
          lines={pending}
          orderId={order.id}
          onClose={close}
          onPay={() => {
            close();
            openPayView();
          }}
        />
      ) : null}
      {open?.kind === 'bill' ? <BillDialog order={order} onClose={close} /> : null}
      {open?.kind === 'receipt' ? <ReceiptDialog order={order} onClose={close} /> : null}
      {open?.kind === 'return' ? <ReturnDialog order={order} windowDays={settings.returnWindowDays} onClose={close} /> : null}
      {open?.kind === 'refund' ? <RefundDialog tender={open.tender} label={methodLabel(open.tender)} chips={settings.refundChips} onClose={close} /> : null}
      {open?.kind === 'terminal' || open?.kind === 'fiscal' ? <ReferenceDialog tender={open.tender} kind={open.kind} onClose={close} /> : null}
    </>
  );
}
