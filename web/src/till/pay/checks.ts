// The shown order's checks. The pay actions and the split button both read them again when the
// order they show moves, in the same turn: asks for one order within one turn share one read.
import { commands } from '../../generated/bindings';

type Read = ReturnType<typeof commands.orderChecks>;
const asked = new Map<string, Read>();

export function readOrderChecks(orderId: string): Read {
  const shared = asked.get(orderId);
  if (shared) return shared;
  const read = commands.orderChecks({ orderId });
  asked.set(orderId, read);
  // A later turn may follow a change stored since: it reads anew.
  queueMicrotask(() => asked.delete(orderId));
  return read;
}
