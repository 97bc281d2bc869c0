// The kitchen screen's own printing: a ticket printed again on its station's printer, and an
// order's item labels on the station's label printer, each only on a printer this device drives.
import { itemLabelSpecs } from '../documents/labels/item-labels';
import { venueFormats } from '../format/dates';
import { commands } from '../generated/bindings';
import type { OrderView, PrintOp } from '../generated/records';
import { i18next } from '../i18n/i18n';
import { logger } from '../logger';
import { submit } from '../platform/client';
import { drivesPrinter, printTarget, stationOf, type PrintDevice } from './choice';
import { loadPrintConfig, type PrintConfig, type PrinterRecord } from './config';
import { failureMessage, sendOps, thisPrintDevice } from './jobs';
import { printItemLabels } from './labels';
import { missStore } from './misses';
import { kitchenTicketFor } from './service';

export type KitchenPrinting = { config: PrintConfig; device: PrintDevice };
/** The parts of a board ticket a reprint and the labels need. */
export type BoardTicket = {
  id: string;
  orderId: string;
  station: string;
  course: number | null;
  firedAt: string;
  items: readonly { orderItemId: string; holdMinutes: number | null; status: string }[];
};

export type PrintDeps = {
  getOrder: (orderId: string) => Promise<OrderView | null>;
  printOps: (printer: PrinterRecord, ops: PrintOp[]) => Promise<string | null>;
  printLabels: typeof printItemLabels;
  recordedMiss: (ticketId: string) => Promise<boolean>;
  reportPrinted: (ticketId: string) => Promise<void>;
};

export async function readKitchenPrinting(): Promise<KitchenPrinting> {
  const [config, device] = await Promise.all([loadPrintConfig(), thisPrintDevice()]);
  return { config, device };
}

const kitchenLanguage = (config: PrintConfig) => config.kitchen.locale || i18next.language || 'en';

/** The station's ticket printer when this device drives it; a document printer cannot reprint. */
export function reprintPrinter({ config, device }: KitchenPrinting, stationId: string): PrinterRecord | null {
  const id = stationOf(config, stationId)?.printerId;
  const printer = id ? config.printers.find((p) => p.id === id) : undefined;
  if (!printer || printer.transport === 'document' || !drivesPrinter(printer.ownerDeviceId, device) || printTarget(printer) === null) return null;
  return printer;
}

/** The station's label printer when this device drives it: one with label settings that prints no documents. */
export function labelPrinter({ config, device }: KitchenPrinting, stationId: string): PrinterRecord | null {
  const id = stationOf(config, stationId)?.itemLabels?.printerId;
  const printer = id ? config.printers.find((p) => p.id === id) : undefined;
  if (!printer || printer.label === undefined || printer.label === null || printer.transport === 'document') return null;
  return drivesPrinter(printer.ownerDeviceId, device) && printTarget(printer) !== null ? printer : null;
}

export const livePrintDeps: PrintDeps = {
  getOrder: async (orderId) => {
    const read = await commands.getOrder({ orderId });
    return read.status === 'ok' ? read.data : null;
  },
  printOps: sendOps,
  printLabels: printItemLabels,
  recordedMiss: async (ticketId) => {
    const read = await commands.kitchenPrintMisses();
    return read.status === 'ok' && read.data.some((miss) => miss.ticketId === ticketId);
  },
  reportPrinted: async (ticketId) => {
    const device = await thisPrintDevice();
    try {
      const done = await submit('ticket.report_print', { ticketId, printed: true }, { deviceId: device.deviceId ?? 'master', staffId: 'kds' });
      if (done.status !== 'ok') throw new Error(failureMessage(done.error));
    } catch (failure) {
      logger.warn(`kitchen ticket print not reported: ${failure instanceof Error ? failure.message : String(failure)}`).catch(() => undefined);
    }
  },
};

/** Prints the ticket again; true when the printer took it. A recorded miss is then reported recovered. */
export async function reprintTicket(printing: KitchenPrinting, ticket: BoardTicket, deps: PrintDeps = livePrintDeps): Promise<boolean> {
  const printer = reprintPrinter(printing, ticket.station);
  if (!printer) return false;
  const order = await deps.getOrder(ticket.orderId).catch(() => null);
  if (!order) return false;
  const holds = new Map(ticket.items.flatMap((l) => (l.holdMinutes ? [[l.orderItemId, l.holdMinutes] as const] : [])));
  const ops = kitchenTicketFor(printing.config, printer,
    { ticketId: ticket.id, station: ticket.station, course: ticket.course, orderItemIds: ticket.items.map((l) => l.orderItemId), holds, firedAt: ticket.firedAt },
    order, kitchenLanguage(printing.config));
  const failure = await deps.printOps(printer, ops).catch((e: unknown) => String(e));
  if (failure !== null) return false;
  if (await deps.recordedMiss(ticket.id).catch(() => false)) {
    await deps.reportPrinted(ticket.id);
    missStore.remove(ticket.id);
  }
  return true;
}

/** The label printer the order's tickets on the board offer, when any does. */
export function orderLabelPrinter(printing: KitchenPrinting, tickets: readonly BoardTicket[]): PrinterRecord | null {
  for (const ticket of tickets) {
    const printer = labelPrinter(printing, ticket.station);
    if (printer) return printer;
  }
  return null;
}

/** Labels for the live lines of the order's tickets whose station uses that label printer: the count printed, or why not. */
export async function printOrderLabels(printing: KitchenPrinting, orderId: string, tickets: readonly BoardTicket[], deps: PrintDeps = livePrintDeps): Promise<{ count: number } | { failure: string | null }> {
  const printer = orderLabelPrinter(printing, tickets);
  if (!printer) return { failure: null };
  const lineIds = tickets
    .filter((tk) => labelPrinter(printing, tk.station)?.id === printer.id)
    .flatMap((tk) => tk.items.filter((l) => l.status !== 'voided').map((l) => l.orderItemId));
  const order = await deps.getOrder(orderId).catch(() => null);
  if (!order) return { failure: null };
  const firedAt = tickets[0]?.firedAt ?? new Date().toISOString();
  const zone = venueFormats().timeZone;
  const specs = itemLabelSpecs({ language: kitchenLanguage(printing.config), timeFormat: printing.config.kitchen.timeFormat ?? '24h', ...(zone ? { zone } : {}) }, order, lineIds, firedAt);
  if (specs.length === 0) return { failure: null };
  const failure = await deps.printLabels(printer, specs);
  return failure === null ? { count: specs.length } : { failure: failure || null };
}
