import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../../ipc';
import { installStandIn } from '../../testing/bridge';
import { readOrderChecks } from './checks';

afterEach(() => setTransport(undefined));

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
