// Printing takes the printers, the drawer, the stations and the course names as the engine reads
// them; only the documents' own settings are still read from their stored text.
import { afterEach, describe, expect, it } from 'vitest';

import type { Printer } from '../generated/records';
import { setTransport } from '../ipc';
import { loadPrintConfig, printerRecordOf } from './config';

afterEach(() => setTransport(undefined));

const printer = (p: Pick<Printer, 'id' | 'transport'> & Partial<Printer>): Printer => ({
  name: '', address: null, port: null, vendorId: null, productId: null, roles: null, paperWidth: null, encoding: null, cutFeedLines: null,
  ownerDeviceId: null, label: null, sheet: null, ...p,
});

describe('the print settings', () => {
  it('keep every member the engine read and leave off what it did not', () => {
    expect(printerRecordOf(printer({ id: 'p1', name: 'Pass', transport: 'network', address: '10.0.0.9', port: 9101, roles: ['kitchen'], paperWidth: '57mm', encoding: 'cp852', cutFeedLines: 6, ownerDeviceId: 'till-2', sheet: 'letter' })))
      .toEqual({ id: 'p1', name: 'Pass', transport: 'network', address: '10.0.0.9', port: 9101, roles: ['kitchen'], paperWidth: '57mm', encoding: 'cp852', cutFeedLines: 6, ownerDeviceId: 'till-2', sheet: 'letter' });
    expect(printerRecordOf(printer({ id: 'l', transport: 'usb', label: { language: 'zpl', widthMm: 50, heightMm: null, gapMm: null, dpi: 300 }, paperWidth: '99mm' })))
      .toEqual({ id: 'l', name: '', transport: 'usb', label: { language: 'zpl', widthMm: 50, dpi: 300 } });
    expect(printerRecordOf(printer({ id: 'x', transport: 'pigeon' }))).toBeNull();
  });

  it('are the engine\'s where the page read the stored text otherwise', async () => {
    // Stored: a bar printer whose port is the text "9100" (the page kept it, the engine cannot
    // reach it and leaves it out) and a kitchen printer; a drawer whose printer id is a number.
    const stored: Record<string, string> = {
      printers: '[{"id":"bar","transport":"network","address":"10.0.0.8","port":"9100"},{"id":"k","name":"Kitchen","transport":"network","address":"10.0.0.9"}]',
      drawer: '{"printerId":5}',
      receipt: '{"printOnClose":false}',
    };
    setTransport(async (cmd, args) => {
      if (cmd === 'read_settings') return { printers: [printer({ id: 'k', name: 'Kitchen', transport: 'network', address: '10.0.0.9' })], drawer: null, stations: null, 'coursing.names': ['Starter', ' '] };
      if (cmd === 'get_venue_configs') return (args.keys as string[]).map((key) => stored[key] ?? null);
      return stored[String(args.key)] ?? null;
    });
    const config = await loadPrintConfig();
    expect(config.printers).toEqual([{ id: 'k', name: 'Kitchen', transport: 'network', address: '10.0.0.9' }]);
    expect(config.drawer).toBeNull();
    expect(config.courseNames).toEqual(['Starter']);
    expect(config.printOnClose).toBe(false);
  });
});
