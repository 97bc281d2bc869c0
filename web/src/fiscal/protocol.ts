// The register's framed byte protocol: request frames, the cut of the input stream into replies
// and single-byte signals, the reply check, the six status bytes, and the values as the device
// writes them.
import { FiscalFrameError, FiscalValueError } from './errors';

export const START = 0x01;
export const END = 0x03;
export const SEPARATOR = 0x04;
export const POSTAMBLE = 0x05;
export const NAK = 0x15;
export const SYN = 0x16;
export const MAX_DATA = 200;
export const MAX_UNFRAMED = 4096;

export const COMMAND = {
  openNonFiscal: 0x26,
  closeNonFiscal: 0x27,
  printNonFiscalText: 0x2a,
  paperFeed: 0x2c,
  paperCut: 0x2d,
  openFiscal: 0x30,
  sale: 0x31,
  subtotal: 0x33,
  total: 0x35,
  printFiscalText: 0x36,
  closeFiscal: 0x38,
  getDateTime: 0x3e,
  dailyReport: 0x45,
  status: 0x4a,
  receiptStatus: 0x4c,
  diagnostics: 0x5a,
  taxRates: 0x61,
  openDrawer: 0x6a,
  printDuplicate: 0x6d,
  dayInfo: 0x6e,
  lastDocument: 0x71,
  constants: 0x80,
  cancelReceipt: 0x82,
} as const;

export const READ_ONLY: ReadonlySet<number> = new Set([
  COMMAND.status, COMMAND.receiptStatus, COMMAND.diagnostics, COMMAND.constants,
  COMMAND.taxRates, COMMAND.dayInfo, COMMAND.lastDocument, COMMAND.getDateTime,
]);
export const LONG_RUNNING: ReadonlySet<number> = new Set([COMMAND.dailyReport, COMMAND.printDuplicate]);

export const nextSequence = (n: number) => (n >= 95 ? 0 : n + 1);

/** The sum of the bytes, modulo 65536, as four nibbles from the most significant, each plus 0x30. */
export function checksum(bytes: Iterable<number>): number[] {
  let sum = 0;
  for (const b of bytes) sum = (sum + b) & 0xffff;
  return [12, 8, 4, 0].map((shift) => ((sum >> shift) & 0xf) + 0x30);
}

export function requestFrame(sequence: number, command: number, data: Uint8Array = new Uint8Array()): Uint8Array {
  if (!Number.isInteger(command) || command < 0 || command > 255) throw new FiscalFrameError(`command out of range: ${command}`);
  if (!Number.isInteger(sequence) || sequence < 0 || sequence > 95) throw new FiscalFrameError(`sequence out of range: ${sequence}`);
  if (data.length > MAX_DATA) throw new FiscalFrameError(`data too long: ${data.length} > ${MAX_DATA}`);
  const body = [0x24 + data.length, 0x20 + sequence, command, ...data, POSTAMBLE];
  return Uint8Array.from([START, ...body, ...checksum(body), END]);
}

export type Reply = { sequence: number; command: number; data: Uint8Array; status: Uint8Array };

export function readReply(frame: Uint8Array): Reply {
  if (frame.length < 12 || frame[0] !== START || frame[frame.length - 1] !== END) throw new FiscalFrameError('not a packed reply');
  const separator = frame.indexOf(SEPARATOR, 4);
  const post = separator < 0 ? -1 : frame.indexOf(POSTAMBLE, separator + 7);
  if (separator < 0 || post < 0 || post + 5 >= frame.length) throw new FiscalFrameError('reply markers missing or out of order');
  const expected = checksum(frame.subarray(1, post + 1));
  if (expected.some((b, i) => frame[post + 1 + i] !== b)) throw new FiscalFrameError('checksum mismatch');
  return {
    sequence: (frame[2] ?? 0x20) - 0x20,
    command: frame[3] ?? 0,
    data: frame.slice(4, separator),
    status: frame.slice(separator + 1, separator + 7),
  };
}

export type Chunk = { kind: 'frame'; bytes: Uint8Array } | { kind: 'nak' } | { kind: 'syn' } | { kind: 'noise' };

