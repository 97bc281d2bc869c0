import { describe, expect, it } from 'vitest';

import { averageCheck, barSegments, brandChannelKeys, chargeGroups, colourIndex, depositsRefunded, filterRevenue, grossOf, shareOffered, signedUnits } from './day';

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

describe('the revenue filters, colours, deposits and loyalty', () => {
  const rows = [{ brand: 'a', channel: 'dine_in', grossMinor: 1 }, { brand: 'b', channel: 'dine_in', grossMinor: 2 }, { brand: 'a', channel: 'takeaway', grossMinor: 3 }];
  it.each([
    ['__all__', '__all__', [1, 2, 3]],
    ['a', '__all__', [1, 3]],
    ['__all__', 'dine_in', [1, 2]],
    ['b', 'takeaway', []],
  ])('brand %s and channel %s keep %j', (brand, channel, kept) => {
    expect(filterRevenue(rows, brand, channel).map((r) => r.grossMinor)).toEqual(kept);
  });

  it('colours by the configured position, missing keys after it in sorted order, five in turn', () => {
    const keys = brandChannelKeys(['a', 'b'], ['dine_in', 'takeaway', 'delivery']);
    expect(keys).toEqual(['a|dine_in', 'a|takeaway', 'a|delivery', 'b|dine_in', 'b|takeaway', 'b|delivery']);
    const colours = colourIndex(keys, ['z|x', 'c|x', 'a|takeaway']);
    expect([colours.get('a|takeaway'), colours.get('b|delivery'), colours.get('c|x'), colours.get('z|x')]).toEqual([1, 0, 1, 2]);
  });

  it.each([
    ['a refund after collection', 1500, [{ method: 'deposit', amountMinor: 1000 }, { method: 'cash', amountMinor: 9000 }], 500],
    ['nothing refunded', 1000, [{ method: 'deposit', amountMinor: 1000 }], 0],
    ['the mix counts more than applied', 1000, [{ method: 'deposit', amountMinor: 1200 }], 0],
    ['the mix unread', 1000, null, 0],
  ] as const)('of which refunded: %s', (_, applied, payments, refunded) => {
    expect(depositsRefunded(applied, payments)).toBe(refunded);
  });

  it.each([[3, '+3'], [0, '0'], [-2, '-2']])('adjusted units %i read %s', (units, text) => {
    expect(signedUnits(units)).toBe(text);
  });
});
