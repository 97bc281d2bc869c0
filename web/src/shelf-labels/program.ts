// The label service's reach into the program: the store, the settings and commands a pass reads,
// a driver per connection kept while its fingerprint holds, the window's canvas, and the
// scheduling of passes on the main terminal.
import { commands } from '../generated/bindings';
import { emit, listen } from '../events';
import { invokeData } from '../ipc';
import { logger } from '../logger';
import { DEFAULT_BRAND } from '../order/catalog/catalog';
import { CHANNEL_OF } from '../order/frame-settings';
import { onAnyEvent, readSettings } from '../platform/client';
import { readLabelConnectionsSetting, readLabelDesignsSetting, readLabelStyleSetting } from '../platform/shelf-label-settings';
import { isObject } from '../platform/guards';
import { store } from '../store';
import { cloudDriver, connectionFingerprint, type Driver } from './driver';
import { drawLabel, windowHost } from './draw';
import { type BlockDesign } from './faces';
import { FACE_SETTINGS, faceSource, menuPictures, type FaceStock } from './face-source';
import { loadLoopValue, readConnections, RESEND_KEY, runPass, saveLoopValue, type Connection, type FaceSource, type PassDeps } from './loop';
import { answerLocate } from './service';
import { CLOUD_TYPE } from './wire';

export const CREDENTIAL_PREFIX = 'shelf_label_credential_';
export const CHANGED_SIGNAL = 'corvanto://shelf-labels-changed';
const LOCATE_EVENT = 'corvanto://shelf-label-locate';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** A connection's driver; none for a type this build has no driver for. */
export async function driverOf(connection: Connection): Promise<{ driver: Driver; fingerprint: string } | null> {
  if (connection.type !== CLOUD_TYPE) return null;
  const set = await commands.secretIsSet({ key: CREDENTIAL_PREFIX + connection.id });
  const passwordSet = set.status === 'ok' && set.data;
  const fingerprint = await connectionFingerprint(connection.type, connection.settings, passwordSet);
  const kept = drivers.get(connection.id);
  if (kept && kept.fingerprint === fingerprint) return kept;
  const s = connection.settings;
  const built = { driver: cloudDriver(connection.id, { server: text(s.server), account: text(s.account), storeId: text(s.storeId) }, passwordSet), fingerprint };
  drivers.set(connection.id, built);
  return built;
}
const drivers = new Map<string, { driver: Driver; fingerprint: string }>();

export async function readLabelConnections(): Promise<Connection[]> {
  return readConnections(await readLabelConnectionsSetting());
}

/** The venue's brands, or the one brand a venue without a brand list sells under. */
export const venueBrands = (brands: readonly { slug: string }[] | null | undefined): string[] =>
  brands && brands.length > 0 ? brands.map((b) => b.slug) : [DEFAULT_BRAND];

/** The face inputs of one pass: every brand's menu, the list in force, the stock and the pictures held. */
export async function gatherFaces(): Promise<FaceSource> {
  const read = await readSettings(FACE_SETTINGS);
  const menus = new Map<string, unknown>();
  const texts = new Map<string, string>();
  let complete = true;
  for (const brand of venueBrands(read.brands)) {
    try {
      const answer = await commands.getCatalog({ brand });
      if (answer.status !== 'ok') throw new Error('unread');
      const doc: unknown = answer.data ? JSON.parse(answer.data) : null;
      const entries: unknown[] = isObject(doc) && Array.isArray(doc.brands) ? doc.brands : [];
      for (const entry of entries)
        if (isObject(entry) && typeof entry.brand === 'string' && !menus.has(entry.brand)) {
          menus.set(entry.brand, entry.sections);
          if (answer.data) texts.set(entry.brand, answer.data);
        }
    } catch {
      complete = false;
    }
  }
  const stock: FaceStock = new Map();
  if (read['inventory.enabled'] === true) {
    const units = await commands.inventoryStock().catch(() => null);
    if (units?.status === 'ok')
      for (const u of units.data)
        if (u.archivedAt === null) stock.set(u.id, { onHandMilli: u.onHandMilli ?? 0, reservedMilli: u.reservedMilli, reorderMilli: u.reorderMilli ?? null });
  }
  const pictures = menuPictures(menus);
  const missing = pictures.length === 0 ? [] : await commands.imagesMissing({ urls: pictures }).then((r) => (r.status === 'ok' ? r.data : pictures), () => pictures);
  const held = new Set(pictures.filter((u) => !missing.includes(u)));
  return faceSource({ read, menus, texts, complete, stock, held, now: new Date(), channel: CHANNEL_OF.take_away });
}

async function readStyle(): Promise<Record<string, unknown>> {
  const style = await readLabelStyleSetting();
  if (!isObject(style)) return {};
  const out: Record<string, unknown> = { ...style };
  const assets = ['logo', 'font'].filter((k) => typeof out[k] === 'string' && out[k] !== '');
  if (assets.length > 0) {
    const urls = assets.map((k) => String(out[k]));
    const missing = await commands.imagesMissing({ urls }).then((r) => (r.status === 'ok' ? r.data : urls), () => urls);
    for (const k of assets) if (missing.includes(String(out[k]))) delete out[k];
  }
  return out;
}

