// What the action bar offers for money: "Pay" with the pay view, the bill, and on a settled order
// the receipt and the return. The order's payments are listed with its totals.
import { useEffect, useState } from 'react';

import { formatMoney } from '../../format/money';
import { useT } from '../../i18n/react';
import { useTill } from '../../order/context';
import { BillDialog, ReceiptDialog } from '../../order/receipts/ReceiptDialog';
import { ReturnDialog } from '../../order/receipts/ReturnDialog';
import { UnsentItemsDialog } from '../../order/pay-dialogs';
import { PayPanel } from './PayPanel';
import { CustomerAttachDialog } from '../customer/CustomerAttachDialog';
import { CustomerRequiredDialog, customerAsked } from '../customer/CustomerRequiredDialog';
import { useCustomerSettings } from '../customer/settings';
import { usePaySettings } from '../../order/pay-settings';
import { useOrderChecks } from './checks';
import './pay.css';

type Open = { kind: 'unsent' | 'customer' | 'attach' | 'bill' | 'receipt' | 'return' };

export function PayActions({ registerOpen }: { registerOpen: boolean | null }) {
  const { t } = useT();
  const { order, busy, settings: frame } = useTill();
  const settings = usePaySettings();
  const customers = useCustomerSettings();
  const [checks, readChecks] = useOrderChecks(order);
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
    // On the tap's click, not its press: the line going away moves the buttons below it, and a
    // press that moved them would send the same tap's click past the button it was meant for.
    const forget = () => setChange(null);
    document.addEventListener('click', forget, true);
    return () => document.removeEventListener('click', forget, true);
  }, [change, changeShown]);
  if (!order) return null;

  const due = order.totalMinor - order.paidMinor;
  const live = order.status === 'open';
  const pending = order.items.filter((l) => l.status === 'pending');
  const openPayView = () => {
    setChosenOption(null);
    setPaying(order.id);
  };
  // Before the pay view: the unsent lines, then the customer the venue wants on every order.
  const askCustomerThenPay = () => {
    if (customerAsked(order, customers.requireOnOrder)) setOpen({ kind: 'customer' });
    else openPayView();
  };
  const startPaying = () => {
    if (frame.kitchenScreens && pending.length > 0) setOpen({ kind: 'unsent' });
    else askCustomerThenPay();
  };
  const close = () => setOpen(null);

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
      {/* A settled order keeps the change's row whether the change is still shown or not: the
          line going at the next tap would otherwise move "New order" under that finger. */}
      {(change !== null && changeShown) || order.status === 'closed' ? (
        <output className="pay-change">{change !== null && changeShown ? t('corvanto.order.change', { amount: formatMoney(change.minor) }) : null}</output>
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
            askCustomerThenPay();
          }}
        />
      ) : null}
      {open?.kind === 'customer' ? (
        <CustomerRequiredDialog
          orderId={order.id}
          onClose={close}
          onAttach={() => setOpen({ kind: 'attach' })}
          onContinue={() => {
            close();
            openPayView();
          }}
        />
      ) : null}
      {open?.kind === 'attach' ? <CustomerAttachDialog order={order} settings={customers} onClose={close} /> : null}
      {open?.kind === 'bill' ? <BillDialog order={order} onClose={close} /> : null}
      {open?.kind === 'receipt' ? <ReceiptDialog order={order} onClose={close} /> : null}
      {open?.kind === 'return' ? <ReturnDialog order={order} windowDays={settings.returnWindowDays} options={settings.options} onClose={close} /> : null}
    </>
  );
}
