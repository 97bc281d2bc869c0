import { describe, expect, it } from 'vitest';

import type { OrderItemView, OrderView } from '../../generated/records';
import { commandOf, madeQuestion, type ReasonAct } from './dialogs';

const line = (status: string, movesStock: boolean) => ({ id: 'l1', status, movesStock }) as OrderItemView;
const order = (items: OrderItemView[]) => ({ id: 'o1', items }) as OrderView;

describe('acts that need a reason', () => {
  it.each<[string, ReasonAct, string | null, [string, Record<string, unknown>]]>([
    ['a fired line that moves stock', { act: 'void_item', line: line('fired', true) }, 'corvanto.order.void_made_question', ['item.void', { orderItemId: 'l1', reason: 'Sold out', made: true }]],
    ['a fired line that moves none', { act: 'void_item', line: line('fired', false) }, null, ['item.void', { orderItemId: 'l1', reason: 'Sold out' }]],
    ['an order with a fired stock line', { act: 'void_order', order: order([line('pending', true), line('fired', true)]) }, 'corvanto.order.void_order_made_question', ['order.void', { orderId: 'o1', reason: 'Sold out', made: true }]],
    ['an order with nothing fired', { act: 'void_order', order: order([line('pending', true)]) }, null, ['order.void', { orderId: 'o1', reason: 'Sold out' }]],
    ['a comp', { act: 'comp', line: line('fired', true) }, null, ['item.comp', { orderItemId: 'l1', reason: 'Sold out' }]],
    ['a charge', { act: 'remove_charge', orderId: 'o1', chargeId: 'service' }, null, ['order.remove_charge', { orderId: 'o1', chargeId: 'service', reason: 'Sold out' }]],
  ])('%s: asks %s and sends %j', (_, act, question, sent) => {
    const asked = madeQuestion(act);
    expect(asked).toBe(question);
    expect(commandOf(act, 'Sold out', asked === null ? null : true)).toEqual(sent);
  });
});
