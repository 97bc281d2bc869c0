// What a shelf label shows, gathered into a face, and the content key that names each picture: a
// SHA-256 over everything the picture is drawn from, so a label is pushed again exactly when that
// changes.
import { adjustedPrice } from '../order/catalog/pricing';
import { isObject } from '../platform/guards';

export type Design = 'standard' | 'big-price' | 'photo' | `block:${string}`;
export type Turn = 'none' | 'clockwise' | 'anticlockwise';

export interface Layout {
  design: Design;
  turn: Turn;
  inverted: boolean;
}

const BLOCK = /^block:[a-z0-9-]{1,24}$/;
const isBlock = (text: string): text is `block:${string}` => BLOCK.test(text);

/** A binding's layout id: a design, optionally "@" and a turn, optionally "~inv". */
export function parseLayout(id: string | null | undefined): Layout {
  let text = id ?? '';
  const inverted = text.endsWith('~inv');
  if (inverted) text = text.slice(0, -4);
  const at = text.indexOf('@');
  const designText = at < 0 ? text : text.slice(0, at);
  const turnText = at < 0 ? 'none' : text.slice(at + 1);
  const design: Design =
    designText === 'big-price' || designText === 'photo' ? designText : isBlock(designText) ? designText : 'standard';
  const turn: Turn = turnText === 'clockwise' || turnText === 'anticlockwise' ? turnText : 'none';
  return { design, turn, inverted };
}

const compareUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** Members sorted by key (UTF-16 code units), absent members left out, no white space. */
export function canonicalJson(value: unknown): string {
  if (value === undefined) return 'null';
  if (value === null || typeof value !== 'object') return JSON.stringify(value);
  if (Array.isArray(value)) return `[${value.map((element: unknown) => canonicalJson(element)).join(',')}]`;
  if (!isObject(value)) return 'null';
  const members = Object.keys(value)
    .filter((key) => value[key] !== undefined)
    .sort(compareUnits)
    .map((key) => `${JSON.stringify(key)}:${canonicalJson(value[key])}`);
  return `{${members.join(',')}}`;
}

/** The lower-case hex SHA-256 of a text's UTF-8 bytes. */
export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

export interface ModelSize {
  id: string;
  widthPx: number;
  heightPx: number;
}

export interface BlockDesign {
  header: unknown[];
  main: unknown[];
  footer: unknown[];
}

export type Split = 'sideBySide' | 'stacked';

const LAYOUT_VERSION: Record<string, number> = { 'landscape-basic': 1, 'portrait-basic': 1, 'big-price': 1, photo: 2, sign: 1 };

/** The drawing area: the model's pixels, swapped when the label is turned. */
export function drawingArea(model: ModelSize, layout: Layout): { width: number; height: number } {
  const turned = layout.turn !== 'none';
  return turned ? { width: model.heightPx, height: model.widthPx } : { width: model.widthPx, height: model.heightPx };
}

/** The first half of a split area; the rest, after a 2-pixel rule, is the second's. */
export function firstHalf(area: { width: number; height: number }, split: Split): { width: number; height: number } {
  return split === 'sideBySide'
    ? { width: Math.floor((area.width - 2) / 2), height: area.height }
    : { width: area.width, height: Math.floor((area.height - 2) / 2) };
}

export interface KeyInputs {
  face: unknown;
  model: ModelSize;
  layoutId: string | null | undefined;
  style: Record<string, unknown>;
  second?: { face: unknown; split: Split };
  design?: BlockDesign;
}

/** The content key of a shelf-label picture, as lower-case hex. */
// The keys of texts digested before: a pass over an unchanged shelf digests the same texts again,
// and each digest waits on the event loop. Bounded; dropped whole when full.
const KEPT_KEYS = 20000;
const keptKeys = new Map<string, Promise<string>>();
function keyOf(text: string): Promise<string> {
  const kept = keptKeys.get(text);
  if (kept) return kept;
  if (keptKeys.size >= KEPT_KEYS) keptKeys.clear();
  const made = sha256Hex(text);
  keptKeys.set(text, made);
  made.catch(() => keptKeys.delete(text));
  return made;
}

