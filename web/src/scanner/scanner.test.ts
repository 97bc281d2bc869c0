import { describe, expect, it, vi } from 'vitest';

import { handoverTaker, isScannerScan, wedgeCapture, type KeyPress, type ScanDiagnostic, type Timers, type WedgeOptions } from './capture';
import { parcelCode, parcelOrderId } from './parcel';
import { catalogQueue, readHit, type Hit, type QueueDeps } from './queue';
import { routeOrderScan } from './order-scan';
import { readScanSettings } from './settings';

describe('scan settings', () => {
  // The stored texts are read by the engine (the list's commas, the whole numbers); the tab keeps
  // to the choices it offers.
  it.each([
    ['scan.serialBaud', 4800, 'serialBaud', 9600],
    ['scan.serialBaud', 38400, 'serialBaud', 38400],
    ['scan.idleMs', 5, 'idleMs', 60],
    ['scan.idleMs', 1000, 'idleMs', 1000],
    ['scan.idleMs', null, 'idleMs', 60],
    ['scan.recognizers', ['gs1', 'frobnicate'], 'recognizers', ['gs1']],
    ['scan.sources', ['bar', 'deli'], 'sources', ['bar', 'deli']],
    ['scan.enabled', false, 'enabled', false],
    ['scan.enabled', true, 'enabled', true],
    ['scan.transport', 'Serial', 'transport', 'wedge'],
    ['scan.terminator', 'tab', 'terminator', 'tab'],
    ['scan.terminator', 'return', 'terminator', 'enter'],
    ['scan.labelLayout', ' 2iiiiiwwwwwc ', 'labelLayout', '2IIIIIWWWWWC'],
    ['scan.labelWeightDecimals', 4, 'labelWeightDecimals', 3],
    ['scan.labelWeightDecimals', 0, 'labelWeightDecimals', 0],
    ['scan.serialPort', ' /dev/ttyACM0 ', 'serialPort', '/dev/ttyACM0'],
  ] as const)('%s answered %j reads as %s %j', (key, answer, field, expected) => {
    expect(readScanSettings({ [key]: answer })[field]).toEqual(expected);
  });
});

/** A wedge capture on a clock of the test's: keys typed at given times, the timer run by hand. */
function typist(options: Partial<WedgeOptions> = {}) {
  const scans: [string, ScanDiagnostic][] = [];
  const progress: (number | null)[] = [];
  let pending: { run: () => void; ms: number } | null = null;
  const timers: Timers = {
    set: (run, ms) => (pending = { run, ms }),
    clear: () => (pending = null),
  };
  const opts: WedgeOptions = { terminator: 'enter', idleMs: 60, onScan: (t, d) => scans.push([t, d]), onProgress: (n) => progress.push(n), ...options };
  const capture = wedgeCapture(() => opts, timers);
  let prevented = 0;
  const press = (key: string, at: number, mods: Partial<KeyPress> = {}) =>
    capture.keyDown({ key, at, ctrlKey: false, metaKey: false, altKey: false, target: null, timeStamp: at, preventDefault: () => (prevented += 1), ...mods } as KeyPress & { at: number });
  const type = (text: string, start: number, gap: number) => [...text].forEach((c, i) => press(c, start + i * gap));
  return { scans, progress, press, type, prevented: () => prevented, timer: () => pending };
}

describe('keyboard wedge', () => {
  it('takes a fast burst ended by Enter as a scan and keeps its Enter from the page', () => {
    const w = typist();
    w.type('4006381333931', 0, 3);
    w.press('Enter', 40);
    expect(w.prevented()).toBe(1);
    expect(w.scans).toHaveLength(1);
    const [text, d] = w.scans[0] ?? ['', null];
    expect(text).toBe('4006381333931');
    expect(d).toMatchObject({ transport: 'wedge', length: 13, elapsedMs: 36, maxGapMs: 3, terminatedBy: 'enter', nonAscii: false });
    expect(d !== null && isScannerScan(d)).toBe(true);
    expect(w.progress[w.progress.length - 1]).toBeNull();
  });

  it('lets a hand-typed 12345 and its Enter through as no scan', () => {
    const w = typist();
    w.type('12345', 0, 180);
    w.press('Enter', 1000);
    expect(w.prevented()).toBe(0);
    expect(w.scans.map(([, d]) => isScannerScan(d))).toEqual([false]);
    expect(w.progress).toEqual([]);
  });

  it('leaves Enter alone with nothing gathered and never gathers a key held with Ctrl or Alt', () => {
    const w = typist();
    w.press('Enter', 0);
    w.press('a', 10, { ctrlKey: true });
    w.press('b', 20, { altKey: true });
    w.press('Shift', 30);
    w.press('Enter', 40);
    expect(w.scans).toEqual([]);
    expect(w.prevented()).toBe(0);
  });

  it('ends a burst with no terminator after the pause, or holds it 1.5 s when one is expected', () => {
    const none = typist({ terminator: 'none', idleMs: 60 });
    none.type('4006381333931', 0, 2);
    expect(none.timer()?.ms).toBe(60);
    none.timer()?.run();
    expect(none.scans.map(([t, d]) => [t, d.terminatedBy, isScannerScan(d)])).toEqual([['4006381333931', 'idle', true]]);

    const enter = typist({ terminator: 'enter', idleMs: 60 });
    enter.type('4006381333931', 0, 2);
    expect(enter.timer()?.ms).toBe(1500);
  });

  it('cuts at 4096 characters', () => {
    const w = typist();
    w.type('7'.repeat(4100), 0, 1);
    expect(w.scans[0]?.[0]).toHaveLength(4096);
    expect(w.scans[0]?.[1].terminatedBy).toBe('overflow');
  });
});

