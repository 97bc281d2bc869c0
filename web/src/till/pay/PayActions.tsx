// What the action bar offers for money: "Pay" with the pay view, the bill, and on a settled order
// the receipt and the return. The order's payments are listed with its totals.
import { useCallback, useEffect, useState } from 'react';

import { commands } from '../../generated/bindings';
import type { CheckView, OrderView } from '../../generated/records';
import { formatMoney } from '../../format/money';
import { useT } from '../../i18n/react';
import { useVenueSettings } from '../../platform/venue-settings';
import { useTill } from '../context';
import { BillDialog, ReceiptDialog } from '../receipts/ReceiptDialog';
import { ReturnDialog } from '../receipts/ReturnDialog';
import { UnsentItemsDialog } from './dialogs';
import { PayPanel } from './PayPanel';
import { DEFAULT_PAY_SETTINGS, readPaySettings } from './settings';
import './pay.css';

type Open = { kind: 'unsent' | 'bill' | 'receipt' | 'return' };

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
  const [open, setOpen] = useState<Open | null>(null);
  if (!order) return null;

  const due = order.totalMinor - order.paidMinor;
  const live = order.status === 'open';
  const pending = order.items.filter((l) => l.status === 'pending');
  const startPaying = () => {
    if (frame.kitchenScreens && pending.length > 0) setOpen({ kind: 'unsent' });
    else setPaying(order.id);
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
      {paying === order.id && live && due > 0 ? (
        <PayPanel key={order.id} order={order} checks={checks} settings={settings} registerOpen={registerOpen} onClose={() => setPaying(null)} onMoveTo={setPaying} onChecksChanged={readChecks} />
      ) : null}
      {open?.kind === 'unsent' ? (
        <UnsentItemsDialog
          lines={pending}
          orderId={order.id}
          onClose={close}
          onPay={() => {
            close();
            setPaying(order.id);
          }}
        />
      ) : null}
      {open?.kind === 'bill' ? <BillDialog order={order} onClose={close} /> : null}
      {open?.kind === 'receipt' ? <ReceiptDialog order={order} onClose={close} /> : null}
      {open?.kind === 'return' ? <ReturnDialog order={order} windowDays={settings.returnWindowDays} onClose={close} /> : null}
    </>
  );
}
