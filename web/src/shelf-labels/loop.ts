// One pass of the label service: what every bound label should show, pushed where it is due,
// freed where its binding is gone, and the standing list published at the end. Everything the
// pass reaches (the store, the commands, the drivers, the drawing) comes in through `PassDeps`, so
// the tests run it against a fake label system and a clock they move.
import type { ShelfLabelBinding, ShelfLabelStanding, ShelfLabelStandingRow } from '../generated/records';
import { isObject, member } from '../platform/guards';
import { store } from '../store';
import type { Driver, LabelDescription, LabelModel } from './driver';
import { labelContentKeyOf, parseLayout, sameValue, type BlockDesign, type FaceOptions, type Layout, type Split } from './faces';
import { classify, mayRetry, nextProblem, standingOf, type LabelState, type Problem, type Standing } from './planner';
import { decide } from './service';

export const LOOP_KEY = 'shelf_label_loop';

/** A value of the loop's own in the device's store, as the program reads it. */
export const loadLoopValue = (key: string): Promise<unknown> => store.readItem(key);
/** The loop's own records are plain data, saved whole at every pass: handed over without a copy. */
export const saveLoopValue = (key: string, value: unknown): Promise<void> => store.setRecord(key, value);
export const RESEND_KEY = 'shelf_label_resend';
const MODEL_FRESH_MS = 86400000;
const ASK_AGAIN_MS = 600000;
const OUTAGE_MARGIN_MS = 60000;

/** All the pass keeps of one label, under its key: flat, one object a label, as it is read and
 * written whole at every pass. */
export interface LabelRecord extends LabelState {
  /** The label is this service's: pushed, or about to be, and freed when its binding goes. */
  tracked?: true;
  standing?: Standing;
  standingDetail?: string;
  /** The label's model (kept once by connection) as its system last described it, and when. */
  modelId?: string;
  modelAt?: number;
  health?: Record<string, unknown>;
  /** When its system was last asked to describe it. */
  asked?: number;
  /** Its system says it belongs to another store. */
  elsewhere?: true;
  /** The price it was last drawn with, of which item ("brand/itemId"); and the one before, when it changed. */
  priceMinor?: number;
  priceItem?: string;
  wasPriceMinor?: number;
  priceChangedAt?: string;
  priceChangedDay?: string;
  /** Its pushes in the month. */
  pushMonth?: string;
  pushCount?: number;
}

export interface LoopState {
  labels: Record<string, LabelRecord>;
  /** The models the connection's labels have, by connection and model id. */
  models: Record<string, Record<string, LabelModel>>;
  cursors: Record<string, string | null>;
  problems: Record<string, Problem>;
  lastTickAt?: string;
  lastError?: string;
}

export interface Connection {
  id: string;
  type: string;
  name: string;
  settings: Record<string, unknown>;
}

/** What a pass needs of the catalog: faces by item, and whether a brand's menu was read. */
export interface FaceSource {
  face(brand: string, itemId: string, options: FaceOptions): Record<string, unknown> | null;
  brandRead(brand: string): boolean;
}

export interface Picture {
  face: Record<string, unknown>;
  model: LabelModel;
  layout: Layout;
  style: Record<string, unknown>;
  second?: { face: Record<string, unknown>; split: Split };
  design?: BlockDesign;
}

export interface PassDeps {
  now(): number;
  load(key: string): Promise<unknown>;
  save(key: string, value: unknown): Promise<void>;
  moduleOn(): Promise<boolean>;
  connections(): Promise<Connection[]>;
  bindings(): Promise<ShelfLabelBinding[]>;
  faces(): Promise<FaceSource>;
  /** The label style, its logo and font dropped when this device cannot draw them. */
  style(): Promise<Record<string, unknown>>;
  designs(): Promise<Record<string, BlockDesign>>;
  businessDate(): Promise<string | null>;
  /** The connection's driver and fingerprint; none for a type without a driver. */
  driver(connection: Connection): Promise<{ driver: Driver; fingerprint: string } | null>;
  draw(picture: Picture): Promise<Uint8Array>;
  publish(standing: ShelfLabelStanding): Promise<void>;
  log(line: string): void;
}

// The loop state is the service's own writing, read in place at every pass rather than copied (a
// large shelf's state is read on every pass): each entry is taken only where it holds what the
// pass relies on, so a hand-edited store loses what it broke, not the rest.
function pruned<T>(value: Record<string, unknown>, keep: (entry: unknown) => entry is T): value is Record<string, T> {
  // No list of a large shelf's keys is made to walk them; a member deleted in the walk is allowed.
  for (const key in value) if (!keep(value[key])) delete value[key];
  return true;
}
function record<T>(value: unknown, keep: (entry: unknown) => entry is T): Record<string, T> {
  return isObject(value) && pruned(value, keep) ? value : {};
}

