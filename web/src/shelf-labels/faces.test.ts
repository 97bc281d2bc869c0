import { execFileSync } from 'node:child_process';
import { beforeAll, describe, expect, it } from 'vitest';
import { canonicalJson, contentKey, faceOf, labelContentKey, parseLayout, type FaceInputs, type FaceOptions, type KeyInputs } from './faces';

const inputs: FaceInputs = { language: 'en', currency: 'GEL', exponent: 2, list: null, unitBasis: 'kg' };
const options: FaceOptions = { stock: true, description: true, marks: true, allergens: true, photo: false, content: false };
const item = (more: Record<string, unknown>) => ({ name: { en: 'Bread' }, priceMinor: 1000, ...more });

describe('a face', () => {
  it.each<[string, { prices: Record<string, number>; adjustBp: number }, number, number | undefined]>([
    ['an adjusting list lowers the price and shows the old one', { prices: {}, adjustBp: -1000 }, 900, 1000],
    ['a list naming the item sets its price', { prices: { bread: 1200 }, adjustBp: -1000 }, 1200, undefined],
  ])('%s', (_, list, price, old) => {
    const face = faceOf(item({}), 'bread', { ...inputs, list }, options);
    expect(face?.priceMinor).toBe(price);
    expect(face?.oldPriceMinor).toBe(old);
  });

  it('shows a unit price for a packed item and the selling unit for one sold by weight', () => {
    expect(faceOf(item({ priceMinor: 500, netWeightGrams: 250 }), 'b', inputs, options)?.unitPrice).toEqual({ priceMinor: 2000, per: 'kg' });
    const weighed = faceOf(item({ priceMinor: 500, netWeightGrams: 250, soldBy: 'kg' }), 'b', inputs, options);
    expect(weighed?.unitPrice).toBeUndefined();
    expect(weighed?.pricePer).toEqual({ soldBy: 'kg', priceBasis: 1 });
  });

  it.each<[number, number, number | null, string[] | undefined]>([
    [2000, 2000, null, ['soldout']],
    [3000, 1000, 2000, ['lowstock']],
    [5000, 1000, 2000, undefined],
  ])('with %i on hand and %i reserved (reorder %s) is marked %j', (onHandMilli, reservedMilli, reorderMilli, marks) => {
    const face = faceOf(item({}), 'b', { ...inputs, stock: { onHandMilli, reservedMilli, reorderMilli } }, options);
    expect(face?.marks).toEqual(marks);
  });

  it('carries the deposits of its packaging with the packaging module on, at their list price', () => {
    const menu: Record<string, Record<string, unknown>> = {
      bottle: { priceMinor: 25, packagingClass: 'deposit' },
      crate: { priceMinor: 300, packagingClass: 'deposit' },
      bag: { priceMinor: 10, packagingClass: 'bag' },
    };
    const water = item({ packagingItems: [{ itemId: 'bottle', qty: 6 }, { itemId: 'crate' }, { itemId: 'bag', qty: 2 }, { itemId: 'gone' }] });
    const on = { ...inputs, packagingItem: (id: string) => menu[id] };
    expect(faceOf(water, 'water', on, options)?.depositMinor).toBe(6 * 25 + 300);
    expect(faceOf(water, 'water', { ...on, list: { prices: { bottle: 30 }, adjustBp: -5000 } }, options)?.depositMinor).toBe(6 * 30 + 300);
    expect(faceOf(water, 'water', inputs, options)).not.toHaveProperty('depositMinor', expect.anything());
    expect(faceOf(item({}), 'b', on, options)?.depositMinor).toBeUndefined();
  });

  it('maps tags to marks in their fixed order, each once', () => {
    expect(faceOf(item({ tags: ['GF', 'bio', 'vegan', 'gluten_free'] }), 'b', inputs, options)?.marks).toEqual(['vegan', 'gf', 'organic']);
  });

  it('has none for a missing or inactive item', () => {
    expect(faceOf(undefined, 'b', inputs, options)).toBeNull();
    expect(faceOf(item({ active: false }), 'b', inputs, options)).toBeNull();
  });

  it.each([
    ['photo@clockwise~inv', { design: 'photo', turn: 'clockwise', inverted: true }],
    ['block:shelf-2@anticlockwise', { design: 'block:shelf-2', turn: 'anticlockwise', inverted: false }],
    ['fancy@sideways', { design: 'standard', turn: 'none', inverted: false }],
    ['block:UPPER', { design: 'standard', turn: 'none', inverted: false }],
  ])('reads the layout %s', (id, layout) => {
    expect(parseLayout(id)).toEqual(layout);
  });
});

