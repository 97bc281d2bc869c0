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

export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const target = bridge();
  if (!target) throw new Error(`no desktop shell to call ${cmd}`);
  // JSON leaves out undefined members, as the back end expects of absent arguments.
  const payload = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
  const answer = await target.postMessage({ cmd, payload });
  if (answer.ok) return answer.value as T;
  throw answer.value;
}
