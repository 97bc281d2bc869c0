// The records that travel between the master and the order bridge, each with its check.
import { member } from '../platform/guards';
import {
  above, anything, atLeast, bool, filledText, int, list, nullable, num, oneOfThese, optional, PLATFORMS, shape, text, textMap, time, uuid,
  type Checks, type Issue,
} from './validate';

export const ORDER_STATES = ['pending', 'accepted', 'in_preparation', 'ready', 'picked_up', 'completed', 'rejected', 'cancelled', 'failed'] as const;
export type OrderState = (typeof ORDER_STATES)[number];
export const TERMINAL_STATES: readonly OrderState[] = ['rejected', 'cancelled', 'failed', 'completed'];

const platform = oneOfThese(PLATFORMS);
const nonNegative = atLeast(0);

const modifier = shape({ externalId: text, name: text, price: int, priceOriginal: optional(int), priceExpected: optional(int) });
const line = shape({
  externalId: text,
  sku: optional(text),
  name: text,
  quantity: atLeast(1),
  unitPrice: int,
  unitPriceOriginal: optional(int),
  unitPriceExpected: optional(int),
  modifiers: list(modifier),
  notes: optional(text),
  gtin: optional(text),
  weightGrams: optional(num),
  measure: optional(shape({ quantity: num, unit: oneOfThese(['g', 'ml'] as const) })),
  mappedVariantId: nullable(text),
  brand: optional(text),
});
const coordinates = shape({ lat: num, lng: num });
const addressText = optional(text);
const address = shape({
  formatted: addressText, street: addressText, line2: addressText, apartment: addressText, floor: addressText, entrance: addressText,
  building: addressText, accessCode: addressText, company: addressText, city: addressText, postcode: addressText, country: addressText,
  coordinates: optional(coordinates), instructions: addressText, noContact: optional(bool),
});
const promotion = shape({
  id: optional(text), name: optional(text), externalRef: optional(text), type: optional(text),
  discountMinor: optional(nonNegative), venueSponsoredMinor: optional(nonNegative),
  lines: optional(list(shape({ externalId: text, quantity: optional(atLeast(1)), discountMinor: nonNegative }))),
});
const pickedMeasure = shape({ quantity: above(0), unit: oneOfThese(['g', 'kg', 'ml', 'l'] as const) });
export const pickedLine = shape({
  externalId: filledText,
  amount: nonNegative,
  replacement: optional(shape({ sku: filledText, name: optional(text), quantity: atLeast(1), unitPriceMinor: nonNegative, measure: optional(pickedMeasure) })),
  measure: optional(pickedMeasure),
});

export const bridgeOrder = shape({
  id: uuid,
  platform,
  externalId: text,
  displayCode: optional(text),
  venueId: text,
  state: oneOfThese(ORDER_STATES),
  placedAt: time,
  acceptDeadline: optional(time),
  scheduledFor: optional(time),
  readyBy: optional(time),
  isPreOrder: bool,
  paymentType: oneOfThese(['prepaid', 'cash_on_delivery'] as const),
  payment: optional(shape({
    method: oneOfThese(['counter', 'card', 'bank', 'wallet'] as const), state: optional(oneOfThese(['unpaid', 'paid', 'refunded'] as const)),
    provider: optional(text), reference: optional(text),
  })),
  fulfillment: optional(oneOfThese(['platform_delivery', 'customer_pickup', 'merchant_delivery'] as const)),
  customer: shape({ name: optional(text), phone: optional(text), note: optional(text) }),
  items: list(line),
  totals: shape({ itemsTotal: int, fees: optional(int), discount: optional(int), grandTotal: int, currency: text }),
  review: optional(shape({ rating: optional(num), maxRating: optional(num), comment: optional(text), reviewedAt: optional(time) })),
  stateReason: optional(text),
  readySoonAt: optional(time),
  picked: optional(list(pickedLine)),
  courier: optional(shape({ name: optional(text), phone: optional(text), etaAt: optional(time) })),
  deliveryAddress: optional(address),
  platformBrand: optional(shape({ key: text, name: optional(text) })),
  isTest: optional(bool),
  remake: optional(shape({ originalExternalId: text, fault: optional(oneOfThese(['venue', 'platform'] as const)) })),
  promotions: optional(nullable(list(promotion))),
  stateHistory: optional(list(shape({ state: text, at: time }))),
  raw: anything,
});
export type BridgeOrder = Checks<typeof bridgeOrder>;
export type BridgeLine = BridgeOrder['items'][number];
export type PickedLine = Checks<typeof pickedLine>;

