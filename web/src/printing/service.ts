// The print service of one device: it hears the venue's events, decides what this device prints,
// composes it and sends it to the printers this device drives, one job after another. It kicks the
// drawer on cash, reports kitchen tickets that did not print and offers them again.
import { bagSlipOps, changeTicketOps, deliveryBlockOf, kitchenTicketOps, logoOps, rushTicketOps } from '../documents/kitchen';
import { baseLanguage } from '../documents/kitchen-words';
import { itemLabelSpecs, type ItemLabelSpec } from '../documents/labels/item-labels';
import { isPageTemplate } from '../documents/page';
import { chooseProfile } from '../documents/profiles';
import type { RefundFacts, ReturnFacts } from '../documents/receipt';
import type { PaperWidth } from '../documents/roll';
import { venueFormats } from '../format/dates';
import { orderLabel } from '../format/order-label';
import type { CommandPayloads, Event, KitchenPrintMiss, OrderDeliveryView, OrderTicketView, OrderView, PrintOp, PrinterTarget } from '../generated/records';
import { loadLanguage, translate } from '../i18n/i18n';
import { closedHere, documentPrinter, drivesPrinter, printsForCloser, printTarget, receiptPrinter, stationOf, stationPrinter, type Closer, type PrintDevice } from './choice';
import { EMPTY_CONFIG, type PrintConfig, type PrinterRecord } from './config';
import { KitchenMiss, PrintError } from './errors';
import { missStore } from './misses';
import { painted } from '../platform/after-paint';

/** How long after it was written an event still prints: a replica catching up prints nothing older. */
export const FRESH_MS = 600_000;
const SEEN_LIMIT = 2000;

type RecordKind = 'receipt.record_print' | 'drawer.record_open' | 'ticket.report_print';

export type PrintServiceDeps = {
  device: PrintDevice;
  loadConfig: () => Promise<PrintConfig>;
  getOrder: (orderId: string) => Promise<OrderView | null>;
  getOrderTickets: (orderId: string) => Promise<OrderTicketView[]>;
  /** The order's own-delivery record; null when it has none or it cannot be read. */
  getDelivery: (orderId: string) => Promise<OrderDeliveryView | null>;
  kitchenMisses: () => Promise<KitchenPrintMiss[]>;
  /** Null when the printer took the job, else the failure's text. */
  /** Prints on a saved printer (the back end takes its id). */
  printOps: (printer: PrinterRecord, ops: PrintOp[]) => Promise<string | null>;
  openDrawer: (printer: PrinterRecord, staffId: string) => Promise<string | null>;
  composeReceipt: (order: OrderView, printer: PrinterRecord, variant: 'receipt' | 'bill') => Promise<PrintOp[]>;
  composeRefund: (order: OrderView, refund: RefundFacts, printer: PrinterRecord) => Promise<PrintOp[]>;
  composeReturn: (order: OrderView, facts: ReturnFacts, printer: PrinterRecord) => Promise<PrintOp[]>;
  record: <K extends RecordKind>(kind: K, payload: CommandPayloads[K]) => Promise<void>;
  staffId: () => string;
  /** Read afresh at each kick: training may begin or end while the service runs. */
  inTraining: () => Promise<boolean>;
  formatAmount: (minor: number, charset: string) => string;
  showError: (text: string) => void;
  showSuccess: (text: string) => void;
  log: (text: string) => void;
  now: () => number;
  /** The interface language: tickets print in it unless the documents settings name another. */
  language?: () => string;
  /** Draws and prints a ticket's item labels on a label printer; null when it took them, else why not. */
  printItemLabels?: (printer: PrinterRecord, specs: ItemLabelSpec[]) => Promise<string | null>;
  /** Prints an order's receipt or bill as a page on a document printer; null when it printed, else why not. */
  printPage?: (order: OrderView, printer: PrinterRecord, variant: 'receipt' | 'bill') => Promise<string | null>;
  /** A picture of the image cache exported for printing: its spool path, or none. */
  exportImage?: (url: string) => Promise<string | null>;
};

/** A bag slip asked for by hand: its operations, its roll, and its printing when this device has a receipt printer. */
export type BagSlipJob = { ops: PrintOp[]; paperWidth: PaperWidth; printer: string | null; print: (() => Promise<void>) | null };

