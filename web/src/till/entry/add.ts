// A tap on a catalog item and the addition it leads to. Both take what they need from the till's
// frame as arguments, so they run the same from the catalog, from scanning and in tests.
import type { CommandPayloads, OfflineOrderView, OrderView } from '../../generated/records';
import { venueClock } from '../../format/dates';
import { isMeasured, isPackaging, type CatalogItem } from '../../order/catalog/catalog';
import { sellingState } from '../../order/catalog/selling-hours';
import { mergeTarget } from './merge';
import type { Modifier } from '../../order/entry/modifiers';

import type { Submit } from '../../staff/commands';

export type { Submit };
export type Toast = { tone: 'info' | 'error'; title: string; action?: { label: string; run: () => void } };

/** What an addition needs of the frame; the order getters answer what is shown when called. */
export type AddContext = {
  order: () => OrderView | null;
  offlineOrder: () => OfflineOrderView | null;
  submit: Submit;
  /** Runs additions one after another, the item's name shown as a pending line meanwhile. */
  enqueueAdd: (name: string, task: () => Promise<void>) => Promise<void>;
  /** The frame's quantity change of a line. */
  changeQty: (lineId: string, qty: number) => Promise<unknown>;
  /** Re-reads the shown order, so the next addition sees this one's line. */
  reread: () => Promise<void>;
  /** The line's quantity as shown, override included. */
  shownQty: (lineId: string) => number | undefined;
  activeBrand: string;
  /** The course new lines join, when coursing is on and one is chosen. */
  addingCourse: number | null;
  /** Takes the next-item quantity (null when none is set) and clears it. */
  takeNextQty: () => number | null;
  markHandChanged: (orderKey: string, itemId: string) => void;
  resetCategory: () => void;
  nameOf: (item: CatalogItem) => string;
  notify: (toast: Toast) => void;
  t: (key: string, values?: Record<string, unknown>) => string;
};

export type Addition = {
  modifiers?: Modifier[];
  note?: string | null;
  toGo?: boolean;
  qtyMilli?: number | null;
  labelPriceMinor?: number | null;
};

/** An item that cannot be sold at all now: the card is disabled and a tap refused. */
export function unavailable(item: CatalogItem, clock = venueClock()): boolean {
  return !item.active || !item.inStock || !sellingState(item.sellingHours, clock.weekday, clock.minuteOfDay).sells;
}

/** The target of an addition: the shown order, else an offline order the master has not refused. */
function target(ctx: AddContext): string | null {
  const order = ctx.order();
  if (order) return order.id;
  const offline = ctx.offlineOrder();
  return offline && offline.status !== 'rejected' ? offline.localOrderId : null;
}

/** Adds the item (already priced for the order) as a new line or into its pending twin. */
export async function addItem(ctx: AddContext, item: CatalogItem, addition: Addition = {}): Promise<void> {
  const orderId = target(ctx);
  if (!orderId) return;
  const measured = addition.qtyMilli != null;
  const qty = (measured ? null : ctx.takeNextQty()) ?? 1;
  const brand = item.sourceBrand || ctx.activeBrand;
  const note = addition.note?.trim() ? addition.note : null;
  const modifiers = addition.modifiers ?? [];
  if (isPackaging(item)) ctx.markHandChanged(orderId, item.id);

  const order = ctx.order();
  if (order && !measured) {
    const line = mergeTarget(order, { catalogItemId: item.id, brand, note, course: ctx.addingCourse, modifiers });
    if (line) {
      await ctx.changeQty(line.id, (ctx.shownQty(line.id) ?? line.qty) + qty);
      ctx.resetCategory();
      await ctx.reread();
      return;
    }
  }

  const payload: CommandPayloads['item.add'] = { orderId, catalogItemId: item.id, brand, qty, unitPriceMinor: item.priceMinor, modifiers };
  if (measured) payload.qtyMilli = addition.qtyMilli;
  if (addition.labelPriceMinor != null) payload.labelPriceMinor = addition.labelPriceMinor;
  if (note) payload.note = note;
  if (addition.toGo === true) payload.toGo = true;
  if (ctx.addingCourse !== null) payload.course = ctx.addingCourse;
  const result = await ctx.submit('item.add', payload);
  if (result) {
    ctx.resetCategory();
    if (!result.bufferedLocalOrderId) await ctx.reread();
  }
}

/** Queues the addition behind every earlier one. */
export const enqueueItem = (ctx: AddContext, item: CatalogItem, addition: Addition = {}) =>
  ctx.enqueueAdd(ctx.nameOf(item), () => addItem(ctx, item, addition));

export type TapAnswer = 'added' | 'prompt';
export type Prompts = {
  measure: (item: CatalogItem) => void;
  options: (item: CatalogItem) => void;
  /** Null while age checks cannot be recorded here: age-restricted items are refused. */
  ageCheck: ((item: CatalogItem, goOn: () => void) => void) | null;
  openOrder: () => void;
};

/** The decision of a tap on an item already priced for the order. */
export function tapItem(ctx: AddContext, prompts: Prompts, item: CatalogItem): TapAnswer {
  if (unavailable(item)) {
    ctx.notify({ tone: 'error', title: ctx.t('corvanto.scan.catalog_unavailable') });
    return 'added';
  }
  const order = ctx.order();
  if (!order && !ctx.offlineOrder()) {
    ctx.notify({ tone: 'info', title: ctx.t('corvanto.order.open_order_first'), action: { label: ctx.t('corvanto.order.new_order'), run: prompts.openOrder } });
    return 'prompt';
  }
  const goOn = (): TapAnswer => {
    if (isMeasured(item)) {
      prompts.measure(item);
      return 'prompt';
    }
    if (item.modifications.length > 0) {
      prompts.options(item);
      return 'prompt';
    }
    void enqueueItem(ctx, item);
    return 'added';
  };
  if (item.minimumAge !== null && !(order?.ageVerifiedMin != null && order.ageVerifiedMin >= item.minimumAge)) {
    if (!order) {
      ctx.notify({ tone: 'error', title: ctx.t('corvanto.age.needs_master') });
      return 'added';
    }
    if (!prompts.ageCheck) {
      ctx.notify({ tone: 'error', title: ctx.t('corvanto.age.needs_check') });
      return 'added';
    }
    prompts.ageCheck(item, () => void goOn());
    return 'prompt';
  }
  return goOn();
}
