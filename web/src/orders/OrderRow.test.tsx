import { afterEach, describe, expect, it } from 'vitest';

import type { OrderListRow } from '../generated/records';
import { mount, type Mounted } from '../testing/dom';
import { OrderRow } from './OrderRow';

const base = {
  id: 'o-1', parentOrderId: null, orderNumberSuffix: null, businessDate: '2026-12-18', orderNumber: 7, receiptNumber: null,
  receiptSeries: null, orderType: 'dine_in', channel: 'dine_in', brand: null, tableId: null, tabName: null, status: 'open',
  source: 'pos', openedAt: '2026-12-18T12:00:00Z', closedAt: null, itemCount: 3, totalMinor: 2900, paidMinor: 0,
  compMinor: 0, refundedMinor: 0, fiscalExpected: 0, fiscalMissing: 0, guestCount: null, servedByStaffId: 'ana',
  platform: null, customerDisplayName: null, vatExempt: false, bridgeVenueId: null, arrivingFrom: null,
} as OrderListRow;

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

describe('an order in the list', () => {
  it.each([
    ['still arriving from a till says so', 'Till 2', 'arriving from Till 2'],
    ['whole carries no such mark', null, null],
  ])('%s', async (_, arrivingFrom, shown) => {
    view = await mount(<OrderRow row={{ ...base, arrivingFrom }} now={Date.parse('2026-12-18T12:05:00Z')} selected={false}
      server={() => 'Ana'} onOpen={() => undefined} buttonRef={() => undefined} />);
    const marks = [...view.container.querySelectorAll('.badge')].map((b) => b.textContent);
    expect(marks.filter((m) => m?.startsWith('arriving'))).toEqual(shown ? [shown] : []);
  });
});
