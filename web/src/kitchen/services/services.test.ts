import { describe, expect, it } from 'vitest';

import type { OrderView } from '../../generated/records';
import { translate } from '../../i18n/i18n';
import { line, ticket } from '../fixtures';
import { callDishes, callsTitle, openCalls } from './calls';
import { readyMessage } from './ReadyAlerts';

const stations = [{ id: 'hot', name: 'Grill' }, { id: 'bar', name: 'Bar' }];
const flag = (id: string, raisedAt: string, orderItemIds: string[] | null = null) =>
  ({ id, reason: 'delay', orderItemIds, raisedAt, raisedByStaffId: 'kds' });

describe('kitchen calls on the till', () => {
  it('list every flag oldest first and title them by count and station', () => {
    const grill = ticket('a', [line('soup')], { flags: [flag('f2', '2026-03-14T12:02:00Z'), flag('f1', '2026-03-14T12:01:00Z')] });
    const bar = ticket('b', [line('beer')], { station: 'bar', flags: [flag('f3', '2026-03-14T12:00:00Z')] });
    const calls = openCalls([grill, bar]);
    expect(calls.map((c) => c.flag.id)).toEqual(['f3', 'f1', 'f2']);
    expect([callsTitle(translate, calls, stations), callsTitle(translate, calls.slice(1), stations), callsTitle(translate, calls.slice(0, 1), stations)])
      .toEqual(['3 calls waiting', '2 calls from Grill', 'Bar needs you']);
  });

  it('name the flagged dishes, and none for a flag naming no line of the ticket', () => {
    const t = ticket('a', [line('soup', { qty: 2, name: 'Soup' }), line('bread', { name: 'Bread' })]);
    expect(callDishes({ ticket: t, flag: flag('f', 'x', ['soup', 'bread']) })).toBe('2× Soup, 1× Bread');
    expect(callDishes({ ticket: t, flag: flag('f', 'x', null) })).toBe('');
    expect(callDishes({ ticket: t, flag: flag('f', 'x', ['elsewhere']) })).toBe('');
  });
});

describe('ready toast', () => {
  const order = (over: Partial<OrderView>) =>
    ({ orderNumber: 7, tableId: null, tabName: null, items: [{ id: 'l1', name: 'Soup' }], ...over }) as unknown as OrderView;

  it('names the dish when the event names a line of the order, else the order', () => {
    const cases: [Partial<OrderView>, string | null, string][] = [
      [{}, 'l1', 'Soup is ready — Order 7'],
      [{ tableId: '4' }, null, 'Order 7 · Table 4 — order ready to serve'],
      [{ orderNumber: null, tabName: 'Ana' }, 'gone', 'Ana — order ready to serve'],
    ];
    for (const [over, item, text] of cases) expect(readyMessage(translate, order(over), item)).toBe(text);
  });
});
