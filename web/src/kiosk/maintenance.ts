// The kiosk's maintenance records on their way to the master. A record is made before its act
// (a power-off may follow at once) and waits in the web view's storage while the master is away;
// its command id is fixed when it is made, so a record sent twice is stored once.
import type { CommandError, Envelope } from '../generated/bindings';
import type { SubmitOutcome } from '../generated/records';
import { isObject } from '../platform/guards';

export const QUEUE_KEY = 'corvanto.kiosk.maintenancePending';
export const QUEUE_MAX = 50;
export const ACTIONS = [
  'unlocked', 'locked_out', 'back_to_ordering', 'left_kiosk_mode', 'restarted_app', 'restarted_device', 'shut_down',
  're_paired', 'tested_printer', 'installed_update',
] as const;
export type MaintenanceAction = (typeof ACTIONS)[number];
export type MaintenanceRecord = { commandId: string; action: MaintenanceAction; occurredAt: string };

export type QueueDeps = {
  storage: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> | null;
  /** Submits the record as the kiosk under its own command id. */
  send: (record: MaintenanceRecord) => Promise<Envelope<SubmitOutcome>>;
  log: (message: string, detail?: unknown) => void;
};

const isAction = (v: unknown): v is MaintenanceAction => ACTIONS.some((a) => a === v);
const isRecord = (v: unknown): v is MaintenanceRecord =>
  isObject(v) && typeof v.commandId === 'string' && typeof v.occurredAt === 'string' && isAction(v.action);

export function readQueue(deps: Pick<QueueDeps, 'storage'>): MaintenanceRecord[] {
  try {
    const parsed: unknown = JSON.parse(deps.storage?.getItem(QUEUE_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter(isRecord) : [];
  } catch {
    return [];
  }
}

function writeQueue(deps: Pick<QueueDeps, 'storage'>, records: readonly MaintenanceRecord[]) {
  try {
    if (records.length === 0) deps.storage?.removeItem(QUEUE_KEY);
    else deps.storage?.setItem(QUEUE_KEY, JSON.stringify(records.slice(-QUEUE_MAX)));
  } catch {
    // Storage refused: the record is lost with the page, as there is nowhere else to keep it.
  }
}

/** Taken (or refused, which is never retried) versus undelivered: only no answer from the master counts as the latter. */
async function deliver(record: MaintenanceRecord, deps: QueueDeps): Promise<boolean> {
  const answer = await deps.send(record).catch((e: unknown): { status: 'error'; error: CommandError } => ({ status: 'error', error: String(e) }));
  if (answer.status === 'ok') return true;
  if (typeof answer.error !== 'string' && answer.error.kind === 'rejected') {
    deps.log('kiosk: the master refused a maintenance record', answer.error);
    return true;
  }
  return false;
}

export function makeRecord(action: MaintenanceAction, now = new Date()): MaintenanceRecord {
  return { commandId: crypto.randomUUID(), action, occurredAt: now.toISOString() };
}

/** Makes the record now and delivers it; an undelivered one joins the queue. */
export async function recordKioskMaintenance(action: MaintenanceAction, deps: QueueDeps): Promise<void> {
  const record = makeRecord(action);
  if (!(await deliver(record, deps))) writeQueue(deps, [...readQueue(deps), record]);
}

/** Delivers the queue in order, keeping from the first undelivered record on. */
export async function flushKioskMaintenance(deps: QueueDeps): Promise<void> {
  const queue = readQueue(deps);
  for (let i = 0; i < queue.length; i += 1) {
    if (!(await deliver(queue[i]!, deps))) {
      // Records queued meanwhile stay behind those not yet taken.
      const added = readQueue(deps).filter((r) => !queue.some((q) => q.commandId === r.commandId));
      writeQueue(deps, [...queue.slice(i), ...added]);
      return;
    }
  }
  const added = readQueue(deps).filter((r) => !queue.some((q) => q.commandId === r.commandId));
  writeQueue(deps, added);
}
