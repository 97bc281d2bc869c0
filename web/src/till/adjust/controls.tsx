// The buttons that open the adjustment dialogs, each holding its own dialog: a line's note,
// discount, comp and void; the order's discount and void; the removal of a charge.
import { useState } from 'react';

import type { OrderChargeView, OrderItemView, OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { useTill } from '../../order/context';
import { DiscountDialog, ItemNoteDialog, ReasonDialog } from './dialogs';
import '../../ui/adjust.css';

const unsent = (line: OrderItemView) => line.status === 'pending' || line.status === 'no_kitchen';

/** Shown in an open line's action row, beside the panel's own buttons. */
export function LineAdjustButtons({ line, order }: { line: OrderItemView; order: OrderView }) {
  const { t } = useT();
  const { busy } = useTill();
  const [open, setOpen] = useState<'note' | 'discount' | 'comp' | 'void' | null>(null);
  const close = () => setOpen(null);
  return (
    <>
      {unsent(line) ? (
        <button type="button" className="till-button till-button--outline" disabled={busy !== null} onClick={() => setOpen('note')}>
          {t('corvanto.order.note_button')}
        </button>
      ) : null}
      <button type="button" className="till-button till-button--outline" aria-label={t('corvanto.order.line_discount')} disabled={busy !== null} onClick={() => setOpen('discount')}>
        %
      </button>
      <button type="button" className="till-button till-button--outline" disabled={busy !== null} onClick={() => setOpen('comp')}>
        {t('corvanto.order.comp')}
      </button>
      {line.status === 'fired' ? (
        <button type="button" className="till-button till-button--danger" disabled={busy !== null} onClick={() => setOpen('void')}>
          {t('corvanto.order.void')}
        </button>
      ) : null}
      {open === 'note' ? <ItemNoteDialog line={line} onClose={close} /> : null}
      {open === 'discount' ? <DiscountDialog order={order} line={line} onClose={close} /> : null}
      {open === 'comp' ? <ReasonDialog what={{ act: 'comp', line }} onClose={close} /> : null}
      {open === 'void' ? <ReasonDialog what={{ act: 'void_item', line }} onClose={close} /> : null}
    </>
  );
}

export function OrderDiscountButton({ order }: { order: OrderView | null }) {
  const { t } = useT();
  const { busy } = useTill();
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="till-button till-button--outline" disabled={order === null || busy !== null} onClick={() => setOpen(true)}>
        {t('corvanto.order.discount')}
      </button>
      {open && order ? <DiscountDialog order={order} onClose={() => setOpen(false)} /> : null}
    </>
  );
}

export function VoidOrderButton({ order }: { order: OrderView }) {
  const { t } = useT();
  const { busy } = useTill();
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="till-button till-button--danger" disabled={busy !== null} onClick={() => setOpen(true)}>
        {t('corvanto.order.void_order')}
      </button>
      {open ? <ReasonDialog what={{ act: 'void_order', order }} onClose={() => setOpen(false)} /> : null}
    </>
  );
}

export function RemoveChargeButton({ order, charge }: { order: OrderView; charge: OrderChargeView }) {
  const { t } = useT();
  const { busy } = useTill();
  const [open, setOpen] = useState(false);
  if (order.status !== 'open' || charge.removed || charge.basis === 'payment_surcharge') return null;
  return (
    <>
      <button type="button" className="till-button till-button--step" aria-label={t('corvanto.order.remove_charge')} disabled={busy !== null} onClick={() => setOpen(true)}>
        ×
      </button>
      {open ? <ReasonDialog what={{ act: 'remove_charge', orderId: order.id, chargeId: charge.chargeId }} onClose={() => setOpen(false)} /> : null}
    </>
  );
}
