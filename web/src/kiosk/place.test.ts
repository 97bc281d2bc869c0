import { describe, expect, it } from 'vitest';

import type { CommandError, Envelope } from '../generated/bindings';
import type { SubmitOutcome } from '../generated/records';
import { catalog } from './fixtures';
import { lookupOf, type BasketLine } from './menu';
import { placeKioskOrder, type PlaceDeps, type PlaceRequest } from './place';

type Answer = Envelope<SubmitOutcome> | 'throw';
const ok = (events: unknown[] = []): Answer => ({ status: 'ok', data: { events, duplicate: false, bufferedLocalOrderId: null } as SubmitOutcome });
const refused = (code: string, reason: string | null = null): Answer => ({ status: 'error', error: { kind: 'rejected', rejection: { code, message: 'no', reason } } as CommandError });
const internal: Answer = { status: 'error', error: { kind: 'internal', message: 'no link to the master' } };
const opened = (priceListId: string | null = null) => ok([{ type: 'order.opened', orderId: 'o1', payload: { orderType: 'take_away', channel: 'takeaway', orderNumber: 7, priceListId, openedByStaffId: 'kiosk' } }]);

/** A master that answers each kind from its own list in turn, then plainly ok. */
function master(answers: Partial<Record<string, Answer[]>>) {
  const sent: [string, Record<string, unknown>][] = [];
  const deps: PlaceDeps = {
    submit: async (kind, payload) => {
      sent.push([kind, payload as Record<string, unknown>]);
      const answer = answers[kind]?.shift() ?? ok();
      if (answer === 'throw') throw new Error('gone');
      return answer;
    },
    discardOffline: async (id) => sent.push(['discard', { id }]),
    log: () => {},
  };
  return { deps, sent, kinds: () => sent.map(([k]) => k) };
}

const basket: BasketLine[] = [
  { key: 'a', brand: 'main', itemId: 'burger', selection: { size: ['large'], extras: ['cheese', 'onion'] }, qty: 2 },
  { key: 'b', brand: 'main', itemId: 'water', selection: {}, qty: 1 },
];
const request = (over: Partial<PlaceRequest> = {}): PlaceRequest => ({
  basket,
  orderType: 'take_away',
  lookup: lookupOf(catalog()),
  listId: null,
  usableList: (id) => id === 'happy',
  packagingOn: true,
  sendAtConfirm: true,
  baseName: (l) => (typeof l === 'string' ? l : l.en ?? ''),
  ...over,
});

