// Fiscalizing cash payments on the device the register's cable is on: the settings that choose
// the register, the driver built from them, and the service that registers each new cash
// payment once and records its receipt number on the payment.
import type { Event, FiscalDeviceDoc, OrderItemView, OrderView } from '../generated/records';
import { FISCAL_PLUG, fiscalPlug, receiptLines, SECRET_FIELDS, type FiscalPlug, type PlugLine } from './plug';
import type { FiscalPort } from './port';
import { translate } from '../i18n/i18n';

/** The register's settings as the engine reads them: its driver, the device its cable is on, its text settings (never the operator password). */
export type FiscalDeviceSetting = FiscalDeviceDoc;

/** "none", "manual", "daisy" or "bank_terminal", from the path as the engine reads it. */
export const fiscalPathOf = (path: string | null | undefined): string => path ?? 'none';

/** The venue's country code, stored as JSON text or plain text. */
export function readCountry(text: string | null): string | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'string' ? value.trim() || null : null;
  } catch {
    return text.trim() || null;
  }
}

/** Georgia's is the one regime with a device. */
export const countryDevices = (country: string | null) => (country === 'GE' ? [FISCAL_PLUG] : []);

/** `secretsSet`: the secret fields whose value the back end holds. */
export type DriverChoice = { path: string; country: string | null; device: FiscalDeviceSetting | null; secretsSet: readonly string[] };

/** The plug the settings choose, none when they choose no device; fails when a required field is empty. */
export function buildDriver({ path, country, device, secretsSet }: DriverChoice, makePort: (path: string, baud: number) => FiscalPort): FiscalPlug | null {
  const manifest = countryDevices(country).find((d) => d.id === path);
  if (!manifest || !device || device.driverId !== path) return null;
  const values: Record<string, string> = {};
  for (const field of manifest.connection) values[field.key] = (device.settings[field.key] ?? '').trim() || field.default;
  const missing = manifest.connection.filter((f) => f.required && (f.key in SECRET_FIELDS ? !secretsSet.includes(f.key) : values[f.key] === '')).map((f) => f.label);
  if (missing.length) throw new Error(`the fiscal device is not fully configured — missing: ${missing.join(', ')}`);
  const baud = Number(values[manifest.transport.baudField]);
  const port = makePort(values[manifest.transport.pathField] ?? '', Number.isInteger(baud) && baud > 0 ? baud : 9600);
  return fiscalPlug(port, { taxGroup: values.taxGroup, operatorNumber: values.operatorNumber });
}

/** Whether this device drives the register: "master" means whichever device is master. */
export const ownsDevice = (owner: string, self: { isMaster: boolean; deviceId: string | null }) =>
  owner === 'master' ? self.isMaster : owner === self.deviceId;

/** The order's live lines as the receipt carries them, or none when they do not add up to what is paid. */
export function saleLines(items: readonly OrderItemView[], netMinor: number): PlugLine[] {
  const lines = items
    .filter((i) => i.status !== 'voided' && i.status !== 'comped')
    .map((i): PlugLine => {
      const whole = Math.round((i.unitPriceMinor * i.qtyMilli) / 1000) === i.lineTotalMinor;
      return whole
        ? { name: i.name, note: i.note, unitPriceMinor: i.unitPriceMinor, qtyMilli: i.qtyMilli }
        : { name: i.name, note: i.note, unitPriceMinor: i.lineTotalMinor, qtyMilli: 1000 };
    });
  return receiptLines(lines, netMinor);
}

export const fiscalFailedHint = () => translate('corvanto.fiscal_plug.failed_hint');
const RECENT_MS = 600_000;
const REMEMBERED = 2000;

export type ServiceDeps = {
  plug: () => FiscalPlug | null;
  getOrder: (orderId: string) => Promise<OrderView | null>;
  /** Records the receipt number on the payment; whether the engine took it. */
  fiscalize: (tenderId: string, fiscalReceiptRef: string) => Promise<boolean>;
  notify: (message: string) => void;
  now: () => number;
};

export function fiscalService(deps: ServiceDeps) {
  const seen = new Set<string>();
  let queue: Promise<void> = Promise.resolve();

  async function fiscalizePayment(event: Extract<Event, { type: 'tender.applied' }>): Promise<void> {
    const plug = deps.plug();
    if (!plug) return;
    const payload = event.payload;
    if (payload.fiscalPath !== plug.manifest.id || !event.orderId) return;
    const order = await deps.getOrder(event.orderId);
    const tender = order?.tenders.find((t) => t.id === payload.tenderId);
    const takes = plug.manifest.capabilities.tenders !== 'cash_only' || payload.method === 'cash';
    if (!order || !tender || !takes || tender.fiscalReceiptRef) return;
    const netMinor = tender.amountMinor - tender.changeMinor;
    const { receiptRef } = await plug.registerSale({ totalMinor: netMinor, tenderedMinor: tender.amountMinor, method: tender.method, lines: saleLines(order.items, netMinor) });
    if (!(await deps.fiscalize(tender.id, receiptRef))) throw new Error('the fiscal receipt was printed but its number could not be recorded');
  }

  return {
    /** Hands a stored event to the service; a new cash payment is queued behind any other. */
    handle(event: Event): Promise<void> {
      if (seen.has(event.eventId)) return queue;
      if (seen.size >= REMEMBERED) seen.clear();
      seen.add(event.eventId);
      if (event.type !== 'tender.applied') return queue;
      if (deps.now() - Date.parse(event.createdAt) >= RECENT_MS) return queue;
      queue = queue.then(() =>
        fiscalizePayment(event).catch((failure: unknown) => {
          const message = failure instanceof Error && failure.message ? failure.message : 'Fiscalization failed';
          deps.notify(message);
        }),
      );
      return queue;
    },
  };
}
