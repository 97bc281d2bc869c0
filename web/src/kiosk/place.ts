// Placing a guest's basket on the master as the kiosk: open, add each line at the price the kiosk
// shows, add the packaging, send to the kitchen when the venue wants it. A line the master refuses
// voids the half-placed order; when even the void fails, that order stays open and counts toward
// the kiosk's unpaid cap, so the guest is sent to the counter rather than back to the basket (a
// second Confirm would place a second order while the first waits unpaid).
import type { CommandError, Envelope } from '../generated/bindings';
import type { CommandPayloads, SubmitOutcome } from '../generated/records';
import type { CatalogItem, LocalText } from '../order/catalog/catalog';
import { modifierLines, packagingLinesFor, type BasketLine, type ItemLookup } from './menu';

export type RefusedWhy = 'cap' | 'repriced' | 'failed';
export type PlaceOutcome =
  | { kind: 'placed'; orderId: string; orderNumber: number | null; lines: number }
  | { kind: 'refused'; why: RefusedWhy }
  | { kind: 'counter' }
  /** The master priced with another list: the basket is shown again at that list's prices. */
  | { kind: 'repriced'; listId: string | null };

type Kind = 'order.open' | 'item.add' | 'order.send' | 'order.void';
export type PlaceDeps = {
  submit: <K extends Kind>(kind: K, payload: CommandPayloads[K]) => Promise<Envelope<SubmitOutcome>>;
  discardOffline: (localOrderId: string) => Promise<unknown>;
  log: (message: string, detail?: unknown) => void;
};

export type PlaceRequest = {
  basket: readonly BasketLine[];
  orderType: 'dine_in' | 'take_away';
  /** The catalog as priced by the list in force. */
  lookup: ItemLookup;
  /** The list in force on the kiosk (null: the catalog's own prices). */
  listId: string | null;
  /** Whether a list id the master stamped is one the kiosk may use (known, and in the venue's currency). */
  usableList: (id: string) => boolean;
  packagingOn: boolean;
  sendAtConfirm: boolean;
  /** An option's name in the catalog's base language. */
  baseName: (label: LocalText) => string;
};

/** What the screen makes of a failed command. */
export function kioskRefusalKind(error: CommandError): { kind: 'counter' } | { kind: 'refused'; why: 'cap' | 'failed' } {
  if (typeof error === 'string' || error.kind === 'internal') return { kind: 'counter' };
  const { reason, code } = error.rejection;
  if (reason === 'kiosk_unpaid_cap') return { kind: 'refused', why: 'cap' };
  if (reason === 'kiosk_off' || reason === 'kiosk_paused' || reason === 'kiosk_closed' || code === 'UNAUTHENTICATED') return { kind: 'counter' };
  return { kind: 'refused', why: 'failed' };
}

const channelOf = (orderType: 'dine_in' | 'take_away') => (orderType === 'dine_in' ? 'dine_in' : 'takeaway');

export async function placeKioskOrder(request: PlaceRequest, deps: PlaceDeps): Promise<PlaceOutcome> {
  const first = request.basket[0];
  if (!first) return { kind: 'refused', why: 'failed' };
  const opened = await deps.submit('order.open', { orderType: request.orderType, channel: channelOf(request.orderType), brand: first.brand });
  if (opened.status === 'error') {
    deps.log('kiosk: confirm refused', opened.error);
    return kioskRefusalKind(opened.error);
  }
  if (opened.data.bufferedLocalOrderId) {
    await deps.discardOffline(opened.data.bufferedLocalOrderId).catch((e: unknown) => deps.log('kiosk: could not discard a held-back order', e));
    return { kind: 'counter' };
  }
  const event = opened.data.events.find((e) => e.type === 'order.opened' && typeof e.orderId === 'string');
  if (!event || event.type !== 'order.opened' || !event.orderId) return { kind: 'refused', why: 'failed' };
  const orderId = event.orderId;
  const orderNumber = typeof event.payload.orderNumber === 'number' ? event.payload.orderNumber : null;
  const stamped = typeof event.payload.priceListId === 'string' && request.usableList(event.payload.priceListId) ? event.payload.priceListId : null;

  /** Voids the half-placed order; false when the master kept it open. */
  const voided = async () => {
    const answer = await deps.submit('order.void', { orderId, reason: 'kiosk_abandoned' }).catch((e: unknown) => ({ status: 'error' as const, error: String(e) }));
    if (answer.status === 'ok') return true;
    deps.log('kiosk: could not void an abandoned order', answer.error);
    return false;
  };

  if (stamped !== request.listId) {
    await voided();
    return { kind: 'repriced', listId: stamped };
  }

  let lines = 0;
  for (const line of request.basket) {
    const item: CatalogItem | null = request.lookup(line.brand, line.itemId);
    const added = item
      ? await deps.submit('item.add', {
          orderId,
          catalogItemId: item.id,
          brand: line.brand,
          qty: line.qty,
          // The master adds the options' differences itself.
          unitPriceMinor: item.priceMinor,
          modifiers: modifierLines(item.modifications, line.selection, request.baseName),
        })
      : null;
    if (added?.status === 'ok') {
      lines += 1;
      continue;
    }
    if (added) deps.log('kiosk: confirm refused', added.error);
    if (!(await voided())) return { kind: 'counter' };
    return added ? kioskRefusalKind(added.error) : { kind: 'refused', why: 'failed' };
  }

  if (request.orderType === 'take_away' && request.packagingOn) {
    for (const p of packagingLinesFor(request.basket, request.lookup)) {
      const box = request.lookup(p.brand, p.item);
      if (!box) continue;
      const added = await deps.submit('item.add', { orderId, catalogItemId: box.id, brand: p.brand, qty: p.qty, unitPriceMinor: box.priceMinor, modifiers: [] });
      if (added.status === 'ok') lines += 1;
      else deps.log('kiosk: packaging line refused', added.error);
    }
  }
  if (request.sendAtConfirm) {
    const sent = await deps.submit('order.send', { orderId });
    if (sent.status === 'error') deps.log('kiosk: send at confirm refused', sent.error);
  }
  return { kind: 'placed', orderId, orderNumber, lines };
}
