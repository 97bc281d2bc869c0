import { describe, expect, it } from 'vitest';

import type { OrderCourierView } from '../../generated/records';
import { mount } from '../../testing/dom';
import { CourierBox } from './CourierBox';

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
    // No bridge in this build: nothing offers a booking.
    expect(text).not.toContain('Book courier');
    await shown.unmount();
  });
});