/** The input stream, cut at every NAK, SYN and end byte. */
export class InputBuffer {
  private bytes: number[] = [];

  push(received: Uint8Array): void {
    this.bytes.push(...received);
  }

  take(): Chunk | null {
    const end = this.bytes.findIndex((b) => b === NAK || b === SYN || b === END);
    if (end < 0) {
      if (this.bytes.length > MAX_UNFRAMED) {
        this.bytes = [];
        throw new FiscalFrameError('unframed bytes from the port');
      }
      return null;
    }
    const chunk = this.bytes.splice(0, end + 1);
    const last = chunk[chunk.length - 1];
    if (last === NAK) return { kind: 'nak' };
    if (last === SYN) return { kind: 'syn' };
    return chunk[0] === START ? { kind: 'frame', bytes: Uint8Array.from(chunk) } : { kind: 'noise' };
  }

  get pending(): boolean {
    return this.bytes.length > 0;
  }
}

// --- Status ---------------------------------------------------------------------------------

export type FiscalStatus = {
  generalError: boolean; printerError: boolean; noExternalDisplay: boolean; clockNotSet: boolean; invalidCommand: boolean; syntaxError: boolean;
  wrongPassword: boolean; cutterError: boolean; resetMemory: boolean; prohibitedInMode: boolean; sumOverflow: boolean;
  printAllowed: boolean; nonFiscalReceiptOpen: boolean; ejtLowPaper: boolean; fiscalReceiptOpen: boolean; noControlPaper: boolean; lowPaper: boolean; noPaper: boolean;
  errorNumber: number;
  fiscalMemoryError: boolean; fiscalMemoryFull: boolean; fiscalMemoryNearlyFull: boolean; fiscalMemoryInvalidRecord: boolean; fiscalMemoryWriteError: boolean;
  fiscalMemoryReady: boolean; mrcProgrammed: boolean; taxRatesProgrammed: boolean; fiscalized: boolean; fiscalMemoryOverflowed: boolean;
  raw: number[];
};
type StatusFlag = { [K in keyof FiscalStatus]: FiscalStatus[K] extends boolean ? K : never }[keyof FiscalStatus];

export function readStatus(bytes: Uint8Array): FiscalStatus {
  const bit = (at: number, n: number) => ((bytes[at] ?? 0) & (1 << n)) !== 0;
  return {
    generalError: bit(0, 5), printerError: bit(0, 4), noExternalDisplay: bit(0, 3), clockNotSet: bit(0, 2), invalidCommand: bit(0, 1), syntaxError: bit(0, 0),
    wrongPassword: bit(1, 6), cutterError: bit(1, 5), resetMemory: bit(1, 2), prohibitedInMode: bit(1, 1), sumOverflow: bit(1, 0),
    printAllowed: bit(2, 6), nonFiscalReceiptOpen: bit(2, 5), ejtLowPaper: bit(2, 4), fiscalReceiptOpen: bit(2, 3), noControlPaper: bit(2, 2), lowPaper: bit(2, 1), noPaper: bit(2, 0),
    errorNumber: (bytes[3] ?? 0) & 0x7f,
    fiscalMemoryError: bit(4, 5), fiscalMemoryFull: bit(4, 4), fiscalMemoryNearlyFull: bit(4, 3), fiscalMemoryInvalidRecord: bit(4, 2), fiscalMemoryWriteError: bit(4, 0),
    fiscalMemoryReady: bit(5, 6), mrcProgrammed: bit(5, 5), taxRatesProgrammed: bit(5, 4), fiscalized: bit(5, 3), fiscalMemoryOverflowed: bit(5, 0),
    raw: [...bytes],
  };
}

export type Problem = { code: string; blocking: boolean; errorNumber?: number };

