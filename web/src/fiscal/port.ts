// The fiscal register's serial line: the back end carries bytes, as Base64, between the driver and
// the port, and builds the one frame that holds the operator password, which no page ever sees.
import { commands, type CommandError, type Envelope } from '../generated/bindings';
import { member } from '../platform/guards';
import { fromBase64, toBase64 } from '../base64';

export interface FiscalPort {
  open(): Promise<void>;
  close(): Promise<void>;
  write(bytes: Uint8Array): Promise<void>;
  /** What arrived within `waitMs` (none: silence). */
  read(waitMs: number): Promise<Uint8Array>;
  /** Sends "open a fiscal receipt" for the operator, with the password the back end keeps. */
  openReceipt(sequence: number, operatorNumber: number): Promise<void>;
}

/** The back end's key for the register's operator password. */
export const OPERATOR_PASSWORD_KEY = 'fiscal_operator_password';

function failureMessage(error: CommandError): string {
  if (typeof error === 'string') return error === '' ? 'fiscal port failed' : error;
  const message = member(error, 'message') ?? member(member(error, 'rejection'), 'message');
  return typeof message === 'string' && message !== '' ? message : 'fiscal port failed';
}

async function settled<T>(call: Promise<Envelope<T>>): Promise<T> {
  let result: Envelope<T>;
  try {
    result = await call;
  } catch {
    throw new Error('fiscal port failed');
  }
  if (result.status === 'error') throw new Error(failureMessage(result.error));
  return result.data;
}

export { fromBase64, toBase64 };

export function serialFiscalPort(path: string, baud: number): FiscalPort {
  return {
    open: async () => void (await settled(commands.fiscalPortOpen({ path, baud }))),
    close: async () => void (await settled(commands.fiscalPortClose({ path }))),
    write: async (bytes) => void (await settled(commands.fiscalPortWrite({ path, base64: toBase64(bytes) }))),
    read: async (waitMs) => {
      const text = await settled(commands.fiscalPortRead({ path, timeoutMs: waitMs }));
      return text === '' ? new Uint8Array() : fromBase64(text);
    },
    openReceipt: async (sequence, operatorNumber) => void (await settled(commands.fiscalPortOpenReceipt({ path, sequence, operatorNumber }))),
  };
}