describe('placing a kiosk order', () => {
  it('opens a take-away, adds each line at its base price with its options, the boxes, and sends', async () => {
    const m = master({ 'order.open': [opened()] });
    expect(await placeKioskOrder(request(), m.deps)).toEqual({ kind: 'placed', orderId: 'o1', orderNumber: 7, lines: 3 });
    expect(m.sent).toEqual([
      ['order.open', { orderType: 'take_away', channel: 'takeaway', brand: 'main' }],
      ['item.add', { orderId: 'o1', catalogItemId: 'burger', brand: 'main', qty: 2, unitPriceMinor: 800, modifiers: [{ groupId: 'size', modifierId: 'large', name: 'Large', priceDeltaMinor: 400, kind: 'add' }] }],
      ['item.add', { orderId: 'o1', catalogItemId: 'water', brand: 'main', qty: 1, unitPriceMinor: 300, modifiers: [] }],
      ['item.add', { orderId: 'o1', catalogItemId: 'box', brand: 'main', qty: 2, unitPriceMinor: 50, modifiers: [] }],
      ['order.send', { orderId: 'o1' }],
    ]);
  });

  it('sends no boxes to eat in, and does not send when the venue waits for payment', async () => {
    const m = master({ 'order.open': [opened()] });
    await placeKioskOrder(request({ orderType: 'dine_in', sendAtConfirm: false }), m.deps);
    expect(m.kinds()).toEqual(['order.open', 'item.add', 'item.add']);
    expect(m.sent[0]![1].channel).toBe('dine_in');
  });

  it.each([
    ['the unpaid cap', refused('FORBIDDEN', 'kiosk_unpaid_cap'), { kind: 'refused', why: 'cap' }],
    ['a pause', refused('FORBIDDEN', 'kiosk_paused'), { kind: 'counter' }],
    ['closed hours', refused('FORBIDDEN', 'kiosk_closed'), { kind: 'counter' }],
    ['an unknown device', refused('UNAUTHENTICATED'), { kind: 'counter' }],
    ['no master', internal, { kind: 'counter' }],
    ['anything else', refused('INVARIANT'), { kind: 'refused', why: 'failed' }],
  ] as const)('maps a refused open for %s, voiding nothing', async (_, answer, outcome) => {
    const m = master({ 'order.open': [answer] });
    expect(await placeKioskOrder(request(), m.deps)).toEqual(outcome);
    expect(m.kinds()).toEqual(['order.open']);
  });

  it('drops an order the replica held back and sends the guest to the counter', async () => {
    const m = master({ 'order.open': [{ status: 'ok', data: { events: [], duplicate: false, bufferedLocalOrderId: 'local-1' } }] });
    expect(await placeKioskOrder(request(), m.deps)).toEqual({ kind: 'counter' });
    expect(m.sent.slice(-1)[0]).toEqual(['discard', { id: 'local-1' }]);
  });

  it('voids when the master stamps another price list and shows the basket at its prices', async () => {
    const m = master({ 'order.open': [opened('happy')] });
    expect(await placeKioskOrder(request(), m.deps)).toEqual({ kind: 'repriced', listId: 'happy' });
    expect(m.sent.slice(-1)[0]).toEqual(['order.void', { orderId: 'o1', reason: 'kiosk_abandoned' }]);
    // A list the kiosk may not use counts as none.
    expect(await placeKioskOrder(request(), master({ 'order.open': [opened('foreign')] }).deps)).toMatchObject({ kind: 'placed' });
  });

  it.each([
    ['a refused line, voided', [refused('STALE')], [ok()], { kind: 'refused', why: 'failed' }],
    ['a refused line at the cap, voided', [refused('FORBIDDEN', 'kiosk_unpaid_cap')], [ok()], { kind: 'refused', why: 'cap' }],
    // The order stays open on the master and counts toward the cap: never back to the basket.
    ['a refused line whose void is refused', [refused('STALE')], [refused('ILLEGAL_STATE')], { kind: 'counter' }],
    ['a refused line whose void finds no master', [refused('STALE')], ['throw' as const], { kind: 'counter' }],
  ])('after %s', async (_, adds, voids, outcome) => {
    const m = master({ 'order.open': [opened()], 'item.add': adds, 'order.void': voids });
    expect(await placeKioskOrder(request(), m.deps)).toEqual(outcome);
    expect(m.kinds()).toEqual(['order.open', 'item.add', 'order.void']);
  });

  it('voids when an item left the catalog before its line was sent; a failed void sends to the counter', async () => {
    const gone = request({ basket: [basket[1]!, { key: 'c', brand: 'main', itemId: 'gone', selection: {}, qty: 1 }] });
    const m = master({ 'order.open': [opened()] });
    expect(await placeKioskOrder(gone, m.deps)).toEqual({ kind: 'refused', why: 'failed' });
    expect(m.kinds()).toEqual(['order.open', 'item.add', 'order.void']);
    expect(await placeKioskOrder(gone, master({ 'order.open': [opened()], 'order.void': [internal] }).deps)).toEqual({ kind: 'counter' });
  });

  it('keeps the order placed when a box or the send is refused', async () => {
    const m = master({ 'order.open': [opened()], 'item.add': [ok(), ok(), refused('STALE')], 'order.send': [refused('ILLEGAL_STATE')] });
    expect(await placeKioskOrder(request(), m.deps)).toEqual({ kind: 'placed', orderId: 'o1', orderNumber: 7, lines: 2 });
  });
});