const isPrice = (e: unknown): e is { priceMinor: number; item?: unknown; was?: unknown; at?: unknown; day?: unknown } =>
  isObject(e) && typeof e.priceMinor === 'number';
const isPushes = (e: unknown): e is { month: string; count?: unknown } => isObject(e) && typeof e.month === 'string';
const isProblem = (e: unknown): e is Problem => isObject(e) && typeof e.at === 'number' && typeof e.fingerprint === 'string';
const isModelEntry = (e: unknown): e is { model: LabelModel; at: number } => isObject(e) && isObject(e.model) && typeof e.at === 'number';

// A label's record: its connection and code, and of the rest only the members of the right kind.
function isLabelRecord(e: unknown): e is LabelRecord {
  if (!isObject(e) || typeof e.connectionId !== 'string' || typeof e.code !== 'string') return false;
  if (e.standing !== undefined && typeof e.standing !== 'string') delete e.standing;
  if (e.modelId !== undefined && (typeof e.modelId !== 'string' || typeof e.modelAt !== 'number')) delete e.modelId;
  if (e.health !== undefined && !isObject(e.health)) delete e.health;
  if (e.asked !== undefined && typeof e.asked !== 'number') delete e.asked;
  if (e.priceMinor !== undefined && (typeof e.priceMinor !== 'number' || typeof e.priceItem !== 'string')) delete e.priceMinor;
  if (e.pushCount !== undefined && (typeof e.pushCount !== 'number' || typeof e.pushMonth !== 'string')) delete e.pushCount;
  return true;
}

// The form before one record per label: a table keyed by label for each thing the pass kept, and
// the models by connection and code in capitals. Each label's entries are gathered into its record.
function gathered(v: Record<string, unknown>): Pick<LoopState, 'labels' | 'models'> {
  const labels: Record<string, LabelRecord> = {};
  const state = record(v.state, (e): e is LabelState => isObject(e) && typeof e.connectionId === 'string' && typeof e.code === 'string');
  for (const key in state) {
    const { connectionId, code, deliveredKey, pending, lastFailure } = state[key]!;
    const rec: LabelRecord = { connectionId, code, tracked: true };
    if (deliveredKey !== undefined) rec.deliveredKey = deliveredKey;
    if (pending !== undefined) rec.pending = pending;
    if (lastFailure !== undefined) rec.lastFailure = lastFailure;
    labels[key] = rec;
  }
  const at = (key: string): LabelRecord | undefined => {
    const slash = key.indexOf('/');
    return slash < 0 ? undefined : (labels[key] ??= { connectionId: key.slice(0, slash), code: key.slice(slash + 1) });
  };
  const into = <T>(member: unknown, keep: (entry: unknown) => entry is T, put: (rec: LabelRecord, entry: T) => void) => {
    const table = record(member, keep);
    for (const key in table) {
      const rec = at(key);
      if (rec) put(rec, table[key]!);
    }
  };
  into(v.standing, (e): e is { standing: Standing; detail?: unknown } => isObject(e) && typeof e.standing === 'string', (rec, e) => {
    rec.standing = e.standing;
    if (typeof e.detail === 'string') rec.standingDetail = e.detail;
  });
  into(v.health, isObject, (rec, e) => void (rec.health = e));
  into(v.asked, (e): e is number => typeof e === 'number', (rec, e) => void (rec.asked = e));
  into(v.elsewhere, (e): e is true => e === true, (rec) => void (rec.elsewhere = true));
  into(v.prices, isPrice, (rec, e) => {
    rec.priceMinor = e.priceMinor;
    rec.priceItem = typeof e.item === 'string' ? e.item : '';
    if (typeof e.was === 'number') rec.wasPriceMinor = e.was;
    if (typeof e.at === 'string') rec.priceChangedAt = e.at;
    if (typeof e.day === 'string') rec.priceChangedDay = e.day;
  });
  into(v.pushes, isPushes, (rec, e) => {
    rec.pushMonth = e.month;
    rec.pushCount = typeof e.count === 'number' ? e.count : 0;
  });
  // A model was kept by the code in capitals: it goes to each of the connection's labels of that
  // code, in whatever case their key has it.
  const byCode = new Map<string, LabelRecord[]>();
  for (const rec of Object.values(labels)) {
    const code = `${rec.connectionId}/${rec.code.toUpperCase()}`;
    byCode.set(code, [...(byCode.get(code) ?? []), rec]);
  }
  const models: LoopState['models'] = {};
  const byLabel = record(v.models, isObject);
  for (const connectionId in byLabel) {
    const ofConnection = record(byLabel[connectionId], isModelEntry);
    for (const code in ofConnection) {
      const { model, at: modelAt } = ofConnection[code]!;
      if (typeof model.id !== 'string') continue;
      (models[connectionId] ??= {})[model.id] = model;
      const key = labelKey(connectionId, code);
      for (const rec of byCode.get(key) ?? [(labels[key] ??= { connectionId, code })]) {
        rec.modelId = model.id;
        rec.modelAt = modelAt;
      }
    }
  }
  return { labels, models };
}

