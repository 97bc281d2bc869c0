import { describe, expect, it } from 'vitest';
import type { ShelfLabelBinding, ShelfLabelStanding } from '../generated/records';
import type { Driver, LabelDescription, LabelModel, PushOutcome } from './driver';
import { faceSource, type FaceStock } from './face-source';
import { contentKey, type BlockDesign } from './faces';
import { LOOP_KEY, RESEND_KEY, readLoopState, runPass, type Connection, type FaceSource, type LoopState, type PassDeps, type Picture } from './loop';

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
  let connections = [CONNECTION];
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
    connections: async () => connections,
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
    setConnections: (list: Connection[]) => void (connections = list),
    standing: (code: string) => published[published.length - 1]?.labels.find((l) => l.code === code),
  };
}

const stored = (w: { kept: Map<string, unknown> }) => (w.kept.get(LOOP_KEY) as LoopState).labels;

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
    const rec = stored(w)['esl/A1'];
    expect(rec).toMatchObject({ pushMonth: '2026-12', pushCount: 1 });
    expect(rec?.health).toMatchObject({ battery: 90, online: true });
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
    expect(stored(w)['esl/A1']).toMatchObject({ priceMinor: 350, wasPriceMinor: 300, priceChangedDay: '2026-12-30' });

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

  it('publishes the standing of the connections there are: none for a connection removed, a new one\'s labels once bound', async () => {
    const w = world();
    const other: Connection = { ...CONNECTION, id: 'back', name: 'Back room' };
    w.bind('A1', 'tea');
    w.bind('B1', 'cake');
    await w.pass();
    expect(w.published[0]?.labels.map((l) => l.code)).toEqual(['A1', 'B1']);
    w.setConnections([other]);
    await w.pass();
    expect(w.published[1]?.labels).toEqual([]);
    expect(Object.values(stored(w)).filter((rec) => rec.standing !== undefined)).toEqual([]);
    w.setConnections([other, CONNECTION]);
    await w.pass();
    expect(w.published[2]?.labels.map((l) => [l.connectionId, l.code])).toEqual([['esl', 'A1'], ['esl', 'B1']]);
  });

  it('marks a failed push waiting with its reason and goes on with the other labels', async () => {
    const w = world();
    w.bind('A1', 'tea');
    w.labels.failShow = true;
    await w.pass();
    expect(w.standing('A1')?.state).toBe('waiting');
    expect(stored(w)['esl/A1']).toMatchObject({ standing: 'waiting', standingDetail: 'offline' });
  });
});

