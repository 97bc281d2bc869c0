import { describe, expect, it } from 'vitest';

import { pickupEntries, pickupLayout, pickupTiles, type PickupEntry } from './pickup';

describe('pickupLayout', () => {
  it.each([
    // n, W, H, s → cols, fontPx, gapPx, shown
    ['one number, capped at 80 px', 1, 800, 600, 1, { cols: 2, fontPx: 80, gapPx: 24, shown: 1 }],
    ['a wide short column takes more columns', 6, 1200, 200, 1, { cols: 6, fontPx: 48, gapPx: 24, shown: 6 }],
    ['a tie keeps the fewer columns', 3, 2000, 1000, 1, { cols: 2, fontPx: 80, gapPx: 24, shown: 3 }],
    ['the scale grows the gap and the cap', 1, 800, 600, 1.5, { cols: 2, fontPx: 96, gapPx: 36, shown: 1 }],
    ['too many: fixed at the minimum, one cell kept for "+n"', 40, 400, 300, 1, { cols: 3, fontPx: 28, gapPx: 12, shown: 11 }],
    ['nothing to show', 0, 400, 300, 1, { cols: 2, fontPx: 50, gapPx: 12, shown: 0 }],
    ['a column too small for one tile shows none', 5, 60, 60, 1, { cols: 1, fontPx: 28, gapPx: 12, shown: 0 }],
  ])('%s', (_, n, W, H, s, expected) => {
    expect(pickupLayout(n, W, H, s)).toEqual(expected);
  });

  it('keeps digits between 28·s and 80·s px', () => {
    for (const s of [0.8, 1, 1.5]) {
      for (const n of [1, 2, 7, 20, 60]) {
        for (const [W, H] of [[300, 200], [640, 800], [1600, 900]] as const) {
          const { fontPx } = pickupLayout(n, W, H, s);
          expect(fontPx).toBeGreaterThanOrEqual(Math.floor(28 * s));
          expect(fontPx).toBeLessThanOrEqual(80 * s);
        }
      }
    }
  });
});

describe('pickupTiles', () => {
  const entries: PickupEntry[] = [1, 2, 3, 4, 5].map((n) => ({ orderId: `o${n}`, orderNumber: n, state: 'ready' }));
  const shape = (tiles: ReturnType<typeof pickupTiles>) => tiles.map((t) => (t.kind === 'more' ? `+${t.count}` : t.entry.orderNumber));

  it.each([
    ['ready keeps the newest, "+n" first', 'ready', 3, ['+2', 3, 4, 5]],
    ['preparing keeps the oldest, "+n" last', 'preparing', 3, [1, 2, 3, '+2']],
    ['everything fits', 'ready', 5, [1, 2, 3, 4, 5]],
    ['no room at all', 'ready', 0, ['+5']],
  ] as const)('%s', (_, state, shown, expected) => {
    expect(shape(pickupTiles(entries, shown, state))).toEqual(expected);
  });
});

describe('pickupEntries', () => {
  const NOW = Date.parse('2026-03-14T12:00:00Z');
  const minutesAgo = (m: number) => new Date(NOW - m * 60_000).toISOString();
  const ticket = (orderId: string, over: Record<string, unknown> = {}) => ({
    orderId,
    status: 'new',
    firedAt: minutesAgo(20),
    readyAt: null as string | null,
    orderType: 'take_away',
    source: 'pos',
    orderNumber: Number(orderId.replace(/\D/g, '')) as number | null,
    ...over,
  });
  const open = (id: string) => ({ id, status: 'open', closedAt: null as string | null });

  it('an order is ready only when all its tickets are, and numbers come oldest first', () => {
    const tickets = [
      ticket('o2', { firedAt: minutesAgo(5), status: 'ready', readyAt: minutesAgo(1) }),
      ticket('o1', { status: 'ready', readyAt: minutesAgo(2) }),
      ticket('o1', { status: 'in_progress' }),
      ticket('o3', { firedAt: minutesAgo(30), status: 'ready', readyAt: minutesAgo(3) }),
    ];
    expect(pickupEntries(tickets, [open('o1'), open('o2'), open('o3')], NOW, 30)).toEqual([
      { orderId: 'o3', orderNumber: 3, state: 'ready' },
      { orderId: 'o1', orderNumber: 1, state: 'preparing' },
      { orderId: 'o2', orderNumber: 2, state: 'ready' },
    ]);
  });

  it.each([
    ['dine-in', { orderType: 'dine_in' }],
    ['from a delivery platform', { source: 'platform' }],
    ['without a number', { orderNumber: null }],
  ])('leaves out orders %s', (_, over) => {
    expect(pickupEntries([ticket('o1', over)], [open('o1')], NOW, 30)).toEqual([]);
  });

  it.each([
    // readyAt of the later ticket, the order's state → on the board?
    ['closed after it was ready: collected', minutesAgo(5), { status: 'closed', closedAt: minutesAgo(1) }, false],
    ['closed before it was ready (paid up front): still waiting', minutesAgo(5), { status: 'closed', closedAt: minutesAgo(10) }, true],
    ['ready past the expiry', minutesAgo(31), { status: 'open', closedAt: null }, false],
    ['ready just inside the expiry', minutesAgo(29), { status: 'open', closedAt: null }, true],
  ])('a ready order %s', (_, readyAt, row, listed) => {
    const tickets = [ticket('o7', { status: 'ready', readyAt: minutesAgo(40) }), ticket('o7', { status: 'ready', readyAt })];
    expect(pickupEntries(tickets, [{ id: 'o7', ...row }], NOW, 30).length).toBe(listed ? 1 : 0);
  });

  it('a ready ticket without a ready time counts from when it was fired', () => {
    const tickets = [ticket('o4', { status: 'ready', firedAt: minutesAgo(40) })];
    expect(pickupEntries(tickets, [open('o4')], NOW, 30)).toEqual([]);
    expect(pickupEntries(tickets, [open('o4')], NOW, 60)).toHaveLength(1);
  });
});
