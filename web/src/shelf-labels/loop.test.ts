import { describe, expect, it } from 'vitest';
import type { ShelfLabelBinding, ShelfLabelStanding } from '../generated/records';
import type { Driver, LabelDescription, LabelModel, PushOutcome } from './driver';
import { LOOP_KEY, RESEND_KEY, readLoopState, runPass, type Connection, type FaceSource, type LoopState, type PassDeps } from './loop';

const MODEL: LabelModel = { id: 'M1', name: '2.9″', widthPx: 296, heightPx: 128, inks: ['black', 'white', 'red'], colorMode: 1, diagonalInches: 2.9 };
const START = Date.parse('2026-12-30T12:00:00Z');

// A label system in memory: labels it knows, what was pushed, freed and asked.
class FakeLabels implements Driver {
  known = new Map<string, LabelDescription>();
  shown: { code: string; pushId: string }[] = [];
  cleared: string[] = [];
  log: PushOutcome[] = [];
  failOutcomes = false;
  failShow = false;
  private pushes = 0;
  constructor(private clock: () => number) {}
  async connect() {
    return { ok: true as const };
  }
  async models() {
    return [MODEL];
  }
  async modelOf(id: string) {
    return id === MODEL.id ? MODEL : undefined;
  }
  async describe(codes: string[]) {
    return codes.flatMap((code) => (this.known.has(code) ? [this.known.get(code)!] : []));
  }
  async discover() {
    return [];
  }
  async show(code: string) {
    if (this.failShow) throw new Error('could not reach cloud.test');
    const pushId = `bp-${++this.pushes}`;
    this.shown.push({ code, pushId });
    return { pushId };
  }
  async clear(code: string) {
    this.cleared.push(code);
  }
  async outcomes(cursor: string | null) {
    if (this.failOutcomes) throw new Error('could not reach cloud.test');
    const found = this.log.filter((o) => cursor === null || o.at > cursor);
    return { outcomes: found, cursor: found[found.length - 1]?.at ?? cursor };
  }
  async stores() {
    return [];
  }
  async locate() {}
  /** The cloud reports how the last push to `code` ended, with a push log status's outcome. */
  report(code: string, state: PushOutcome['state']) {
    const pushes = this.shown.filter((s) => s.code === code);
    const push = pushes[pushes.length - 1]!;
    this.log.push({ pushId: push.pushId, code, state, at: new Date(this.clock()).toISOString() });
  }
}

const CONNECTION: Connection = { id: 'esl', type: 'zkong-cloud', name: 'Shop floor', settings: { server: 'https://cloud.test', account: 'a', storeId: '1' } };

function world() {
  let now = START;
  const kept = new Map<string, unknown>();
  const labels = new FakeLabels(() => now);
  const items: Record<string, { priceMinor: number } | undefined> = { tea: { priceMinor: 300 }, cake: { priceMinor: 450 } };
  const read = { corvanto: true };
  let bindings: ShelfLabelBinding[] = [];
  let moduleOn = true;
  let fingerprint = 'f1';
  const published: ShelfLabelStanding[] = [];
  const faces: FaceSource = {
    face: (brand, id) => (brand === 'corvanto' && items[id] ? { name: id, priceMinor: items[id]!.priceMinor } : null),
    brandRead: (brand) => brand in read && read[brand as 'corvanto'],
  };
  const deps: PassDeps = {
    now: () => now,
    load: async (key) => structuredClone(kept.get(key)),
    save: async (key, value) => void kept.set(key, structuredClone(value)),
    moduleOn: async () => moduleOn,
    connections: async () => [CONNECTION],
    bindings: async () => bindings,
    faces: async () => faces,
    style: async () => ({}),
    designs: async () => ({}),
    businessDate: async () => '2026-12-30',
    driver: async () => ({ driver: labels, fingerprint }),
    draw: async () => new Uint8Array([1]),
    publish: async (standing) => void published.push(standing),
    log: () => undefined,
  };
  const bind = (code: string, itemId: string) => {
    bindings = [...bindings.filter((b) => b.code !== code), { connectionId: 'esl', code, brand: 'corvanto', itemId, boundAt: '', boundByStaffId: 's' }];
    labels.known.set(code, { code, modelId: 'M1', online: true, inThisStore: true, battery: 90 });
  };
  return {
    labels,
    items,
    read,
    published,
    kept,
    bind,
    unbind: (code: string) => void (bindings = bindings.filter((b) => b.code !== code)),
    pass: () => runPass(deps),
    later: (ms: number) => void (now += ms),
    off: () => void (moduleOn = false),
    changeConnection: () => void (fingerprint = 'f2'),
    standing: (code: string) => published[published.length - 1]?.labels.find((l) => l.code === code),
  };
}