/** The block designs of `shelfLabels.designs`, by id. */
export async function readDesigns(): Promise<Record<string, BlockDesign>> {
  const list = await readLabelDesignsSetting();
  const out: Record<string, BlockDesign> = {};
  const blocks = (v: unknown) => (Array.isArray(v) ? v : []);
  for (const d of list) if (isObject(d) && typeof d.id === 'string') out[d.id] = { header: blocks(d.header), main: blocks(d.main), footer: blocks(d.footer) };
  return out;
}

async function loadPicture(url: string): Promise<CanvasImageSource | null> {
  const answer = await commands.imagesGetFull({ url });
  if (answer.status !== 'ok' || !answer.data) return null;
  const image = new Image();
  image.src = answer.data;
  await image.decode();
  return image;
}

const unwrap = <T>(answer: { status: 'ok'; data: T } | { status: 'error'; error: unknown }, what: string): T => {
  if (answer.status === 'ok') return answer.data;
  throw new Error(`${what} could not be read`);
};

export const programDeps: PassDeps = {
  now: () => Date.now(),
  load: loadLoopValue,
  save: saveLoopValue,
  moduleOn: async () => (await readSettings(['shelfLabels.enabled']))['shelfLabels.enabled'] === true,
  connections: readLabelConnections,
  bindings: async () => unwrap(await commands.shelfLabelBindings(), 'the shelf-label bindings'),
  faces: gatherFaces,
  style: readStyle,
  designs: readDesigns,
  businessDate: async () => {
    const answer = await commands.getBusinessDate();
    return answer.status === 'ok' ? answer.data : null;
  },
  driver: driverOf,
  draw: (picture) => drawLabel(picture, windowHost(loadPicture)),
  // The standing is the pass's own plain record of a row a label: handed over without a copy.
  publish: async (standing) => {
    await invokeData<null>('shelf_label_standing_publish', { standing });
  },
  log: (line) => void logger.error(line).catch(() => undefined),
};

const EVERY_MS = 60000;
const AGAIN_MS = 10000;
const SETTLE_MS = 3000;

/** Starts the label service; answers the function that stops it. */
export function startLabelService(deps: PassDeps = programDeps): () => void {
  let running: Promise<void> | null = null;
  let stopped = false;
  let again: ReturnType<typeof setTimeout> | undefined;
  let settle: ReturnType<typeof setTimeout> | undefined;
  const pass = (): Promise<void> => {
    if (running) return running;
    running = runPass(deps)
      .then((loop) => {
        clearTimeout(again);
        const busy = Object.values(loop.labels).some((rec) => rec.standing === 'inFlight' || rec.standing === 'due');
        if (busy && !stopped) again = setTimeout(() => void pass(), AGAIN_MS);
      })
      .catch((failure: unknown) => deps.log(`shelf labels: ${String(failure)}`))
      .finally(() => {
        running = null;
      });
    return running;
  };
  const soon = () => {
    clearTimeout(settle);
    if (!stopped) settle = setTimeout(() => void pass(), SETTLE_MS);
  };
  void pass();
  const every = setInterval(() => void pass(), EVERY_MS);
  // A changed connection or password is signed in again by a driver built afresh.
  const stopChanged = listen(CHANGED_SIGNAL, () => {
    drivers.clear();
    soon();
  });
  const stopEvents = onAnyEvent((event) => {
    if (!event) return;
    const type: string = event.type;
    if (type === 'catalog.updated' || type === 'config.updated' || type.startsWith('shelf_label.')) soon();
  });
  const stopLocate = listen(LOCATE_EVENT, (value) => void answerRequest(value, deps));
  const online = () => void pass();
  window.addEventListener('online', online);
  return () => {
    stopped = true;
    clearInterval(every);
    clearTimeout(again);
    clearTimeout(settle);
    stopChanged();
    stopEvents();
    stopLocate();
    window.removeEventListener('online', online);
  };
}

async function answerRequest(value: unknown, deps: PassDeps): Promise<void> {
  if (!isObject(value) || typeof value.requestId !== 'string') return;
  const connection = (await deps.connections().catch(() => [])).find((c) => c.id === value.connectionId);
  const built = connection ? await deps.driver(connection).catch(() => null) : null;
  const answer = await answerLocate(text(value.code), built?.driver);
  await commands.shelfLabelLocateAnswer({ requestId: value.requestId, answer }).catch(() => undefined);
}

/** The resend action: the label is pushed again on the pass three seconds later. */
export async function resend(key: string): Promise<void> {
  const list = await store.readItem<unknown>(RESEND_KEY).catch(() => undefined);
  const keys = Array.isArray(list) ? list.filter((k): k is string => typeof k === 'string') : [];
  if (!keys.includes(key)) keys.push(key);
  await store.setItem(RESEND_KEY, keys);
  await labelsChanged();
}

/** Tells the label service (and every screen showing labels) that the labels or their settings changed. */
export const labelsChanged = () => emit(CHANGED_SIGNAL).catch(() => undefined);
