// Tells the person serving an order that the kitchen marked a dish, or the whole order, ready.
import { useEffect } from 'react';

import { commands } from '../../generated/bindings';
import type { OrderView } from '../../generated/records';
import { translate } from '../../i18n/i18n';
import { staffState } from '../../staff/state';
import { kitchenNotice } from '../notice';
import type { T } from '../text';
import { type EventOf, onEvent } from '../../platform/client';

const READY_MS = 12_000;

/** The toast's text for a ready event on this order. */
export function readyMessage(t: T, order: OrderView, orderItemId: string | null): string {
  const where = [
    order.orderNumber !== null ? t('corvanto.kds.order_number', { n: order.orderNumber }) : null,
    order.tableId ? t('corvanto.table', { id: order.tableId }) : order.tabName || null,
  ].filter(Boolean).join(' · ');
  const line = orderItemId ? order.items.find((l) => l.id === orderItemId) : undefined;
  return line ? t('corvanto.kds.ready_alert_item', { item: line.name, where }) : t('corvanto.kds.ready_alert', { where });
}

export async function onReadyEvent(event: EventOf<'ticket.item_bumped' | 'ticket.bumped'>): Promise<void> {
  const orderId = event.orderId ?? null;
  if (event.payload.to !== 'ready' || !orderId) return;
  const me = staffState.get().staff;
  if (!me) return;
  const result = await commands.getOrder({ orderId }).catch(() => null);
  if (result?.status !== 'ok' || !result.data || result.data.servedByStaffId !== me.id) return;
  const item = event.type === 'ticket.item_bumped' ? event.payload.orderItemId : null;
  kitchenNotice('success', readyMessage(translate, result.data, item), null, READY_MS);
}

export function ReadyAlerts() {
  useEffect(() => onEvent(['ticket.item_bumped', 'ticket.bumped'], (event) => void onReadyEvent(event)), []);
  return null;
}