// The stored state is the service's own writing, read in place at every pass: an entry a hand
// edit broke is dropped, its neighbours and the other members kept, in either stored form.
describe('the stored loop state', () => {
  const label = { connectionId: 'esl', code: 'A' };
  it.each([
    [
      'one record per label',
      {
        labels: {
          'esl/A': { ...label, tracked: true, standing: 'current', asked: 5 },
          'esl/B': 'broken',
          'esl/C': { code: 'C' },
          'esl/D': { connectionId: 'esl', code: 'D', standing: 7, priceMinor: 1, asked: 'no', pushCount: 1, health: 3, modelId: 'M1' },
        },
        models: { esl: { M1: MODEL, M2: 'broken' }, other: 'broken' },
        cursors: 'not an object',
        lastTickAt: '2026-12-30T09:00:00Z',
        lastError: 5,
      },
      { 'esl/A': { ...label, tracked: true, standing: 'current', asked: 5 }, 'esl/D': { connectionId: 'esl', code: 'D' } },
    ],
    [
      'a table per thing kept',
      {
        state: { 'esl/A': { ...label, deliveredKey: 'k' }, 'esl/B': 'broken', 'esl/D': { code: 'D' } },
        standing: { 'esl/A': { standing: 'waiting', detail: 'offline' }, 'esl/B': { standing: 7 }, 'esl/C': null },
        prices: { 'esl/A': { priceMinor: 100, item: 'main/i', was: 90, at: '2026-12-29T10:00:00Z', day: '2026-12-29' }, 'esl/B': { priceMinor: '100' } },
        asked: { 'esl/A': 1, 'esl/B': 'no' },
        models: { esl: { A: { model: MODEL, at: 2 }, B: { model: 'broken', at: 2 } }, other: 'broken' },
        cursors: 'not an object',
        lastTickAt: '2026-12-30T09:00:00Z',
        lastError: 5,
      },
      {
        'esl/A': {
          ...label,
          tracked: true,
          deliveredKey: 'k',
          standing: 'waiting',
          standingDetail: 'offline',
          priceMinor: 100,
          priceItem: 'main/i',
          wasPriceMinor: 90,
          priceChangedAt: '2026-12-29T10:00:00Z',
          priceChangedDay: '2026-12-29',
          asked: 1,
          modelId: 'M1',
          modelAt: 2,
        },
      },
    ],
  ])('keeps the readable entries of %s and drops the rest', (_, value, labels) => {
    const state = readLoopState(value);
    expect(state.labels).toEqual(labels);
    expect(state.models).toEqual({ esl: { M1: MODEL } });
    expect(state.cursors).toEqual({});
    expect(state.lastTickAt).toBe('2026-12-30T09:00:00Z');
    expect('lastError' in state).toBe(false);
  });

  it.each([['text', 'not a state'], ['nothing', undefined], ['a list', [{ state: {} }]]])('starts empty from %s', (_, value) => {
    expect(readLoopState(value)).toEqual({ labels: {}, models: {}, cursors: {}, problems: {} });
  });

  // What a shelf laid down before one record per label left: the next pass gathers it, pushes
  // nothing that already shows its price, and keeps every outcome, count, price and model.
  it('carries a state of the form before one record per label over to the next pass', async () => {
    const w = world();
    for (const [code, item] of [['A1', 'tea'], ['B2', 'cake'], ['C3', 'tea'], ['D4', 'cake']] as const) w.bind(code, item);
    w.labels.known.set('D4', { code: 'D4', online: true, inThisStore: false });
    const asked: string[][] = [];
    const describeLabels = w.labels.describe.bind(w.labels);
    w.labels.describe = (codes) => (asked.push(codes), describeLabels(codes));
    const shows = (name: string, priceMinor: number) =>
      contentKey({ face: { name, priceMinor }, model: { id: 'M1', widthPx: 296, heightPx: 128 }, layoutId: 'default', style: {} });
    const tea = await shows('tea', 300);
    const cake = await shows('cake', 450);
    const at = (minutesBefore: number) => new Date(START - minutesBefore * 60000).toISOString();
    const known = { model: MODEL, at: START - 3600000 };
    const failure = { state: 'offline', inputKey: tea, at: at(2), detail: 'status 503' };
    w.kept.set(LOOP_KEY, {
      state: {
        'esl/A1': { connectionId: 'esl', code: 'A1', deliveredKey: tea },
        'esl/B2': { connectionId: 'esl', code: 'B2', pending: { pushId: 'bp-old', inputKey: cake, at: at(1) } },
        'esl/C3': { connectionId: 'esl', code: 'C3', lastFailure: failure },
      },
      cursors: { esl: at(3) },
      models: { esl: { A1: known, B2: known, C3: known } },
      standing: { 'esl/A1': { standing: 'current' }, 'esl/B2': { standing: 'inFlight' }, 'esl/C3': { standing: 'waiting', detail: 'offline' }, 'esl/D4': { standing: 'other_store' } },
      problems: {},
      health: { 'esl/A1': { at: START - 60000, battery: 80 }, 'esl/B2': { at: START - 60000 }, 'esl/C3': { at: START - 60000 } },
      asked: { 'esl/A1': START - 60000, 'esl/B2': START - 60000, 'esl/C3': START - 60000, 'esl/D4': START - 60000 },
      elsewhere: { 'esl/D4': true },
      prices: { 'esl/A1': { priceMinor: 300, item: 'corvanto/tea' }, 'esl/C3': { priceMinor: 300, item: 'corvanto/tea' } },
      pushes: { 'esl/A1': { month: '2026-12', count: 3 }, 'esl/B2': { month: '2026-12', count: 1 }, 'esl/C3': { month: '2026-12', count: 2 } },
      lastTickAt: at(1),
    });
    w.labels.log.push({ pushId: 'bp-old', code: 'B2', state: 'delivered', at: at(0.5) });

    await w.pass();
    expect(w.labels.shown).toEqual([]);
    expect(asked).toEqual([]);
    expect(['A1', 'B2', 'C3', 'D4'].map((code) => w.standing(code)?.state)).toEqual(['current', 'current', 'waiting', 'other_store']);
    expect(stored(w)['esl/C3']).toMatchObject({ tracked: true, lastFailure: failure });
    expect(stored(w)['esl/A1']?.health).toEqual({ at: START - 60000, battery: 80 });

    // The kept counts and prices go on from where they were.
    w.items.tea = { priceMinor: 350 };
    await w.pass();
    expect(w.labels.shown.map((s) => s.code)).toEqual(['A1', 'C3']);
    expect(stored(w)['esl/A1']).toMatchObject({ pushMonth: '2026-12', pushCount: 4, priceMinor: 350, wasPriceMinor: 300 });
    expect(stored(w)['esl/C3']).toMatchObject({ pushMonth: '2026-12', pushCount: 3 });
    expect(w.standing('B2')?.state).toBe('current');
  });
});

