// The window shell's page-side call: one message to the back end, one answer back. The answer
// comes as the JSON text of { ok, value }, read here, so that a record keeps the member order the
// back end wrote; a failure value (a command's failure record, or the shell's own text) rejects
// the promise unchanged.

import { member } from './platform/guards';

// The back end's JSON: what it holds is what the command table says the command answers. This is
// the one place a value of unchecked type enters the page.
type Json = ReturnType<typeof JSON.parse>;
type Answer = { ok: boolean; value: Json };

interface Bridge {
  // The desktop shell answers text; a stand-in bridge in a test may answer the record itself.
  postMessage(message: { cmd: string; payload: Record<string, unknown> }): Promise<string | Answer>;
}

function isBridge(value: unknown): value is Bridge {
  return typeof member(value, 'postMessage') === 'function';
}

function bridge(): Bridge | undefined {
  const handler = member(member(member(globalThis, 'webkit'), 'messageHandlers'), 'corvanto');
  return isBridge(handler) ? handler : undefined;
}

/** True when the page runs inside the desktop window rather than a plain browser. */
export function insideShell(): boolean {
  return bridge() !== undefined;
}

type Transport = (cmd: string, payload: Record<string, unknown>) => Promise<Json>;
let standIn: Transport | undefined;

/** Puts a stand-in for the back end in place (tests), or takes it away. */
export function setTransport(transport: Transport | undefined): void {
  standIn = transport;
}

type FailureObserver = (failure: unknown, cmd: string) => void;
const observers = new Set<FailureObserver>();

/** Hears every failed command call (not the shell's plug-ins); answers the function that stops it. */
export function observeFailures(observer: FailureObserver): () => void {
  observers.add(observer);
  return () => observers.delete(observer);
}

function unpack(reply: string | Answer): Json {
  const answer: Answer = typeof reply === 'string' ? JSON.parse(reply) : reply;
  if (answer.ok) return answer.value;
  throw answer.value;
}

async function call(cmd: string, payload: Record<string, unknown>): Promise<Json> {
  if (standIn) return standIn(cmd, payload);
  const target = bridge();
  if (!target) throw new Error(`no desktop shell to call ${cmd}`);
  return unpack(await target.postMessage({ cmd, payload }));
}

const heard = (failure: unknown, cmd: string) => {
  if (!cmd.startsWith('plugin:')) for (const observer of [...observers]) observer(failure, cmd);
  return failure;
};

export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  // JSON leaves out undefined members, as the back end expects of absent arguments.
  const payload: Record<string, unknown> = JSON.parse(JSON.stringify(args));
  try {
    const value: T = await call(cmd, payload);
    return value;
  } catch (failure) {
    throw heard(failure, cmd);
  }
}

/**
 * As `invoke`, for arguments that are plain JSON data already (records the page built, without
 * functions, dates or class instances): handed to the shell as they are. The copy `invoke` makes
 * first writes a large record out and reads it back whole; the shell writes the arguments out as
 * JSON itself, which leaves undefined members out all the same.
 */
export async function invokeData<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
  try {
    const value: T = await call(cmd, args);
    return value;
  } catch (failure) {
    throw heard(failure, cmd);
  }
}

const OK_TEXT = '{"ok":true,"value":';

/**
 * A successful answer's value as the back end wrote it, unread: for a large answer read off the
 * page's thread. A failure rejects as `invoke` does.
 */
export async function invokeText(cmd: string, args: Record<string, unknown> = {}): Promise<string> {
  const target = standIn ? undefined : bridge();
  if (!target) return JSON.stringify(await invoke(cmd, args));
  try {
    const reply = await target.postMessage({ cmd, payload: JSON.parse(JSON.stringify(args)) });
    if (typeof reply === 'string' && reply.startsWith(OK_TEXT) && reply.endsWith('}')) return reply.slice(OK_TEXT.length, -1);
    return JSON.stringify(unpack(reply));
  } catch (failure) {
    throw heard(failure, cmd);
  }
}
