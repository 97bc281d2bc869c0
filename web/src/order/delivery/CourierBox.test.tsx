import { describe, expect, it } from 'vitest';

import type { OrderCourierView } from '../../generated/records';
import { mount } from '../../testing/dom';
import { CourierBox } from './CourierBox';
import { callablePhone, courierOffer, courierQuoteRequest } from './form';

const minutesAgo = (m: number) => new Date(Date.now() - m * 60_000).toISOString();
const courier = (over: Partial<OrderCourierView>): OrderCourierView => ({
  provider: 'courier-co', status: 'booked', providerRef: 'ref-1', trackingUrl: null, feeMinor: null, feeCurrency: null, reason: null,
  requestedAt: minutesAgo(20), updatedAt: minutesAgo(1), ...over,
});

describe('the courier box', () => {
  it.each([
    ['pending 11 minutes after its last update', courier({ status: 'pending', updatedAt: minutesAgo(11) }), ['No answer — check with the provider'], []],
    ['pending a minute', courier({ status: 'pending' }), ['Pending'], ['No answer']],
    ['refused for an unknown reason', courier({ status: 'refused', reason: 'weather', feeMinor: 500, feeCurrency: 'USD' }), ['The provider refused the booking.'], ['Fee']],
    ['refused outside the area', courier({ status: 'refused', reason: 'outside_delivery_area' }), ["The address is outside the provider's delivery area."], ['refused the booking']],
    ['booked with a fee', courier({ feeMinor: 500, feeCurrency: 'USD' }), ['courier-co', 'Booked', 'Fee'], []],
    ['cancelled with a fee', courier({ status: 'cancelled', feeMinor: 500, feeCurrency: 'USD' }), ['Cancelled'], ['Fee']],
  ])('%s', async (_name, c, shows, hides) => {
    const shown = await mount(<CourierBox courier={c} />);
    const text = shown.container.textContent ?? '';
    for (const words of shows) expect(text).toContain(words);
    for (const words of hides) expect(text).not.toContain(words);
    await shown.unmount();
  });
});

describe('booking a courier', () => {
  const delivery = (over: Record<string, unknown> = {}) => ({
    address: { street: 'Main St 1', city: 'Riga', apartment: '' }, contactName: 'Ann', contactPhone: '+371 2000', dispatchedAt: null, deliveredAt: null,
    driverStaffId: null, driverName: null, carrierName: null, trackingNumber: null, courier: null, ...over,
  }) as never;
  const open = { status: 'open', cashDueMinor: 0 };
  it.each([
    ['a paid order with an address', open, delivery(), ['wolt-drive'], 'book'],
    ['something still owed', { ...open, cashDueMinor: 900 }, delivery(), ['wolt-drive'], 'unpaid'],
    ['no provider here', open, delivery(), [], 'none'],
    ['no address', open, delivery({ address: null }), ['wolt-drive'], 'none'],
    ['already sent out', open, delivery({ dispatchedAt: minutesAgo(1) }), ['wolt-drive'], 'none'],
    ['a split order', { ...open, status: 'split' }, delivery(), ['wolt-drive'], 'none'],
    ['a courier on its way', open, delivery({ courier: courier({}) }), ['wolt-drive'], 'none'],
    ['a courier unanswered for 11 minutes', open, delivery({ courier: courier({ status: 'pending', updatedAt: minutesAgo(11) }) }), ['wolt-drive'], 'book'],
    ['a refused courier', open, delivery({ courier: courier({ status: 'refused' }) }), ['wolt-drive'], 'book'],
  ])('offers %s: %s', (_name, order, d, providers, offer) => {
    expect(courierOffer(order, d, providers, Date.now())).toBe(offer);
  });

  it('calls a phone with its country code only, and quotes the address without empty fields', () => {
    expect(['+371 2000 0000', '+(371) 2-000', '371 2000', '+ 371', ''].map(callablePhone)).toEqual([true, true, false, true, false]);
    expect(courierQuoteRequest(42, delivery())).toEqual({ dropoff: { street: 'Main St 1', city: 'Riga' }, parcels: [{ description: 'Order 42', count: 1 }] });
    expect(courierQuoteRequest(null, delivery())).toMatchObject({ parcels: [{ description: 'Order', count: 1 }] });
  });
});
