// Events between the back end and the windows: the shell delivers each one by calling
// window.__corvantoEvent(name, payload) in every window it is meant for.
import { invoke } from './ipc';

type Handler = (payload: unknown) => void;
const handlers = new Map<string, Set<Handler>>();

/** Hands an arriving event to its listeners; one listener's fault does not stop the others. */
export function deliver(event: string, payload: unknown): void {
  for (const handler of [...(handlers.get(event) ?? [])]) {
    try {
      handler(payload);
    } catch (fault) {
      queueMicrotask(() => {
        throw fault;
      });
    }
  }
}

Object.assign(globalThis, { __corvantoEvent: deliver });

/** Listens for an event; answers the function that stops listening. */
export function listen(event: string, handler: Handler): () => void {
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  set.add(handler);
  return () => {
    set.delete(handler);
  };
}

/** The stored-event stream's payload after its forwarder fell behind: some events never arrived,
 * so whoever shows anything reads all of it again, once. */
export function eventsWereLost(payload: unknown): payload is null {
  return payload === null;
}

/** Listens for the next one only. */
export function once(event: string, handler: Handler): () => void {
  const stop = listen(event, (payload) => {
    stop();
    handler(payload);
  });
  return stop;
}

/** To every window. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke('plugin:event|emit', { event, payload });
}

/** To the window with that label. */
export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  return invoke('plugin:event|emit_to', { target, event, payload });
}
