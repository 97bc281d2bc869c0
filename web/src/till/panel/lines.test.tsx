// The order's line cards: an order record redraws only the lines it changed, while the open line's
// actions still follow the till's busy state.
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { OrderItemView, OrderView } from '../../generated/records';
import { TillContext, type TillContextValue } from '../../order/context';
import { DEFAULT_FRAME_SETTINGS } from '../../order/frame-settings';
import * as quantity from '../../order/quantity';
import { mount, type Mounted } from '../../testing/dom';
import { isEditable, isUnsent, OrderLineRow } from './OrderLines';

// A spy on the module's own export, not a mock: the test files share their workers' modules, and a
// mock never reaches a module an earlier file of the worker has loaded already.
const drawn = vi.spyOn(quantity, 'shownAmount');

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const line = (id: string, qty = 1): OrderItemView => ({
  id, orderId: 'o1', catalogItemId: id, brand: 'main', name: id, nameI18n: null, qty, qtyMilli: qty * 1000, measure: null, priceBasis: 1,
  unitPriceMinor: 500, lineTotalMinor: 500 * qty, course: null, seat: null, status: 'pending', note: null, movesStock: false, returnedMilli: 0,
  firedAt: null, kitchenState: null, ticketPrintFailed: false, toGo: false, source: null, vatBp: null, vatRemovedMinor: 0,
  modifiers: [{ groupId: 'g', modifierId: 'm', name: 'oat milk', priceDeltaMinor: 50 }],
} as OrderItemView);
// Each record is parsed afresh, so every line arrives as a new object.
const record = (qtyOfB: number, note: string | null = null) =>
  ({ id: 'o1', status: 'open', orderType: 'dine_in', items: [line('a'), { ...line('b', qtyOfB), note }, line('c')], discounts: [] }) as unknown as OrderView;

const stable = { toggle: () => undefined, change: () => undefined, step: () => undefined };
function Lines({ order, busy, open = null }: { order: OrderView; busy: string | null; open?: string | null }) {
  const till = {
    order, offlineOrder: null, orderKey: order.id, canAct: true, settings: DEFAULT_FRAME_SETTINGS, brand: '', setBrand: () => undefined,
    submit: async () => null, enqueueAdd: async () => undefined, ensureOrder: async () => order.id, refreshOrder: async () => undefined,
    busy, run: async () => undefined, coursing: false, addingCourse: null, pickCourse: () => undefined,
  } as unknown as TillContextValue;
  return (
    <TillContext.Provider value={till}>
      <ul>
        {order.items.map((l) => (
          <OrderLineRow key={l.id} line={l} orderId={order.id} editable={isEditable(l, order)} dineIn multiBrand={false} now={isUnsent(l) ? 0 : 1}
            shownQty={l.qty} open={open === l.id} onToggle={stable.toggle} changeQty={stable.change} stepQty={stable.step} coursing={false} />
        ))}
      </ul>
    </TillContext.Provider>
  );
}

const amounts = () => [...(view?.container.querySelectorAll('.order-line__amount') ?? [])].map((e) => e.textContent);

describe('the line cards on a new order record', () => {
  it.each([
    ['a quantity on b', record(2), ['b']],
    ['a note on b', record(1, 'no ice'), ['b']],
    ['no line', record(1), []],
  ])('with %s changed redraw only the changed lines, though the till context changed too', async (_what, next, redrawn) => {
    view = await mount(<Lines order={record(1)} busy={null} />);
    const before = amounts();
    drawn.mockClear();
    await view.rerender(<Lines order={next} busy="other" />);
    expect(drawn.mock.calls.map(([l]) => (l as OrderItemView).id)).toEqual(redrawn);
    if (redrawn.length && next.items[1]!.qty !== 1) expect(amounts()).not.toEqual(before);
  });

  it('keeps the open line\'s actions on the till\'s busy state', async () => {
    view = await mount(<Lines order={record(1)} busy={null} open="b" />);
    const remove = () => view!.container.querySelector<HTMLButtonElement>('.order-line__actions .till-button--danger');
    expect(remove()?.disabled).toBe(false);
    await view.rerender(<Lines order={record(1)} busy="pay" open="b" />);
    expect(remove()?.disabled).toBe(true);
  });
});
