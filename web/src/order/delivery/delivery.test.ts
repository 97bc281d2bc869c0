import { describe, expect, it } from 'vitest';

import { addressLines, addressPartsOf, type AddressWords } from '../../documents/delivery-lines';
import type { OrderDeliveryView } from '../../generated/records';
import { addressOfForm, courierUnanswered, deliveryButtons, EMPTY_ADDRESS_FORM, formOf, setDeliveryOf, trackingOf, withField } from './form';

const straight: AddressWords = {
  apt: (v) => `Apt ${v}`,
  floor: (v) => `Floor ${v}`,
  entrance: (v) => `Entrance ${v}`,
  building: (v) => `Building ${v}`,
  doorCode: (v) => `Door code: ${v}`,
  instructions: (v) => `"${v}"`,
};

describe('address lines', () => {
  it.each([
    ['street and flat', { street: ' Rustaveli 12 ', apartment: '4', floor: '2', accessCode: '1234', instructions: 'ring twice' },
      ['Rustaveli 12', 'Apt 4 · Floor 2', 'Door code: 1234', '"ring twice"']],
    ['postcode with city, country', { street: 'Main Street 5', line2: 'Back house', postcode: '10115', city: 'Berlin', country: 'Germany', entrance: 'C', building: 'B' },
      ['Main Street 5', 'Back house', '10115 Berlin', 'Germany', 'Entrance C · Building B']],
    ['formatted lines win over the parts', { formatted: 'Line one\n\n Line two ', street: 'ignored', city: 'ignored', floor: '3' },
      ['Line one', 'Line two', 'Floor 3']],
    ['blank parts are left out', { street: 'A 1', apartment: '  ', accessCode: '', instructions: ' ' }, ['A 1']],
    ['no address at all', {}, []],
  ])('%s', (_name, address, lines) => {
    expect(addressLines(addressPartsOf(address)!, straight)).toEqual(lines);
  });
});

describe('address form', () => {
  it('cuts the flat parts and the door code to 32 characters, and nothing else', () => {
    let form = EMPTY_ADDRESS_FORM;
    for (const field of ['apartment', 'floor', 'entrance', 'accessCode', 'street', 'instructions'] as const) form = withField(form, field, 'x'.repeat(40));
    expect([form.apartment, form.floor, form.entrance, form.accessCode].map((v) => v.length)).toEqual([32, 32, 32, 32]);
    expect([form.street.length, form.instructions.length]).toEqual([40, 40]);
    expect(formOf({ accessCode: '9'.repeat(40) }, null).accessCode).toHaveLength(32);
  });

  it('sends trimmed fields and blank ones as null', () => {
    const form = { ...EMPTY_ADDRESS_FORM, street: ' Rustaveli 12 ', floor: ' ', phone: ' +995 599 12 34 56 ' };
    expect(addressOfForm(form)).toEqual({ street: 'Rustaveli 12', apartment: null, floor: null, entrance: null, city: null, accessCode: null, instructions: null });
    expect(setDeliveryOf('o1', form, ' Nino ')).toEqual({ orderId: 'o1', address: addressOfForm(form), contactName: 'Nino', contactPhone: '+995 599 12 34 56' });
    expect(setDeliveryOf('o1', { ...form, phone: '  ' }, '')).toEqual({ orderId: 'o1', address: addressOfForm(form) });
  });

  it('sends nothing without a street', () => {
    expect(setDeliveryOf('o1', { ...EMPTY_ADDRESS_FORM, street: '   ', city: 'Tbilisi', phone: '+995' }, 'Nino')).toBeNull();
  });

  it('trims carrier and tracking number and leaves blank ones out', () => {
    expect(trackingOf(' Parcels ', ' AB 1 ')).toEqual({ carrierName: 'Parcels', trackingNumber: 'AB 1' });
    expect(trackingOf('  ', 'AB')).toEqual({ trackingNumber: 'AB' });
  });
});

const NOW = Date.parse('2026-12-29T12:00:00Z');
const view = (over: Partial<OrderDeliveryView> = {}): OrderDeliveryView => ({
  orderId: 'o1', address: { street: 'Rustaveli 12' }, contactName: null, contactPhone: null, customerId: null, dispatchedAt: null,
  driverStaffId: null, driverName: null, deliveredAt: null, carrierName: null, trackingNumber: null, courier: null, ...over,
});
const courier = (status: string, minutesAgo = 1) => ({
  provider: 'p', status, providerRef: null, trackingUrl: null, feeMinor: null, feeCurrency: null, reason: null,
  requestedAt: '2026-12-29T11:00:00Z', updatedAt: new Date(NOW - minutesAgo * 60_000).toISOString(),
});

describe('delivery buttons', () => {
  it.each([
    ['no address yet', view({ address: null }), { address: true, sendOut: false, delivered: false, tracking: false, slip: false }],
    ['an address', view(), { address: true, sendOut: true, delivered: false, tracking: false, slip: true }],
    ['an active courier', view({ courier: courier('booked') }), { address: true, sendOut: false, delivered: false, tracking: false, slip: true }],
    ['a cancelled courier', view({ courier: courier('cancelled') }), { address: true, sendOut: true, delivered: false, tracking: false, slip: true }],
    ['a refused courier', view({ courier: courier('refused') }), { address: true, sendOut: true, delivered: false, tracking: false, slip: true }],
    ['out with a driver', view({ dispatchedAt: 'x', driverStaffId: 's1' }), { address: false, sendOut: false, delivered: true, tracking: false, slip: true }],
    ['out with a carrier', view({ dispatchedAt: 'x' }), { address: false, sendOut: false, delivered: true, tracking: true, slip: true }],
    ['out with an active courier', view({ dispatchedAt: 'x', courier: courier('en_route') }), { address: false, sendOut: false, delivered: true, tracking: false, slip: true }],
    ['delivered', view({ dispatchedAt: 'x', deliveredAt: 'y' }), { address: false, sendOut: false, delivered: false, tracking: false, slip: true }],
  ])('%s', (_name, d, buttons) => {
    expect(deliveryButtons(d, true)).toEqual(buttons);
  });

  it('offers no address change on a closed order', () => {
    expect(deliveryButtons(view(), false).address).toBe(false);
  });
});

describe('an unanswered courier', () => {
  it.each([
    ['pending 11 minutes', courier('pending', 11), true],
    ['requested 11 minutes', courier('requested', 11), true],
    ['pending 9 minutes', courier('pending', 9), false],
    ['booked 30 minutes', courier('booked', 30), false],
    ['refused long ago', courier('refused', 30), false],
  ])('%s', (_name, c, unanswered) => {
    expect(courierUnanswered(c, NOW)).toBe(unanswered);
  });
});
