// Where the split lives on the till: "Split" for an order that may be split, the split screen
// over the till, and for a part of a split the navigator between its parts. The pay view moves
// on to the next open part once one is paid off.
import { useState } from 'react';

import type { OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { useTill } from '../../order/context';
import { currentOrderStore } from '../../platform/current-order';
import { useAdjustSettings } from '../../order/adjust-settings';
import { SplitNavigator, useSiblings } from './SplitNavigator';
import { SplitScreen, type SplitPart } from './SplitScreen';
import { useOrderChecks } from '../pay/checks';

/** One child order per part: its lines when it has any, else its amount; its covers as guests. */
export const childDrafts = (parts: SplitPart[]) =>
  parts.map((part) => ({
    ...(part.lines.length > 0 ? { lines: part.lines } : { amountMinor: part.amountMinor ?? 0 }),
    ...(part.covers === undefined ? {} : { guestCount: part.covers }),
  }));

export function SplitControls({ order }: { order: OrderView }) {
  const { t } = useT();
  const { submit, busy } = useTill();
  const { fiscalPath } = useAdjustSettings();
  const [open, setOpen] = useState(false);
  const siblings = useSiblings(order);
  const hasChecks = useOrderChecks(order)[0].length > 0;
  const confirm = async (parts: SplitPart[]) => {
    const outcome = await submit('order.split_orders', { orderId: order.id, children: childDrafts(parts) }, t('corvanto.split.split'));
    const first = outcome?.events.find((e) => e.type === 'order.opened')?.orderId;
    if (!outcome) return false;
    setOpen(false);
    if (first) currentOrderStore.setOrderId(first);
    return true;
  };

  const splittable = order.status === 'open' && order.parentOrderId === null && !hasChecks;
  return (
    <>
      {order.parentOrderId ? <SplitNavigator order={order} siblings={siblings} /> : null}
      {splittable ? (
        <button type="button" className="till-button till-button--outline" disabled={busy !== null || order.totalMinor <= 0} onClick={() => setOpen(true)}>
          {t('corvanto.split.split')}
        </button>
      ) : null}
      {open ? (
        <div className="till-dialog__backdrop">
          <div role="dialog" aria-modal="true" aria-label={t('corvanto.split.split')} className="till-dialog till-dialog--wide">
            <SplitScreen order={order} fiscalPath={fiscalPath} onConfirm={confirm} onCancel={() => setOpen(false)} />
          </div>
        </div>
      ) : null}
    </>
  );
}
