// The window shell's page-side call: one message to the back end, one answer back. The answer
// comes as { ok, value }; a failure value (a command's failure record, or the shell's own text)
// rejects the promise unchanged.

import { member } from './platform/guards';

// The back end's JSON: what it holds is what the command table says the command answers. This is
// the one place a value of unchecked type enters the page.
type Json = ReturnType<typeof JSON.parse>;
type Answer = { ok: boolean; value: Json };

interface Bridge {
  postMessage(message: { cmd: string; payload: Record<string, unknown> }): Promise<Answer>;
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

export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  // JSON leaves out undefined members, as the back end expects of absent arguments.
  const payload: Record<string, unknown> = JSON.parse(JSON.stringify(args));
  if (standIn) {
    const value: T = await standIn(cmd, payload);
    return value;
  }
  const target = bridge();
  if (!target) throw new Error(`no desktop shell to call ${cmd}`);
  const answer = await target.postMessage({ cmd, payload });
  if (answer.ok) {
    const value: T = answer.value;
    return value;
  }
  throw answer.value;
}