const BLOCKING: readonly [string, StatusFlag][] = [
  ['no_paper', 'noPaper'], ['printer_error', 'printerError'], ['fiscal_memory_full', 'fiscalMemoryFull'],
  ['fiscal_memory_overflowed', 'fiscalMemoryOverflowed'], ['fiscal_memory_write_error', 'fiscalMemoryWriteError'],
  ['fiscal_memory_invalid_record', 'fiscalMemoryInvalidRecord'], ['clock_not_set', 'clockNotSet'], ['wrong_password', 'wrongPassword'],
  ['prohibited_in_mode', 'prohibitedInMode'], ['sum_overflow', 'sumOverflow'], ['invalid_command', 'invalidCommand'],
  ['syntax_error', 'syntaxError'], ['reset_memory', 'resetMemory'],
];
const WARNINGS: readonly [string, StatusFlag][] = [
  ['no_control_paper', 'noControlPaper'], ['low_paper', 'lowPaper'], ['ejt_low_paper', 'ejtLowPaper'],
  ['fiscal_memory_nearly_full', 'fiscalMemoryNearlyFull'], ['cutter_error', 'cutterError'],
];

export function problemsOf(status: FiscalStatus): Problem[] {
  const out: Problem[] = BLOCKING.filter(([, flag]) => status[flag]).map(([code]) => ({ code, blocking: true }));
  if (status.errorNumber !== 0) out.push({ code: 'device_error', blocking: true, errorNumber: status.errorNumber });
  return [...out, ...WARNINGS.filter(([, flag]) => status[flag]).map(([code]) => ({ code, blocking: false }))];
}

/** Whether the device refused the command its status answers. */
export function refused(status: FiscalStatus, command: number): boolean {
  if (status.syntaxError || status.invalidCommand || status.prohibitedInMode || status.wrongPassword || status.errorNumber !== 0) return true;
  return !READ_ONLY.has(command) && problemsOf(status).some((p) => p.blocking);
}

// --- Values ---------------------------------------------------------------------------------

const DEVICE_DIGITS = 8;

export function formatAmount(minor: number, exponent = 2): string {
  if (!Number.isInteger(exponent) || exponent < 0 || exponent > 4) throw new FiscalValueError(`unsupported currency exponent: ${exponent}`);
  if (!Number.isSafeInteger(minor)) throw new FiscalValueError(`amount must be an integer: ${minor}`);
  const digits = String(Math.abs(minor)).padStart(exponent + 1, '0');
  const whole = digits.slice(0, digits.length - exponent);
  const text = (minor < 0 ? '-' : '') + whole + (exponent > 0 ? '.' + digits.slice(digits.length - exponent) : '');
  if (whole.length + exponent > DEVICE_DIGITS) throw new FiscalValueError(`amount exceeds the device's ${DEVICE_DIGITS} digits: ${text}`);
  return text;
}

export function readAmount(text: string, exponent = 2): number {
  const match = /^([+-]?)(\d+)(?:\.(\d*))?$/.exec(text.trim());
  if (!match) throw new FiscalValueError(`not an amount: ${JSON.stringify(text)}`);
  const [, sign, whole = '', decimals = ''] = match;
  if (decimals.length > exponent) throw new FiscalValueError(`amount has more decimals than the currency: ${text}`);
  const value = Number(whole + decimals.padEnd(exponent, '0'));
  if (!Number.isSafeInteger(value)) throw new FiscalValueError(`amount out of range: ${text}`);
  return sign === '-' ? -value : value;
}

export function formatQuantity(milli: number): string {
  if (!Number.isSafeInteger(milli) || milli <= 0) throw new FiscalValueError(`quantity must be a positive integer of thousandths: ${milli}`);
  if (milli % 1000 === 0) return String(milli / 1000);
  return `${Math.floor(milli / 1000)}.${String(milli % 1000).padStart(3, '0')}`;
}

export function formatPercent(bp: number): string {
  if (!Number.isInteger(bp)) throw new FiscalValueError(`percent must be basis points: ${bp}`);
  if (bp <= -10000 || bp >= 10000) throw new FiscalValueError(`percent outside the device's ±99.99 range: ${bp}`);
  return formatAmount(bp, 2);
}

/** At most `n` characters (code points) of the text. */
export const cut = (text: string, n: number) => [...text].slice(0, n).join('');