// The keys of inputs seen before, by their plain JSON text (the native writer's, far cheaper than
// the canonical form): the same inputs always give the same key, whatever order their members
// were written in, so a differently ordered copy only misses the shortcut. A key once made is kept
// as its text, so a pass over an unchanged shelf takes it without a promise per label.
const keptByInputs = new Map<string, string | Promise<string>>();

/** The content key, at once where these inputs were keyed before. */
export function contentKeyNow(inputs: KeyInputs): string | Promise<string> {
  const plain = JSON.stringify(inputs);
  const kept = keptByInputs.get(plain);
  if (kept !== undefined) return kept;
  if (keptByInputs.size >= KEPT_KEYS) keptByInputs.clear();
  const made = keyOfInputs(inputs);
  keptByInputs.set(plain, made);
  made.then(
    (key) => {
      if (keptByInputs.get(plain) === made) keptByInputs.set(plain, key);
    },
    () => keptByInputs.delete(plain),
  );
  return made;
}

// Whether two plain values write the same canonical JSON: members left undefined count as absent,
// member order does not count. Cheaper than writing either out, and stops at the first change. It
// runs over every label's inputs at every pass, so it makes nothing: no key lists, no callbacks.
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!sameValue(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b) || !isObject(a) || !isObject(b)) return false;
  let defined = 0;
  for (const key in a) {
    if (a[key] === undefined) continue;
    defined += 1;
    if (!sameValue(a[key], b[key])) return false;
  }
  for (const key in b) if (b[key] !== undefined) defined -= 1;
  return defined === 0;
}

// Each label's last inputs and their key, by connection and code (no text of the label made to
// find it): a pass over a shelf that did not change finds every label's inputs as they were, and
// writes no text to look its key up. Bounded; dropped whole when full.
type KeptKey = { inputs: KeyInputs; key: string | Promise<string> };
const keptByLabel = new Map<string, Map<string, KeptKey>>();
let keptLabels = 0;
let lastConnection: string | undefined;
let lastOfConnection: Map<string, KeptKey> | undefined;

/** The content key of a label's picture, made again only when the label's inputs changed. */
export function labelContentKey(connectionId: string, code: string, inputs: KeyInputs): string | Promise<string> {
  return labelContentKeyOf(connectionId, code, inputs.face, inputs.model, inputs.layoutId, inputs.style, inputs.second, inputs.design);
}

/** The same from the inputs' parts: a label whose inputs did not change makes no object of them. */
export function labelContentKeyOf(
  connectionId: string,
  code: string,
  face: unknown,
  model: ModelSize,
  layoutId: KeyInputs['layoutId'],
  style: Record<string, unknown>,
  second?: KeyInputs['second'],
  design?: BlockDesign,
): string | Promise<string> {
  // A pass asks for one connection's labels in a run.
  if (connectionId !== lastConnection) {
    lastConnection = connectionId;
    lastOfConnection = keptByLabel.get(connectionId);
  }
  let ofConnection = lastOfConnection;
  const last = ofConnection?.get(code);
  if (last) {
    const was = last.inputs;
    if (
      was.model.id === model.id &&
      was.model.widthPx === model.widthPx &&
      was.model.heightPx === model.heightPx &&
      was.layoutId === layoutId &&
      // The same objects at once: a kept face, and the style and design kept while they read the same.
      (was.face === face || sameValue(was.face, face)) &&
      (was.style === style || sameValue(was.style, style)) &&
      (was.second === second || sameValue(was.second, second)) &&
      (was.design === design || sameValue(was.design, design))
    )
      return last.key;
  }
  const inputs: KeyInputs = { face, model: { id: model.id, widthPx: model.widthPx, heightPx: model.heightPx }, layoutId, style };
  if (second) inputs.second = second;
  if (design) inputs.design = design;
  if (!last && keptLabels >= KEPT_KEYS) {
    keptByLabel.clear();
    keptLabels = 0;
    ofConnection = undefined;
  }
  if (!ofConnection) keptByLabel.set(connectionId, (lastOfConnection = ofConnection = new Map()));
  if (!last) keptLabels += 1;
  const key = contentKeyNow(inputs);
  const kept: KeptKey = { inputs, key };
  ofConnection.set(code, kept);
  const own = ofConnection;
  if (typeof key !== 'string')
    key.then(
      (made) => {
        kept.key = made;
      },
      () => {
        if (own.get(code) === kept && own.delete(code)) keptLabels -= 1;
      },
    );
  return key;
}