/** Each record by connection and code. */
export type ByConnection = Map<string, Map<string, LabelRecord>>;

// The records kept, each put by connection and code in the same walk: a large shelf's table is
// walked once a pass for both.
function keptRecords(value: Record<string, unknown>, byConnection: ByConnection): value is Record<string, LabelRecord> {
  let connectionId: string | undefined;
  let own: Map<string, LabelRecord> | undefined;
  for (const key in value) {
    const rec = value[key];
    if (!isLabelRecord(rec)) {
      delete value[key];
      continue;
    }
    if (rec.connectionId !== connectionId || !own) {
      connectionId = rec.connectionId;
      own = byConnection.get(connectionId);
      if (!own) byConnection.set(connectionId, (own = new Map()));
    }
    own.set(rec.code, rec);
  }
  return true;
}

/** The loop state as stored, in either form; anything unreadable starts empty. Given `byConnection`,
 * every record kept is put in it too. */
export function readLoopState(value: unknown, byConnection?: ByConnection): LoopState {
  const v = isObject(value) ? value : {};
  let labels: Record<string, LabelRecord>;
  let models: LoopState['models'];
  if (isObject(v.labels)) {
    const table = v.labels;
    labels = byConnection ? (keptRecords(table, byConnection) ? table : {}) : record(table, isLabelRecord);
    models = record(v.models, (e): e is Record<string, LabelModel> => isObject(e) && pruned(e, isObject));
  } else {
    ({ labels, models } = gathered(v));
    if (byConnection) keptRecords(labels, byConnection);
  }
  return {
    labels,
    models,
    cursors: record(v.cursors, (e): e is string | null => e === null || typeof e === 'string'),
    problems: record(v.problems, isProblem),
    ...(typeof v.lastTickAt === 'string' ? { lastTickAt: v.lastTickAt } : {}),
    ...(typeof v.lastError === 'string' ? { lastError: v.lastError } : {}),
  };
}

/** The members of `shelfLabels.connections` that are connections; others are passed over. */
export function readConnections(value: unknown): Connection[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((c: unknown) =>
    isObject(c) && typeof c.id === 'string' && typeof c.type === 'string' && typeof c.name === 'string' && isObject(c.settings)
      ? [{ id: c.id, type: c.type, name: c.name, settings: c.settings }]
      : [],
  );
}

export const labelKey = (connectionId: string, code: string) => `${connectionId}/${code}`;
const iso = (ms: number) => new Date(ms).toISOString();
const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/** What the face of a binding draws, from the style and the layout. */
export function faceOptions(style: Record<string, unknown>, layout: Layout, designs: Record<string, BlockDesign>): FaceOptions {
  const block = layout.design.startsWith('block:') ? designs[layout.design.slice(6)] : undefined;
  const holdsPhoto = block !== undefined && JSON.stringify([block.header, block.main, block.footer]).includes('"photo"');
  const basis = style.unitBasis;
  return {
    stock: style.showStock !== false,
    ...(typeof style.secondLanguage === 'string' && style.secondLanguage !== '' ? { secondLanguage: style.secondLanguage } : {}),
    description: style.showDescription !== false,
    marks: style.showMarks !== false,
    allergens: style.showAllergens !== false,
    photo: layout.design === 'photo' || holdsPhoto,
    content: style.showContent === true,
    ...(basis === 'kg' || basis === '100g' || basis === 'lb' || basis === 'oz' ? { unitBasis: basis } : {}),
  };
}

/** The standing list as published: a failing connection's labels "offline" since its last failure.
 * Given the records by connection (all of them), it walks those, a connection's labels together,
 * rather than the table of every label. */
export function standingList(loop: LoopState, at: string, byConnection?: ByConnection): ShelfLabelStanding {
  const labels: ShelfLabelStandingRow[] = [];
  if (byConnection) {
    for (const [connectionId, records] of byConnection) {
      const problem = loop.problems[connectionId];
      for (const rec of records.values()) if (rec.standing !== undefined) labels.push(rowOf(rec, problem));
    }
    return { at, labels };
  }
  let problemOf: string | undefined;
  let problem: Problem | undefined;
  for (const key in loop.labels) {
    const rec = loop.labels[key]!;
    if (rec.standing === undefined) continue;
    if (rec.connectionId !== problemOf) problem = loop.problems[(problemOf = rec.connectionId)];
    labels.push(rowOf(rec, problem));
  }
  return { at, labels };
}