export type PrintService = { heard: (event: Event) => void; bagSlipFor: (orderId: string) => Promise<BagSlipJob | null>; idle: () => Promise<void>; stop: () => void };

export type FiredTicket = { ticketId: string; station: string; course: number | null; orderItemIds: string[]; holds: Map<string, number>; firedAt: string };

/** A kitchen ticket as the station's printer prints it, on its paper in the venue's kitchen formats. */
export function kitchenTicketFor(config: PrintConfig, printer: PrinterRecord, ticket: FiredTicket, order: OrderView, language: string): PrintOp[] {
  const station = stationOf(config, ticket.station);
  const course = ticket.course;
  const courseName = course === null ? null : (config.courseNames[course - 1] ?? null);
  return kitchenTicketOps({
    stationName: station?.name ?? ticket.station,
    order,
    lineIds: ticket.orderItemIds,
    course,
    courseName,
    holds: ticket.holds,
    firedAt: ticket.firedAt,
    paperWidth: printer.paperWidth ?? '80mm',
    encoding: printer.encoding ?? 'ascii',
    feedLines: printer.cutFeedLines ?? 4,
    timeFormat: config.kitchen.timeFormat ?? '24h',
    seconds: config.kitchen.timeSeconds ?? false,
    buzzer: config.kitchen.buzzer ?? false,
    language,
    ...(config.kitchen.dateFormat ? { dateFormat: config.kitchen.dateFormat } : {}),
    ...(venueFormats().timeZone ? { zone: venueFormats().timeZone } : {}),
  });
}

const clampCopies = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? Math.min(3, Math.max(1, Math.trunc(value))) : 1);

