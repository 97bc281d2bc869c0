import { describe, expect, it } from 'vitest';

import type { OrderItemView } from '../../generated/records';
import { amountSplitReady, claimOf, itemParts, liveLines, startingWays, unitsLeft, withWays } from './rules';

describe('split by amount', () => {
  it.each([
    [1250, [600, 700], { state: 'over', minor: 50 }, false],
    [1000, [600, 400], { state: 'claimed' }, true],
    [1000, [600, 500], { state: 'over', minor: 100 }, false],
    [1000, [1000, 0], { state: 'claimed' }, false],
    [1000, [600, undefined], { state: 'unclaimed', minor: 400 }, false],
  ] as const)('%i among %j', (total, amounts, claim, ready) => {
    expect(claimOf(total, [...amounts])).toEqual(claim);
    expect(amountSplitReady(total, [...amounts])).toBe(ready);
  });
});

describe('split ways', () => {
  it.each([[null, 2], [1, 2], [4, 4], [20, 12]])('%s guests start at %i ways', (guests, ways) => {
    expect(startingWays(guests)).toBe(ways);
  });
});

describe('split by item', () => {
  it('offers only the lines still charged: no voided or comped one', () => {
    const statuses = ['pending', 'sent', 'voided', 'comped', 'ready'];
    const items = statuses.map((status, i) => ({ id: `l${i}`, qty: 1, status }) as unknown as OrderItemView);
    expect(liveLines(items).map((l) => l.status)).toEqual(['pending', 'sent', 'ready']);
  });
  const lines = [{ id: 'a', qty: 3 }, { id: 'b', qty: 1 }];
  it('drops the units of parts beyond fewer ways and leaves them unassigned', () => {
    const assigned = withWays({ a: [1, 1, 1], b: [0, 1] }, 2);
    expect(unitsLeft(lines[0]!, assigned, 2)).toBe(1);
    expect(itemParts(lines, assigned, 2)).toEqual([
      { covers: 1, lines: [{ orderItemId: 'a', qty: 1 }] },
      { covers: 1, lines: [{ orderItemId: 'a', qty: 1 }, { orderItemId: 'b', qty: 1 }] },
    ]);
  });
  it('makes parts only of parts that hold something, and none beyond the ways', () => {
    expect(itemParts(lines, { a: [1, 1, 1] }, 2)).toEqual([{ covers: 1, lines: [{ orderItemId: 'a', qty: 1 }] }, { covers: 1, lines: [{ orderItemId: 'a', qty: 1 }] }]);
    expect(itemParts(lines, { a: [0, 3], b: [0, 1] }, 3)).toEqual([{ covers: 1, lines: [{ orderItemId: 'a', qty: 3 }, { orderItemId: 'b', qty: 1 }] }]);
  });
});