describe('the scan test', () => {
  const wedge = (length: number, maxGapMs: number, terminatedBy: string): ScanDiagnostic => ({ transport: 'wedge', length, elapsedMs: 0, maxGapMs, terminatedBy, nonAscii: false });
  it.each([
    [wedge(7, 1, 'enter'), false],
    [wedge(8, 400, 'enter'), true],
    [wedge(8, 400, 'idle'), false],
    [wedge(8, 50, 'idle'), true],
    [{ ...wedge(1, 0, 'cr'), transport: 'serial' } as ScanDiagnostic, true],
    [{ ...wedge(0, 0, 'idle'), transport: 'paste' } as ScanDiagnostic, false],
  ])('%j is a scanner scan: %s', (d, expected) => expect(isScannerScan(d)).toBe(expected));
});

describe("the shell's hand-over", () => {
  it('takes one code twice 300 ms apart once, 500 ms apart twice', () => {
    const taken: string[] = [];
    const take = handoverTaker((t) => taken.push(t));
    take('123', 0);
    take('123', 300);
    take('123', 800);
    take('', 900);
    take('456', 950);
    expect(taken).toEqual(['123', '123', '456']);
  });
});

describe('parcel codes', () => {
  it('carries an order id as O and 39 digits, and reads it back', () => {
    expect(parcelCode('00000000-0000-0000-0000-000000000001')).toBe('O' + '0'.repeat(38) + '1');
    expect(parcelOrderId('O' + '0'.repeat(38) + '1')).toBe('00000000-0000-0000-0000-000000000001');
    const id = '0193f2a4-7c1e-7b2a-9f00-1234567890ab';
    expect(parcelOrderId(` ${parcelCode(id)}\n`)).toBe(id);
    expect(parcelOrderId('O' + (2n ** 128n - 1n).toString().padStart(39, '0'))).toBe('ffffffff-ffff-ffff-ffff-ffffffffffff');
  });
  it.each(['O' + '9'.repeat(39), 'o' + '0'.repeat(39), 'O' + '0'.repeat(38), 'O' + '0'.repeat(40), '4006381333931'])('%s is no parcel code', (text) =>
    expect(parcelOrderId(text)).toBeNull(),
  );
  it('refuses to encode what is not an order id', () => expect(parcelCode('not-an-id')).toBeNull());
});

describe('the catalog queue', () => {
  function setup(hits: Record<string, Hit>, selects: Record<string, 'added' | 'prompt' | 'missing'> = {}) {
    const state = { order: 'o1' as string | null, dialog: false };
    const notices: string[] = [];
    const selected: string[] = [];
    const deps: QueueDeps = {
      orderId: () => state.order,
      dialogOpen: () => state.dialog,
      resolve: async (c) => hits[c] ?? { kind: 'none' },
      select: (_brand, itemId) => {
        selected.push(itemId);
        const answer = selects[itemId] ?? 'added';
        if (answer === 'prompt') state.dialog = true;
        return answer;
      },
      notify: (n) => notices.push(n),
    };
    return { state, notices, selected, queue: catalogQueue(deps) };
  }
  const one = (itemId: string): Hit => ({ kind: 'one', brand: 'main', itemId });

  it('books the second of two quick codes with options only after its prompt: it is refused as busy', async () => {
    const q = setup({ A: one('burger'), B: one('pasta') }, { burger: 'prompt', pasta: 'prompt' });
    void q.queue.scan({ candidates: ['A'] });
    await q.queue.scan({ candidates: ['B'] });
    expect(q.selected).toEqual(['burger']);
    expect(q.notices).toEqual(['catalog_busy']);
  });

  it('drops codes silently when another order is opened before their turn', async () => {
    const q = setup({ A: one('soup') });
    const waiting = q.queue.scan({ candidates: ['A'] });
    q.state.order = 'o2';
    q.queue.cancel();
    await waiting;
    expect(q.selected).toEqual([]);
    expect(q.notices).toEqual([]);
  });

  it('tries each candidate in turn and names what it could not book', async () => {
    const q = setup({ '9506000134352': one('cola'), AMB: { kind: 'ambiguous' }, GONE: one('ghost') }, { ghost: 'missing' });
    await q.queue.scan({ candidates: ['09506000134352', '9506000134352'] });
    await q.queue.scan({ candidates: ['AMB'] });
    await q.queue.scan({ candidates: ['GONE'] });
    await q.queue.scan({ candidates: ['NOPE'] });
    const unknown = vi.fn();
    await q.queue.scan({ candidates: ['NOPE'], unknown });
    q.state.order = null;
    await q.queue.scan({ candidates: ['GONE'] });
    expect(q.selected).toEqual(['cola', 'ghost']);
    expect(q.notices).toEqual(['catalog_ambiguous', 'catalog_failed', 'unrecognized', 'no_order']);
    expect(unknown).toHaveBeenCalledTimes(1);
  });

  it('reads the look-up answer by checking it', () => {
    expect(readHit({ kind: 'one', value: { brand: 'b', catalog_item_id: 'i' } })).toEqual({ kind: 'one', brand: 'b', itemId: 'i' });
    expect(readHit({ kind: 'ambiguous', value: [['b', 'i'], ['b', 'j']] })).toEqual({ kind: 'ambiguous' });
    expect(readHit({ kind: 'one' })).toEqual({ kind: 'none' });
    expect(readHit(null)).toEqual({ kind: 'none' });
  });
});

