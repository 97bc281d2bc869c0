// Printing takes the printers, the drawer, the stations, the course names and the documents'
// templates as the engine reads them.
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
    // The templates: a kitchen ticket stored with "copies": 1.5 and a bag slip whose footer held a
    // number (the engine leaves out what does not read), a rule picking a profile by brand.
    const asked: string[] = [];
    setTransport(async (cmd) => {
      asked.push(cmd);
      if (cmd === 'read_settings') return {
        printers: [printer({ id: 'k', name: 'Kitchen', transport: 'network', address: '10.0.0.9' })], drawer: null, stations: null, 'coursing.names': ['Starter', ' '],
        receipt: { printOnClose: false, footerLines: ['Thanks'] }, 'documents.kitchen': { buzzer: true }, 'documents.bagSlip': { enabled: true, footerLines: ['Enjoy'] },
        'documents.profiles': [{ id: 'deli', name: 'Deli', page: 'a4' }, { id: 'default', name: 'Shadow' }], 'documents.assign': [{ match: { brand: 'deli' }, profileId: 'deli' }],
      };
      return null;
    });
    const config = await loadPrintConfig();
    expect(asked).toEqual(['read_settings']);
    expect(config.printers).toEqual([{ id: 'k', name: 'Kitchen', transport: 'network', address: '10.0.0.9' }]);
    expect(config.drawer).toBeNull();
    expect(config.courseNames).toEqual(['Starter']);
    expect([config.printOnClose, config.printRefund]).toEqual([false, true]);
    expect(config.kitchen).toEqual({ buzzer: true });
    expect(config.bagSlip).toEqual({ enabled: true, printOn: 'auto', footerLines: ['Enjoy'] });
    expect(config.templates.profiles.map((p) => p.id)).toEqual(['deli']);
    expect(config.templates.assign).toEqual([{ match: { brand: 'deli' }, profileId: 'deli' }]);
  });
});