const rowOf = ({ connectionId, code, standing }: LabelRecord, problem: Problem | undefined): ShelfLabelStandingRow =>
  problem ? { connectionId, code, state: 'offline', since: iso(problem.at) } : { connectionId, code, state: standing! };

/** Forgets what the label system was sent: the label is no longer this service's. */
function untrack(rec: LabelRecord): void {
  delete rec.tracked;
  delete rec.deliveredKey;
  delete rec.pending;
  delete rec.lastFailure;
}

// The style and the designs of the last pass.
let lastStyle: Record<string, unknown> | undefined;
let lastDesigns: Record<string, BlockDesign> | undefined;

/** The bindings of one connection: all of them, as a shelf mostly has one. */
function bindingsOf(bindings: ShelfLabelBinding[], id: string): ShelfLabelBinding[] {
  let own = 0;
  for (const b of bindings) if (b.connectionId === id) own += 1;
  if (own === bindings.length) return bindings;
  const out: ShelfLabelBinding[] = [];
  for (const b of bindings) if (b.connectionId === id) out.push(b);
  return out;
}

/** One pass: always saves the loop state and publishes the standing, whatever failed. */
export async function runPass(deps: PassDeps): Promise<LoopState> {
  const byConnection: ByConnection = new Map();
  // The pass's own two values and whether the module is on are asked for at once; a failure of
  // the last is the pass's, met below.
  const on = deps.moduleOn();
  on.catch(() => undefined);
  const [stored, resend] = await Promise.all([deps.load(LOOP_KEY).catch(() => undefined), deps.load(RESEND_KEY).catch(() => undefined)]);
  const loop = readLoopState(stored, byConnection);
  try {
    if (Array.isArray(resend) && resend.length > 0) {
      await deps.save(RESEND_KEY, []);
      for (const key of resend) {
        const rec = typeof key === 'string' ? loop.labels[key] : undefined;
        if (!rec?.tracked) continue;
        delete rec.deliveredKey;
        delete rec.pending;
        delete rec.lastFailure;
      }
    }
    if (await on) {
      const [connections, bindings, faces, styleRead, designsRead, day] = await Promise.all([
        deps.connections(),
        deps.bindings(),
        deps.faces(),
        deps.style(),
        deps.designs(),
        deps.businessDate().catch(() => null),
      ]);
      // Kept while a pass reads the same, so each label's content key finds them as they were at once.
      const style = lastStyle && sameValue(lastStyle, styleRead) ? lastStyle : (lastStyle = styleRead);
      const designs = lastDesigns && sameValue(lastDesigns, designsRead) ? lastDesigns : (lastDesigns = designsRead);
      const reads: Reads = { faces, style, designs, day };
      // No standing left to a connection gone.
      const ids = new Set(connections.map((c) => c.id));
      for (const [id, records] of byConnection)
        if (!ids.has(id))
          for (const rec of records.values()) {
            delete rec.standing;
            delete rec.standingDetail;
          }
      for (const connection of connections) {
        let records = byConnection.get(connection.id);
        if (!records) byConnection.set(connection.id, (records = new Map()));
        await connectionStep(deps, loop, connection, records, bindingsOf(bindings, connection.id), reads);
      }
      for (const id of Object.keys(loop.problems)) if (!ids.has(id)) delete loop.problems[id];
      for (const id of keptWanted.keys()) if (!ids.has(id)) keptWanted.delete(id);
      delete loop.lastError;
    }
  } catch (failure) {
    loop.lastError = messageOf(failure);
    deps.log(`shelf labels: ${loop.lastError}`);
  }
  const end = iso(deps.now());
  loop.lastTickAt = end;
  // The standing does not wait on the save: each is awaited, neither on the other.
  const logged = (failure: unknown) => deps.log(`shelf labels: ${messageOf(failure)}`);
  await Promise.all([deps.save(LOOP_KEY, loop).catch(logged), deps.publish(standingList(loop, end, byConnection)).catch(logged)]);
  return loop;
}

/** What every connection of a pass draws from: read once a pass. */
interface Reads {
  faces: FaceSource;
  style: Record<string, unknown>;
  designs: Record<string, BlockDesign>;
  /** The business day, for the day of a price change; none when unread. */
  day: string | null;
}

