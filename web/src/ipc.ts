// The window shell's page-side call: one message to the back end, one answer back. The answer
// comes as { ok, value }; a failure value (a command's failure record, or the shell's own text)
// rejects the promise unchanged.

type Answer = { ok: boolean; value: unknown };

interface Bridge {
  postMessage(message: { cmd: string; payload: Record<string, unknown> }): Promise<Answer>;
}

function bridge(): Bridge | undefined {
  const handlers = (globalThis as { webkit?: { messageHandlers?: { corvanto?: Bridge } } }).webkit
    ?.messageHandlers;
  return handlers?.corvanto;
}

/** True when the page runs inside the desktop window rather than a plain browser. */
export function insideShell(): boolean {
  return bridge() !== undefined;
}

type Transport = (cmd: string, payload: Record<string, unknown>) => Promise<unknown>;
let standIn: Transport | undefined;

/** Puts a stand-in for the back end in place (tests), or takes it away. */
export function setTransport(transport: Transport | undefined): void {
  standIn = transport;
}

export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  // JSON leaves out undefined members, as the back end expects of absent arguments.
  const payload = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
  if (standIn) return (await standIn(cmd, payload)) as T;
  const target = bridge();
  if (!target) throw new Error(`no desktop shell to call ${cmd}`);
  const answer = await target.postMessage({ cmd, payload });
  if (answer.ok) return answer.value as T;
  throw answer.value;
}
