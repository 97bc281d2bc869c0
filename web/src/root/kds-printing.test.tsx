// A kitchen screen's own device runs the print service: the ticket of a station whose printer it
// drives prints when the line is fired. A kitchen window opened beside a master's till does not
// print a second copy.
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { readWindowParams } from '../platform/window-params';
import { AppRoot } from './AppRoot';
import { installStandIn } from '../testing/bridge';
import { mount } from '../testing/dom';

const CONFIG: Record<string, unknown> = {
  printers: [{ id: 'grill-printer', name: 'Grill', transport: 'network', address: '127.0.0.1', port: 9101, roles: ['kitchen'], ownerDeviceId: 'kds-1' }],
  stations: [{ id: 'grill', name: 'Grill', printerId: 'grill-printer', output: 'both' }],
};

const order = {
  id: 'o1', parentOrderId: null, orderNumberSuffix: null, businessDate: '2026-12-19', orderNumber: 12, receiptNumber: null, receiptSeries: null,
  orderType: 'dine_in', channel: 'pos', brand: null, tableId: 'T4', tabName: null, status: 'open', source: 'pos', platform: null,
  platformVenueId: null, externalRef: null, openedByStaffId: 's', servedByStaffId: 's', closedByStaffId: null, openedAt: '2026-12-19T18:00:00Z',
  closedAt: null, guestCount: null, note: null, customerNote: null, ageVerifiedAt: null, ageVerifiedMethod: null, ageVerifiedMin: null,
  ageVerifiedByStaffId: null, customerId: null, customerDisplayName: null, vatExempt: false, rushAt: null, totalMinor: 950, paidMinor: 0,
  cashDueMinor: 950, discounts: [], charges: [], tenders: [], currency: null, currencyDigits: null,
  items: [{ id: 'l1', orderId: 'o1', catalogItemId: 'burger', brand: 'main', name: 'Burger', nameI18n: null, qty: 1, qtyMilli: 1000, measure: null,
    priceBasis: 1, unitPriceMinor: 950, lineTotalMinor: 950, course: null, seat: null, status: 'fired', note: null, movesStock: false, returnedMilli: 0,
    firedAt: '2026-12-19T18:40:00Z', kitchenState: 'new', ticketPrintFailed: false, toGo: false, source: null, vatBp: null, vatRemovedMinor: 0, modifiers: [] }],
};

const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));

afterEach(() => {
  setTransport(undefined);
  vi.restoreAllMocks();
});

function device(profile: { deviceId: string; role: string }) {
  return installStandIn({
    get_device_profile: () => profile,
    database_stats: () => ({ dbFile: 'corvanto.db', counts: { events: 1, orders: 1 } }),
    get_venue_config: (args) => (String(args.key) in CONFIG ? JSON.stringify(CONFIG[String(args.key)]) : null),
    read_settings: (args) => Object.fromEntries((Array.isArray(args.keys) ? args.keys : []).filter((key) => String(key) in CONFIG).map((key) => [key, CONFIG[String(key)]])),
    get_kds_tickets: () => [],
    kitchen_print_misses: () => [],
    lan_status: () => 'online',
    this_device_policy: () => ({ jobs: ['orders'] }),
    get_order: () => order,
    get_order_tickets: () => [],
    print_ops: () => null,
  });
}

const fired = () => ({
  epoch: 1, seq: 9, eventId: 'e-fire', commandId: 'c-fire', type: 'ticket.fired', v: 1, businessDate: '2026-12-19', orderId: 'o1',
  payload: { ticketId: 't1', station: 'grill', orderItemIds: ['l1'], firedByStaffId: 's', course: null },
  createdAt: new Date(Date.now() - 1000).toISOString(),
});

describe('the kitchen screen prints', () => {
  it.each([
    ['the kitchen device that drives the grill printer prints its ticket', { deviceId: 'kds-1', role: 'kds' }, '', 1],
    ['a kitchen window beside a master till prints nothing more', { deviceId: 'kds-1', role: 'master' }, '?kds=1', 0],
  ])('%s', async (_case, profile, query, printed) => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const bridge = device(profile);
    const view = await mount(<AppRoot platform="linux" params={readWindowParams(query)} />);
    for (let i = 0; i < 6; i += 1) await settle();
    await act(async () => deliver('corvanto://event', fired()));
    for (let i = 0; i < 6; i += 1) await settle();
    const sent = bridge.callsOf("print_ops");
    expect(sent).toHaveLength(printed);
    if (printed) expect(JSON.stringify(sent[0])).toContain('1 x Burger');
    // The kitchen names the saved printer; where it is stays the back end's to look up.
    if (printed) expect(sent[0]).toMatchObject({ printerId: 'grill-printer' });
    if (printed) expect(sent[0]).not.toHaveProperty('target');
    await view.unmount();
  });
});
