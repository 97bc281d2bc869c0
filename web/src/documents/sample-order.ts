// The made-up order that previews and test pages print: three lines, one with a modifier, paid
// part by card and part in cash with change, closed at the given moment.
import type { OrderItemView, OrderView, TenderView } from '../generated/records';
import { digitsWhenUnknown } from '../format/digits';
import { translate } from '../i18n/i18n';

const line = (id: string, name: string, unitPriceMinor: number, qty = 1, over: Partial<OrderItemView> = {}): OrderItemView => ({
  id, orderId: 'sample', catalogItemId: id, brand: 'sample', name, nameI18n: null, qty, qtyMilli: qty * 1000, measure: null, priceBasis: 1,
  unitPriceMinor, lineTotalMinor: unitPriceMinor * qty, course: null, seat: null, status: 'fired', note: null, movesStock: false, returnedMilli: 0,
  firedAt: null, kitchenState: null, ticketPrintFailed: false, toGo: false, source: null, vatBp: null, vatRemovedMinor: 0, modifiers: [], ...over,
});

const tender = (id: string, method: string, amountMinor: number, changeMinor: number, at: string): TenderView => ({
  id, checkId: null, method, methodId: method, platform: null, amountMinor, tipMinor: 0, changeMinor, roundingMinor: 0, refundedMinor: 0,
  refundedRoundingMinor: 0, fiscalReceiptRef: null, fiscalPath: null, terminalReceiptRef: null, createdAt: at,
});

/** Amounts scale with the currency's minor digits so that a sample reads as ordinary prices. */
export function sampleOrder(at: string, digits = digitsWhenUnknown, closed = true): OrderView {
  const unit = 10 ** Math.max(0, digits - 2);
  const items = [
    line('soup', translate('corvanto.sample_order.soup'), 450 * unit),
    line('burger', translate('corvanto.sample_order.burger'), 950 * unit, 1, { lineTotalMinor: 1100 * unit, modifiers: [{ id: 'm', groupId: 'g', modifierId: 'cheese', name: translate('corvanto.sample_order.cheese'), priceDeltaMinor: 150 * unit, kind: 'add' }] }),
    line('lemonade', translate('corvanto.sample_order.lemonade'), 300 * unit, 2),
  ];
  const total = items.reduce((sum, item) => sum + item.lineTotalMinor, 0);
  return {
    id: '0193f0aa-0000-7000-8000-000000000042', parentOrderId: null, orderNumberSuffix: null, businessDate: at.slice(0, 10), orderNumber: 42,
    receiptNumber: closed ? 1042 : null, receiptSeries: null, orderType: 'dine_in', channel: 'pos', brand: null, tableId: null, tabName: null,
    status: closed ? 'closed' : 'open', source: 'pos', platform: null, platformVenueId: null, externalRef: null, openedByStaffId: 'sample',
    servedByStaffId: 'sample', closedByStaffId: closed ? 'sample' : null, openedAt: at, closedAt: closed ? at : null, guestCount: null, note: null,
    customerNote: null, ageVerifiedAt: null, ageVerifiedMethod: null, ageVerifiedMin: null, ageVerifiedByStaffId: null, customerId: null,
    customerDisplayName: null, vatExempt: false, rushAt: null, totalMinor: total, paidMinor: closed ? total : 0, cashDueMinor: 0, items,
    discounts: [], charges: [],
    tenders: closed ? [tender('t1', 'card', 1000 * unit, 0, at), tender('t2', 'cash', total - 1000 * unit + 500 * unit, 500 * unit, at)] : [],
    currency: null, currencyDigits: null,
  };
}
