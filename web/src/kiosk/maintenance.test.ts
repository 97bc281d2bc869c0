import { describe, expect, it } from 'vitest';

import type { Envelope } from '../generated/bindings';
import type { SubmitOutcome } from '../generated/records';
import { flushKioskMaintenance, makeRecord, QUEUE_KEY, readQueue, recordKioskMaintenance, type MaintenanceRecord, type QueueDeps } from './maintenance';

function memory(initial: string | null = null) {
  const map = new Map<string, string>();
  if (initial !== null) map.set(QUEUE_KEY, initial);
  return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), removeItem: (k: string) => void map.delete(k), map };
}

const taken: Envelope<SubmitOutcome> = { status: 'ok', data: { events: [], duplicate: false, bufferedLocalOrderId: null } };
const away: Envelope<SubmitOutcome> = { status: 'error', error: { kind: 'internal', message: 'no master' } };
const refused: Envelope<SubmitOutcome> = { status: 'error', error: { kind: 'rejected', rejection: { code: 'INVARIANT', message: 'no' } } };

function link(storage = memory()) {
  const sent: MaintenanceRecord[] = [];
  let answer = away;
  const deps: QueueDeps = { storage, send: async (r) => (sent.push(r), answer), log: () => {} };
  return { deps, sent, storage, answer: (a: Envelope<SubmitOutcome>) => (answer = a) };
}

describe('the maintenance queue', () => {
  it('keeps records while the master is away and delivers them in order, then empties', async () => {
    const l = link();
    await recordKioskMaintenance('unlocked', l.deps);
    await recordKioskMaintenance('back_to_ordering', l.deps);
    expect(readQueue(l.deps).map((r) => r.action)).toEqual(['unlocked', 'back_to_ordering']);
    const ids = readQueue(l.deps).map((r) => r.commandId);
    l.answer(taken);
    await flushKioskMaintenance(l.deps);
    // Each delivery reuses the record's own id, so the master stores a resent one once.
    expect(l.sent.slice(-2).map((r) => r.commandId)).toEqual(ids);
    expect(l.storage.map.has(QUEUE_KEY)).toBe(false);
  });

  it('stops at the first undelivered record and never retries a refused one', async () => {
    const records = [makeRecord('unlocked'), makeRecord('locked_out'), makeRecord('shut_down')];
    const l = link(memory(JSON.stringify(records)));
    let n = 0;
    l.deps.send = async () => [refused, away][n++] ?? taken;
    await flushKioskMaintenance(l.deps);
    expect(readQueue(l.deps).map((r) => r.action)).toEqual(['locked_out', 'shut_down']);
  });

  it('holds at most 50, dropping the oldest', async () => {
    const l = link(memory(JSON.stringify(Array.from({ length: 50 }, () => makeRecord('tested_printer')))));
    const first = readQueue(l.deps)[0]!.commandId;
    await recordKioskMaintenance('unlocked', l.deps);
    const queue = readQueue(l.deps);
    expect(queue).toHaveLength(50);
    expect(queue.some((r) => r.commandId === first)).toBe(false);
    expect(queue.slice(-1)[0]!.action).toBe('unlocked');
  });

  it.each([['not JSON', '{'], ['not a list', '{"a":1}'], ['bad entries', '[{"commandId":"x","action":"danced","occurredAt":"t"},3]']])('reads %s as empty', (_, text) => {
    expect(readQueue({ storage: memory(text) })).toEqual([]);
  });
});