const org = shape({ id: text, displayName: text });
export const session = shape({
  sessionToken: filledText, expiresAt: time, refreshToken: text,
  venueId: optional(text), locationId: optional(text), backendId: optional(text), org: optional(org),
});
export type Session = Checks<typeof session>;

// A listing is read loosely here: what the intake acts on is checked, the rest kept as sent.
const capabilities = shape({
  canReject: bool, canCancelAfterAccept: bool, hasAcceptTimeout: bool, supportsAutoAccept: bool, supportsScheduledOrders: bool,
  prepTimeOnAccept: optional(shape({ maxMinutes: nullable(atLeast(1)) })),
  customerFeesAccrueTo: optional(oneOfThese(['platform', 'venue'] as const)),
  pickupHandoverIsOurs: optional(bool), supportsReadySoon: optional(bool),
});
export const listing = shape({
  platform,
  venueName: optional(text),
  venueType: oneOfThese(['store', 'restaurant'] as const),
  enabled: bool,
  acceptMode: optional(oneOfThese(['manual', 'auto'] as const)),
  capabilities,
  catalogCapabilities: anything,
  currency: optional(text),
  locale: optional(text),
});
export type Listing = Checks<typeof listing>;

const money = shape({ amountMinor: int, currency: text });
const bookingStatus = oneOfThese([
  'pending', 'unknown', 'booked', 'courier_assigned', 'at_pickup', 'picked_up', 'en_route', 'at_dropoff', 'delivered', 'not_delivered', 'cancelled',
] as const);
export const booking = shape({
  id: text, venueId: text, provider: text, posRef: text, providerRef: optional(text), status: bookingStatus,
  fee: optional(nullable(money)), trackingUrl: optional(text), trackingId: optional(text), latest: optional(anything),
  createdAt: time, updatedAt: time,
});
export type Booking = Checks<typeof booking>;
export const quote = shape({
  provider: text, quoteRef: optional(text), binding: bool, validUntil: optional(time), fee: nullable(money),
  pickupEtaMinutes: optional(num), dropoffEtaMinutes: optional(num), scheduledDropoffAt: optional(time),
  dropoffFormatted: optional(text), dropoffPin: optional(coordinates),
});
export type Quote = Checks<typeof quote>;

const serverTime = time;
const kind = <K extends string>(name: K) => oneOfThese([name] as const);
const orderCreated = shape({ type: kind('order.created'), venueId: text, order: anything, serverTime });
const orderUpdated = shape({ type: kind('order.updated'), venueId: text, orderId: text, state: oneOfThese(ORDER_STATES), reason: optional(text), serverTime });
const syncStatus = shape({
  type: kind('sync.status'), venueId: text, platform, phase: oneOfThese(['importing', 'pushing', 'polling', 'reconciling', 'idle', 'error'] as const),
  counts: optional(anything), lastError: optional(text), step: optional(anything), serverTime,
});
const venueAlert = shape({
  type: kind('venue.alert'), venueId: text, platform, kind: text, status: oneOfThese(['triggered', 'recovered', 'info'] as const),
  detectedAt: time, details: optional(textMap), serverTime,
});
const settlementAdjustment = shape({ type: kind('settlement.adjustment'), venueId: text, platform, adjustment: anything, serverTime });
const fulfillmentUpdated = shape({ type: kind('fulfillment.updated'), venueId: text, booking, serverTime });
const connectionState = shape({ type: kind('connection.state'), venueId: text, connected: bool });

export type StreamEvent =
  | Checks<typeof orderCreated> | Checks<typeof orderUpdated> | Checks<typeof syncStatus> | Checks<typeof venueAlert>
  | Checks<typeof settlementAdjustment> | Checks<typeof fulfillmentUpdated> | Checks<typeof connectionState>;

/** A stream event of a known type that fits its record; null for anything else. */
export function readStreamEvent(value: unknown): StreamEvent | null {
  const issues: Issue[] = [];
  switch (member(value, 'type')) {
    case 'order.created': return orderCreated(value, '', issues) ? value : null;
    case 'order.updated': return orderUpdated(value, '', issues) ? value : null;
    case 'sync.status': return syncStatus(value, '', issues) ? value : null;
    case 'venue.alert': return venueAlert(value, '', issues) ? value : null;
    case 'settlement.adjustment': return settlementAdjustment(value, '', issues) ? value : null;
    case 'fulfillment.updated': return fulfillmentUpdated(value, '', issues) ? value : null;
    case 'connection.state': return connectionState(value, '', issues) ? value : null;
    default: return null;
  }
}
