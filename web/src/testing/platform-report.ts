// A row of the platform orders report as the engine answers it, for the analytics' tests.
import type { PlatformOrderRow } from '../generated/records';

export function platformOrderRow(over: Partial<PlatformOrderRow> = {}): PlatformOrderRow {
  return {
    platform: 'wolt', bridgeVenueId: 'v1', businessDate: '2026-03-02', hour: 12, scheduled: false, status: 'accepted', endReason: null,
    lastSyncedState: 'completed', localOrderId: 'o1', isSale: true, revenueMinor: 2000, acceptSeconds: null, readySeconds: null, prepTimeMinutes: null,
    orderType: 'delivery', itemsTotalMinor: null, currency: 'EUR', promotions: { state: 'notReported' }, vatBands: [], markdowns: [], ...over,
  };
}
