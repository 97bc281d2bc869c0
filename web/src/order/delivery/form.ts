// The delivery address as the till's form holds it, and what the form sends: every field trimmed,
// blank ones as null. The flat's parts and the door code are short by nature; anything longer is a
// paste gone wrong and is cut rather than refused.
import type { ExternalDeliveryAddress, OrderDeliveryView, OrderView } from '../../generated/records';

export type AddressForm = {
  phone: string;
  street: string;
  apartment: string;
  floor: string;
  entrance: string;
  city: string;
  accessCode: string;
  instructions: string;
};

export const EMPTY_ADDRESS_FORM: AddressForm = { phone: '', street: '', apartment: '', floor: '', entrance: '', city: '', accessCode: '', instructions: '' };

const SHORT_FIELDS = new Set<keyof AddressForm>(['apartment', 'floor', 'entrance', 'accessCode']);
export const SHORT_FIELD_MAX = 32;

/** The form with one field changed, the short ones cut to their length. */
export function withField(form: AddressForm, field: keyof AddressForm, value: string): AddressForm {
  return { ...form, [field]: SHORT_FIELDS.has(field) ? value.slice(0, SHORT_FIELD_MAX) : value };
}

const blankToNull = (value: string): string | null => (value.trim() === '' ? null : value.trim());

/** The address the form sends. */
export function addressOfForm(form: AddressForm): ExternalDeliveryAddress {
  return {
    street: blankToNull(form.street),
    apartment: blankToNull(form.apartment),
    floor: blankToNull(form.floor),
    entrance: blankToNull(form.entrance),
    city: blankToNull(form.city),
    accessCode: blankToNull(form.accessCode),
    instructions: blankToNull(form.instructions),
  };
}

/** An address a driver can go to: a street, a formatted line or a point on the map. */
export function usableAddress(a: ExternalDeliveryAddress | null | undefined): boolean {
  if (!a) return false;
  const has = (v: string | null | undefined) => typeof v === 'string' && v.trim() !== '';
  return has(a.street) || has(a.formatted) || (a.coordinates !== null && a.coordinates !== undefined);
}

/** The form started from a stored address and phone. */
export function formOf(address: ExternalDeliveryAddress | null | undefined, phone: string | null | undefined): AddressForm {
  const a = address ?? {};
  const form = { ...EMPTY_ADDRESS_FORM, phone: phone ?? '' };
  const stored: [keyof AddressForm, string | null | undefined][] = [
    ['street', a.street], ['apartment', a.apartment], ['floor', a.floor], ['entrance', a.entrance],
    ['city', a.city], ['accessCode', a.accessCode], ['instructions', a.instructions],
  ];
  return stored.reduce((next, [field, value]) => withField(next, field, value ?? ''), form);
}

export type SetDelivery = { orderId: string; address: ExternalDeliveryAddress; contactName?: string; contactPhone?: string };

/** The "order.set_delivery" of a form; none when the address is not one a driver can go to. */
export function setDeliveryOf(orderId: string, form: AddressForm, contactName: string | null | undefined): SetDelivery | null {
  const address = addressOfForm(form);
  if (!usableAddress(address)) return null;
  const payload: SetDelivery = { orderId, address };
  if (contactName && contactName.trim() !== '') payload.contactName = contactName.trim();
  if (form.phone.trim() !== '') payload.contactPhone = form.phone.trim();
  return payload;
}

/** Where the delivery stands. */
export type DeliveryStage = 'taking' | 'out' | 'delivered';
export const stageOf = (d: OrderDeliveryView | null): DeliveryStage =>
  d?.deliveredAt ? 'delivered' : d?.dispatchedAt ? 'out' : 'taking';

const ENDED = new Set(['delivered', 'not_delivered', 'cancelled', 'refused']);
export const UNANSWERED_AFTER_MS = 600_000;

export const courierActive = (c: OrderDeliveryView['courier']): boolean => c !== null && !ENDED.has(c.status);

/** An active courier still waiting for the provider's word long after its last update. */
export function courierUnanswered(c: OrderDeliveryView['courier'], now: number): boolean {
  if (!c || !courierActive(c) || (c.status !== 'requested' && c.status !== 'pending')) return false;
  const at = Date.parse(c.updatedAt);
  return Number.isFinite(at) && now - at > UNANSWERED_AFTER_MS;
}

export type DeliveryButtons = { address: boolean; sendOut: boolean; delivered: boolean; tracking: boolean; slip: boolean };

/** Which of the panel's buttons the delivery offers. */
export function deliveryButtons(d: OrderDeliveryView | null, orderOpen: boolean): DeliveryButtons {
  const stage = stageOf(d);
  const hasAddress = usableAddress(d?.address);
  const active = courierActive(d?.courier ?? null);
  return {
    address: orderOpen && stage === 'taking',
    sendOut: hasAddress && stage === 'taking' && !active,
    delivered: stage === 'out',
    tracking: stage === 'out' && !d?.driverStaffId && !active,
    slip: hasAddress,
  };
}

export const TRACKING_MAX = 64;

/** The carrier and tracking number a dialog sends: trimmed, the blank ones left out. */
export function trackingOf(carrier: string, tracking: string): { carrierName?: string; trackingNumber?: string } {
  const out: { carrierName?: string; trackingNumber?: string } = {};
  if (carrier.trim() !== '') out.carrierName = carrier.trim();
  if (tracking.trim() !== '') out.trackingNumber = tracking.trim();
  return out;
}

/** What the courier box offers: nothing, the note that something is owed, or the booking. */
export function courierOffer(
  order: Pick<OrderView, 'status' | 'cashDueMinor'>,
  d: OrderDeliveryView | null,
  providers: readonly string[],
  now: number,
): 'none' | 'unpaid' | 'book' {
  if (providers.length === 0 || !d || !usableAddress(d.address) || d.dispatchedAt || d.deliveredAt) return 'none';
  // A voided, split or closed order books nothing.
  if (order.status !== 'open') return 'none';
  if (courierActive(d.courier) && !courierUnanswered(d.courier, now)) return 'none';
  return order.cashDueMinor > 0 ? 'unpaid' : 'book';
}

/** A phone a courier can call: "+" and a digit first, spaces, brackets and dashes aside. */
export const callablePhone = (phone: string): boolean => /^\+\d/.test(phone.replace(/[\s()-]/g, ''));

/** The quote request of the order: the address without empty fields, and one parcel. */
export function courierQuoteRequest(orderNumber: number | null, d: OrderDeliveryView): Record<string, unknown> | null {
  if (!d.address || !usableAddress(d.address)) return null;
  const dropoff = Object.fromEntries(Object.entries(d.address).filter(([, v]) => v !== null && v !== undefined && v !== ''));
  return { dropoff, parcels: [{ description: orderNumber !== null ? `Order ${orderNumber}` : 'Order', count: 1 }] };
}
