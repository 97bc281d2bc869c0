import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { deliver } from '../../events';
import type { CheckView, OrderView } from '../../generated/records';
import { setTransport } from '../../ipc';
import { installStandIn } from '../../testing/bridge';
import { mount, settle, type Mounted } from '../../testing/dom';
import { readOrderChecks, useOrderChecks } from './checks';

let mounted: Mounted | null = null;
afterEach(async () => {
  await mounted?.unmount();
  mounted = null;
  setTransport(undefined);
});

describe('the shown order\'s checks', () => {
  it('are read once for the asks of one turn, and again in a later turn and for another order', async () => {
    let stored = 0;
    const bridge = installStandIn({ order_checks: ({ orderId }) => [{ id: `c${(stored += 1)}`, orderId }] });
    const [a, b, other] = [readOrderChecks('o1'), readOrderChecks('o1'), readOrderChecks('o2')];
    expect(await a).toEqual(await b);
    expect(bridge.callsOf('order_checks')).toEqual([{ orderId: 'o1' }, { orderId: 'o2' }]);
    await other;
    const later = await readOrderChecks('o1');
    expect(bridge.callsOf('order_checks')).toHaveLength(3);
    expect(later).not.toEqual(await a);
  });
});

// The till's order as the hook sees it: its id, payments and total.
const order = (id: string, paidMinor: number, totalMinor: number) => ({ id, paidMinor, totalMinor }) as OrderView;
const check = (id: string, paidMinor: number) => ({ id, orderId: 'o1', amountMinor: 500, paidMinor }) as CheckView;

let shown: CheckView[] = [];
function Probe({ of }: { of: OrderView | null }) {
  shown = useOrderChecks(of)[0];
  return null;
}

async function showing(stored: Record<string, CheckView[]>, first: OrderView) {
  const bridge = installStandIn({ order_checks: ({ orderId }) => stored[String(orderId)] ?? [] });
  mounted = await mount(<Probe of={first} />);
  await settle();
  const show = async (next: OrderView) => {
    await mounted!.rerender(<Probe of={next} />);
    await settle();
  };
  return { reads: () => bridge.callsOf('order_checks').length, show };
}

const event = (type: string, orderId: string | null) => act(async () => deliver('corvanto://event', { eventId: `e-${type}`, type, orderId, payload: {} }));

describe('reading the shown order\'s checks again', () => {
  it.each([
    ['a line or a payment of an order without checks reads nothing', {}, [order('o1', 0, 900), order('o1', 900, 900)], 1],
    ['another order shown reads its checks', {}, [order('o2', 0, 450)], 2],
    ['a payment of an order with checks reads them again', { o1: [check('k1', 0), check('k2', 0)] }, [order('o1', 500, 1000)], 2],
  ])('%s', async (_, stored: Record<string, CheckView[]>, then: OrderView[], reads) => {
    const till = await showing(stored, order('o1', 0, stored.o1 ? 1000 : 450));
    for (const next of then) await till.show(next);
    expect(till.reads()).toBe(reads);
  });

  it('after a split of the shown order into checks, or lost events, and not for its other events or another order\'s split', async () => {
    const stored: Record<string, CheckView[]> = {};
    const till = await showing(stored, order('o1', 0, 1000));
    stored.o1 = [check('k1', 0), check('k2', 0)];
    await event('item.qty_changed', 'o1');
    await event('order.split', 'o2');
    await settle();
    expect([till.reads(), shown]).toEqual([1, []]);
    await event('order.split', 'o1');
    await settle();
    expect([till.reads(), shown.map((c) => c.id)]).toEqual([2, ['k1', 'k2']]);
    stored.o1 = [];
    await act(async () => deliver('corvanto://event', null));
    await settle();
    expect([till.reads(), shown]).toEqual([3, []]);
  });
});