describe('the order screen', () => {
  const settings = readScanSettings({ 'scan.enabled': true });
  function screen(over: { dialog?: boolean; payment?: boolean; known?: readonly string[]; settings?: typeof settings | null } = {}) {
    const queued: string[] = [];
    const notices: string[] = [];
    let paymentClosed = false;
    const deps = {
      settings: over.settings === undefined ? settings : over.settings,
      queue: { scan: async (s: { candidates: string[] }) => void queued.push(...s.candidates), cancel: () => undefined },
      dialogOpen: () => over.dialog ?? false,
      paymentOpen: () => over.payment ?? false,
      closePayment: () => (paymentClosed = true),
      knownCode: (c: string) => (over.known ?? []).includes(c),
      currency: { code: 'GEL', digits: 2 },
      hasOrder: () => true,
      bookLabel: (l: { itemCode: string }) => void notices.push(`label ${l.itemCode}`),
      addTicket: (t: { lines: unknown[] }) => void notices.push(`ticket of ${t.lines.length}`),
      refused: (r: { refused: string }) => void notices.push(`refused ${r.refused}`),
      notify: (n: string) => notices.push(n),
    };
    return { deps, queued, notices, paymentClosed: () => paymentClosed };
  }
  const d = (transport: 'wedge' | 'serial' | 'paste', terminatedBy: string, length = 13): ScanDiagnostic => ({ transport, length, elapsedMs: 20, maxGapMs: 2, terminatedBy, nonAscii: false });

  it.each([
    ['a serial scan is looked up', d('serial', 'cr'), {}, true, ['4006381333931'], []],
    ['nothing before the settings are read', d('serial', 'cr'), { settings: null }, false, [], []],
    ['a scan under an open dialog is refused as busy', d('wedge', 'enter'), { dialog: true }, false, [], ['catalog_busy']],
    ['a scan closes payment entry first', d('wedge', 'enter'), { payment: true }, true, ['4006381333931'], ['catalog_payment_cancelled']],
    ['a wedge scan held past its terminator is incomplete', d('wedge', 'idle'), {}, false, [], ['incomplete']],
    ['a paste of a catalog code is looked up', d('paste', 'idle'), { known: ['4006381333931'] }, true, ['4006381333931'], []],
    ['any other paste reaches the page', d('paste', 'idle'), {}, false, [], []],
  ] as const)('%s', (_name, diagnostic, over, taken, queued, notices) => {
    const s = screen(over);
    expect(routeOrderScan(' 4006381333931 ', diagnostic, s.deps)).toBe(taken);
    expect(s.queued).toEqual(queued);
    expect(s.notices).toEqual(notices);
  });

  it.each([
    ['a priced GS1 code is a ticket', '(01)09506000134352(3922)4500', true, [], ['ticket of 1']],
    ['a GS1 net weight is a label', '(01)09506000134352(3103)000500', true, [], ['label 09506000134352']],
    ['a GS1 code without a price is looked up by its GTIN', '(01)09506000134352', true, ['09506000134352', '9506000134352'], []],
    ['a ticket in another currency is refused', '{"v":1,"src":"bar","ref":"r","currency":"EUR","items":[]}', true, [], ['refused currency_mismatch']],
  ] as const)('%s', (_name, code, taken, queued, notices) => {
    const s = screen();
    expect(routeOrderScan(code, d('serial', 'cr', code.length), s.deps)).toBe(taken);
    expect(s.queued).toEqual(queued);
    expect(s.notices).toEqual(notices);
  });
});
