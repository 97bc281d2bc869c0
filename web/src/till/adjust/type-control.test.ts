import { describe, expect, it } from 'vitest';

import type { OrderView } from '../../generated/records';
import type { OrderType } from '../../order/frame-settings';
import { typeChangeable } from './OrderTypeControl';

const order = (over: Partial<OrderView>) => ({ orderType: 'dine_in', source: 'pos', status: 'open', parentOrderId: null, ...over }) as OrderView;

describe('the order type may be changed', () => {
  it.each<[string, Partial<OrderView>, OrderType[], boolean]>([
    ['an open till order with another type offered', {}, ['dine_in', 'take_away'], true],
    ['a paid order, for the correction', { status: 'closed' }, ['dine_in', 'delivery'], true],
    ['a kiosk order', { source: 'kiosk' }, ['dine_in', 'take_away'], true],
    ['with no other type offered', {}, ['dine_in'], false],
    ['a platform order', { source: 'platform' }, ['dine_in', 'take_away'], false],
    ['a voided order', { status: 'voided' }, ['dine_in', 'take_away'], false],
    ['a part of a split bill', { parentOrderId: 'p1' }, ['dine_in', 'take_away'], false],
    ['a type the control does not know', { orderType: 'catering' }, ['dine_in', 'take_away'], false],
  ])('%s: %s', (_, over, offered, changeable) => {
    expect(typeChangeable(order(over), offered)).toBe(changeable);
  });
});