export function contentKey(inputs: KeyInputs): Promise<string> {
  return Promise.resolve(contentKeyNow(inputs));
}

async function keyOfInputs(inputs: KeyInputs): Promise<string> {
  const layout = parseLayout(inputs.layoutId);
  const suffix = (layout.turn !== 'none' ? `@${layout.turn}` : '') + (layout.inverted ? '~inv' : '');
  const style = Object.keys(inputs.style).length === 0 ? undefined : inputs.style;
  const second = inputs.second ? { face: inputs.second.face, split: inputs.second.split } : undefined;
  if (layout.design.startsWith('block:')) {
    const design = inputs.design ?? { header: [], main: [], footer: [] };
    return keyOf(
      canonicalJson({
        face: inputs.face,
        layoutId: layout.design + suffix,
        layoutVersion: 3,
        modelId: inputs.model.id,
        style,
        second,
        design: JSON.stringify({ header: design.header, main: design.main, footer: design.footer }),
      }),
    );
  }
  let name: string = layout.design;
  if (layout.design === 'standard') {
    const whole = drawingArea(inputs.model, layout);
    const area = inputs.second ? firstHalf(whole, inputs.second.split) : whole;
    name = area.height > area.width ? 'portrait-basic' : 'landscape-basic';
  }
  return keyOf(
    canonicalJson({ face: inputs.face, layoutId: name + suffix, layoutVersion: LAYOUT_VERSION[name], modelId: inputs.model.id, style, second }),
  );
}

// --- The face of one item --------------------------------------------------------------------

export interface FaceOptions {
  stock: boolean;
  secondLanguage?: string;
  description: boolean;
  marks: boolean;
  allergens: boolean;
  photo: boolean;
  content: boolean;
  unitBasis?: UnitBasis;
}

export type UnitBasis = 'kg' | '100g' | 'lb' | 'oz';

export interface FaceInputs {
  language: string;
  currency: string;
  exponent: number;
  conventions?: unknown;
  list: { prices: Record<string, number>; adjustBp: number } | null;
  unitBasis: UnitBasis;
  stock?: { onHandMilli: number; reservedMilli: number; reorderMilli: number | null };
  imageHeld?: (url: string) => boolean;
  /** With the packaging module on: another item of the same menu, for the deposits an item carries. */
  packagingItem?: (id: string) => Menu | undefined;
}

type Menu = Record<string, unknown>;

const textOf = (value: unknown): string | undefined => (typeof value === 'string' && value.trim() !== '' ? value : undefined);

// A name in a language: a text, or an object of texts by language.
function inLanguage(value: unknown, language: string, fallback: boolean): string | undefined {
  if (typeof value === 'string') return textOf(value);
  if (!isObject(value)) return undefined;
  const names = value;
  const own = textOf(names[language]);
  if (own || !fallback) return own;
  return textOf(names.en) ?? Object.values(names).map(textOf).find((name) => name !== undefined);
}

const MARK_ORDER = ['vegan', 'vegetarian', 'gf', 'lactose_free', 'halal', 'kosher', 'organic', 'frozen', 'local', 'new'];
const MARK_OF_TAG: Record<string, string> = { gluten_free: 'gf', bio: 'organic' };

const BASES: Record<UnitBasis, { grams: number; ml: number; perWeight: string; perVolume: string }> = {
  kg: { grams: 1000, ml: 1000, perWeight: 'kg', perVolume: 'l' },
  '100g': { grams: 100, ml: 100, perWeight: '100 g', perVolume: '100 ml' },
  lb: { grams: 453.59237, ml: 3785.411784, perWeight: 'lb', perVolume: 'gal' },
  oz: { grams: 28.349523125, ml: 29.5735295625, perWeight: 'oz', perVolume: 'fl oz' },
};

const positive = (value: unknown) => (typeof value === 'number' && value > 0 ? value : undefined);

