import { describe, expect, it } from 'vitest';

import type { Event, OrderItemView, OrderView, TenderView } from '../generated/records';
import { FakeFiscalRegister } from '../testing/fake-fiscal-register';
import { fiscalPlug } from './plug';
import { buildDriver, fiscalService, ownsDevice, saleLines } from './service';

const FAST = { readWaitMs: 0, reads: 200, longReads: 3000, sends: 6 };
const item = (over: Partial<OrderItemView>) => ({ name: 'Soup', note: null, status: 'active', unitPriceMinor: 400, qtyMilli: 1000, lineTotalMinor: 400, ...over }) as OrderItemView;
const tender = (over: Partial<TenderView>) => ({ id: 't1', method: 'cash', amountMinor: 1000, changeMinor: 200, fiscalReceiptRef: null, ...over }) as TenderView;
const NOW = Date.parse('2026-12-20T12:00:00Z');
const applied = (over: { eventId?: string; method?: 'cash' | 'card'; createdAt?: string; fiscalPath?: string } = {}) =>
  ({
    eventId: over.eventId ?? 'e1', type: 'tender.applied', orderId: 'o1', createdAt: over.createdAt ?? '2026-12-20T11:59:00Z',
    payload: { tenderId: 't1', method: over.method ?? 'cash', fiscalPath: over.fiscalPath ?? 'daisy', amountMinor: 1000, tipMinor: 0, changeMinor: 200, appliedByStaffId: 's' },
  }) as Event;

function setup(items: OrderItemView[], tenders: TenderView[] = [tender({})]) {
  const register = new FakeFiscalRegister();
  const plug = fiscalPlug(register, {}, FAST);
  const recorded: [string, string][] = [];
  const notices: string[] = [];
  const service = fiscalService({
    plug: () => plug,
    getOrder: async () => ({ id: 'o1', items, tenders }) as OrderView,
    fiscalize: async (tenderId, ref) => (recorded.push([tenderId, ref]), true),
    notify: (m) => notices.push(m),
    now: () => NOW,
  });
  const sales = () => register.received.filter((r) => r.command === 0x31).map((r) => r.data);
  return { register, service, recorded, notices, sales };
}

describe('fiscalizing a payment', () => {
  it('registers cash 1000 with change 200 on items of 800 with its lines, once however often its event comes', async () => {
    const s = setup([item({ name: 'Cheese', unitPriceMinor: 250, qtyMilli: 3000, lineTotalMinor: 750 }), item({ name: 'Bun', unitPriceMinor: 33, lineTotalMinor: 50 }), item({ status: 'voided' })]);
    await s.service.handle(applied());
    await s.service.handle(applied());
    expect(s.sales()).toEqual(['Cheese\tA2.50*3', 'Bun\tA0.50']);
    expect(s.recorded).toEqual([['t1', 'DT000123/42/121']]);
    expect(s.notices).toEqual([]);
  });

  it('registers one Total line of 800 when the items come to 750', async () => {
    const s = setup([item({ unitPriceMinor: 750, lineTotalMinor: 750 })]);
    await s.service.handle(applied());
    expect(s.sales()).toEqual(['Total\tA8.00']);
  });

  it('leaves a card payment, an old one, another path and one already numbered alone', async () => {
    const card = setup([item({})]);
    await card.service.handle(applied({ method: 'card' }));
    await card.service.handle(applied({ eventId: 'e2', createdAt: '2026-12-20T11:50:00Z' }));
    await card.service.handle(applied({ eventId: 'e3', fiscalPath: 'manual' }));
    const numbered = setup([item({})], [tender({ fiscalReceiptRef: 'X/1/2' })]);
    await numbered.service.handle(applied());
    expect([...card.register.received, ...numbered.register.received]).toEqual([]);
  });

  it('says what failed and what staff do about it', async () => {
    const s = setup([item({})]);
    s.register.status = [0, 0, 0x01, 0, 0, 0x78];
    await s.service.handle(applied());
    expect(s.notices).toEqual(['device refused command 0x30: no_paper']);
    expect(s.recorded).toEqual([]);
  });
});

describe('fiscal settings', () => {
  it('builds no driver without a device of the country, and refuses one half configured', () => {
    const device = { driverId: 'daisy', ownerDeviceId: 'master', settings: { port: '/dev/ttyUSB0' } };
    const port = () => new FakeFiscalRegister();
    const secretsSet = ['operatorPassword'];
    expect(buildDriver({ path: 'daisy', country: 'DE', device, secretsSet }, port)).toBeNull();
    expect(buildDriver({ path: 'manual', country: 'GE', device, secretsSet }, port)).toBeNull();
    // The password counts only when the back end holds it, never from the settings.
    const typedIn = { ...device!, settings: { port: '/dev/ttyUSB0', operatorPassword: 'pw' } };
    expect(() => buildDriver({ path: 'daisy', country: 'GE', device: typedIn, secretsSet: [] }, port)).toThrow('the fiscal device is not fully configured — missing: Operator password');
    const opened: [string, number][] = [];
    const full = { ...device!, settings: { port: '/dev/ttyUSB0', baud: 'fast' } };
    expect(buildDriver({ path: 'daisy', country: 'GE', device: full, secretsSet }, (p, b) => (opened.push([p, b]), port()))).not.toBeNull();
    expect(opened).toEqual([['/dev/ttyUSB0', 9600]]);
  });

  it('lets only the owner drive the register', () => {
    expect(ownsDevice('master', { isMaster: true, deviceId: 'd1' })).toBe(true);
    expect(ownsDevice('master', { isMaster: false, deviceId: 'd1' })).toBe(false);
    expect(ownsDevice('d1', { isMaster: false, deviceId: 'd1' })).toBe(true);
  });

  it('sends an item whose total is not its unit price times its quantity as one unit at its total', () => {
    expect(saleLines([item({ unitPriceMinor: 300, qtyMilli: 2000, lineTotalMinor: 500 })], 500)).toEqual([{ name: 'Soup', note: null, unitPriceMinor: 500, qtyMilli: 1000 }]);
  });
});