// The keys as the standard library of another language computes them: hashlib over the canonical
// JSON of the same inputs, for several documents in one run of Python (a run each was most of the file's time).
function pythonKeys(documents: unknown[]): string[] {
  const script =
    'import hashlib, json, sys\n' +
    'for doc in json.loads(sys.stdin.read()):\n' +
    '    doc = {k: v for k, v in doc.items() if v is not None}\n' +
    "    print(hashlib.sha256(json.dumps(doc, sort_keys=True, separators=(',', ':'), ensure_ascii=False).encode()).hexdigest())";
  return execFileSync('python3', ['-c', script], { input: JSON.stringify(documents) }).toString().trim().split('\n');
}
const pythonKey = (document: unknown) => pythonKeys([document])[0];

describe('a content key', () => {
  const face = { name: 'Bread', priceMinor: 900, oldPriceMinor: 1000, currency: 'GEL', language: 'ka', marks: ['gf'] };
  const base: KeyInputs = { face, model: { id: 'M1', widthPx: 296, heightPx: 128 }, layoutId: 'standard', style: {} };

  const vectors: [string, KeyInputs, Record<string, unknown>][] = [
    ['a wide label', base, { face, layoutId: 'landscape-basic', layoutVersion: 1, modelId: 'M1' }],
    ['a turned one', { ...base, layoutId: 'standard@clockwise' }, { face, layoutId: 'portrait-basic@clockwise', layoutVersion: 1, modelId: 'M1' }],
    ['a photo inverted, with a style', { ...base, layoutId: 'photo~inv', style: { font: 'x' } }, { face, layoutId: 'photo~inv', layoutVersion: 2, modelId: 'M1', style: { font: 'x' } }],
    [
      'a split one',
      // A square label's first half, side by side, is taller than wide.
      { ...base, model: { id: 'M1', widthPx: 200, heightPx: 200 }, second: { face: { name: 'Jam' }, split: 'sideBySide' } },
      { face, layoutId: 'portrait-basic', layoutVersion: 1, modelId: 'M1', second: { face: { name: 'Jam' }, split: 'sideBySide' } },
    ],
    [
      'a block design',
      { ...base, layoutId: 'block:shelf', design: { header: ['name'], main: ['price'], footer: [] } },
      { face, layoutId: 'block:shelf', layoutVersion: 3, modelId: 'M1', design: '{"header":["name"],"main":["price"],"footer":[]}' },
    ],
  ];
  let vectorKeys: string[] = [];
  beforeAll(() => {
    vectorKeys = pythonKeys(vectors.map(([, , document]) => document));
  });
  it.each(vectors.map(([name, keyed], n) => [name, keyed, n] as const))('of %s matches the vector', async (_, keyed, n) => {
    expect(await contentKey(keyed)).toBe(vectorKeys[n]);
  });

  it('changes with each input and with nothing else', async () => {
    const key = await contentKey(base);
    const changed = [
      { ...base, face: { ...face, priceMinor: 901 } },
      { ...base, model: { ...base.model, id: 'M2' } },
      { ...base, layoutId: 'standard~inv' },
      { ...base, style: { showStock: false } },
      { ...base, second: { face: { name: 'Jam' }, split: 'stacked' as const } },
      { ...base, layoutId: 'block:shelf', design: { header: [], main: [], footer: ['sku'] } },
    ];
    const keys = await Promise.all(changed.map((c) => contentKey(c)));
    expect(new Set([key, ...keys]).size).toBe(changed.length + 1);
    // The binding's other members, an absent face field, and the pixels of the same shape do not count.
    expect(await contentKey({ ...base, face: { ...face, nameAlt: undefined } })).toBe(key);
    expect(await contentKey({ ...base, ...{ boundAt: '2026-12-30T05:00:00Z', code: 'AB12' } } as KeyInputs)).toBe(key);
    expect(await contentKey({ ...base, model: { ...base.model, widthPx: 400, heightPx: 300 } })).toBe(key);
    expect(canonicalJson({ b: 1, a: [undefined, 'x'], c: undefined })).toBe('{"a":[null,"x"],"b":1}');
  });

  // A label's key is kept with its inputs and made again only when they change; each pass builds
  // its inputs afresh, so the kept key must follow a change however deep it is.
  const shelf = { ...base, face: { ...face, allergens: [{ code: 'gluten', traces: false }] }, style: { showStock: true } };
  // Labels already showing an item were keyed by the face earlier builds made of it: a face that
  // writes out otherwise pushes every label of the shelf again after an update.
  it('of an item\'s face matches the vector of the members it has', async () => {
    const bread = item({
      name: { en: 'Bread', ka: 'პური' }, description: { en: 'Rye' }, tags: ['Vegan'], allergens: ['gluten'], origin: 'ge', priceMinor: 500,
      netWeightGrams: 250, itemCode: 'B-1', barcodes: [{ kind: 'ean8', code: '96385074' }, { kind: 'gtin', code: '4006381333931' }],
    });
    const made = faceOf(bread, 'bread', inputs, { ...options, secondLanguage: 'ka' });
    const document = {
      face: {
        name: 'Bread', nameAlt: 'პური', description: 'Rye', marks: ['vegan'], allergens: ['gluten'], origin: 'GE', language: 'en', priceMinor: 500,
        currency: 'GEL', exponent: 2, unitPrice: { priceMinor: 2000, per: 'kg' }, sku: 'B-1', barcode: '4006381333931',
      },
      layoutId: 'landscape-basic', layoutVersion: 1, modelId: 'M1',
    };
    expect(await contentKey({ ...base, face: made })).toBe(pythonKey(document));
  });

  it.each<[string, KeyInputs]>([
    ['a price', { ...shelf, face: { ...shelf.face, priceMinor: 901 } }],
    ['an allergen deep in a list', { ...shelf, face: { ...shelf.face, allergens: [{ code: 'gluten', traces: true }] } }],
    ['a list grown by one', { ...shelf, face: { ...shelf.face, marks: ['gf', 'vegan'] } }],
    ['a member added', { ...shelf, face: { ...shelf.face, unitPrice: { priceMinor: 10, per: 'kg' } } }],
    ['a member taken away', { ...shelf, style: {} }],
    ['the model', { ...shelf, model: { ...shelf.model, id: 'M2' } }],
    ['a second face', { ...shelf, second: { face: { name: 'Jam' }, split: 'stacked' } }],
  ])('of a label follows a change of %s', async (_, changed) => {
    const before = await labelContentKey('esl', _, structuredClone(shelf));
    expect(await labelContentKey('esl', _, structuredClone(shelf))).toBe(before);
    expect(await labelContentKey('esl', _, changed)).toBe(await contentKey(changed));
    expect(await labelContentKey('esl', _, changed)).not.toBe(before);
    expect(await labelContentKey('esl', _, structuredClone(shelf))).toBe(before);
  });

  it('of a label is taken as kept for the same inputs written in another order or with absent members', async () => {
    const key = await labelContentKey('esl', 'L1', shelf);
    const reordered: KeyInputs = { style: { showStock: true }, layoutId: 'standard', model: { heightPx: 128, widthPx: 296, id: 'M1' }, face: { ...shelf.face, nameAlt: undefined } };
    const kept = labelContentKey('esl', 'L1', reordered);
    expect(typeof kept).toBe('string');
    expect(kept).toBe(key);
  });
});