export function startPrintService(deps: PrintServiceDeps): PrintService {
  let config: PrintConfig = EMPTY_CONFIG;
  let stopped = false;
  const seen = new Set<string>();
  let chain: Promise<void> = Promise.resolve();
  const { device } = deps;

  const queue = (job: () => Promise<void>) => {
    chain = chain
      .then(async () => {
        if (stopped) return;
        // The printed words come from the ticket's and the slip's language tables: a job waits for
        // them, or the first tickets after a start would print the built-in words and later ones
        // the table's.
        await Promise.all([loadLanguage(baseLanguage(kitchenLanguage())), loadLanguage(baseLanguage(slipLanguage()))]);
        await job();
      })
      .catch((failure: unknown) => {
        deps.log(`print dispatch failed: ${String(failure)}`);
        // A kitchen ticket that did not print has its own notice, which stays.
        if (failure instanceof KitchenMiss) return;
        deps.showError(failure instanceof Error && failure.message ? failure.message : translate('corvanto.printing.print_failed'));
      });
  };

  const kitchenPrinter = (stationId: string): { printer: PrinterRecord; target: PrinterTarget } | null => {
    const printer = stationPrinter(config, stationOf(config, stationId));
    if (!printer || !drivesPrinter(printer.ownerDeviceId, device)) return null;
    const target = printTarget(printer);
    return target ? { printer, target } : null;
  };

  const missNotice = (ticket: FiredTicket, order: OrderView, printer: string) => ({
    ticketId: ticket.ticketId,
    lineIds: ticket.orderItemIds,
    order: orderLabel(order),
    where: order.tableId ?? order.tabName,
    printer,
    retry: () => queue(() => printKitchen(ticket, true)),
    handled: () => {
      missStore.remove(ticket.ticketId);
      void deps.record('ticket.report_print', { ticketId: ticket.ticketId, printed: false, handled: true });
    },
  });

  // A ticket that did not print is reported once and stays on screen.
  const missed = async (ticket: FiredTicket, order: OrderView, printer: string) => {
    if (missStore.has(ticket.ticketId)) return;
    await deps.record('ticket.report_print', { ticketId: ticket.ticketId, printed: false, printer });
    missStore.put(missNotice(ticket, order, printer));
  };

  async function printKitchen(ticket: FiredTicket, again = false): Promise<void> {
    const chosen = kitchenPrinter(ticket.station);
    if (!chosen) return;
    const order = await deps.getOrder(orderIdOf.get(ticket.ticketId) ?? '');
    if (!order) return;
    const ops = kitchenTicketFor(config, chosen.printer, ticket, order, kitchenLanguage());
    for (let copy = 0; copy < clampCopies(config.kitchen.copies); copy += 1) {
      const failure = await deps.printOps(chosen.printer, ops);
      if (failure !== null) {
        await missed(ticket, order, chosen.printer.name);
        throw new KitchenMiss(ticket.ticketId, order, chosen.printer.name, failure);
      }
    }
    if (missStore.has(ticket.ticketId)) {
      missStore.remove(ticket.ticketId);
      await deps.record('ticket.report_print', { ticketId: ticket.ticketId, printed: true });
      if (again) deps.showSuccess(translate('corvanto.printing.kitchen_printed', { order: orderLabel(order) }));
    }
  }

  const orderIdOf = new Map<string, string>();

  const kitchenLanguage = () => config.kitchen.locale || deps.language?.() || 'en';
  const slipLanguage = () => config.bagSlip.locale || kitchenLanguage();

  // The name, address (in the slip's language when the entity has it) and phone, as switched on.
  const venueLines = (language: string): string[] => {
    const { venue } = config;
    const slip = config.bagSlip;
    const address = venue.addressIn[language] ?? venue.address;
    return [slip.venueNameLine ? venue.name : null, slip.addressLine ? address : null, slip.phoneLine ? venue.phone : null].filter((x): x is string => !!x);
  };

  // A logo that cannot be exported is left out: a missing picture never stops a slip.
  const slipLogo = async (printer: PrinterRecord) => {
    const url = config.bagSlip.logo;
    if (!url || !deps.exportImage) return [];
    const path = await deps.exportImage(url).catch(() => null);
    return path ? logoOps(path, printer.paperWidth ?? '80mm') : [];
  };

  // The bag slip of a take-away or delivery order as this device's receipt printer (else an 80 mm
  // roll) prints it.
  async function composeBagSlip(order: OrderView, at: string, printer: PrinterRecord | null): Promise<PrintOp[]> {
    const encoding = printer ? printer.encoding ?? 'ascii' : 'utf8';
    const language = slipLanguage();
    await loadLanguage(baseLanguage(language));
    // An unreadable delivery record leaves the block out rather than the whole slip.
    const delivery = order.orderType === 'delivery' ? deliveryBlockOf(await deps.getDelivery(order.id).catch(() => null)) : null;
    return bagSlipOps({
      order,
      at,
      paperWidth: printer?.paperWidth ?? '80mm',
      encoding,
      feedLines: printer?.cutFeedLines ?? 4,
      language,
      logo: printer ? await slipLogo(printer) : [],
      venueLines: venueLines(language),
      ...(config.bagSlip.dateFormat ? { dateFormat: config.bagSlip.dateFormat } : {}),
      timeFormat: config.bagSlip.timeFormat ?? config.kitchen.timeFormat ?? '24h',
      ...(venueFormats().timeZone ? { zone: venueFormats().timeZone } : {}),
      footerLines: config.bagSlip.footerLines ?? [],
      platformLine: config.bagSlip.platformLine ?? true,
      prices: config.bagSlip.prices ?? false,
      delivery,
      formatAmount: (minor) => deps.formatAmount(minor, encoding),
    });
  }

  const slipPrinter = () => {
    const printer = receiptPrinter(config, device);
    return printer && printTarget(printer) ? printer : null;
  };

  async function printBagSlip(order: OrderView, at: string, copies = clampCopies(config.bagSlip.copies)): Promise<void> {
    const printer = slipPrinter();
    if (!printer) return;
    const ops = await composeBagSlip(order, at, printer);
    for (let copy = 0; copy < copies; copy += 1) {
      const failure = await deps.printOps(printer, ops);
      if (failure !== null) {
        deps.log(`bag slip not printed: ${failure}`);
        throw new PrintError('bag_slip', printer.name, failure);
      }
    }
  }

  // A slip asked for by hand: what it reads and where it would print.
  async function bagSlipFor(orderId: string): Promise<BagSlipJob | null> {
    await chain;
    const order = await deps.getOrder(orderId);
    if (!order) return null;
    const at = new Date(deps.now()).toISOString();
    const printer = slipPrinter();
    const ops = await composeBagSlip(order, at, printer);
    return {
      ops,
      paperWidth: printer?.paperWidth ?? '80mm',
      printer: printer?.name ?? null,
      print: printer ? () => printBagSlip(order, at, 1) : null,
    };
  }

  // The stickers of a fired ticket, when its station prints them on a label printer driven here.
  async function printStickers(ticket: FiredTicket): Promise<void> {
    const station = stationOf(config, ticket.station);
    const labels = station?.itemLabels;
    if (!labels?.auto || !labels.printerId || !deps.printItemLabels) return;
    const printer = config.printers.find((p) => p.id === labels.printerId);
    if (!printer || printer.label === undefined || printer.label === null || !drivesPrinter(printer.ownerDeviceId, device) || !printTarget(printer)) return;
    const order = await deps.getOrder(orderIdOf.get(ticket.ticketId) ?? '');
    if (!order) return;
    const specs = itemLabelSpecs({ language: kitchenLanguage(), timeFormat: config.kitchen.timeFormat ?? '24h', ...(venueFormats().timeZone ? { zone: venueFormats().timeZone } : {}) }, order, ticket.orderItemIds, ticket.firedAt);
    if (specs.length === 0) return;
    const failure = await deps.printItemLabels(printer, specs);
    if (failure !== null) throw new Error(failure);
  }

  const bagSlipWanted = () => config.bagSlip.enabled && config.bagSlip.printOn === 'auto' && receiptPrinter(config, device) !== null;

  // A till order's slip prints once: on the first station's ticket (by id) of its earliest fire.
  async function bagSlipOnFire(orderId: string, station: string, at: string): Promise<void> {
    if (!bagSlipWanted()) return;
    const order = await deps.getOrder(orderId);
    if (!order || order.orderType === 'dine_in' || order.source !== 'pos') return;
    const tickets = await deps.getOrderTickets(orderId);
    const earliest = Math.min(...tickets.map((t) => Date.parse(t.firedAt)));
    if (!Number.isFinite(earliest) || Date.parse(at) !== earliest) return;
    const first = tickets.filter((t) => Date.parse(t.firedAt) === earliest).map((t) => t.station).sort()[0];
    if (first === station) await printBagSlip(order, at);
  }

  async function bagSlipOnOpen(orderId: string, at: string): Promise<void> {
    if (!bagSlipWanted()) return;
    const order = await deps.getOrder(orderId);
    if (order && order.orderType !== 'dine_in' && order.source !== 'pos') await printBagSlip(order, at);
  }

  // A change or rush ticket on every station that still has a ticket of the order to serve.
  async function printNotice(orderId: string, compose: (order: OrderView, stationName: string, printer: PrinterRecord) => PrintOp[]): Promise<void> {
    const order = await deps.getOrder(orderId);
    if (!order) return;
    const tickets = await deps.getOrderTickets(orderId);
    const concerned = new Set(tickets.filter((t) => t.servedAt === null).map((t) => t.station));
    for (const station of config.stations) {
      if (!concerned.has(station.id)) continue;
      const chosen = kitchenPrinter(station.id);
      if (!chosen) continue;
      const failure = await deps.printOps(chosen.printer, compose(order, station.name ?? station.id, chosen.printer));
      if (failure !== null) throw new PrintError('kitchen', chosen.printer.name, failure);
    }
  }

  const noticeOf = (order: OrderView, stationName: string, printer: PrinterRecord, at: string) => ({
    order,
    stationName,
    at,
    paperWidth: printer.paperWidth ?? '80mm',
    encoding: printer.encoding ?? 'ascii',
    feedLines: printer.cutFeedLines ?? 4,
    timeFormat: config.kitchen.timeFormat ?? '24h',
    buzzer: config.kitchen.buzzer ?? false,
    language: kitchenLanguage(),
    ...(venueFormats().timeZone ? { zone: venueFormats().timeZone } : {}),
  });

  async function printReceipt(orderId: string, closer: Closer, variant: 'receipt' | 'bill'): Promise<void> {
    // The venue's "print when the order closes" switch; a bill asked for always prints.
    if (variant === 'receipt' && !config.printOnClose) return;
    // An order whose template (the default or its profile's) is a page prints on the document
    // printer of the device the order was closed on.
    const office = deps.printPage && closedHere(device, closer) ? documentPrinter(config, device) : null;
    const onPage = office ? await deps.getOrder(orderId) : null;
    if (office && deps.printPage && onPage && isPageTemplate(chooseProfile(config.templates, onPage).template.page)) {
      const order = onPage;
      if ((variant === 'receipt' && order.source !== 'pos') || (variant === 'bill' && order.status !== 'open')) return;
      const failure = await deps.printPage(order, office, variant);
      if (failure !== null) throw new PrintError(variant, office.name, failure);
      if (variant === 'receipt') await deps.record('receipt.record_print', { orderId, kind: 'original' });
      return;
    }
    const printer = receiptPrinter(config, device);
    const target = printer ? printTarget(printer) : null;
    if (!printer || !target || !printsForCloser(config, device, closer)) return;
    const order = await deps.getOrder(orderId);
    if (!order) return;
    if (variant === 'receipt' && order.source !== 'pos') return;
    if (variant === 'bill' && order.status !== 'open') return;
    const failure = await deps.printOps(printer, await deps.composeReceipt(order, printer, variant));
    if (failure !== null) throw new PrintError(variant, printer.name, failure);
    if (variant === 'receipt') await deps.record('receipt.record_print', { orderId, kind: 'original' });
  }

  async function printRefund(orderId: string, refund: Omit<RefundFacts, 'platform'>): Promise<void> {
    const printer = receiptPrinter(config, device);
    const target = printer ? printTarget(printer) : null;
    if (!config.printRefund || !printer || !target) return;
    const order = await deps.getOrder(orderId);
    if (!order) return;
    const platform = order.tenders.find((x) => x.method === refund.method && x.refundedMinor > 0)?.platform ?? null;
    const failure = await deps.printOps(printer, await deps.composeRefund(order, { ...refund, platform }, printer));
    if (failure !== null) {
      deps.log(`refund receipt not printed: ${failure}`);
      throw new PrintError('refund_receipt', printer.name, failure);
    }
  }

  async function printReturn(orderId: string, facts: ReturnFacts): Promise<void> {
    const printer = receiptPrinter(config, device);
    const target = printer ? printTarget(printer) : null;
    if (!config.printRefund || !printer || !target) return;
    const order = await deps.getOrder(orderId);
    if (!order) return;
    const failure = await deps.printOps(printer, await deps.composeReturn(order, facts, printer));
    if (failure !== null) {
      deps.log(`return slip not printed: ${failure}`);
      throw new PrintError('return_slip', printer.name, failure);
    }
  }

  async function kick(trigger: string): Promise<void> {
    const drawer = config.drawer;
    if (!drawer || !(drawer.kickOn ?? ['cash_tender']).includes(trigger) || (await deps.inTraining())) return;
    const printer = config.printers.find((p) => p.id === drawer.printerId);
    const target = printer && drivesPrinter(printer.ownerDeviceId, device) ? printTarget(printer) : null;
    if (!printer || !target) return;
    const failure = await deps.openDrawer(printer, deps.staffId());
    if (failure !== null) throw new PrintError('drawer', printer.name, failure);
    await deps.record('drawer.record_open', { trigger });
  }

  const fired = (event: Extract<Event, { type: 'ticket.fired' }>): FiredTicket => {
    const p = event.payload;
    if (event.orderId) orderIdOf.set(p.ticketId, event.orderId);
    return { ticketId: p.ticketId, station: p.station, course: p.course ?? null, orderItemIds: p.orderItemIds, holds: new Map((p.holds ?? []).map((h) => [h.orderItemId, h.minutes])), firedAt: event.createdAt };
  };

  // A kitchen ticket too old to print here is not lost unseen: it is reported and offered again.
  async function staleTicket(ticket: FiredTicket): Promise<void> {
    const chosen = kitchenPrinter(ticket.station);
    if (!chosen) return;
    const order = await deps.getOrder(orderIdOf.get(ticket.ticketId) ?? '');
    if (order) await missed(ticket, order, chosen.printer.name);
  }

  function dispatch(event: Event): void {
    switch (event.type) {
      case 'config.updated':
        queue(async () => {
          config = await deps.loadConfig();
        });
        return;
      case 'ticket.fired': {
        const ticket = fired(event);
        queue(() => printKitchen(ticket));
        const orderId = event.orderId;
        if (orderId) queue(() => bagSlipOnFire(orderId, ticket.station, event.createdAt));
        queue(() => printStickers(ticket));
        return;
      }
      case 'order.opened': {
        const orderId = event.orderId;
        if (orderId) queue(() => bagSlipOnOpen(orderId, event.createdAt));
        return;
      }
      case 'order.closed':
        if (event.orderId) {
          const p = event.payload;
          const closer: Closer = p.closedOnDeviceId || p.closedOnMaster ? { deviceId: p.closedOnDeviceId ?? null, onMaster: p.closedOnMaster ?? false } : null;
          const orderId = event.orderId;
          // The receipt is read and composed after the frame that draws the till's "Paid", and in
          // its turn: a close still prints exactly once, in the order the events came.
          queue(async () => {
            await painted();
            await printReceipt(orderId, closer, 'receipt');
          });
        }
        return;
      case 'order.bill_requested':
        if (event.orderId) {
          const p = event.payload;
          const orderId = event.orderId;
          queue(() =>
            printReceipt(orderId, { deviceId: p.requestedOnDeviceId || null, onMaster: p.requestedOnMaster }, 'bill').catch((failure: unknown) => {
              deps.log(`requested bill not printed: ${String(failure)}`);
              throw failure;
            }),
          );
        }
        return;
      case 'order.type_changed':
        if (event.orderId) {
          const { from, to } = event.payload;
          const orderId = event.orderId;
          queue(() => printNotice(orderId, (order, name, printer) => changeTicketOps({ ...noticeOf(order, name, printer, event.createdAt), from, to })));
        }
        return;
      case 'order.rush_set':
        if (event.orderId && event.payload.rush) {
          const orderId = event.orderId;
          queue(() => printNotice(orderId, (order, name, printer) => rushTicketOps(noticeOf(order, name, printer, event.createdAt))));
        }
        return;
      case 'refund.applied':
        if (event.orderId) {
          const p = event.payload;
          const orderId = event.orderId;
          queue(() => printRefund(orderId, { method: p.method, amountMinor: p.amountMinor, reason: p.reason, at: event.createdAt }));
        }
        return;
      case 'return.applied':
        if (event.orderId) {
          const p = event.payload;
          const orderId = event.orderId;
          queue(() => printReturn(orderId, { lines: p.lines, refunds: p.refunds, reason: p.reason, at: event.createdAt }));
        }
        return;
      case 'tender.applied':
        if (event.payload.method === 'cash') queue(() => kick('cash_tender'));
        return;
      case 'register.opened':
        queue(() => kick('register_open'));
        return;
      case 'ticket.print_recovered':
        // Printed again or handled elsewhere (the kitchen screen's reprint, say): its notice goes.
        missStore.remove(event.payload.ticketId);
        return;
      default:
    }
  }

  const heard = (event: Event) => {
    if (stopped || !event.eventId || seen.has(event.eventId)) return;
    if (seen.size >= SEEN_LIMIT) seen.clear();
    seen.add(event.eventId);
    const age = deps.now() - Date.parse(event.createdAt);
    if (age > FRESH_MS) {
      if (event.type === 'ticket.fired') {
        const ticket = fired(event);
        queue(() => staleTicket(ticket));
      }
      return;
    }
    dispatch(event);
  };

  // At start: the configuration, then the misses the back end still holds for this device's printers.
  queue(async () => {
    config = await deps.loadConfig();
    const misses = await deps.kitchenMisses().catch(() => []);
    for (const miss of misses) {
      const chosen = kitchenPrinter(miss.station);
      if (!chosen || missStore.has(miss.ticketId)) continue;
      const order = await deps.getOrder(miss.orderId);
      if (!order) continue;
      orderIdOf.set(miss.ticketId, miss.orderId);
      const ticket: FiredTicket = { ticketId: miss.ticketId, station: miss.station, course: miss.course, orderItemIds: miss.orderItemIds, holds: new Map(), firedAt: miss.firedAt };
      missStore.put(missNotice(ticket, order, chosen.printer.name));
    }
  });

  return {
    heard,
    bagSlipFor,
    idle: () => chain,
    stop: () => {
      stopped = true;
    },
  };
}
