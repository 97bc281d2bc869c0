// The front end's diagnostics, written into the application log through the shell's log plug-in.
import { invoke } from './ipc';
import { member } from './platform/guards';

export const enum LogLevel {
  Trace = 1,
  Debug = 2,
  Info = 3,
  Warn = 4,
  Error = 5,
}

/** The caller of a logger method, as "name@file:line:column", read from a stack text. */
export function callerLocation(stack: string | undefined, skip: number): string | undefined {
  if (!stack) return undefined;
  const frames: string[] = [];
  const lines = stack.split('\n');
  if (lines[0]?.startsWith('Error')) {
    for (const line of lines.slice(1)) {
      const frame = line.trim();
      if (!frame.startsWith('at ')) continue;
      const body = frame.slice(3);
      const named = /^(.*?) \((.*:\d+:\d+)\)$/.exec(body);
      if (named) frames.push(`${named[1]}@${named[2]}`);
      else if (/:\d+:\d+$/.test(body)) frames.push(`<anonymous>@${body}`);
    }
  } else {
    for (const line of lines) {
      const at = line.indexOf('@');
      if (at <= 0) continue;
      const name = line.slice(0, at);
      const location = line.slice(at + 1);
      if (location === '[native code]') continue;
      frames.push(`${name}@${location}`);
    }
  }
  return frames[skip];
}

function write(level: LogLevel, message: string): Promise<void> {
  if (level === LogLevel.Warn) console.warn(`[WARN] ${message}`);
  if (level === LogLevel.Error) console.error(`[ERROR] ${message}`);
  // Frame 0 is this function, 1 the logger method, 2 its caller.
  const location = callerLocation(new Error().stack, 2);
  return invoke('plugin:log|log', { level, message, location }).then(() => undefined);
}

export const logger = {
  trace: (message: string) => write(LogLevel.Trace, message),
  debug: (message: string) => write(LogLevel.Debug, message),
  info: (message: string) => write(LogLevel.Info, message),
  warn: (message: string) => write(LogLevel.Warn, message),
  error: (message: string) => write(LogLevel.Error, message),
};

/** A value as indented JSON, or its plain text where JSON cannot hold it. */
export function toLogJson(value: unknown): string {
  try {
    const text = JSON.stringify(value, null, 2);
    return text === undefined ? String(value) : text;
  } catch {
    return String(value);
  }
}

/** The text of a failure: an error's message, an object's text message, else its text form. */
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  const message = member(failure, 'message');
  if (typeof message === 'string') return message;
  return String(failure);
}

/** One "[read failed] what: text" line; a failure to log is ignored. */
export function reportReadFailure(what: string, text: string): void {
  logger.error(`[read failed] ${what}: ${text}`).catch(() => undefined);
}

/** A command's failure in one line: a refusal's message, an internal failure's text, or the shell's own text. */
export function commandFailureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  const refusal = member(member(failure, 'rejection'), 'message');
  if (member(failure, 'kind') === 'rejected' && typeof refusal === 'string') return refusal;
  const message = member(failure, 'message');
  if (typeof message === 'string') return message;
  return toLogJson(failure);
}

type Result = { status: 'ok'; data?: unknown } | { status: 'error'; error: unknown };

/**
 * The first failed result among `results` as the read-failure line and as the text for the screen;
 * null when all succeeded. `wording` turns a failure into that text.
 */
export function reportFailedResult(
  what: string,
  results: Result | Result[],
  wording: (failure: unknown) => string = commandFailureText,
): string | null {
  const failed = (Array.isArray(results) ? results : [results]).find((r) => r.status === 'error');
  if (!failed || failed.status !== 'error') return null;
  const text = wording(failed.error);
  reportReadFailure(what, text);
  return text;
}