describe('a pass of the label service', () => {
  it('pushes a bound label, waits for its outcome and then holds it current', async () => {
    const w = world();
    w.bind('A1', 'tea');
    await w.pass();
    expect(w.labels.shown.map((s) => s.code)).toEqual(['A1']);
    expect(w.standing('A1')).toEqual({ connectionId: 'esl', code: 'A1', state: 'inFlight' });
    w.labels.report('A1', 'delivered');
    w.later(10000);
    await w.pass();
    expect(w.standing('A1')?.state).toBe('current');
    expect(w.labels.shown).toHaveLength(1);
    const loop = w.kept.get(LOOP_KEY) as LoopState;
    expect(loop.pushes['esl/A1']).toEqual({ month: '2026-12', count: 1 });
    expect(loop.health['esl/A1']).toMatchObject({ battery: 90, online: true });
  });

  it('frees a label whose item a read catalog no longer holds, and holds it while the catalog is unread', async () => {
    const w = world();
    w.bind('A1', 'tea');
    await w.pass();
    w.items.tea = undefined;
    w.read.corvanto = false;
    await w.pass();
    expect(w.standing('A1')?.state).toBe('catalog_unread');
    expect(w.labels.cleared).toEqual([]);
    w.read.corvanto = true;
    await w.pass();
    expect(w.standing('A1')?.state).toBe('item_gone');
    expect(w.labels.cleared).toEqual(['A1']);
  });

  it('pushes nothing to a label without a model, and says when it is in another store', async () => {
    const w = world();
    w.bind('A1', 'tea');
    w.bind('B2', 'cake');
    w.labels.known.set('A1', { code: 'A1', online: true, inThisStore: true });
    w.labels.known.set('B2', { code: 'B2', online: false, inThisStore: false });
    await w.pass();
    expect(w.labels.shown).toEqual([]);
    expect(w.standing('A1')?.state).toBe('no_model');
    expect(w.standing('B2')?.state).toBe('other_store');
  });

  it('waits five minutes after an offline push, yet pushes a new price or a resend at once', async () => {
    const w = world();
    w.bind('A1', 'tea');
    await w.pass();
    w.labels.report('A1', 'offline');
    w.later(1000);
    await w.pass();
    expect(w.standing('A1')?.state).toBe('waiting');
    w.later(298000);
    await w.pass();
    expect(w.labels.shown).toHaveLength(1);
    w.later(1000);
    await w.pass();
    expect(w.labels.shown).toHaveLength(2);

    w.labels.report('A1', 'offline');
    w.later(1000);
    await w.pass();
    w.items.tea = { priceMinor: 350 };
    await w.pass();
    expect(w.labels.shown).toHaveLength(3);
    const loop = w.kept.get(LOOP_KEY) as LoopState;
    expect(loop.prices['esl/A1']).toMatchObject({ priceMinor: 350, was: 300, day: '2026-12-30' });

    w.labels.report('A1', 'delivered');
    w.later(1000);
    await w.pass();
    expect(w.standing('A1')?.state).toBe('current');
    w.kept.set(RESEND_KEY, ['esl/A1']);
    await w.pass();
    expect(w.labels.shown).toHaveLength(4);
    expect(w.kept.get(RESEND_KEY)).toEqual([]);
  });

  it('pushes again a push that had no outcome for 30 minutes, and frees a label unbound while pending', async () => {
    const w = world();
    w.bind('A1', 'tea');
    w.bind('B2', 'cake');
    await w.pass();
    w.unbind('B2');
    w.later(1799000);
    await w.pass();
    expect(w.labels.cleared).toEqual(['B2']);
    expect(w.labels.shown).toHaveLength(2);
    w.later(1000);
    await w.pass();
    expect(w.labels.shown.map((s) => s.code)).toEqual(['A1', 'B2', 'A1']);
    expect(w.standing('B2')).toBeUndefined();
  });

  it('shows a failing connection offline since its last failure and rests it 60, 120, 300 and 900 s', async () => {
    const w = world();
    w.bind('A1', 'tea');
    w.labels.failOutcomes = true;
    let tries = 0;
    const asked = w.labels.outcomes.bind(w.labels);
    w.labels.outcomes = (cursor) => (tries++, asked(cursor));
    await w.pass();
    expect(tries).toBe(1);
    expect(w.standing('A1')).toEqual({ connectionId: 'esl', code: 'A1', state: 'offline', since: new Date(START).toISOString() });
    let at = START;
    for (const rest of [60000, 120000, 300000, 900000, 900000]) {
      w.later(rest - 1);
      await w.pass();
      const before = tries;
      w.later(1);
      await w.pass();
      expect(tries - before).toBe(1);
      at += rest;
      expect(w.standing('A1')?.since).toBe(new Date(at).toISOString());
    }
    expect(tries).toBe(6);
    // A changed connection is tried at once, and its labels come back when it answers.
    w.labels.failOutcomes = false;
    w.changeConnection();
    w.later(1);
    await w.pass();
    expect(tries).toBe(7);
    expect(w.standing('A1')?.state).not.toBe('offline');
  });

  it('pushes nothing with the module off, yet publishes the standing it had', async () => {
    const w = world();
    w.bind('A1', 'tea');
    await w.pass();
    w.off();
    w.items.tea = { priceMinor: 999 };
    await w.pass();
    expect(w.labels.shown).toHaveLength(1);
    expect(w.published).toHaveLength(2);
    expect(w.standing('A1')?.state).toBe('inFlight');
  });

  it('marks a failed push waiting with its reason and goes on with the other labels', async () => {
    const w = world();
    w.bind('A1', 'tea');
    w.labels.failShow = true;
    await w.pass();
    expect(w.standing('A1')?.state).toBe('waiting');
    const loop = w.kept.get(LOOP_KEY) as LoopState;
    expect(loop.standing['esl/A1']).toEqual({ standing: 'waiting', detail: 'offline' });
  });
});

