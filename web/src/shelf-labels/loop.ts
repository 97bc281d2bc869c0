// One pass of the label service: what every bound label should show, pushed where it is due,
// freed where its binding is gone, and the standing list published at the end. Everything the
// pass reaches (the store, the commands, the drivers, the drawing) comes in through `PassDeps`, so
// the tests run it against a fake label system and a clock they move.
import type { ShelfLabelBinding, ShelfLabelStanding, ShelfLabelStandingRow } from '../generated/records';
import { isObject, member } from '../platform/guards';
import { store } from '../store';
import type { Driver, LabelDescription, LabelModel } from './driver';
import { labelContentKey, parseLayout, type BlockDesign, type FaceOptions, type KeyInputs, type Layout, type Split } from './faces';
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

export interface PriceEntry {
  priceMinor: number;
  item: string;
  was?: number;
  at?: string;
  day?: string;
}

export interface LoopState {
  state: Record<string, LabelState>;
  cursors: Record<string, string | null>;
  models: Record<string, Record<string, { model: LabelModel; at: number }>>;
  standing: Record<string, { standing: Standing; detail?: string }>;
  problems: Record<string, Problem>;
  health: Record<string, Record<string, unknown>>;
  asked: Record<string, number>;
  elsewhere: Record<string, boolean>;
  prices: Record<string, PriceEntry>;
  pushes: Record<string, { month: string; count: number }>;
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

// The stored members of the loop state are the service's own writing: taken as stored, each
// entry only where it is an object (a hand-edited store loses what it broke, not the rest). Kept
// in place rather than copied: a large shelf's state is read on every pass.
function pruned<T>(value: Record<string, unknown>, keep: (entry: unknown) => entry is T): value is Record<string, T> {
  // No list of a large shelf's keys is made to walk them; a member deleted in the walk is allowed.
  for (const key in value) if (!keep(value[key])) delete value[key];
  return true;
}
function record<T>(value: unknown, keep: (entry: unknown) => entry is T): Record<string, T> {
  return isObject(value) && pruned(value, keep) ? value : {};
}

/** The loop state as stored; anything unreadable starts empty. */
export function readLoopState(value: unknown): LoopState {
  const v = isObject(value) ? value : {};
  return {
    state: record(v.state, (e): e is LabelState => isObject(e) && typeof e.connectionId === 'string' && typeof e.code === 'string'),
    cursors: record(v.cursors, (e): e is string | null => e === null || typeof e === 'string'),
    models: record(v.models, (e): e is Record<string, { model: LabelModel; at: number }> => isObject(e)),
    standing: record(v.standing, (e): e is { standing: Standing } => isObject(e) && typeof e.standing === 'string'),
    problems: record(v.problems, (e): e is Problem => isObject(e) && typeof e.at === 'number' && typeof e.fingerprint === 'string'),
    health: record(v.health, isObject),
    asked: record(v.asked, (e): e is number => typeof e === 'number'),
    elsewhere: record(v.elsewhere, (e): e is boolean => typeof e === 'boolean'),
    prices: record(v.prices, (e): e is PriceEntry => isObject(e) && typeof e.priceMinor === 'number'),
    pushes: record(v.pushes, (e): e is { month: string; count: number } => isObject(e) && typeof e.month === 'string'),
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
const inConnection = (key: string, prefix: string) => key.startsWith(prefix);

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

/** The standing list as published: a failing connection's labels "offline" since its last failure. */
export function standingList(loop: LoopState, at: string): ShelfLabelStanding {
  const labels: ShelfLabelStandingRow[] = [];
  for (const [key, entry] of Object.entries(loop.standing)) {
    const slash = key.indexOf('/');
    const connectionId = key.slice(0, slash);
    const code = key.slice(slash + 1);
    const problem = loop.problems[connectionId];
    labels.push(problem ? { connectionId, code, state: 'offline', since: iso(problem.at) } : { connectionId, code, state: entry.standing });
  }
  return { at, labels };
}

/** One pass: always saves the loop state and publishes the standing, whatever failed. */
export async function runPass(deps: PassDeps): Promise<LoopState> {
  const loop = readLoopState(await deps.load(LOOP_KEY).catch(() => undefined));
  try {
    const resend = await deps.load(RESEND_KEY).catch(() => undefined);
    if (Array.isArray(resend) && resend.length > 0) {
      await deps.save(RESEND_KEY, []);
      for (const key of resend) {
        if (typeof key !== 'string') continue;
        const entry = loop.state[key];
        if (entry) loop.state[key] = { connectionId: entry.connectionId, code: entry.code };
      }
    }
    if (await deps.moduleOn()) {
      const [connections, bindings, faces, style, designs] = await Promise.all([
        deps.connections(),
        deps.bindings(),
        deps.faces(),
        deps.style(),
        deps.designs(),
      ]);
      for (const connection of connections)
        await connectionStep(deps, loop, connection, bindings.filter((b) => b.connectionId === connection.id), faces, style, designs);
      const configured = new Set(connections.map((c) => c.id));
      for (const key of Object.keys(loop.standing)) if (!configured.has(key.slice(0, key.indexOf('/')))) delete loop.standing[key];
      for (const id of Object.keys(loop.problems)) if (!configured.has(id)) delete loop.problems[id];
      delete loop.lastError;
    }
  } catch (failure) {
    loop.lastError = messageOf(failure);
    deps.log(`shelf labels: ${loop.lastError}`);
  }
  const end = iso(deps.now());
  loop.lastTickAt = end;
  await deps.save(LOOP_KEY, loop).catch((failure: unknown) => deps.log(`shelf labels: ${messageOf(failure)}`));
  await deps.publish(standingList(loop, end)).catch((failure: unknown) => deps.log(`shelf labels: ${messageOf(failure)}`));
  return loop;
}

async function connectionStep(
  deps: PassDeps,
  loop: LoopState,
  connection: Connection,
  bindings: ShelfLabelBinding[],
  faces: FaceSource,
  style: Record<string, unknown>,
  designs: Record<string, BlockDesign>,
): Promise<void> {
  const built = await deps.driver(connection);
  if (!built) return;
  const now = deps.now();
  const problem = loop.problems[connection.id];
  if (!mayRetry(problem, built.fingerprint, now)) return;
  if (problem) {
    // Labels the outage failed are pushed again as soon as the connection is tried again.
    for (const entry of Object.values(loop.state)) {
      const failure = entry.lastFailure;
      if (entry.connectionId === connection.id && failure?.state === 'offline' && failure.detail !== undefined && Date.parse(failure.at) >= problem.at - OUTAGE_MARGIN_MS)
        delete entry.lastFailure;
    }
  }
  try {
    await labelStep(deps, loop, connection, bindings, built.driver, faces, style, designs);
    delete loop.problems[connection.id];
  } catch (failure) {
    const message = messageOf(failure);
    loop.problems[connection.id] = nextProblem(problem, message, classify(failure), built.fingerprint, deps.now());
    deps.log(`shelf labels: ${connection.name}: ${message}`);
  }
}

interface Wanted {
  binding: ShelfLabelBinding;
  key: string;
  contentKey: string;
  picture: Picture;
}

async function describeLabels(deps: PassDeps, loop: LoopState, connection: Connection, bindings: ShelfLabelBinding[], driver: Driver): Promise<void> {
  const now = deps.now();
  const models = (loop.models[connection.id] ??= {});
  const chosen: string[] = [];
  for (const binding of bindings) {
    const key = labelKey(connection.id, binding.code);
    const known = models[binding.code.toUpperCase()];
    const asked = loop.asked[key];
    const due = known && loop.health[key] ? now - known.at > MODEL_FRESH_MS : asked === undefined || now - asked > ASK_AGAIN_MS;
    if (!due || chosen.includes(binding.code)) continue;
    chosen.push(binding.code);
    loop.asked[key] = now;
  }
  if (chosen.length === 0) return;
  const descriptions: LabelDescription[] = await driver.describe(chosen);
  for (const d of descriptions) {
    const key = labelKey(connection.id, d.code);
    if (!d.inThisStore) {
      loop.elsewhere[key] = true;
      continue;
    }
    const model = d.modelId === undefined ? undefined : await driver.modelOf(d.modelId);
    if (model) models[d.code.toUpperCase()] = { model, at: now };
    delete loop.elsewhere[key];
    const health: Record<string, unknown> = { at: now };
    for (const field of ['battery', 'online', 'lastHeard', 'signal', 'voltage', 'firmware', 'baseStation'] as const) {
      const value = member(d, field);
      if (value !== undefined && value !== null) health[field] = value;
    }
    loop.health[key] = health;
  }
}

function notePrice(loop: LoopState, key: string, priceMinor: number, item: string, now: number, day: string | null): void {
  const before = loop.prices[key];
  if (!before || before.item !== item) loop.prices[key] = { priceMinor, item };
  else if (before.priceMinor !== priceMinor)
    loop.prices[key] = { priceMinor, item, was: before.priceMinor, at: iso(now), ...(day !== null ? { day } : {}) };
}

async function labelStep(
  deps: PassDeps,
  loop: LoopState,
  connection: Connection,
  bindings: ShelfLabelBinding[],
  driver: Driver,
  faces: FaceSource,
  style: Record<string, unknown>,
  designs: Record<string, BlockDesign>,
): Promise<void> {
  const id = connection.id;
  await describeLabels(deps, loop, connection, bindings, driver);
  const day = await deps.businessDate().catch(() => null);
  const now = deps.now();

  const wanted = new Map<string, Wanted>();
  // The content keys not known yet are digested together: one digest awaited at a time waits on
  // the event loop once per label, most of a pass over a large shelf.
  const keyed: Promise<Wanted>[] = [];
  const held = new Map<string, Standing>();
  const freed = new Set<string>();
  // A shelf has a handful of layouts: each is read, and its face options made, once a pass.
  const layouts = new Map<string, { layout: Layout; options: FaceOptions }>();
  const models = loop.models[id];
  for (const binding of bindings) {
    const key = labelKey(id, binding.code);
    const layoutId = binding.layoutId ?? '';
    let drawn = layouts.get(layoutId);
    if (!drawn) {
      const parsed = parseLayout(binding.layoutId);
      layouts.set(layoutId, (drawn = { layout: parsed, options: faceOptions(style, parsed, designs) }));
    }
    const { layout, options } = drawn;
    const first = faces.face(binding.brand, binding.itemId, options);
    const split = binding.split && binding.split !== 'none' && binding.second ? binding.split : null;
    const second = split && binding.second ? faces.face(binding.second.brand, binding.second.itemId, options) : null;
    const model = models?.[binding.code.toUpperCase()]?.model;
    const decision = decide({
      split: split !== null,
      firstFace: first !== null,
      secondFace: second !== null,
      firstBrandRead: faces.brandRead(binding.brand),
      secondBrandRead: binding.second ? faces.brandRead(binding.second.brand) : true,
      modelKnown: model !== undefined,
    });
    if (!decision.push) {
      if (decision.free) freed.add(key);
      else held.set(key, decision.standing === 'no_model' && loop.elsewhere[key] ? 'other_store' : decision.standing);
      continue;
    }
    if (!first || !model) continue;
    const design = layout.design.startsWith('block:') ? designs[layout.design.slice(6)] : undefined;
    // Members set one by one, not spread in: each spread is an object made and dropped per label.
    const picture: Picture = { face: first, model, layout, style };
    if (decision.withSecond && second && split) picture.second = { face: second, split };
    if (design) picture.design = design;
    notePrice(loop, key, typeof first.priceMinor === 'number' ? first.priceMinor : 0, `${binding.brand}/${binding.itemId}`, now, day);
    const inputs: KeyInputs = {
      face: first,
      model: { id: model.id, widthPx: model.widthPx, heightPx: model.heightPx },
      layoutId: binding.layoutId ?? 'default',
      style,
    };
    if (picture.second) inputs.second = picture.second;
    if (design) inputs.design = design;
    const keyOfContent = labelContentKey(key, inputs);
    if (typeof keyOfContent === 'string') wanted.set(key, { binding, key, contentKey: keyOfContent, picture });
    else {
      // Holds the label's place in the bindings' order until its key is made.
      wanted.set(key, { binding, key, contentKey: '', picture });
      keyed.push(keyOfContent.then((made) => ({ binding, key, contentKey: made, picture })));
    }
  }
  for (const w of await Promise.all(keyed)) if (wanted.get(w.key)?.binding === w.binding) wanted.set(w.key, w);

  // Outcomes of the pushes still pending.
  let outcomesFailure: unknown = null;
  try {
    const read = await driver.outcomes(loop.cursors[id] ?? null);
    const byPush = new Map<string, LabelState>();
    for (const entry of Object.values(loop.state)) if (entry.connectionId === id && entry.pending) byPush.set(entry.pending.pushId, entry);
    for (const outcome of read.outcomes) {
      const entry = byPush.get(outcome.pushId);
      if (!entry?.pending) continue;
      const pushed = entry.pending.inputKey;
      delete entry.pending;
      if (outcome.state === 'delivered') {
        entry.deliveredKey = pushed;
        delete entry.lastFailure;
      } else {
        entry.lastFailure = { state: outcome.state, inputKey: pushed, at: outcome.at, ...(outcome.detail ? { detail: `status ${outcome.detail.status}` } : {}) };
      }
    }
    loop.cursors[id] = read.cursor;
  } catch (failure) {
    outcomesFailure = failure;
  }

  // Plan: each bound label's standing; due ones pushed, entries no longer bound freed.
  const due: Wanted[] = [];
  for (const w of wanted.values()) {
    const entry = (loop.state[w.key] ??= { connectionId: id, code: w.binding.code });
    if (standingOf(entry, w.contentKey, now) === 'due') due.push(w);
  }
  const prefix = `${id}/`;
  const toFree = Object.keys(loop.state).filter((key) => inConnection(key, prefix) && !wanted.has(key) && !held.has(key));

  const failures: string[] = [];
  const started: string[] = [];
  for (const w of due) {
    const entry = loop.state[w.key];
    if (!entry) continue;
    try {
      const png = await deps.draw(w.picture);
      const { pushId } = await driver.show(w.binding.code, w.picture.model, png);
      entry.pending = { pushId, inputKey: w.contentKey, at: iso(deps.now()) };
      if (entry.deliveredKey !== w.contentKey) delete entry.deliveredKey;
      started.push(w.key);
    } catch (failure) {
      delete entry.pending;
      entry.lastFailure = { state: 'offline', inputKey: w.contentKey, at: iso(deps.now()), detail: messageOf(failure) };
      failures.push(`${w.binding.code} ${messageOf(failure)}`);
    }
  }
  for (const key of toFree) {
    const entry = loop.state[key];
    if (!entry) continue;
    try {
      await driver.clear(entry.code);
      delete loop.state[key];
    } catch (failure) {
      failures.push(`${entry.code} ${messageOf(failure)}`);
    }
  }
  const month = iso(now).slice(0, 7);
  for (const key of started) {
    const before = loop.pushes[key];
    loop.pushes[key] = before && before.month === month ? { month, count: before.count + 1 } : { month, count: 1 };
  }

  // The connection's standing, recomputed.
  for (const key of Object.keys(loop.standing)) if (inConnection(key, prefix)) delete loop.standing[key];
  const later = deps.now();
  for (const w of wanted.values()) {
    const entry = loop.state[w.key];
    if (!entry) continue;
    const standing = standingOf(entry, w.contentKey, later);
    loop.standing[w.key] = standing === 'waiting' && entry.lastFailure ? { standing, detail: entry.lastFailure.state } : { standing };
  }
  for (const key of freed) loop.standing[key] = { standing: 'item_gone' };
  for (const [key, standing] of held) loop.standing[key] = { standing };

  for (const line of failures) deps.log(`shelf labels: ${line}`);
  if (outcomesFailure !== null) throw outcomesFailure;
}
