// A platform order's row as the board reads it, for the board's tests.
import type { ExternalOrderView } from '../generated/records';

export function externalRow(over: Partial<ExternalOrderView> = {}): ExternalOrderView {
  return {
    id: 'e1', platform: 'wolt', displayCode: 'A1', brand: 'main', bridgeVenueId: 'v', status: 'pending', pickedDeltaMinor: null,
    acceptDeadline: null, scheduledFor: null, readyBy: null, acceptedAt: null, prepTimeMinutes: null, prepLeadMinutes: null,
    paymentType: 'prepaid', customerName: 'Ann', customerPhone: null, customerNote: null, deliveredBy: null, deliveryAddress: null,
    platformBrand: null, isTest: false, remake: null, totalMinor: 500, itemsTotalMinor: 500, feesMinor: null, promotions: { state: 'notReported' },
    localOrderId: null, receivedAt: '2026-03-14T11:00:00Z', lastSyncedState: null, stateHistory: [], courierName: null, courierPhone: null,
    courierEtaAt: null, endReason: null, updatedAt: '2026-03-14T11:00:00Z', localOrderNumber: null, orderType: 'delivery', items: [],
    picking: null, ...over,
  };
}
