// One fiscal register on its port: transactions (send, wait, send again), the device's verdict
// on each command, and the sale, the day's report, the drawer and plain printing as sequences of
// commands. Operations run strictly one after another, whoever calls them.
import { FiscalCommandError, FiscalFrameError, FiscalStateError, FiscalTimeoutError, FiscalValueError } from './errors';
import type { FiscalPort } from './port';
import {
  COMMAND, cut, formatAmount, formatPercent, formatQuantity, InputBuffer, LONG_RUNNING, nextSequence, problemsOf, readAmount,
  readReply, readStatus, refused, requestFrame, type FiscalStatus, type Problem, type Reply,
} from './protocol';

export type Timings = { readWaitMs: number; reads: number; longReads: number; sends: number };
export const DEFAULT_TIMINGS: Timings = { readWaitMs: 500, reads: 200, longReads: 3000, sends: 6 };

export type Constants = {
  paymentTypes: number; taxGroups: number; charsPerLine: number; commentLength: number; nameLength: number;
  serialLength: number; fiscalMemoryNumberLength: number; operators: number; paymentNameLength: number; raw: string[];
};
export type Diagnostics = { firmware: string; dateTime: string; checksum: string; switches: string; country: number | null; serial: string | null; fiscalMemoryNumber: string | null };
export type DeviceInfo = { diagnostics: Diagnostics; constants: Constants; taxRatesBp: number[]; status: FiscalStatus };

export type SaleLine = { name: string; note?: string | null; taxGroup: string; unitPriceMinor: number; qtyMilli: number; adjustmentMinor?: number | null; percentBp?: number | null };
export type SaleOptions = { lines: SaleLine[]; payment: string; tenderedMinor: number; expectedTotalMinor?: number | null; trailer?: string[] };
export type SaleResult = { documentNumber: number; fiscalReceipts: number; zNumber: number; totalMinor: number; changeMinor: number; warnings: Problem[] };

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const hex = (code: number) => code.toString(16);

function readConstants(text: string): Constants {
  const raw = text.split(',');
  const at = (position: number, fallback: number) => {
    const n = Number(raw[position - 1]);
    return Number.isInteger(n) && n > 0 ? n : fallback;
  };
  return {
    paymentTypes: at(3, 5), taxGroups: at(4, 5), charsPerLine: at(9, 32), commentLength: at(10, 28), nameLength: at(11, 20),
    serialLength: at(12, 10), fiscalMemoryNumberLength: at(13, 10), operators: at(21, 20), paymentNameLength: at(22, 12), raw,
  };
}

function readDiagnostics(text: string): Diagnostics {
  const items = text.split(',');
  const country = Number(items[4]);
  return {
    firmware: items[0] ?? '', dateTime: items[1] ?? '', checksum: items[2] ?? '', switches: items[3] ?? '',
    country: Number.isInteger(country) && items[4] !== undefined ? country : null,
    serial: items[5] ?? null, fiscalMemoryNumber: items[6] ?? null,
  };
}

function counts(text: string): [number, number] {
  const [all, fiscal] = text.split(',').map((n) => Number(n));
  return [all ?? 0, fiscal ?? 0];
}

export class FiscalDevice {
  private sequence = 0;
  private readonly input = new InputBuffer();
  private queue: Promise<unknown> = Promise.resolve();
  private info: DeviceInfo | null = null;
  private seen: Problem[] = [];

  constructor(
    private readonly port: FiscalPort,
    private readonly operator: { number: number },
    private readonly exponent = 2,
    private readonly timings: Timings = DEFAULT_TIMINGS,
  ) {}

  get deviceInfo(): DeviceInfo | null {
    return this.info;
  }

  /** Runs `work` after every earlier operation, whether that one succeeded or not. */
  private run<T>(work: () => Promise<T>): Promise<T> {
    const next = this.queue.then(work, work);
    this.queue = next.catch(() => undefined);
    return next;
  }

  private async chunk() {
    const ready = this.input.take();
    if (ready) return ready;
    const bytes = await this.port.read(this.timings.readWaitMs);
    if (bytes.length === 0) return { kind: 'silence' } as const;
    this.input.push(bytes);
    return this.input.take() ?? ({ kind: 'partial' } as const);
  }

  /** Sends the command (through `send` for a frame the back end builds) until its answer comes. */
  async transaction(command: number, data = '', send?: (sequence: number) => Promise<void>): Promise<Reply> {
    this.sequence = nextSequence(this.sequence);
    const sequence = this.sequence;
    const frame = send ? null : requestFrame(sequence, command, encoder.encode(data));
    const reads = LONG_RUNNING.has(command) ? this.timings.longReads : this.timings.reads;
    for (let sent = 0; sent < this.timings.sends; sent += 1) {
      await (frame ? this.port.write(frame) : send!(sequence));
      for (let read = 0; read < reads; read += 1) {
        const got = await this.chunk();
        if (got.kind === 'silence' || got.kind === 'nak') break;
        if (got.kind === 'partial' || got.kind === 'syn') continue;
        if (got.kind === 'noise') throw new FiscalFrameError('unframed bytes from the port');
        const reply = readReply(got.bytes);
        if (reply.sequence === this.sequence && reply.command === command) return reply;
      }
    }
    throw new FiscalTimeoutError(`no answer from the device for command 0x${hex(command)}`);
  }

