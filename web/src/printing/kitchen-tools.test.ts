import { beforeEach, describe, expect, it } from 'vitest';

import { sampleOrder } from '../documents/sample-order';
import type { OrderView, PrintOp } from '../generated/records';
import { EMPTY_CONFIG, type PrintConfig, type PrinterRecord } from './config';
import { labelPrinter, orderLabelPrinter, printOrderLabels, reprintPrinter, reprintTicket, type BoardTicket, type KitchenPrinting, type PrintDeps } from './kitchen-tools';
import { missStore } from './misses';

const grill: PrinterRecord = { id: 'grill', name: 'Grill', transport: 'network', address: '127.0.0.1', roles: ['kitchen'], ownerDeviceId: 'kds-1' };
const cups: PrinterRecord = { id: 'cups', name: 'Cups', transport: 'network', address: '127.0.0.1', ownerDeviceId: 'kds-1', label: { language: 'tspl', widthMm: 50, heightMm: 30, dpi: 203 } };
const config = (over: Partial<PrintConfig> = {}): PrintConfig => ({
  ...EMPTY_CONFIG,
  printers: [grill, cups, { ...grill, id: 'a4', transport: 'document' }, { ...grill, id: 'front', ownerDeviceId: 'till-2' }],
  stations: [
    { id: 'hot', name: 'Hot line', output: 'both', printerId: 'grill', itemLabels: { printerId: 'cups' } },
    { id: 'bar', printerId: 'a4', itemLabels: { printerId: 'grill' } },
    { id: 'pass', printerId: 'front', itemLabels: { printerId: 'cups' } },
    { id: 'cold', output: 'screen' },
  ],
  ...over,
});
const here: KitchenPrinting = { config: config(), device: { role: 'kds', deviceId: 'kds-1', training: false } };
const order: OrderView = sampleOrder('2026-12-28T12:00:00Z', 2, false);
const board = (id: string, station: string, lines: string[], voided: string[] = []): BoardTicket => ({
  id, orderId: order.id, station, course: null, firedAt: '2026-12-28T12:00:00Z',
  items: lines.map((orderItemId) => ({ orderItemId, holdMinutes: null, status: voided.includes(orderItemId) ? 'voided' : 'fired' })),
});

function deps(over: Partial<PrintDeps> = {}) {
  const sent: { printer: string; ops: PrintOp[] }[] = [];
  const labels: { printer: string; count: number }[] = [];
  const reported: string[] = [];
  const d: PrintDeps = {
    getOrder: async (id) => (id === order.id ? order : null),
    printOps: async (printer, ops) => (sent.push({ printer: printer.id, ops }), null),
    printLabels: async (printer, specs) => (labels.push({ printer: printer.id, count: specs.length }), null),
    recordedMiss: async () => false,
    reportPrinted: async (ticketId) => void reported.push(ticketId),
    ...over,
  };
  return { d, sent, labels, reported };
}

beforeEach(() => {
  for (const miss of missStore.list()) missStore.remove(miss.ticketId);
});

describe('which printers the kitchen screen offers', () => {
  it.each([
    ['the station printer driven here', 'hot', 'grill', 'cups'],
    ['a document printer reprints nothing, and is no label printer', 'bar', null, null],
    ['a printer another device drives', 'pass', null, 'cups'],
    ['a screen-only station', 'cold', null, null],
  ])('%s', (_, station, ticket, label) => {
    expect(reprintPrinter(here, station)?.id ?? null).toBe(ticket);
    expect(labelPrinter(here, station)?.id ?? null).toBe(label);
  });

  it('takes a printer without an owner to be the master’s', () => {
    const unowned = { ...here, config: config({ printers: [{ ...grill, ownerDeviceId: undefined }] }) };
    expect(reprintPrinter(unowned, 'hot')).toBeNull();
    expect(reprintPrinter({ ...unowned, device: { role: 'master', deviceId: null, training: false } }, 'hot')?.id).toBe('grill');
  });
});

describe('reprinting a ticket', () => {
  it('prints the rebuilt ticket on the station printer, and reports a recorded miss recovered once', async () => {
    missStore.put({ ticketId: 'k1', lineIds: ['soup'], order: '#42', where: null, printer: 'Grill', retry: () => undefined, handled: () => undefined });
    const { d, sent, reported } = deps({ recordedMiss: async (id) => id === 'k1' });
    expect(await reprintTicket(here, board('k1', 'hot', ['soup']), d)).toBe(true);
    expect(sent.map((s) => s.printer)).toEqual(['grill']);
    expect(JSON.stringify(sent[0]!.ops)).toContain('Tomato soup');
    expect(JSON.stringify(sent[0]!.ops)).toContain('Hot line');
    expect(JSON.stringify(sent[0]!.ops)).not.toContain('Burger');
    expect(reported).toEqual(['k1']);
    expect(missStore.has('k1')).toBe(false);
  });

  it.each<[string, Partial<PrintDeps>]>([
    ['the printer refuses', { printOps: async () => 'connection refused' }],
    ['the order cannot be read', { getOrder: async () => null }],
    ['the print throws', { printOps: async () => Promise.reject(new Error('gone')) }],
  ])('fails when %s, reporting nothing', async (_, over) => {
    const { d, reported } = deps({ ...over, recordedMiss: async () => true });
    expect(await reprintTicket(here, board('k1', 'hot', ['soup']), d)).toBe(false);
    expect(reported).toEqual([]);
  });

  it('reports nothing when no miss was recorded', async () => {
    const { d, reported } = deps();
    expect(await reprintTicket(here, board('k1', 'hot', ['soup']), d)).toBe(true);
    expect(reported).toEqual([]);
  });
});

describe('item labels', () => {
  it('print the live lines of the order’s tickets on that label printer', async () => {
    const { d, labels } = deps();
    const tickets = [board('k1', 'hot', ['soup', 'burger'], ['burger']), board('k2', 'pass', ['lemonade']), board('k3', 'bar', ['burger'])];
    expect(orderLabelPrinter(here, tickets)?.id).toBe('cups');
    // Soup once, two lemonades; the voided burger and the bar's ticket (another label printer, not driven) are left out.
    expect(await printOrderLabels(here, order.id, tickets, d)).toEqual({ count: 3 });
    expect(labels).toEqual([{ printer: 'cups', count: 3 }]);
  });

  it.each<[string, Partial<PrintDeps>, BoardTicket[], unknown]>([
    ['one label', {}, [board('k1', 'hot', ['soup'])], { count: 1 }],
    ['the printer’s own message', { printLabels: async () => 'Out of labels' }, [board('k1', 'hot', ['soup'])], { failure: 'Out of labels' }],
    ['a failure without a message', { printLabels: async () => '' }, [board('k1', 'hot', ['soup'])], { failure: null }],
    ['an unreadable order', { getOrder: async () => null }, [board('k1', 'hot', ['soup'])], { failure: null }],
    ['nothing to print', {}, [board('k1', 'hot', ['soup'], ['soup'])], { failure: null }],
  ])('%s', async (_, over, tickets, expected) => {
    const { d } = deps(over);
    expect(await printOrderLabels(here, order.id, tickets, d)).toEqual(expected);
  });
});

