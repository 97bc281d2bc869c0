import { describe, expect, it } from 'vitest';

import type { OrderView } from '../generated/records';
import { displayPhase, displayReducer, initialDisplayState, shownOrder, type DisplayAction, type DisplayState } from './state';

const order = (id: string, over: Partial<OrderView> = {}) =>
  ({
    id,
    status: 'open',
    orderType: 'dine_in',
    items: [{ id: `${id}-1`, status: 'pending' }],
    ...over,
  }) as OrderView;
const run = (actions: DisplayAction[], from: DisplayState = initialDisplayState) => actions.reduce(displayReducer, from);
const ALL = { orderTypes: ['dine_in', 'take_away', 'delivery'] as const } as never;

describe('focus', () => {
  it.each([
    ['the start-up answer when nothing was heard', [{ type: 'asked', orderId: 'a' }], 'a'],
    ['a live event before the answer wins', [{ type: 'focus', orderId: 'b' }, { type: 'asked', orderId: 'a' }], 'b'],
    ['a late null answer never clears a live focus', [{ type: 'focus', orderId: 'b' }, { type: 'asked', orderId: null }], 'b'],
    ['a null answer leaves no focus', [{ type: 'asked', orderId: null }], null],
    ['a live null clears the focus', [{ type: 'focus', orderId: 'a' }, { type: 'focus', orderId: null }], null],
  ] as const)('%s', (_, actions, focus) => {
    expect(run([...actions]).focus).toBe(focus);
  });

  it('an answer for an order no longer focused changes nothing', () => {
    const state = run([{ type: 'focus', orderId: 'b' }, { type: 'fetched', orderId: 'a', order: order('a') }]);
    expect(state.order).toBeNull();
  });
});

describe('what is shown', () => {
  const shown = (o: OrderView, config = ALL) =>
    shownOrder(run([{ type: 'focus', orderId: o.id }, { type: 'fetched', orderId: o.id, order: o }]), config)?.id ?? null;

  it.each([
    ['an open order with a live line', order('a'), 'a'],
    ['a new order without lines', order('a', { items: [] }), null],
    ['an open order whose lines are all voided', order('a', { items: [{ status: 'voided' }] as never }), null],
    ['a closed order (thank-you)', order('a', { status: 'closed', items: [] }), 'a'],
  ])('%s', (_, o, expected) => {
    expect(shown(o)).toBe(expected);
  });

  it('an order of a type the display leaves out keeps it idle', () => {
    expect(shown(order('a', { orderType: 'take_away' }), { orderTypes: ['dine_in'] } as never)).toBeNull();
    expect(shown(order('a', { orderType: 'take_away' }), { orderTypes: ['take_away'] } as never)).toBe('a');
  });

  it.each(['voided', 'written_off'])('a %s order clears the order and the focus at once', (status) => {
    const state = run([
      { type: 'focus', orderId: 'a' },
      { type: 'fetched', orderId: 'a', order: order('a') },
      { type: 'fetched', orderId: 'a', order: order('a', { status }) },
    ]);
    expect([state.focus, state.order, displayPhase(shownOrder(state, ALL))]).toEqual([null, null, 'idle']);
  });

  it('a fetch that finds no order keeps what is shown', () => {
    const state = run([
      { type: 'focus', orderId: 'a' },
      { type: 'fetched', orderId: 'a', order: order('a') },
      { type: 'fetched', orderId: 'a', order: null },
    ]);
    expect(shownOrder(state, ALL)?.id).toBe('a');
  });
});

describe('thank-you', () => {
  const closed = order('a', { status: 'closed' });
  const paid: DisplayAction[] = [
    { type: 'focus', orderId: 'a' },
    { type: 'fetched', orderId: 'a', order: order('a') },
    { type: 'fetched', orderId: 'a', order: closed },
  ];

  it('a closed order starts one timer, not one per fetch, and its end returns to idle', () => {
    const thanking = run([...paid, { type: 'fetched', orderId: 'a', order: closed }]);
    expect([thanking.thanksFor, displayPhase(shownOrder(thanking, ALL))]).toEqual(['a', 'thank-you']);
    const after = run([{ type: 'thanks-elapsed', orderId: 'a' }], thanking);
    expect([after.focus, after.thanksFor, displayPhase(shownOrder(after, ALL))]).toEqual([null, null, 'idle']);
  });

  it('a new focus within the 8 s cancels the timer and shows the new order', () => {
    const next = run([...paid, { type: 'focus', orderId: 'b' }, { type: 'fetched', orderId: 'b', order: order('b') }]);
    expect(next.thanksFor).toBeNull();
    // A timer that still fired late finds another order in focus and leaves it.
    const late = run([{ type: 'thanks-elapsed', orderId: 'a' }], next);
    expect(shownOrder(late, ALL)?.id).toBe('b');
  });
});
