import { act, useRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import type { OfflineOrderView, OrderView } from '../generated/records';
import { setTransport } from '../ipc';
import { refusalOf } from '../offline/useOfflineOrders';
import { resetStaffState, staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { SUBMIT_CALL } from '../platform/client';
import { currentOrderStore } from '../platform/current-order';
import type { AfterOpen } from '../order/open';
import { useOrderState, type TillState } from './order-state';

// The master as far as these tests need it: one order per id, and each command held until the
// test lets it through, so that what the till sends while one is in flight can be seen.
function master(orders: Record<string, { qty: number; lines?: string[] }>) {
  const held: { command: { type: string; payload: Record<string, unknown> }; release: (refusal?: unknown) => void }[] = [];
  const view = (id: string): OrderView | null => {
    const order = orders[id];
    if (!order) return null;
    const items = (order.lines ?? ['l1']).map((line) => ({ id: line, qty: order.qty, lineTotalMinor: 450 * order.qty, status: 'pending' }));
    return { id, status: 'open', items } as unknown as OrderView;
  };
  const bridge = installStandIn({
    get_device_profile: () => ({ role: 'master' }),
    get_order: ({ orderId }) => view(String(orderId)),
    get_venue_config: () => null,
    get_register: () => null,
    list_offline_orders: () => [],
    report_presence: () => null,
    get_permissions: () => [],
    [SUBMIT_CALL]: ({ command }) =>
      new Promise((resolve, reject) => {
        const c = command as { type: string; payload: Record<string, unknown> };
        held.push({
          command: c,
          release: (refusal) => {
            if (refusal) return reject(refusal);
            if (c.type === 'item.set_qty') orders.o1!.qty = Number(c.payload.qty);
            resolve({ events: [{ orderId: 'o1', type: c.type }], duplicate: false, bufferedLocalOrderId: null });
          },
        });
      }),
  });
  return { bridge, held };
}

let till: TillState | null = null;
function Probe() {
  till = useOrderState(null);
  return null;
}
const current = () => {
  if (!till) throw new Error('not mounted');
  return till;
};
const shownQty = () => current().qtyOverride.get('l1') ?? current().context.order?.items[0]?.qty;

let mounted: Mounted | null = null;
async function showOrder(id: string) {
  mounted = await mount(<Probe />);
  await act(async () => currentOrderStore.setOrderId(id));
  await settle();
}

afterEach(async () => {
  await mounted?.unmount();
  mounted = null;
  currentOrderStore.setOrderId(null);
  resetStaffState();
  setTransport(undefined);
  till = null;
  vi.useRealTimers();
});

const signIn = () => staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
const forbidden = { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'no' } };

describe('quantity steps of one line', () => {
  it('go one after another, a step made meanwhile leaving with the latest quantity shown', async () => {
    const { held } = master({ o1: { qty: 1 } });
    signIn();
    await showOrder('o1');
    const line = () => current().context.order!.items[0]!;
    await act(async () => current().stepQty(line(), 1));
    await act(async () => current().stepQty(line(), 1));
    await act(async () => current().stepQty(line(), 1));
    expect(held.map((h) => h.command.payload.qty)).toEqual([2]);
    expect(shownQty()).toBe(4);

    await act(async () => held[0]!.release());
    await settle();
    // The re-read after the first step (2) does not take back the quantity still to be sent.
    expect(shownQty()).toBe(4);
    expect(held.map((h) => h.command.payload.qty)).toEqual([2, 4]);
    await act(async () => held[1]!.release());
    await settle();
    expect(current().qtyOverride.size).toBe(0);
    expect(shownQty()).toBe(4);
  });

  it('roll back to the stored quantity when refused', async () => {
    const { held } = master({ o1: { qty: 2 } });
    signIn();
    await showOrder('o1');
    await act(async () => current().stepQty(current().context.order!.items[0]!, -1));
    expect(shownQty()).toBe(1);
    await act(async () => held[0]!.release(forbidden));
    await settle();
    expect(shownQty()).toBe(2);
  });
});

describe('reading the shown order again', () => {
  it.each([
    ['an event without a payload reads it again', null, 1],
    ['an event naming no order reads it again', { type: 'config.updated' }, 1],
    ['an event of the shown order reads it again', { type: 'item.added', orderId: 'o1' }, 1],
    ['an event of another order is left alone', { type: 'item.added', orderId: 'o2' }, 0],
  ])('%s', async (_, event, reads) => {
    const { bridge } = master({ o1: { qty: 1 }, o2: { qty: 1 } });
    signIn();
    await showOrder('o1');
    const before = bridge.callsOf('get_order').length;
    await act(async () => deliver('corvanto://event', event));
    await settle();
    expect(bridge.callsOf('get_order').slice(before)).toEqual(Array(reads).fill({ orderId: 'o1' }));
  });

  it('the register is read again on its own events only', async () => {
    const { bridge } = master({ o1: { qty: 1 } });
    signIn();
    await showOrder('o1');
    const before = bridge.callsOf('get_register').length;
    await act(async () => deliver('corvanto://event', { type: 'item.added', orderId: 'o1' }));
    await settle();
    expect(bridge.callsOf('get_register').length).toBe(before);
    await act(async () => deliver('corvanto://event', { type: 'register.opened', payload: {} }));
    await settle();
    expect(bridge.callsOf('get_register').length).toBe(before + 1);
  });
});

describe('an answer that carries the shown order', () => {
  // The shell hands a command's events over just before its answer; another till's event may come
  // between them. The answer carries the order when the master itself answered (not a replica).
  it.each([
    ['is drawn with nothing read', 'item.add', true, [], 0, 2, false],
    ['is drawn, and another till\'s event heard meanwhile is read once after it', 'item.add', true, ['e-other'], 1, 1, false],
    ['is read once when the answer carries nothing', 'item.add', false, [], 1, 1, false],
    // A read started on a step's events would land after its answer and hold back its frame.
    ['is asked for by a quantity step, which reads nothing', 'item.set_qty', true, [], 0, 2, false],
    // The shell may hand the events over after the answer: the answer's order holds them already.
    ['is drawn with nothing read when its own event is heard after it', 'item.set_qty', true, [], 0, 2, true],
    ['is read again when it carries nothing and its own event is heard after it', 'item.add', false, [], 2, 1, true],
  ] as const)('%s', async (_, kind, carries, others, reads, lines, late) => {
    const { bridge } = master({ o1: { qty: 1 } });
    let release = () => undefined as void;
    bridge.answer({
      [SUBMIT_CALL]: ({ withOrder }) =>
        new Promise((resolve) => {
          release = () => {
            const own = { eventId: 'e-own', orderId: 'o1', type: 'item.added', payload: {} };
            if (!late) deliver('corvanto://event', own);
            for (const eventId of others) deliver('corvanto://event', { eventId, orderId: 'o1', type: 'item.added', payload: {} });
            const order = { id: 'o1', status: 'open', items: [{ id: 'l1', qty: 1, lineTotalMinor: 450, status: 'pending' }, { id: 'l2', qty: 1, lineTotalMinor: 450, status: 'pending' }] };
            resolve({ events: [own], duplicate: false, bufferedLocalOrderId: null, ...(carries && withOrder === true ? { order } : {}) });
          };
        }),
    });
    signIn();
    await showOrder('o1');
    const before = bridge.callsOf('get_order').length;
    let added: Promise<unknown> = Promise.resolve();
    await act(async () => {
      added = kind === 'item.add'
        ? current().context.submit('item.add', { orderId: 'o1', catalogItemId: 'soup', brand: 'corvanto', qty: 1, unitPriceMinor: 450 })
        : current().context.submit('item.set_qty', { orderItemId: 'l1', qty: 2 });
    });
    expect(bridge.callsOf(SUBMIT_CALL)[0]?.withOrder).toBe(true);
    await act(async () => {
      release();
      await added;
    });
    if (late) await act(async () => deliver('corvanto://event', { eventId: 'e-own', orderId: 'o1', type: 'item.added', payload: {} }));
    await settle();
    expect(bridge.callsOf('get_order').length - before).toBe(reads);
    // The answer's order has two lines, the stand-in's read one: the last of them is shown.
    expect(current().context.order?.items.length).toBe(lines);
  });
});

describe('item additions', () => {
  it('start only after the previous one has been re-read, and are dropped once another order is shown', async () => {
    const { bridge, held } = master({ o1: { qty: 1 }, o2: { qty: 1 } });
    signIn();
    await showOrder('o1');
    const add = (key: string) => current().context.submit('item.add', { orderId: key, catalogItemId: 'soup', brand: 'corvanto', qty: 1, unitPriceMinor: 450 });
    let second: Promise<void> = Promise.resolve();
    await act(async () => {
      void current().context.enqueueAdd('Soup', add);
      second = current().context.enqueueAdd('Soup', add);
    });
    expect(held).toHaveLength(1);
    expect(current().adding.map((card) => card.name)).toEqual(['Soup', 'Soup']);
    const readsBefore = bridge.callsOf('get_order').length;
    await act(async () => held[0]!.release());
    await settle();
    expect(held).toHaveLength(2);
    // The first addition's re-read came before the second addition was sent.
    const order = bridge.calls.map((c) => c.cmd).filter((cmd) => cmd === 'get_order' || cmd === SUBMIT_CALL);
    expect(order.slice(-2)).toEqual(['get_order', SUBMIT_CALL]);
    expect(bridge.callsOf('get_order').length).toBeGreaterThan(readsBefore);

    // A third addition queued for o1 finds o2 shown by its turn and is not sent.
    await act(async () => {
      void current().context.enqueueAdd('Bread', add);
      currentOrderStore.setOrderId('o2');
    });
    await settle();
    await act(async () => held[1]!.release());
    await act(async () => second);
    await settle();
    expect(held.map((h) => h.command.type)).toEqual(['item.add', 'item.add']);
    expect(current().adding).toEqual([]);
  });
});

describe('the offline rows', () => {
  const row = (localOrderId: string, orderId: string) =>
    ({ localOrderId, orderId, status: 'rejected', items: [], refusals: [], errors: [], charges: [] }) as unknown as OfflineOrderView;

  it('are one list: read once an event, holding the shown order\'s refusal, a dismissal dropping that row only', async () => {
    const { bridge } = master({ o1: { qty: 1 } });
    let rows = [row('offline-1', 'o1'), row('offline-2', 'o2')];
    bridge.answer({
      list_offline_orders: () => rows,
      discard_offline_order: ({ localOrderId }) => {
        rows = rows.filter((r) => r.localOrderId !== localOrderId);
        return null;
      },
    });
    signIn();
    await showOrder('o1');
    expect(refusalOf(current().offlineRows, 'o1')?.localOrderId).toBe('offline-1');

    const before = bridge.callsOf('list_offline_orders').length;
    await act(async () => deliver('corvanto://event', { type: 'item.added', orderId: 'o2' }));
    // The read waits for the next frame.
    await settleUntil(() => bridge.callsOf('list_offline_orders').length > before, 'the list read after the event');
    await settle();
    expect(bridge.callsOf('list_offline_orders').length - before).toBe(1);

    await act(async () => void (await current().dismissOffline('offline-1')));
    expect(bridge.callsOf('discard_offline_order')).toEqual([{ localOrderId: 'offline-1' }]);
    expect(current().offlineRows.map((r) => r.localOrderId)).toEqual(['offline-2']);
  });
});

describe('a new order queued offline', () => {
  const row = (status: string, orderId: string | null) =>
    ({ localOrderId: 'offline-1', tableId: null, tabName: null, items: [], sentToKitchen: false, status, errors: [], refusals: [], charges: [], priceListId: null, guestCount: null, orderId }) as unknown as OfflineOrderView;

  // A replica whose master cannot be reached: "order.open" goes to the offline buffer.
  async function openQueued(rows: { now: OfflineOrderView[] }, afterOpen?: AfterOpen) {
    const bridge = installStandIn({
      get_device_profile: () => ({ role: 'terminal' }),
      get_order: ({ orderId }) => (orderId === 'o9' ? ({ id: 'o9', status: 'open', items: [] } as unknown as OrderView) : null),
      get_venue_config: () => null,
      get_register: () => null,
      report_presence: () => null,
      get_permissions: () => [],
      list_offline_orders: () => rows.now,
      [SUBMIT_CALL]: () => ({ events: [], duplicate: false, bufferedLocalOrderId: 'offline-1' }),
    });
    signIn();
    mounted = await mount(<Probe />);
    await settle();
    await act(async () => void (await current().openOrder({ orderType: 'take_away', channel: 'takeaway', brand: 'corvanto' }, afterOpen)));
    await settle();
    expect(current().context.offlineOrder).toMatchObject({ localOrderId: 'offline-1', status: 'pending', orderId: null });
    expect(current().context.canAct).toBe(true);
    return bridge;
  }

  it("keeps the dialog's next step (a delivery's address) until the master has the order, then takes it once", async () => {
    const rows = { now: [row('pending', null)] };
    const landed: string[] = [];
    const bridge = await openQueued(rows, async (orderId, submit) => {
      landed.push(orderId);
      return submit('order.set_delivery', { orderId, address: { street: 'Rustaveli 12' } });
    });
    const sent = () => bridge.callsOf(SUBMIT_CALL).map((c) => (c.command as { type: string }).type);
    expect(landed).toEqual([]);
    expect(sent()).toEqual(['order.open']);

    rows.now = [row('replayed', 'o9')];
    await act(async () => deliver('corvanto://status', 'live'));
    await settle();
    expect(current().context.order?.id).toBe('o9');
    expect(landed).toEqual(['o9']);
    expect(sent()).toEqual(['order.open', 'order.set_delivery']);
    await act(async () => deliver('corvanto://status', 'live'));
    await settle();
    expect(landed).toEqual(['o9']);
  });

  it('is followed until the master replays it: the till then shows that order without a tap', async () => {
    const rows = { now: [row('pending', null)] };
    await openQueued(rows);
    await act(async () => deliver('corvanto://event', { type: 'item.added', orderId: 'o5' }));
    await settle();
    expect(current().context.offlineOrder?.localOrderId).toBe('offline-1');

    rows.now = [row('replayed', 'o9')];
    await act(async () => deliver('corvanto://status', 'live'));
    await settle();
    expect(current().context.offlineOrder).toBeNull();
    expect(current().context.order?.id).toBe('o9');
    expect(currentOrderStore.get().orderId).toBe('o9');
  });

  it('shows the refusal of one the master never opened', async () => {
    const rows = { now: [row('pending', null)] };
    await openQueued(rows);
    rows.now = [row('rejected', null)];
    await act(async () => deliver('corvanto://event', { type: 'item.added', orderId: 'o5' }));
    await settle();
    expect(current().context.offlineOrder).toMatchObject({ localOrderId: 'offline-1', status: 'rejected' });
    expect(current().context.order).toBeNull();
    // It takes no more lines: the next one goes to an order of its own.
    expect(current().context.canAct).toBe(false);
  });

  it.each([
    ['a pending one is shown in place of the current order', 'pending', true, true],
    ['a refused one is shown too, taking no lines', 'rejected', true, false],
    ['one already replayed is not', 'replayed', false, true],
  ])('asked for by another screen: %s', async (_, status, shown, canAct) => {
    const { bridge } = master({ o1: { qty: 1 } });
    bridge.answer({ list_offline_orders: () => [row(status, status === 'replayed' ? 'o9' : null)] });
    signIn();
    await showOrder('o1');
    await act(async () => currentOrderStore.setQueuedOnOpen('offline-1'));
    await settle();
    expect(currentOrderStore.get().queuedOnOpen).toBeNull();
    expect(current().context.offlineOrder?.localOrderId ?? null).toBe(shown ? 'offline-1' : null);
    expect(currentOrderStore.get().orderId).toBe(shown ? null : 'o1');
    expect(current().context.canAct).toBe(canAct);
  });

  it('is let go five seconds after it left the buffer without an order id', async () => {
    const rows = { now: [row('pending', null)] };
    await openQueued(rows);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    rows.now = [];
    await act(async () => deliver('corvanto://event', { type: 'item.added', orderId: 'o5' }));
    await act(async () => void (await vi.advanceTimersByTimeAsync(4900)));
    expect(current().context.offlineOrder?.localOrderId).toBe('offline-1');
    await act(async () => void (await vi.advanceTimersByTimeAsync(100)));
    expect(current().context.offlineOrder).toBeNull();
  });
});

describe('opening an order', () => {
  it('waits for the venue settings: until they are read the till opens nothing on its defaults', async () => {
    const { bridge } = master({});
    const held: (() => void)[] = [];
    bridge.answer({
      read_settings: () => new Promise((resolve) => held.push(() => resolve({ 'service.manualOrderTypes': ['take_away'], brands: [{ slug: 'main', name: 'Main' }] }))),
    });
    signIn();
    mounted = await mount(<Probe />);
    await settle();
    expect(held.length).toBeGreaterThan(0);
    expect(current().settingsRead).toBe(false);
    await act(async () => {
      for (const release of held.splice(0)) release();
    });
    await settle();
    expect(current().settingsRead).toBe(true);
    expect(current().defaultOpenPayload()).toEqual({ orderType: 'take_away', channel: 'takeaway', brand: 'main' });
  });
});

describe('coming back to the till', () => {
  // What the till drew first on each mount.
  const firsts: (string | null)[] = [];
  function FirstDraw() {
    const state = useOrderState(null);
    const seen = useRef(false);
    if (!seen.current) {
      seen.current = true;
      firsts.push(state.context.order?.id ?? null);
    }
    return null;
  }

  it('draws the order it showed at once, and reads it again; another order is not drawn from it', async () => {
    const { bridge } = master({ o1: { qty: 2 }, o2: { qty: 1 } });
    await showOrder('o1');
    await mounted!.unmount();
    const reads = bridge.callsOf('get_order').length;
    mounted = await mount(<FirstDraw />);
    await settle();
    expect(bridge.callsOf('get_order').length).toBe(reads + 1);
    await mounted.unmount();
    await act(async () => currentOrderStore.setOrderId('o2'));
    mounted = await mount(<FirstDraw />);
    await settle();
    expect(firsts).toEqual(['o1', null]);
  });
});

describe("a command's own re-read", () => {
  // A master whose one line's quantity the test steps; the answer's event is delivered before the
  // answer, after it, or not at all, and the reads of the order may be held.
  function quantityMaster(heard: 'before' | 'after' | 'never' | 'first') {
    let qty = 1;
    const held: (() => void)[] = [];
    const reads = { hold: false };
    const event = (n: number) => ({ eventId: `e${n}`, orderId: 'o1', type: 'item.qty_changed', payload: { orderItemId: 'l1', qty: n, lineTotalMinor: 450 * n } });
    const view = (): OrderView => {
      const now = qty;
      return { id: 'o1', status: 'open', totalMinor: 450 * now, items: [{ id: 'l1', qty: now, measure: null, lineTotalMinor: 450 * now, status: 'pending' }] } as unknown as OrderView;
    };
    const bridge = installStandIn({
      get_device_profile: () => ({ role: 'master' }),
      get_order: () => (reads.hold ? new Promise((resolve) => held.push(() => resolve(view()))) : view()),
      get_venue_config: () => null,
      get_register: () => null,
      list_offline_orders: () => [],
      report_presence: () => null,
      get_permissions: () => [],
      [SUBMIT_CALL]: ({ command }) => {
        qty = Number((command as { payload: { qty: number } }).payload.qty);
        // 'first': the command stores a second event, heard only after the answer.
        const second = { ...event(qty), eventId: `e${qty}b`, type: 'order.updated', payload: {} };
        if (heard === 'before' || heard === 'first') deliver('corvanto://event', event(qty));
        else if (heard === 'after') setTimeout(() => deliver('corvanto://event', event(qty)), 0);
        if (heard === 'first') setTimeout(() => deliver('corvanto://event', second), 0);
        return { events: heard === 'first' ? [event(qty), second] : [event(qty)], duplicate: false, bufferedLocalOrderId: null };
      },
    });
    return { bridge, held, reads };
  }
  const setQty = (qty: number) => current().context.submit('item.set_qty', { orderItemId: 'l1', qty });

  it.each([
    ['its events heard before the answer: the read they started is the one waited for', 'before', 1],
    ['its events heard after the answer: each reads it', 'after', 2],
    ['its events never heard: the answer reads it', 'never', 1],
    ['its first event heard before the answer, the next after: the first read is waited for, the next event reads again', 'first', 2],
  ] as const)('%s', async (_, heard, reads) => {
    const { bridge } = quantityMaster(heard);
    signIn();
    await showOrder('o1');
    const before = bridge.callsOf('get_order').length;
    await act(async () => void (await setQty(2)));
    await settle();
    await settle();
    expect(bridge.callsOf('get_order').length - before).toBe(reads);
    expect(current().context.order?.items[0]?.qty).toBe(2);
    expect(current().context.order?.totalMinor).toBe(900);
  });

  it('draws the answered quantity at once, the read bringing the totals after', async () => {
    const { held, reads } = quantityMaster('before');
    signIn();
    await showOrder('o1');
    reads.hold = true;
    let done = false;
    await act(async () => void setQty(3).then(() => (done = true)));
    await settle();
    expect(current().context.order?.items[0]).toMatchObject({ qty: 3, lineTotalMinor: 1350 });
    expect(current().context.order?.totalMinor).toBe(450);
    expect(done).toBe(false);
    await act(async () => held.forEach((release) => release()));
    await settle();
    expect(done).toBe(true);
    expect(current().context.order?.totalMinor).toBe(1350);
  });
});
