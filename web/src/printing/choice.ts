// Which printer a device uses for what, and which device prints an order's receipt.
import type { PrinterTarget } from '../generated/records';
import type { PrintConfig, PrinterRecord, StationRecord } from './config';

/** This device as printing sees it: its role, its id (none on a master without one) and training. */
export type PrintDevice = { role: string; deviceId: string | null; training: boolean };

export function printTarget(printer: PrinterRecord): PrinterTarget | null {
  const address = printer.address?.trim() ?? '';
  switch (printer.transport) {
    case 'network':
      return address ? { kind: 'network', host: address, port: printer.port ?? 9100 } : null;
    case 'usb':
      return typeof printer.vendorId === 'number' && typeof printer.productId === 'number' ? { kind: 'usb', vendorId: printer.vendorId, productId: printer.productId } : null;
    case 'local':
      return address ? { kind: 'system', name: address } : null;
    default:
      return null;
  }
}

const ownerOf = (printer: PrinterRecord) => printer.ownerDeviceId || 'master';

export function drivesPrinter(owner: string | undefined, device: Pick<PrintDevice, 'role' | 'deviceId'>): boolean {
  if (!owner || owner === 'master') return device.role === 'master';
  return device.deviceId === owner;
}

const isReceipt = (p: PrinterRecord) => p.transport !== 'document' && (p.roles ?? []).includes('receipt') && printTarget(p) !== null;

export function receiptPrinter(config: PrintConfig, device: PrintDevice): PrinterRecord | null {
  return config.printers.find((p) => isReceipt(p) && drivesPrinter(p.ownerDeviceId, device)) ?? null;
}

export function reportPrinter(config: PrintConfig, device: PrintDevice): PrinterRecord | null {
  const mine = config.printers.filter((p) => p.transport !== 'document' && drivesPrinter(p.ownerDeviceId, device) && printTarget(p) !== null);
  return mine.find((p) => (p.roles ?? []).includes('report')) ?? mine.find((p) => (p.roles ?? []).includes('receipt')) ?? null;
}

export function stationOf(config: PrintConfig, stationId: string): StationRecord | null {
  return config.stations.find((s) => s.id === stationId) ?? null;
}

/** The printer a station prints on, when its tickets go to paper at all. */
export function stationPrinter(config: PrintConfig, station: StationRecord | null): PrinterRecord | null {
  if (!station || !station.printerId || station.output === 'screen') return null;
  return config.printers.find((p) => p.id === station.printerId) ?? null;
}

/** The device an order closed (or its bill was asked) on; none when the event names none. */
export type Closer = { deviceId: string | null; onMaster: boolean } | null;

/**
 * Whether this device prints the receipt (or bill) of an order closed by `closer`: the closing
 * device when it drives a receipt printer; otherwise exactly one other device, so that the guest
 * gets one receipt: the master when it drives one, else the device with the smallest id that does.
 */
export function printsForCloser(config: PrintConfig, device: PrintDevice, closer: Closer): boolean {
  if (closer === null) return true;
  const here = closer.onMaster ? device.role === 'master' : closer.deviceId !== null && device.deviceId === closer.deviceId;
  const owners = config.printers.filter(isReceipt).map(ownerOf);
  const closerOwner = closer.onMaster ? 'master' : closer.deviceId;
  if (closerOwner !== null && owners.includes(closerOwner)) return here;
  if (owners.length === 0) return here;
  const fallback = owners.includes('master') ? 'master' : [...owners].sort()[0]!;
  return drivesPrinter(fallback, device);
}

/** The first document printer this device drives. */
export const documentPrinter = (config: PrintConfig, device: PrintDevice): PrinterRecord | null =>
  config.printers.find((p) => p.transport === 'document' && drivesPrinter(p.ownerDeviceId, device)) ?? null;

/** Whether the order was closed (or its bill asked for) on this device; an event that names none counts as here. */
export const closedHere = (device: PrintDevice, closer: Closer): boolean =>
  closer === null || (closer.onMaster ? device.role === 'master' : closer.deviceId !== null && closer.deviceId === device.deviceId);