async function connectionStep(
  deps: PassDeps,
  loop: LoopState,
  connection: Connection,
  records: Map<string, LabelRecord>,
  bindings: ShelfLabelBinding[],
  reads: Reads,
): Promise<void> {
  const built = await deps.driver(connection);
  if (!built) return;
  const now = deps.now();
  const problem = loop.problems[connection.id];
  if (!mayRetry(problem, built.fingerprint, now)) return;
  if (problem) {
    // Labels the outage failed are pushed again as soon as the connection is tried again.
    for (const rec of records.values()) {
      const failure = rec.lastFailure;
      if (failure?.state === 'offline' && failure.detail !== undefined && Date.parse(failure.at) >= problem.at - OUTAGE_MARGIN_MS) delete rec.lastFailure;
    }
  }
  try {
    await labelStep(deps, loop, connection, records, bindings, built.driver, reads);
    delete loop.problems[connection.id];
  } catch (failure) {
    const message = messageOf(failure);
    loop.problems[connection.id] = nextProblem(problem, message, classify(failure), built.fingerprint, deps.now());
    deps.log(`shelf labels: ${connection.name}: ${message}`);
  }
}

interface Wanted {
  binding: ShelfLabelBinding;
  rec: LabelRecord;
  contentKey: string;
  /** What its picture is drawn from, made into one only when it is pushed. */
  face: Record<string, unknown>;
  model: LabelModel;
  layout: Layout;
  /** The binding's layout as its content key has it. */
  layoutId: string;
  second: Picture['second'];
  design: BlockDesign | undefined;
}

const sameSecond = (a: Picture['second'], b: Picture['second']) =>
  a === b || (a !== undefined && b !== undefined && a.face === b.face && a.split === b.split);

// Each connection's labels as the last pass wanted them, by code and in the bindings' order, while
// the style and the designs are the very ones that pass read: a label whose face (the same object:
// see `faceSource`), model and layout are all as they were takes its entry again, its content key
// with it, and no entry is made nor the key looked up.
interface KeptWanted {
  style: Record<string, unknown>;
  designs: Record<string, BlockDesign>;
  byCode: Map<string, Wanted>;
  /** Each binding's entry, none where its label was held or freed. */
  list: (Wanted | undefined)[];
}
const keptWanted = new Map<string, KeptWanted>();
const NOTHING_KEPT: ReadonlyMap<string, Wanted> = new Map();

const describeDue = (rec: LabelRecord, model: LabelModel | undefined, now: number) =>
  model && rec.health ? now - (rec.modelAt ?? 0) > MODEL_FRESH_MS : rec.asked === undefined || now - rec.asked > ASK_AGAIN_MS;

/** Asks the label system about the chosen labels (by code in capitals, as it answers) and keeps what it says. */
async function describeLabels(chosen: Map<string, LabelRecord>, models: Record<string, LabelModel>, driver: Driver, now: number): Promise<void> {
  if (chosen.size === 0) return;
  const descriptions: LabelDescription[] = await driver.describe([...chosen.values()].map((rec) => rec.code));
  for (const d of descriptions) {
    const rec = chosen.get(d.code.toUpperCase());
    if (!rec) continue;
    if (!d.inThisStore) {
      rec.elsewhere = true;
      continue;
    }
    const model = d.modelId === undefined ? undefined : await driver.modelOf(d.modelId);
    if (model) {
      models[model.id] = model;
      rec.modelId = model.id;
      rec.modelAt = now;
    }
    delete rec.elsewhere;
    const health: Record<string, unknown> = { at: now };
    for (const field of ['battery', 'online', 'lastHeard', 'signal', 'voltage', 'firmware', 'baseStation'] as const) {
      const value = member(d, field);
      if (value !== undefined && value !== null) health[field] = value;
    }
    rec.health = health;
  }
}

// Whether a noted item is this brand's item, without making the text of every label's item.
const isItem = (noted: string, brand: string, itemId: string) =>
  noted.length === brand.length + 1 + itemId.length && noted.charCodeAt(brand.length) === 47 && noted.startsWith(brand) && noted.endsWith(itemId);

function notePrice(rec: LabelRecord, priceMinor: number, brand: string, itemId: string, now: number, day: string | null): void {
  const before = rec.priceMinor;
  if (before === undefined || rec.priceItem === undefined || !isItem(rec.priceItem, brand, itemId)) {
    rec.priceMinor = priceMinor;
    rec.priceItem = `${brand}/${itemId}`;
    delete rec.wasPriceMinor;
    delete rec.priceChangedAt;
    delete rec.priceChangedDay;
  } else if (before !== priceMinor) {
    rec.priceMinor = priceMinor;
    rec.wasPriceMinor = before;
    rec.priceChangedAt = iso(now);
    if (day !== null) rec.priceChangedDay = day;
    else delete rec.priceChangedDay;
  }
}

/** Each bound label's record, made where it has none, into `inOrder` in the bindings' order;
 * answers those due to be described, by code in capitals. */
