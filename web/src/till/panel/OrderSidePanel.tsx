// The side panel of the till: the venue's own delivery, a refusal of a replayed order, the offline
// order's queued lines, the lines of the shown order (by course while coursing is on), the
// additions still waiting for the master, the totals and the action bar.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';

import { formatMoney } from '../../format/money';
import type { OfflineOrderView, OrderItemView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { QueuedChargesNote, ReplayRefusalView } from '../../offline/ReplayRefusalView';
import { refusalOf } from '../../offline/useOfflineOrders';
import { DeliveryPanel } from '../../order/delivery/DeliveryPanel';
import type { TillState } from '../order-state';
import { OrderActionBar } from './OrderActionBar';
import { CourseBar, CourseHeading, isEditable, isUnsent, OrderLineRow, useStatusClock } from './OrderLines';
import { OrderTotals } from './OrderTotals';

/** How long an addition waits for its answer before its card shows. */
export const PENDING_CARD_MS = 100;

/**
 * The additions under way that have waited PENDING_CARD_MS: an answer within it draws its line
 * alone, with no card shown below the lines and taken away a moment later; a slow master's still
 * shows what was tapped.
 */
export function useWaitedCards<T extends { id: number }>(cards: T[]): T[] {
  const [waited, setWaited] = useState<ReadonlySet<number>>(() => new Set());
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const live = new Set(cards.map((card) => card.id));
    for (const [id, timer] of timers.current) {
      if (live.has(id)) continue;
      clearTimeout(timer);
      timers.current.delete(id);
    }
    for (const card of cards) {
      if (!timers.current.has(card.id)) timers.current.set(card.id, setTimeout(() => setWaited((shown) => new Set(shown).add(card.id)), PENDING_CARD_MS));
    }
    setWaited((shown) => ([...shown].every((id) => live.has(id)) ? shown : new Set([...shown].filter((id) => live.has(id)))));
  }, [cards]);
  useEffect(() => {
    const mine = timers.current;
    return () => mine.forEach((timer) => clearTimeout(timer));
  }, []);
  return cards.filter((card) => waited.has(card.id));
}

function groupByCourse(lines: OrderItemView[]): [number | null, OrderItemView[]][] {
  const groups = new Map<number | null, OrderItemView[]>();
  for (const line of lines) groups.set(line.course, [...(groups.get(line.course) ?? []), line]);
  return [...groups].sort(([a], [b]) => (a === null ? -1 : b === null ? 1 : a - b));
}

export function OrderSidePanel({ state, onNewOrder, replayRefusal }: {
  state: TillState;
  onNewOrder: () => void;
  replayRefusal?: (row: OfflineOrderView, dismiss: () => void) => ReactNode;
}) {
  const { t } = useT();
  const { context, qtyOverride, changeQty, stepQty, adding, offlineRows, dismissOffline } = state;
  const { order, offlineOrder, coursing, addingCourse: adding_, pickCourse } = context;
  const now = useStatusClock();
  const pending = useWaitedCards(adding);
  const [openLine, setOpenLine] = useState<string | null>(null);

  const openStillEditable = openLine !== null && order !== null && order.items.some((l) => l.id === openLine && isEditable(l, order));
  useEffect(() => {
    if (openLine !== null && !openStillEditable) setOpenLine(null);
  }, [openLine, openStillEditable]);

  const refused = refusalOf(offlineRows, order?.id);

  const onToggle = useCallback((lineId: string) => setOpenLine((shown) => (shown === lineId ? null : lineId)), []);
  const multiBrand = order !== null && new Set(order.items.map((l) => l.brand)).size > 1;

  const row = (line: OrderItemView) =>
    order ? (
      <OrderLineRow
        key={line.id}
        line={line}
        orderId={order.id}
        editable={isEditable(line, order)}
        dineIn={order.orderType === 'dine_in'}
        multiBrand={multiBrand}
        now={isUnsent(line) ? 0 : now}
        shownQty={qtyOverride.get(line.id) ?? line.qty}
        open={openLine === line.id}
        onToggle={onToggle}
        changeQty={changeQty}
        stepQty={stepQty}
        coursing={coursing}
      />
    ) : null;

  const empty = (order?.items.length ?? offlineOrder?.items.length ?? 0) === 0 && pending.length === 0 && (order !== null || offlineOrder !== null);
  return (
    <div className="order-side">
      {order && order.orderType === 'delivery' && order.source === 'pos' ? <DeliveryPanel order={order} submit={context.submit} /> : null}
      {refused && replayRefusal ? replayRefusal(refused, () => void dismissOffline(refused.localOrderId)) : null}
      {offlineOrder && !order && offlineOrder.status === 'rejected' ? <ReplayRefusalView view={offlineOrder} /> : null}
      {offlineOrder && !order ? (
        <ul className="order-lines" aria-label={t('corvanto.order.lines')}>
          {offlineOrder.items.map((line, i) => (
            <li key={i} className={line.refusal ? 'order-line order-line--queued order-line--refused' : 'order-line order-line--queued'}>
              <span>
                {line.qty}× {line.name}
              </span>
              <span>{formatMoney(line.lineTotalMinor)}</span>
              {line.refusal ? null : <small>{t('corvanto.order.queued_offline')}</small>}
            </li>
          ))}
        </ul>
      ) : null}
      {order && order.source !== 'pos' ? <p className="notice">{t('corvanto.order.platform_basket_note')}</p> : null}
      {order && coursing ? <CourseBar order={order} adding={adding_} onPick={pickCourse} /> : null}
      {order ? (
        <ul className="order-lines" aria-label={t('corvanto.order.lines')}>
          {coursing
            ? groupByCourse(order.items).map(([course, lines]) => (
                <li key={course ?? 'none'} className="order-course">
                  <CourseHeading order={order} course={course} lines={lines} />
                  <ul>{lines.map(row)}</ul>
                </li>
              ))
            : order.items.map(row)}
        </ul>
      ) : null}
      {pending.map((card) => (
        <div key={card.id} className="order-line order-line--adding" aria-busy="true">
          {card.name}
        </div>
      ))}
      {empty ? (
        <div className="order-side__empty">
          {order && order.status !== 'open' ? (
            <p>{t('corvanto.order.cart_empty_closed')}</p>
          ) : (
            <>
              <p>{t('corvanto.order.cart_empty')}</p>
              <p className="till__hint">{t('corvanto.order.cart_empty_hint')}</p>
            </>
          )}
        </div>
      ) : null}
      {offlineOrder && !order ? <QueuedChargesNote view={offlineOrder} /> : null}
      {order || offlineOrder ? <OrderTotals order={order} offline={offlineOrder} /> : null}
      <OrderActionBar state={state} onNewOrder={onNewOrder} coursing={coursing} addingCourse={adding_} />
    </div>
  );
}
