import { describe, expect, it } from 'vitest';

import { averageCheck, barSegments, chargeGroups, grossOf, shareOffered } from './day';

describe('day tiles', () => {
  it('sums the revenue rows, open orders in them', () => {
    expect(grossOf({ revenue: [{ brand: 'a', channel: 'dine_in', grossMinor: 1250 }, { brand: 'b', channel: 'take_away', grossMinor: 750 }] })).toBe(2000);
    expect(grossOf({ revenue: [] })).toBe(0);
  });

  it.each([
    ['rounds half up', { closedTotalMinor: 1001, ordersClosed: 2 }, 501],
    ['rounds down below half', { closedTotalMinor: 1000, ordersClosed: 3 }, 333],
    ['rounds a negative total away from zero at half', { closedTotalMinor: -5, ordersClosed: 2 }, -3],
    ['no closed orders', { closedTotalMinor: 0, ordersClosed: 0 }, null],
    ['no row', undefined, null],
  ] as const)('average check: %s', (_, row, expected) => {
    expect(averageCheck(row)).toBe(expected);
  });

  it.each([[2, false], [3, true], [6, true], [7, false]] as const)('%i rows offer the share view: %s', (rows, offered) => {
    expect(shareOffered(rows)).toBe(offered);
  });

  it('draws no segment for a negative row and shares the rest', () => {
    expect(barSegments([300, -200, 100])).toEqual([75, 0, 25]);
    expect(barSegments([-1])).toEqual([0]);
  });
});

describe('chargeGroups', () => {
  it('groups by charge in the order first met, with the first label and the sum', () => {
    const groups = chargeGroups([
      { chargeId: 'svc', label: 'Service', channel: 'dine_in', amountMinor: 300 },
      { chargeId: 'bag', label: 'Bag', channel: 'takeaway', amountMinor: 20 },
      { chargeId: 'svc', label: 'Service 10%', channel: 'takeaway', amountMinor: 100 },
    ]);
    expect(groups.map((g) => [g.chargeId, g.label, g.amountMinor, g.channels.length])).toEqual([['svc', 'Service', 400, 2], ['bag', 'Bag', 20, 1]]);
  });
});
