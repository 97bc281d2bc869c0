// The order's type in the header: a button that changes it (or, for a paid order whose receipt
// would change, corrects it by refund and re-ring), else the type's name as text.
import { useState } from 'react';

import { formatMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { OrderTypeChangePreview, OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { oneOf } from '../../platform/guards';
import { useBusyRunner } from '../../ui/busy';
import { useTill } from '../../order/context';
import { currentOrderStore } from '../../platform/current-order';
import { TillDialog } from '../../ui/Dialog';
import { ORDER_TYPES, type OrderType } from '../../order/frame-settings';
import { useAdjustSettings } from '../../order/adjust-settings';

const TYPE_NAME: Record<OrderType, string> = { dine_in: 'corvanto.order.type_dine_in', take_away: 'corvanto.order.type_take_away', delivery: 'corvanto.order.type_delivery' };
const NO_CHANGE: OrderTypeChangePreview = { priceListChanges: false, itemsKeptMinor: 0, itemsRepricedMinor: 0, receiptWouldChange: false };

const isType = (value: string): value is OrderType => oneOf(ORDER_TYPES, value);

export function typeChangeable(order: OrderView, offered: readonly OrderType[]): boolean {
  return (
    isType(order.orderType) &&
    (order.source === 'pos' || order.source === 'kiosk') &&
    (order.status === 'open' || order.status === 'closed') &&
    order.parentOrderId === null &&
    offered.some((type) => type !== order.orderType)
  );
}

type Question = { kind: 'correct' | 'prices'; type: OrderType; preview: OrderTypeChangePreview };

export function OrderTypeControl({ order }: { order: OrderView }) {
  const { t } = useT();
  const { settings, submit } = useTill();
  const { typeChangePrices } = useAdjustSettings();
  const { busy, run } = useBusyRunner();
  const [open, setOpen] = useState(false);
  const [question, setQuestion] = useState<Question | null>(null);
  if (!isType(order.orderType)) return null;
  const name = t(TYPE_NAME[order.orderType]);
  if (!typeChangeable(order, settings.orderTypes)) return <span>{name}</span>;

  const close = () => {
    setOpen(false);
    setQuestion(null);
  };
  const change = (type: OrderType, prices: 'keep' | 'reprice', key: string) =>
    run(key, async () => {
      if (await submit('order.change_type', { orderId: order.id, orderType: type, prices })) close();
    });
  const pick = (type: OrderType) =>
    run(type, async () => {
      const read = await commands.orderTypeChangePreview({ orderId: order.id, orderType: type }).catch(() => null);
      const preview = read?.status === 'ok' ? read.data : NO_CHANGE;
      if (preview.receiptWouldChange) setQuestion({ kind: 'correct', type, preview });
      else if (preview.priceListChanges && typeChangePrices === 'ask') setQuestion({ kind: 'prices', type, preview });
      else {
        const prices = preview.priceListChanges && typeChangePrices === 'reprice' ? 'reprice' : 'keep';
        if (await submit('order.change_type', { orderId: order.id, orderType: type, prices })) close();
      }
    });
  const correct = (type: OrderType) =>
    run(`correct:${type}`, async () => {
      const outcome = await submit('order.correct_type', { orderId: order.id, orderType: type });
      if (!outcome) return;
      const opened = outcome.events.find((e) => e.type === 'order.opened')?.orderId;
      close();
      if (opened) currentOrderStore.setOrderId(opened);
    });

  let body;
  if (question?.kind === 'correct') {
    const typeName = t(TYPE_NAME[question.type]);
    body = (
      <>
        <p>{t('corvanto.order.correct_type_what', { type: typeName })}</p>
        <button type="button" className="till-button till-button--danger" disabled={busy !== null} onClick={() => void correct(question.type)}>
          {busy === `correct:${question.type}` ? t('corvanto.order.working') : t('corvanto.order.correct_type_button', { type: typeName })}
        </button>
      </>
    );
  } else if (question?.kind === 'prices') {
    const { type, preview } = question;
    body = (
      <>
        <p>{t('corvanto.order.change_type_prices_ask', { type: t(TYPE_NAME[type]) })}</p>
        <button type="button" className="till-button till-button--outline" disabled={busy !== null} onClick={() => void change(type, 'keep', `${type}:keep`)}>
          {t('corvanto.order.change_type_keep', { amount: formatMoney(preview.itemsKeptMinor) })}
        </button>
        <button type="button" className="till-button till-button--outline" disabled={busy !== null} onClick={() => void change(type, 'reprice', `${type}:reprice`)}>
          {t('corvanto.order.change_type_reprice', { amount: formatMoney(preview.itemsRepricedMinor) })}
        </button>
      </>
    );
  } else {
    body = (
      <>
        <p>{t('corvanto.order.change_type_what')}</p>
        {settings.orderTypes
          .filter((type) => type !== order.orderType)
          .map((type) => (
            <button key={type} type="button" className="till-button till-button--outline" disabled={busy !== null} onClick={() => void pick(type)}>
              {busy === type ? t('corvanto.order.working') : t(TYPE_NAME[type])}
            </button>
          ))}
      </>
    );
  }
  return (
    <>
      <button type="button" className="till-button till-button--outline" aria-label={t('corvanto.order.change_type_button', { type: name })} onClick={() => setOpen(true)}>
        {name} ▾
      </button>
      {open ? (
        <TillDialog
          title={t('corvanto.order.change_type_title')}
          onClose={close}
          steady
          cancel="till"
        >
          <div className="adjust-stack">{body}</div>
        </TillDialog>
      ) : null}
    </>
  );
}
