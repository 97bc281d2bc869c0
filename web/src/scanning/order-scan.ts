// What the order screen does with a scan that reached it. The recognizers of tickets and labels
// are not part of this build, so every code that passes the scan test goes to the catalog queue.
import { isScannerScan, type ScanDiagnostic } from './capture';
import type { CatalogQueue, ScanNotice } from './queue';
import type { ScanSettings } from './settings';

export type OrderScanDeps = {
  settings: ScanSettings | null;
  queue: CatalogQueue;
  /** Whether a dialog is open on the screen (none of this screen's dialogs takes scans itself). */
  dialogOpen: () => boolean;
  /** Whether payment entry is open; `closePayment` shuts it. */
  paymentOpen: () => boolean;
  closePayment: () => void;
  /** A pasted text, white space removed, that is a barcode of the screen's loaded catalog. */
  knownCode: (code: string) => boolean;
  /** The unknown-code handler of a queued code (the loyalty look-up when loyalty is on). */
  unknown?: (code: string) => () => void | Promise<void>;
  notify: (notice: ScanNotice) => void;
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
  const code = text.replace(/\s/g, '');
  const known = d.transport === 'paste' && deps.knownCode(code);
  if ((keyed || known) && deps.paymentOpen()) {
    deps.closePayment();
    deps.notify('catalog_payment_cancelled');
  }
  const incomplete = d.transport === 'wedge' && d.terminatedBy === 'idle' && settings.terminator !== 'none';
  if (!incomplete && (keyed || known)) {
    void deps.queue.scan({ candidates: [code], unknown: deps.unknown?.(code) });
    return true;
  }
  if (d.transport === 'paste') return false;
  deps.notify(incomplete ? 'incomplete' : 'unrecognized');
  return false;
}