/** The face of an item, or null when it is missing or not active. */
export function faceOf(item: Menu | undefined, id: string, inputs: FaceInputs, options: FaceOptions): Record<string, unknown> | null {
  if (!item || item.active === false) return null;
  const language = inputs.language;
  const base = typeof item.priceMinor === 'number' ? item.priceMinor : 0;
  const own = inputs.list?.prices[id];
  const price = own !== undefined ? own : inputs.list && inputs.list.adjustBp !== 0 ? adjustedPrice(base, inputs.list.adjustBp) : base;

  const marks: string[] = [];
  if (options.stock && inputs.stock) {
    const free = inputs.stock.onHandMilli - inputs.stock.reservedMilli;
    if (free <= 0) marks.push('soldout');
    else if (inputs.stock.reorderMilli !== null && free <= inputs.stock.reorderMilli) marks.push('lowstock');
  }
  if (options.marks) {
    const age = positive(item.minimumAge);
    if (age) marks.push(`age:${age}`);
    // Made only for an item with tags: most of a large shelf has none, and this runs per label per pass.
    let tags: Set<string> | undefined;
    for (const tag of Array.isArray(item.tags) ? item.tags : []) {
      if (typeof tag !== 'string') continue;
      const lower = tag.toLowerCase();
      (tags ??= new Set()).add(MARK_OF_TAG[lower] ?? lower);
    }
    if (tags) for (const mark of MARK_ORDER) if (tags.has(mark)) marks.push(mark);
  }

  const soldBy = textOf(item.soldBy);
  const basis = BASES[options.unitBasis ?? inputs.unitBasis];
  const grams = positive(item.netWeightGrams);
  const ml = positive(item.volumeMl);
  let unitPrice: { priceMinor: number; per: string } | undefined;
  if (!soldBy && (grams || ml)) {
    unitPrice = grams
      ? { priceMinor: Math.round((price * basis.grams) / grams), per: basis.perWeight }
      : { priceMinor: Math.round((price * basis.ml) / (ml ?? 1)), per: basis.perVolume };
  }
  const origin = typeof item.origin === 'string' && /^[A-Za-z]{2}$/.test(item.origin) ? item.origin.toUpperCase() : undefined;
  let gtin: Record<string, unknown> | undefined;
  for (const b of Array.isArray(item.barcodes) ? item.barcodes : [])
    if (isObject(b) && b.kind === 'gtin') {
      gtin = b;
      break;
    }
  const alt = options.secondLanguage && options.secondLanguage !== language ? inLanguage(item.name, options.secondLanguage, false) : undefined;
  const picture = options.photo ? (textOf(item.labelImageUrl) ?? textOf(item.imageUrl)) : undefined;
  const allergens = options.allergens && Array.isArray(item.allergens) && item.allergens.length > 0 ? item.allergens : undefined;
  let deposit = 0;
  for (const need of inputs.packagingItem && Array.isArray(item.packagingItems) ? item.packagingItems : []) {
    if (!isObject(need) || typeof need.itemId !== 'string') continue;
    const packaging = inputs.packagingItem?.(need.itemId);
    if (!packaging || packaging.packagingClass !== 'deposit') continue;
    const each = inputs.list?.prices[need.itemId] ?? (typeof packaging.priceMinor === 'number' ? packaging.priceMinor : 0);
    deposit += each * (typeof need.qty === 'number' ? need.qty : 1);
  }

  return {
    name: inLanguage(item.name, language, true) ?? id,
    nameAlt: alt,
    description: options.description ? inLanguage(item.description, language, false) : undefined,
    marks: marks.length > 0 ? marks : undefined,
    allergens,
    origin,
    depositMinor: deposit !== 0 ? deposit : undefined,
    language,
    priceMinor: price,
    oldPriceMinor: price < base ? base : undefined,
    currency: inputs.currency,
    exponent: inputs.exponent,
    conventions: inputs.conventions,
    pricePer: soldBy ? { soldBy, priceBasis: typeof item.priceBasis === 'number' ? item.priceBasis : 1 } : undefined,
    unitPrice,
    content: options.content && !soldBy ? (grams ? { amount: grams, unit: 'g' } : ml ? { amount: ml, unit: 'ml' } : undefined) : undefined,
    sku: textOf(item.itemCode),
    barcode: gtin && typeof gtin.code === 'string' ? gtin.code : undefined,
    imageUrl: picture && (inputs.imageHeld?.(picture) ?? false) ? picture : undefined,
  };
}
