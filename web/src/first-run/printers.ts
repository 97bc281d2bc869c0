// The printers the wizard offers: this machine's USB printers and print queues, each as the record
// the venue's printer list keeps once the wizard applies it.
import type { SystemPrinterInfo, UsbDeviceInfo } from '../generated/records';
import type { ChosenPrinter } from './answers';

const hex4 = (n: number) => n.toString(16).padStart(4, '0');

export function offeredPrinters(usb: readonly UsbDeviceInfo[], queues: readonly SystemPrinterInfo[]): ChosenPrinter[] {
  const start = { paperWidth: '80mm', encoding: 'ascii' };
  return [
    ...usb.map((u) => ({
      id: `usb-${hex4(u.vendorId)}-${hex4(u.productId)}`, name: u.description.trim() || `USB ${hex4(u.vendorId)}:${hex4(u.productId)}`,
      transport: 'usb' as const, vendorId: u.vendorId, productId: u.productId, ...start,
    })),
    ...queues.map((q) => ({ id: `local-${q.name}`, name: q.name, transport: 'local' as const, address: q.name, ...start })),
  ];
}