  /** The command's answer, unless the device refused it. */
  async command(command: number, data = '', send?: (sequence: number) => Promise<void>): Promise<{ data: string; status: FiscalStatus }> {
    const reply = await this.transaction(command, data, send);
    const status = readStatus(reply.status);
    const problems = problemsOf(status);
    if (refused(status, command)) {
      const codes = problems.map((p) => p.code);
      throw new FiscalCommandError(`device refused command 0x${hex(command)}: ${codes.length ? codes.join(', ') : 'no reason given'}`, command, codes);
    }
    for (const p of problems) if (!p.blocking && !this.seen.some((s) => s.code === p.code)) this.seen.push(p);
    return { data: decoder.decode(reply.data), status };
  }

  connect(): Promise<DeviceInfo> {
    return this.run(async () => {
      const { status } = await this.command(COMMAND.status);
      const diagnostics = readDiagnostics((await this.command(COMMAND.diagnostics, '0')).data);
      const constants = readConstants((await this.command(COMMAND.constants)).data);
      const rates = (await this.command(COMMAND.taxRates)).data.split(',').filter((r) => r.trim() !== '');
      const taxRatesBp = rates.map((r) => Math.round(Number(r) * 100));
      this.info = { diagnostics, constants, taxRatesBp, status };
      return this.info;
    });
  }

  status(): Promise<FiscalStatus> {
    return this.run(async () => (await this.command(COMMAND.status)).status);
  }

  private connected(): DeviceInfo {
    if (!this.info) throw new FiscalStateError('connect() must run before the device is driven');
    return this.info;
  }

  private saleData(line: SaleLine, width: number): string {
    if (line.adjustmentMinor != null && line.percentBp != null) throw new FiscalValueError('a sale line may carry a percentage or an amount, never both');
    let text = cut(line.name, width);
    if (line.note) text += '\n' + cut(line.note, width);
    text += '\t' + line.taxGroup + formatAmount(line.unitPriceMinor, this.exponent);
    if (line.qtyMilli !== 1000) text += '*' + formatQuantity(line.qtyMilli);
    if (line.percentBp != null) text += ',' + formatPercent(line.percentBp);
    else if (line.adjustmentMinor != null) text += '$' + formatAmount(line.adjustmentMinor, this.exponent);
    return text;
  }

  registerSale(options: SaleOptions): Promise<SaleResult> {
    return this.run(async () => {
      const { constants } = this.connected();
      if (options.lines.length === 0) throw new FiscalStateError('a fiscal receipt needs at least one line');
      this.seen = [];
      await this.command(COMMAND.openFiscal, '', (sequence) => this.port.openReceipt(sequence, this.operator.number));
      try {
        for (const line of options.lines) await this.command(COMMAND.sale, this.saleData(line, constants.commentLength));
        for (const text of options.trailer ?? []) await this.command(COMMAND.printFiscalText, cut(text, constants.commentLength));
        const subtotal = readAmount((await this.command(COMMAND.subtotal, '11')).data.split(',')[0] ?? '', this.exponent);
        if (options.expectedTotalMinor != null && subtotal !== options.expectedTotalMinor)
          throw new FiscalStateError(`device subtotal ${subtotal} does not match the order total ${options.expectedTotalMinor}`);
        const paid = (await this.command(COMMAND.total, `\t${options.payment}${formatAmount(options.tenderedMinor, this.exponent)}`)).data.trim();
        const code = paid.charAt(0);
        if (code === 'F' || code === 'E' || code === 'I') throw new FiscalStateError(`the device refused the payment (code ${code})`);
        if (code !== 'D' && code !== 'R') throw new FiscalStateError(`unknown paid code: ${JSON.stringify(paid)}`);
        const changeMinor = code === 'R' ? readAmount(paid.slice(1), this.exponent) : 0;
        const [, fiscalReceipts] = counts((await this.command(COMMAND.closeFiscal)).data);
        const documentNumber = Number((await this.command(COMMAND.lastDocument)).data.trim());
        const day = (await this.command(COMMAND.dayInfo)).data.split(',');
        const lastZ = Number(day[day.length - 3]);
        return { documentNumber, fiscalReceipts, zNumber: lastZ + 1, totalMinor: subtotal, changeMinor, warnings: [...this.seen] };
      } catch (failure) {
        await this.command(COMMAND.cancelReceipt).catch(() => undefined);
        throw failure;
      }
    });
  }

  dailyReport({ reset, keepOperatorTotals = false }: { reset: boolean; keepOperatorTotals?: boolean }): Promise<{ closureNumber: number; byGroupMinor: number[] }> {
    return this.run(async () => {
      const [closure, ...groups] = (await this.command(COMMAND.dailyReport, (reset ? '0' : '2') + (keepOperatorTotals ? 'N' : ''))).data.split(',');
      return { closureNumber: Number(closure), byGroupMinor: groups.map((g) => readAmount(g, this.exponent)) };
    });
  }

  openDrawer(): Promise<void> {
    return this.run(async () => void (await this.command(COMMAND.openDrawer)));
  }

  printNonFiscal(lines: string[]): Promise<void> {
    return this.run(async () => {
      const width = this.connected().constants.charsPerLine;
      await this.command(COMMAND.openNonFiscal);
      try {
        for (const line of lines) await this.command(COMMAND.printNonFiscalText, cut(line, width));
      } finally {
        await this.command(COMMAND.closeNonFiscal);
      }
    });
  }
}