// A pass over an unchanged shelf hands each label the face it had without making it again: any
// change of what a face or its picture is made of must still push the label, with the new face.
describe('a pass over a shelf whose faces are kept', () => {
  type Item = { id: string; name: { en: string }; priceMinor: number; netWeightGrams?: number; tags?: string[] };
  const BIG: LabelModel = { ...MODEL, id: 'M2', widthPx: 400, heightPx: 300 };
  function shelf() {
    let now = START;
    const labels = new FakeLabels(() => now);
    const kept = new Map<string, unknown>();
    const drawn: Picture[] = [];
    const items: Item[] = [{ id: 'tea', name: { en: 'Tea' }, priceMinor: 300, netWeightGrams: 500 }, { id: 'cake', name: { en: 'Cake' }, priceMinor: 450 }];
    const read: Record<string, unknown> = { 'venue.currency': 'EUR', 'venue.currencyDigits': 2, 'catalog.languages': ['en'] };
    const stock: FaceStock = new Map();
    const world = {
      style: {} as Record<string, unknown>,
      designs: {} as Record<string, BlockDesign>,
      layoutId: 'standard',
      model: MODEL,
      second: undefined as { brand: string; itemId: string } | undefined,
      /** Labels bound besides A1, by code and item, A1's place among them at `at`. */
      others: [] as [string, string][],
      at: 0,
    };
    const deps: PassDeps = {
      now: () => now,
      load: async (key) => structuredClone(kept.get(key)),
      save: async (key, value) => void kept.set(key, structuredClone(value)),
      moduleOn: async () => true,
      connections: async () => [CONNECTION],
      bindings: async () => {
        const others = world.others.map(([code, itemId]) => ({ connectionId: 'esl', code, brand: 'main', itemId, layoutId: world.layoutId, boundAt: '', boundByStaffId: 's' }));
        others.splice(world.at, 0, {
          connectionId: 'esl', code: 'A1', brand: 'main', itemId: 'tea', layoutId: world.layoutId, boundAt: '', boundByStaffId: 's',
          ...(world.second ? { second: world.second, split: 'sideBySide' as const } : {}),
        });
        return others;
      },
      faces: async () => {
        // The catalog as the bridge hands it over: a text of its own at every read.
        const text = JSON.stringify({ brands: [{ brand: 'main', sections: [{ id: 's', items }] }] });
        const menus = new Map<string, unknown>(JSON.parse(text).brands.map((b: { brand: string; sections: unknown }) => [b.brand, b.sections]));
        return faceSource({ read: structuredClone(read) as never, menus, texts: new Map([['main', text]]), complete: true, stock: new Map(stock), held: new Set(), now: new Date(now), channel: 'take_away' });
      },
      style: async () => structuredClone(world.style),
      designs: async () => structuredClone(world.designs),
      businessDate: async () => '2026-12-30',
      driver: async () => ({ driver: labels, fingerprint: 'f1' }),
      draw: async (picture) => {
        drawn.push(picture);
        return new Uint8Array([1]);
      },
      publish: async (standing) => void published.push(standing),
      log: () => undefined,
    };
    const published: ShelfLabelStanding[] = [];
    labels.known.set('A1', { code: 'A1', modelId: 'M1', online: true, inThisStore: true, battery: 90 });
    const settle = async () => {
      await runPass(deps);
      if (labels.shown.length > 0) labels.report('A1', 'delivered');
      now += 1000;
      await runPass(deps);
    };
    return { labels, drawn, items, read, stock, world, settle, published, pass: () => runPass(deps), later: (ms: number) => void (now += ms) };
  }
  type Shelf = ReturnType<typeof shelf>;
  const tea = (s: Shelf) => s.items.find((i) => i.id === 'tea')!;
  const blocks = (s: Shelf, main: unknown[]) => {
    s.world.layoutId = 'block:shelf';
    s.world.designs = { shelf: { header: [], main, footer: [] } };
  };
  const relabel = (s: Shelf, model: LabelModel) => {
    // The label swapped for another under the same code, found when it is next described.
    s.labels.known.set('A1', { code: 'A1', modelId: model.id, online: true, inThisStore: true, battery: 90 });
    s.labels.modelOf = async (id: string) => (id === model.id ? model : undefined);
    s.later(25 * 3600000);
  };

  // The last five change only what the picture is drawn with, the face itself kept.
  it.each<[string, (s: Shelf) => void, (p: Picture) => unknown, unknown, ((s: Shelf) => void)?]>([
    ['a price', (s) => void (tea(s).priceMinor = 320), (p) => p.face.priceMinor, 320],
    ['a name', (s) => void (tea(s).name.en = 'Green tea'), (p) => p.face.name, 'Green tea'],
    ['a tag', (s) => void (tea(s).tags = ['vegan']), (p) => p.face.marks, ['vegan']],
    ['a promotion in force', (s) => {
      s.read['pricing.bindings'] = { rules: [{ when: { channel: 'take_away' }, priceListId: 'promo' }] };
      s.read['catalog.priceLists'] = { lists: [{ id: 'promo', name: 'Promo', prices: { tea: 250 } }] };
    }, (p) => [p.face.priceMinor, p.face.oldPriceMinor], [250, 300]],
    ['the store\'s currency digits', (s) => void (s.read['venue.currencyDigits'] = 3), (p) => p.face.exponent, 3],
    ['the store\'s country', (s) => void (s.read['venue.country'] = 'US'), (p) => (p.face.unitPrice as { per: string }).per, 'oz'],
    ['the stock', (s) => void s.stock.set('item:main:tea', { onHandMilli: 0, reservedMilli: 0, reorderMilli: null }), (p) => p.face.marks, ['soldout']],
    ['the template\'s style', (s) => void (s.world.style = { showDescription: false, secondLanguage: 'de' }), (p) => p.style.secondLanguage, 'de'],
    ['the layout', (s) => void (s.world.layoutId = 'big-price'), (p) => p.layout.design, 'big-price'],
    ['a block design', (s) => blocks(s, [{ kind: 'price' }]), (p) => p.design?.main, [{ kind: 'price' }]],
    ['the model', (s) => relabel(s, BIG), (p) => p.model.widthPx, 400],
    ['the model, to one of the same size', (s) => relabel(s, { ...MODEL, id: 'M3' }), (p) => p.model.id, 'M3'],
    ['a style member no face reads', (s) => void (s.world.style = { accent: '#cc0000' }), (p) => p.style.accent, '#cc0000'],
    ['the blocks of the design in use', (s) => blocks(s, [{ kind: 'name' }]), (p) => p.design?.main, [{ kind: 'name' }], (s) => blocks(s, [{ kind: 'price' }])],
    ['the second item\'s price', (s) => void (s.items[1]!.priceMinor = 470), (p) => p.second?.face.priceMinor, 470, (s) => void (s.world.second = { brand: 'main', itemId: 'cake' })],
    ['the second item', (s) => void (s.world.second = { brand: 'main', itemId: 'tea' }), (p) => p.second?.face.name, 'Tea', (s) => void (s.world.second = { brand: 'main', itemId: 'cake' })],
  ])('pushes the label again after a change of %s', async (_, change, seen, expected, before) => {
    const s = shelf();
    before?.(s);
    await s.settle();
    expect(s.labels.shown).toHaveLength(1);
    await s.pass();
    expect(s.labels.shown).toHaveLength(1);
    change(s);
    await s.pass();
    expect(s.labels.shown).toHaveLength(2);
    expect(seen(s.drawn[s.drawn.length - 1]!)).toEqual(expected);
  });

  it('keeps every other label of a shelf as it was while one changes, the bindings reorder or one goes', async () => {
    const s = shelf();
    s.items.push({ id: 'jam', name: { en: 'Jam' }, priceMinor: 520 });
    s.world.others = [['B0', 'cake'], ['C2', 'jam'], ['D3', 'cake']];
    s.world.at = 1;
    for (const [code] of s.world.others) s.labels.known.set(code, { code, modelId: 'M1', online: true, inThisStore: true, battery: 90 });
    await s.pass();
    for (const { code } of s.labels.shown) s.labels.report(code, 'delivered');
    s.later(1000);
    await s.pass();
    const states = () => Object.fromEntries(s.published[s.published.length - 1]!.labels.map((l) => [l.code, l.state]));
    expect(states()).toEqual({ B0: 'current', A1: 'current', C2: 'current', D3: 'current' });
    const steps: [string, () => void, string[], string[], Record<string, string>][] = [
      ['unchanged', () => undefined, [], [], { B0: 'current', A1: 'current', C2: 'current', D3: 'current' }],
      ['the second label\'s price', () => void (tea(s).priceMinor = 320), ['A1'], [], { B0: 'current', A1: 'inFlight', C2: 'current', D3: 'current' }],
      ['the bindings in another order', () => void (s.world.at = 3), [], [], { B0: 'current', A1: 'inFlight', C2: 'current', D3: 'current' }],
      ['a label unbound', () => void s.world.others.splice(1, 1), [], ['C2'], { B0: 'current', A1: 'inFlight', D3: 'current' }],
    ];
    for (const [step, change, pushed, freed, standing] of steps) {
      const before = { shown: s.labels.shown.length, cleared: s.labels.cleared.length };
      change();
      await s.pass();
      expect([step, s.labels.shown.slice(before.shown).map((p) => p.code), s.labels.cleared.slice(before.cleared), states()]).toEqual([step, pushed, freed, standing]);
    }
  });

  it('frees a label whose item is gone, and pushes the price restored after a change', async () => {
    const s = shelf();
    await s.settle();
    tea(s).priceMinor = 320;
    await s.settle();
    // The restore brings back the catalog of before: as long a text, the price of two passes ago.
    tea(s).priceMinor = 300;
    await s.pass();
    expect(s.drawn.map((p) => p.face.priceMinor)).toEqual([300, 320, 300]);
    s.items.splice(0, 1);
    await s.pass();
    expect(s.labels.cleared).toEqual(['A1']);
  });
});
