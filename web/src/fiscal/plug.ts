// The fiscal register as the fiscal service, the register's close and the fiscal tab use it: one
// plug per set of settings, which opens its port and connects once, before its first exchange.
import { commands } from '../generated/bindings';
import { FiscalDevice, type SaleLine, type Timings } from './device';
import { OPERATOR_PASSWORD_KEY, type FiscalPort } from './port';
import { problemsOf, type Problem } from './protocol';
import { translate } from '../i18n/i18n';

export const FISCAL_PLUG = {
  /** The stored "fiscal.path" value that chooses this plug. */
  id: 'daisy',
  get label() {
    return translate('corvanto.fiscal_plug.label');
  },
  get summary() {
    return translate('corvanto.fiscal_plug.summary');
  },
  transport: { kind: 'serial', pathField: 'port', baudField: 'baud' },
  connection: [
    { key: 'port', get label() { return translate('corvanto.fiscal_plug.field_port'); }, kind: 'serial-port', required: true, default: '' },
    { key: 'baud', get label() { return translate('corvanto.fiscal_plug.field_speed'); }, kind: 'select', required: false, default: '9600', choices: ['9600', '19200', '38400', '115200'] },
    { key: 'operatorNumber', get label() { return translate('corvanto.fiscal_plug.field_operator_number'); }, kind: 'number', required: false, default: '1', min: 1, max: 30 },
    { key: 'operatorPassword', get label() { return translate('corvanto.fiscal_plug.field_operator_password'); }, kind: 'secret', required: true, default: '' },
    { key: 'taxGroup', get label() { return translate('corvanto.fiscal_plug.field_tax_group'); }, kind: 'select', required: false, default: 'A', choices: ['A', 'B', 'C', 'D'] },
  ],
  capabilities: { registersReturns: false, xReport: true, drawer: true, tenders: 'cash_only' },
} as const;

/** The connection fields whose values the back end keeps (by its key) instead of the settings. */
export const SECRET_FIELDS: Readonly<Record<string, string>> = { operatorPassword: OPERATOR_PASSWORD_KEY };

/** The secret fields whose value the back end holds; a store it cannot read holds none. */
export async function heldSecrets(): Promise<string[]> {
  const held = await Promise.all(Object.entries(SECRET_FIELDS).map(async ([field, key]) => {
    const answer = await commands.secretIsSet({ key }).catch(() => null);
    return answer?.status === 'ok' && answer.data ? field : null;
  }));
  return held.filter((field): field is string => field !== null);
}

export type PlugSettings = { taxGroup?: string; operatorNumber?: number | string };
export type PlugLine = { name: string; note?: string | null; unitPriceMinor: number; qtyMilli: number; adjustmentMinor?: number | null };
export type PlugStatus = {
  reachable: boolean;
  paperOk: boolean;
  fiscalMemoryOk: boolean;
  fiscalized?: boolean;
  problems?: Problem[];
  identity?: { serial: string | null; firmware: string; market: string };
};

const GEORGIA = 8;

/** The order's lines as the receipt carries them, when they add up to what is paid; otherwise none, and the receipt carries one "Total" line. */
export function receiptLines(lines: PlugLine[], totalMinor: number): PlugLine[] {
  const sum = lines.reduce((s, l) => s + Math.round((l.unitPriceMinor * l.qtyMilli) / 1000) + (l.adjustmentMinor ?? 0), 0);
  return sum === totalMinor ? lines : [];
}

export function fiscalPlug(port: FiscalPort, settings: PlugSettings, timings?: Timings) {
  const taxGroup = ['A', 'B', 'C', 'D'].find((g) => g === settings.taxGroup) ?? 'A';
  const number = Number(settings.operatorNumber);
  const device = new FiscalDevice(port, { number: Number.isInteger(number) && number > 0 ? number : 1 }, 2, timings);
  let ready: Promise<void> | null = null;
  const connected = () => {
    ready ??= (async () => {
      await port.open();
      await device.connect();
    })().catch((failure: unknown) => {
      ready = null;
      throw failure;
    });
    return ready;
  };
  const serial = () => device.deviceInfo?.diagnostics.serial || 'unknown';

  return {
    manifest: FISCAL_PLUG,
    device,
    async registerSale({ totalMinor, tenderedMinor, lines, trailer }: { totalMinor: number; tenderedMinor: number; method?: string; lines: PlugLine[]; trailer?: string[] }) {
      await connected();
      const saleLines: SaleLine[] = lines.length > 0
        ? lines.map((l) => ({ ...l, taxGroup }))
        : [{ name: 'Total', taxGroup, unitPriceMinor: totalMinor, qtyMilli: 1000 }];
      const sale = await device.registerSale({ lines: saleLines, payment: 'P', tenderedMinor, expectedTotalMinor: totalMinor, trailer });
      return { receiptRef: `${serial()}/${sale.zNumber}/${sale.documentNumber}`, sale };
    },
    registerReturn(): Promise<never> {
      return Promise.reject(new Error(translate('corvanto.fiscal_plug.no_refund_ge')));
    },
    async zReport() {
      await connected();
      const report = await device.dailyReport({ reset: true });
      return { zRef: `${serial()}/${report.closureNumber}`, closureNumber: report.closureNumber };
    },
    async xReport() {
      await connected();
      await device.dailyReport({ reset: false });
    },
    async status(): Promise<PlugStatus> {
      try {
        await connected();
        const status = await device.status();
        const info = device.deviceInfo;
        const all = problemsOf(status);
        const kept = ['no_paper', 'printer_error', 'fiscal_memory_full', 'clock_not_set', 'low_paper', 'fiscal_memory_nearly_full'];
        const problems: Problem[] = kept.flatMap((code) => all.filter((p) => p.code === code));
        const country = info?.diagnostics.country ?? null;
        if (country !== GEORGIA) problems.unshift({ code: 'wrong_market_firmware', blocking: true });
        return {
          reachable: true,
          paperOk: !status.noPaper && !status.printerError,
          fiscalMemoryOk: !status.fiscalMemoryFull && !status.fiscalMemoryWriteError,
          fiscalized: status.fiscalized,
          problems,
          identity: { serial: info?.diagnostics.serial ?? null, firmware: info?.diagnostics.firmware ?? '', market: country === GEORGIA ? `Georgia (${GEORGIA})` : String(country) },
        };
      } catch {
        return { reachable: false, paperOk: false, fiscalMemoryOk: false };
      }
    },
  };
}

export type FiscalPlug = ReturnType<typeof fiscalPlug>;
