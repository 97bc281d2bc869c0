// What the order screen does with a scan that reached it: weight labels are booked, tickets
// added, refusals explained, and other codes looked up in the catalog in turn.
import { isScannerScan, type ScanDiagnostic } from './capture';
import type { CatalogQueue, ScanNotice } from './queue';
import { catalogCandidates, isRefusal, readWeightLabel, recognize, type Refusal, type Ticket, type WeightLabel } from './recognize';
import type { ScanSettings } from './settings';

export type OrderScanDeps = {
  settings: ScanSettings | null;
  queue: CatalogQueue;
  /** The venue's currency and its minor-unit digits. */
  currency: { code: string; digits: number };
  hasOrder: () => boolean;
  /** Whether a dialog is open on the screen (none of this screen's dialogs takes scans itself). */
  dialogOpen: () => boolean;
  /** Whether payment entry is open; `closePayment` shuts it. */
  paymentOpen: () => boolean;
  closePayment: () => void;
  /** A pasted text, white space removed, that is a barcode of the screen's loaded catalog. */
  knownCode: (code: string) => boolean;
  bookLabel: (label: WeightLabel) => void;
  addTicket: (ticket: Ticket) => void;
  /** The unknown-code handler of a queued code (the loyalty look-up when loyalty is on). */
  unknown?: (code: string) => () => void | Promise<void>;
  notify: (notice: ScanNotice) => void;
  refused: (refusal: Refusal) => void;
};

/** Answers whether the scan was taken (a taken paste is kept from the page). */
export function routeOrderScan(text: string, d: ScanDiagnostic, deps: OrderScanDeps): boolean {
  const settings = deps.settings;
  if (settings === null || !isScannerScan(d)) return false;
  const keyed = d.transport === 'wedge' || d.transport === 'serial';
  if (deps.dialogOpen()) {
    if (keyed) deps.notify('catalog_busy');
    return false;
  }
  const recognized = recognize(text, { currency: deps.currency.code, digits: deps.currency.digits, sources: settings.sources }, settings.recognizers);
  const code = text.replace(/\s/g, '');
  const known = d.transport === 'paste' && deps.knownCode(code);
  if ((keyed || known || recognized !== null) && deps.paymentOpen()) {
    deps.closePayment();
    deps.notify('catalog_payment_cancelled');
  }
  const incomplete = d.transport === 'wedge' && d.terminatedBy === 'idle' && settings.terminator !== 'none';
  const label = keyed && !incomplete ? readWeightLabel(text, settings) : null;
  if (label) {
    deps.bookLabel(label);
    return true;
  }
  if (recognized === null && !incomplete && (keyed || known)) {
    void deps.queue.scan({ candidates: catalogCandidates(text), unknown: deps.unknown?.(code) });
    return true;
  }
  if (!deps.hasOrder()) {
    if (recognized === null) return false;
    deps.notify('no_order');
    return true;
  }
  if (recognized === null) {
    if (d.transport === 'paste') return false;
    deps.notify(incomplete ? 'incomplete' : 'unrecognized');
    return false;
  }
  if (isRefusal(recognized)) {
    if (recognized.refused === 'no_price' && !incomplete) void deps.queue.scan({ candidates: catalogCandidates(text), unknown: () => deps.refused(recognized) });
    else deps.refused(recognized);
    return true;
  }
  deps.addTicket(recognized);
  return true;
}

/** The command that adds a ticket's lines to the order. */
export function ticketPayload(ticket: Ticket, orderId: string, brand: string) {
  return {
    orderId,
    src: ticket.src,
    source: ticket.recognizer === 'handoff' ? 'external_qr' : 'gs1',
    brand,
    ...(ticket.ref ? { reference: ticket.ref } : {}),
    items: ticket.lines.map((l) => ({
      sku: l.sku,
      name: l.name,
      qty: l.qty,
      unitPriceMinor: l.unitPriceMinor,
      ...(l.nameI18n ? { nameI18n: JSON.stringify(l.nameI18n) } : {}),
      ...(l.vatBp !== undefined ? { vatBp: l.vatBp } : {}),
      ...(l.minimumAge !== undefined ? { minimumAge: l.minimumAge } : {}),
      ...(l.prepArea !== undefined ? { prepArea: l.prepArea } : {}),
      ...(l.meta ? { note: Object.entries(l.meta).map(([k, v]) => `${k}: ${v}`).join(', ') } : {}),
    })),
  };
}

export const ticketAge = (ticket: Ticket) => Math.max(0, ...ticket.lines.map((l) => l.minimumAge ?? 0));