function recordsOf(loop: LoopState, id: string, records: Map<string, LabelRecord>, bindings: ShelfLabelBinding[], models: Record<string, LabelModel>, asked: number, inOrder: LabelRecord[]): Map<string, LabelRecord> {
  const chosen = new Map<string, LabelRecord>();
  for (const { code } of bindings) {
    let rec = records.get(code);
    if (!rec) {
      rec = { connectionId: id, code };
      records.set(code, rec);
      loop.labels[labelKey(id, code)] = rec;
    }
    inOrder.push(rec);
    if (!describeDue(rec, rec.modelId === undefined ? undefined : models[rec.modelId], asked)) continue;
    const upper = code.toUpperCase();
    if (chosen.has(upper)) continue;
    chosen.set(upper, rec);
    rec.asked = asked;
  }
  return chosen;
}

// The walks of every label of a connection, each a function of its own (kept compiled from pass to
// pass). A record is kept under its own code, and walked by value: a walk of a map's entries makes
// a pair of each.
function dueOf(wanted: Map<string, Wanted>, now: number): Wanted[] {
  const due: Wanted[] = [];
  for (const w of wanted.values()) {
    w.rec.tracked = true;
    if (standingOf(w.rec, w.contentKey, now) === 'due') due.push(w);
  }
  return due;
}

// Every bound label has its record under its code, so as many wanted as records means every record
// is wanted: none is left to free, and each stands as its wanted picture has it. The walks of a
// shelf where every label is bound and pushable then look no code up.
const allWanted = (records: Map<string, LabelRecord>, wanted: Map<string, Wanted>, held: Map<string, Standing>) =>
  held.size === 0 && records.size === wanted.size;

function toFreeOf(records: Map<string, LabelRecord>, wanted: Map<string, Wanted>, held: Map<string, Standing>): LabelRecord[] {
  const toFree: LabelRecord[] = [];
  if (allWanted(records, wanted, held)) return toFree;
  for (const rec of records.values()) if (rec.tracked && !wanted.has(rec.code) && !held.has(rec.code)) toFree.push(rec);
  return toFree;
}

function stand(rec: LabelRecord, standing: Standing | undefined): void {
  if (standing !== undefined) rec.standing = standing;
  else if (rec.standing !== undefined) delete rec.standing;
  if (standing === 'waiting' && rec.lastFailure) rec.standingDetail = rec.lastFailure.state;
  else if (rec.standingDetail !== undefined) delete rec.standingDetail;
}

function standWhere(records: Map<string, LabelRecord>, wanted: Map<string, Wanted>, held: Map<string, Standing>, freed: Set<string>, now: number): void {
  if (freed.size === 0 && allWanted(records, wanted, held)) {
    for (const w of wanted.values()) stand(w.rec, standingOf(w.rec, w.contentKey, now));
    return;
  }
  for (const rec of records.values()) {
    const { code } = rec;
    const w = wanted.get(code);
    stand(rec, held.get(code) ?? (freed.has(code) ? 'item_gone' : w ? standingOf(rec, w.contentKey, now) : undefined));
  }
}

const PUSH_ALONE = decide({ split: false, firstFace: true, secondFace: false, firstBrandRead: true, secondBrandRead: true, modelKnown: true });

// What each bound label of a connection should show in this pass. A class, so that the work
// done for every label is one function kept compiled from pass to pass, not a closure made anew.
class Wanting {
  /** By code: a label bound twice is the later binding's. */
  wanted = new Map<string, Wanted>();
  /** Each binding's entry, in the bindings' order; none where its label is held or freed. */
  private list: (Wanted | undefined)[] = [];
  /** The content keys not known yet, digested together: one digest awaited at a time waits on
   * the event loop once per label, most of a pass over a large shelf. Each with its binding's place. */
  readonly keyed: Promise<[number, Wanted]>[] = [];
  readonly held = new Map<string, Standing>();
  readonly freed = new Set<string>();
  // A shelf has a handful of layouts: each is read, and its face options made, once a pass.
  private readonly layouts = new Map<string, { layout: Layout; options: FaceOptions; design: BlockDesign | undefined }>();
  private kept: ReadonlyMap<string, Wanted> = NOTHING_KEPT;
  private keptList: readonly (Wanted | undefined)[] = [];
  // While every binding so far took, at its own place, the entry it had last pass, the wanted are
  // last pass's map as it stands: a shelf that did not change makes none. The map is made the
  // moment one binding does otherwise.
  private unchanged = false;

  private readonly faces: FaceSource;
  private readonly style: Record<string, unknown>;
  private readonly designs: Record<string, BlockDesign>;
  private readonly day: string | null;