// The stored state is the service's own writing, read in place at every pass: an entry a hand
// edit broke is dropped, its neighbours and the other members kept.
describe('the stored loop state', () => {
  it('keeps the readable entries of each member and drops the rest', () => {
    const state = readLoopState({
      state: { 'esl/A': { connectionId: 'esl', code: 'A' }, 'esl/B': 'broken', 'esl/C': { connectionId: 'esl', code: 'C' }, 'esl/D': { code: 'D' } },
      standing: { 'esl/A': { standing: 'current' }, 'esl/B': { standing: 7 }, 'esl/C': null },
      prices: { 'esl/A': { priceMinor: 100, item: 'main/i' }, 'esl/B': { priceMinor: '100' } },
      asked: { x: 1, y: 'no', z: 3 },
      cursors: 'not an object',
      lastTickAt: '2026-12-30T09:00:00Z',
      lastError: 5,
    });
    expect(Object.keys(state.state)).toEqual(['esl/A', 'esl/C']);
    expect(Object.keys(state.standing)).toEqual(['esl/A']);
    expect(Object.keys(state.prices)).toEqual(['esl/A']);
    expect(state.asked).toEqual({ x: 1, z: 3 });
    expect(state.cursors).toEqual({});
    expect(state.lastTickAt).toBe('2026-12-30T09:00:00Z');
    expect('lastError' in state).toBe(false);
  });
});
