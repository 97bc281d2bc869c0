// The sender's two doors into the back end: the relay to the revenue service's hosts, and the
// outbox's commands. A failed command is thrown with its own sentence when the back end gave one.
import { commands } from '../generated/bindings';
import type { B2bDocumentRow } from '../generated/records';
import { member } from '../platform/guards';
import type { Outbox } from './sender';
import { RELAY_DOWN, type Http } from './service';

type Enveloped<T> = { status: 'ok'; data: T } | { status: 'error'; error: unknown };

async function settled<T>(call: Promise<Enveloped<T>>): Promise<T> {
  const answer = await call;
  if (answer.status === 'ok') return answer.data;
  const said = member(answer.error, 'message');
  const rejection = member(member(answer.error, 'rejection'), 'message');
  throw new Error(typeof rejection === 'string' ? rejection : typeof said === 'string' ? said : 'the outbox could not be reached');
}

/** One request through `b2b_http`: the relay's own sentence when it failed, else that the service was not reached. */
export const relayHttp: Http = async (request) => {
  const answer = await commands.b2bHttp({ request: { ...request, bodyBase64: null, timeoutMs: null } }).catch((): null => null);
  if (answer?.status === 'ok') return answer.data;
  const said = member(answer?.error, 'kind') === 'internal' ? member(answer?.error, 'message') : null;
  throw new Error(typeof said === 'string' ? said : RELAY_DOWN);
};

export const commandOutbox: Outbox = {
  nextBatch: (limit): Promise<B2bDocumentRow[]> => settled(commands.b2bNextBatch({ limit })),
  reconcileCandidates: (withinDays, limit) => settled(commands.b2bReconcileCandidates({ withinDays, limit })),
  setBuyer: async (id, tin, name) => void (await settled(commands.b2bSetBuyer({ id, tin, name }))),
  markDrafted: async (id, rsgeId) => void (await settled(commands.b2bMarkDrafted({ id, rsgeId }))),
  markIssued: async (id, rsgeNumber) => void (await settled(commands.b2bMarkIssued({ id, rsgeNumber }))),
  markFailed: async (id, error, classification) => void (await settled(commands.b2bMarkFailed({ id, error, classification }))),
  setDetails: async (id, details) => void (await settled(commands.b2bSetDetails({ id, details }))),
  markReconciled: async (id, status, rsgeNumber) => void (await settled(commands.b2bMarkReconciled({ id, status, rsgeNumber }))),
};