  constructor(
    private readonly id: string,
    private readonly models: Record<string, LabelModel>,
    reads: Reads,
    private readonly now: number,
  ) {
    this.faces = reads.faces;
    this.style = reads.style;
    this.designs = reads.designs;
    this.day = reads.day;
  }

  /** Lets go of what the pass found, the instance itself kept (see `lastWanting`); what it
   * wanted is kept for the next pass. */
  empty(): void {
    keptWanted.set(this.id, { style: this.style, designs: this.designs, byCode: this.wanted, list: this.list });
    this.wanted = new Map();
    this.list = [];
    this.kept = NOTHING_KEPT;
    this.keptList = [];
    this.keyed.length = 0;
    if (this.held.size > 0) this.held.clear();
    if (this.freed.size > 0) this.freed.clear();
    this.layouts.clear();
  }

  /** `records`: each binding's, in the same order. */
  wantAll(bindings: ShelfLabelBinding[], records: LabelRecord[]): void {
    const kept = keptWanted.get(this.id);
    const usable = kept !== undefined && kept.style === this.style && kept.designs === this.designs;
    this.kept = usable ? kept.byCode : NOTHING_KEPT;
    this.keptList = usable ? kept.list : [];
    this.unchanged = usable && kept.list.length === bindings.length && bindings.length > 0;
    for (let i = 0; i < bindings.length; i += 1) this.want(bindings[i]!, records[i]!, i);
    if (this.unchanged && kept) this.wanted = kept.byCode;
  }

  /** The binding's entry put at its place; `again`: the very entry it had there last pass. */
  private put(code: string, w: Wanted | undefined, again: boolean): void {
    if (this.unchanged && !again) {
      this.unchanged = false;
      for (const before of this.list) if (before) this.wanted.set(before.binding.code, before);
    }
    this.list.push(w);
    if (!this.unchanged && w) this.wanted.set(code, w);
  }

  /** The content keys not known when wanted, in place once made. */
  async keysMade(): Promise<void> {
    for (const [i, w] of await Promise.all(this.keyed)) {
      if (this.list[i]?.binding === w.binding) this.list[i] = w;
      if (this.wanted.get(w.binding.code)?.binding === w.binding) this.wanted.set(w.binding.code, w);
    }
  }

  want(binding: ShelfLabelBinding, rec: LabelRecord, i: number): void {
    const { code } = binding;
    const { faces, style, designs } = this;
    const layoutId = binding.layoutId ?? '';
    let drawn = this.layouts.get(layoutId);
    if (!drawn) {
      const parsed = parseLayout(binding.layoutId);
      const design = parsed.design.startsWith('block:') ? designs[parsed.design.slice(6)] : undefined;
      this.layouts.set(layoutId, (drawn = { layout: parsed, options: faceOptions(style, parsed, designs), design }));
    }
    const { layout, options, design } = drawn;
    const first = faces.face(binding.brand, binding.itemId, options);
    const split = binding.split && binding.split !== 'none' && binding.second ? binding.split : null;
    const second = split && binding.second ? faces.face(binding.second.brand, binding.second.itemId, options) : null;
    const model = rec.modelId === undefined ? undefined : this.models[rec.modelId];
    // Most labels show one item of a read catalog on a known model: pushed alone, as `decide` has it.
    const decision = split === null && first !== null && model !== undefined ? PUSH_ALONE : decide({
      split: split !== null,
      firstFace: first !== null,
      secondFace: second !== null,
      firstBrandRead: faces.brandRead(binding.brand),
      secondBrandRead: binding.second ? faces.brandRead(binding.second.brand) : true,
      modelKnown: model !== undefined,
    });
    if (!decision.push) {
      if (decision.free) this.freed.add(code);
      else this.held.set(code, decision.standing === 'no_model' && rec.elsewhere ? 'other_store' : decision.standing);
      return this.put(code, undefined, false);
    }
    if (!first || !model) return this.put(code, undefined, false);
    const withSecond = decision.withSecond && second && split ? { face: second, split } : undefined;
    notePrice(rec, typeof first.priceMinor === 'number' ? first.priceMinor : 0, binding.brand, binding.itemId, this.now, this.day);
    const layoutKey = binding.layoutId ?? 'default';
    const there = this.keptList[i];
    const again = there !== undefined && there.binding.code === code;
    const was = again ? there : this.kept.get(code);
    if (
      was !== undefined &&
      was.contentKey !== '' &&
      was.face === first &&
      was.layoutId === layoutKey &&
      was.design === design &&
      was.model.id === model.id &&
      was.model.widthPx === model.widthPx &&
      was.model.heightPx === model.heightPx &&
      sameSecond(was.second, withSecond)
    ) {
      was.binding = binding;
      was.rec = rec;
      was.model = model;
      was.layout = layout;
      return this.put(code, was, again);
    }
    const keyOfContent = labelContentKeyOf(this.id, code, first, model, layoutKey, style, withSecond, design);
    const w: Wanted = { binding, rec, contentKey: '', face: first, model, layout, layoutId: layoutKey, second: withSecond, design };
    if (typeof keyOfContent === 'string') w.contentKey = keyOfContent;
    // Held in the bindings' order until its key is made.
    else this.keyed.push(keyOfContent.then((made): [number, Wanted] => [i, { ...w, contentKey: made }]));
    this.put(code, w, false);
  }
}