// The face source makes each brand's inputs once a pass: a deposit is still priced from the
// label's own brand, and stock marks only the item that has it.
describe('the face source', () => {
  it('reads deposits from the brand of the label and stock by item', async () => {
    const { faceSource } = await import('./face-source');
    const menu = (bottle: number) => [
      { id: 's', items: [{ id: 'cola', name: { en: 'Cola' }, priceMinor: 200, packagingItems: [{ itemId: 'bottle', qty: 2 }] }, { id: 'bottle', name: { en: 'Bottle' }, priceMinor: bottle, packagingClass: 'deposit' }] },
    ];
    const faces = faceSource({
      read: { 'venue.currency': 'EUR', 'venue.currencyDigits': 2, 'packaging.enabled': true } as never,
      menus: new Map([['a', menu(25)], ['b', menu(40)]]),
      complete: true,
      stock: new Map([['item:b:cola', { onHandMilli: 0, reservedMilli: 0, reorderMilli: null }]]),
      held: new Set(),
      now: new Date('2026-12-30T12:00:00Z'),
      channel: 'take_away',
    });
    const a = faces.face('a', 'cola', options);
    const b = faces.face('b', 'cola', options);
    expect([a?.depositMinor, b?.depositMinor]).toEqual([50, 80]);
    expect([a?.marks, b?.marks]).toEqual([undefined, ['soldout']]);
  });

  it('hands labels of mixed layouts and brands each its own brand’s face for its layout, the same one again', async () => {
    const { faceSource } = await import('./face-source');
    const menu = [{ id: 's', items: [{ id: 'tea', name: { en: 'Tea' }, description: { en: 'Green' }, priceMinor: 300 }] }];
    const text = JSON.stringify(menu);
    const faces = faceSource({
      read: { 'venue.currency': 'EUR', 'venue.currencyDigits': 2 } as never,
      menus: new Map([['a', menu], ['b', menu]]),
      texts: new Map([['a', text], ['b', text]]),
      complete: true,
      stock: new Map(),
      held: new Set(),
      now: new Date('2026-12-30T12:00:00Z'),
      channel: 'take_away',
    });
    const plain = { ...options, description: false };
    const asked: [string, typeof options][] = [['a', options], ['a', plain], ['a', options], ['b', plain], ['b', options], ['a', plain]];
    const got = asked.map(([brand, opts]) => faces.face(brand, 'tea', opts));
    expect(got.map((f) => f?.description ?? null)).toEqual(['Green', null, 'Green', null, 'Green', null]);
    // A brand's face for a layout is one object however the layouts and brands interleave, and
    // never another brand's.
    expect([got[2] === got[0], got[5] === got[1], got[3] === got[1], got[4] === got[0]]).toEqual([true, true, false, false]);
  });
});