// The last pass's instance, emptied: while one lives, its shape does, and with it the code
// compiled for the label loop. Once none lives, a full collection drops the shape and the next
// pass runs that loop unoptimized until it is compiled again.
const lastWanting: { pass?: Wanting } = {};

async function labelStep(
  deps: PassDeps,
  loop: LoopState,
  connection: Connection,
  records: Map<string, LabelRecord>,
  bindings: ShelfLabelBinding[],
  driver: Driver,
  reads: Reads,
): Promise<void> {
  const id = connection.id;
  const models = (loop.models[id] ??= {});
  // Each bound label's record, made where it has none, and those due to be described.
  const asked = deps.now();
  const inOrder: LabelRecord[] = [];
  const chosen = recordsOf(loop, id, records, bindings, models, asked, inOrder);
  if (chosen.size > 0) await describeLabels(chosen, models, driver, asked);
  const now = deps.now();

  const pass = (lastWanting.pass = new Wanting(id, models, reads, now));
  pass.wantAll(bindings, inOrder);
  if (pass.keyed.length > 0) await pass.keysMade();
  const { wanted, held, freed } = pass;

  // Outcomes of the pushes still pending.
  let outcomesFailure: unknown = null;
  try {
    const read = await driver.outcomes(loop.cursors[id] ?? null);
    if (read.outcomes.length > 0) {
      const byPush = new Map<string, LabelRecord>();
      for (const rec of records.values()) if (rec.pending) byPush.set(rec.pending.pushId, rec);
      for (const outcome of read.outcomes) {
        const rec = byPush.get(outcome.pushId);
        if (!rec?.pending) continue;
        const pushed = rec.pending.inputKey;
        delete rec.pending;
        if (outcome.state === 'delivered') {
          rec.deliveredKey = pushed;
          delete rec.lastFailure;
        } else {
          rec.lastFailure = { state: outcome.state, inputKey: pushed, at: outcome.at, ...(outcome.detail ? { detail: `status ${outcome.detail.status}` } : {}) };
        }
      }
    }
    loop.cursors[id] = read.cursor;
  } catch (failure) {
    outcomesFailure = failure;
  }

  // Plan: each bound label's standing; due ones pushed, labels no longer bound freed.
  const due = dueOf(wanted, now);
  const toFree = toFreeOf(records, wanted, held);

  const failures: string[] = [];
  const started: LabelRecord[] = [];
  for (const { binding, rec, contentKey, face, model, layout, second, design } of due) {
    // Members set one by one: a picture has no member left undefined.
    const picture: Picture = { face, model, layout, style: reads.style };
    if (second) picture.second = second;
    if (design) picture.design = design;
    try {
      const png = await deps.draw(picture);
      const { pushId } = await driver.show(binding.code, picture.model, png);
      rec.pending = { pushId, inputKey: contentKey, at: iso(deps.now()) };
      if (rec.deliveredKey !== contentKey) delete rec.deliveredKey;
      started.push(rec);
    } catch (failure) {
      delete rec.pending;
      rec.lastFailure = { state: 'offline', inputKey: contentKey, at: iso(deps.now()), detail: messageOf(failure) };
      failures.push(`${binding.code} ${messageOf(failure)}`);
    }
  }
  for (const rec of toFree) {
    try {
      await driver.clear(rec.code);
      untrack(rec);
    } catch (failure) {
      failures.push(`${rec.code} ${messageOf(failure)}`);
    }
  }
  const month = started.length > 0 ? iso(now).slice(0, 7) : '';
  for (const rec of started) {
    rec.pushCount = rec.pushMonth === month && rec.pushCount !== undefined ? rec.pushCount + 1 : 1;
    rec.pushMonth = month;
  }

  // The connection's standing, recomputed: a label held or freed stands so whatever a second
  // binding of its code wanted; a label no longer bound has none.
  standWhere(records, wanted, held, freed, deps.now());
  pass.empty();

  for (const line of failures) deps.log(`shelf labels: ${line}`);
  if (outcomesFailure !== null) throw outcomesFailure;
}
