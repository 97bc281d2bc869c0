// The master's feeds to and from the paired back office: guests, their finished orders, loyalty,
// purchasing and hours worked go up item by item through `backoffice_request`; what the back
// office changed comes down through the apply commands. Every feed keeps its place in the page
// store after each item, so a feed stopped by an unreachable back office carries on where it
// stopped at the next run.
import { invoke } from '../ipc';
import { logger } from '../logger';
import { onEvent, readSettings } from '../platform/client';
import { isObject, member } from '../platform/guards';
import { standardDigits } from '../format/money';
import { writeSettingEntries, type SettingEntry } from '../platform/settings';
import { commands } from '../generated/bindings';
import type { Event } from '../generated/records';
import { store } from '../store';
import { backofficeStatus, failureMessage, parsed, pushOutcome, relay, type BackofficeStatus, type Outcome, type Relayed } from './client';

export const PAGE = 100;

type Cursor = { epoch: number; seq: number };
type Item = Record<string, unknown>;

/** How one feed run ended, with what it sent and what it wrote. */
export type FeedRun = {
  feed: string;
  sent: number;
  refused: number;
  received: number;
  /** Set when a retryable answer stopped the feed: it carries on at the next run. */
  waiting?: string;
  /** Set when a read or write of this venue failed. */
  error?: string;
};

class Stop extends Error {
  constructor(readonly waiting: boolean, reason: string) {
    super(reason);
  }
}
const waitFor = (reason: string) => new Stop(true, reason);
const failWith = (reason: string) => new Stop(false, reason);

const isRecord = (v: unknown): v is Item => isObject(v) && !Array.isArray(v);
const text = (v: unknown): string | null => (typeof v === 'string' ? v : null);
const integer = (v: unknown): number | null => (typeof v === 'number' && Number.isInteger(v) ? v : null);
const log = (line: string) => {
  logger.info(line).catch(() => undefined);
};

/** A command's answer, or the failure as a stop of the feed with `failed`. */
async function ask<T = unknown>(cmd: string, args: Record<string, unknown>, failed: string): Promise<T> {
  try {
    return await invoke<T>(cmd, args);
  } catch (thrown) {
    log(`[sync] ${cmd}: ${failureMessage(thrown, 'failed')}`);
    throw failWith(failed);
  }
}

// ---- cursors ---------------------------------------------------------------------------------

/** A push cursor as stored ("epoch:seq"); anything else reads as the start of the log. */
export function cursorOf(value: unknown): Cursor {
  const m = typeof value === 'string' ? /^(-?\d+):(-?\d+)$/.exec(value) : null;
  return m ? { epoch: Number(m[1]), seq: Number(m[2]) } : { epoch: 0, seq: 0 };
}

const pullCursorOf = (value: unknown) => {
  const n = typeof value === 'number' ? value : typeof value === 'string' ? Number(value) : NaN;
  return Number.isFinite(n) ? Math.max(0, Math.floor(n)) : 0;
};

// ---- the outbox and pull loops ---------------------------------------------------------------

const erasedNoted = new Set<string>();

/** Counts a refused item, and says once per feed and guest that the back office erased them. */
function refused(run: FeedRun, reason: string, customerId: unknown, what: string): void {
  run.refused += 1;
  if (reason === 'CUSTOMER_ERASED' || reason.startsWith('CUSTOMER_ERASED:')) {
    const key = `${run.feed}\u0000${String(customerId ?? '')}`;
    if (!erasedNoted.has(key)) {
      erasedNoted.add(key);
      log(`[sync] ${run.feed}: the backoffice erased this guest; their queued updates are skipped`);
    }
    return;
  }
  log(`[sync] ${run.feed}: the backoffice refused ${what}: ${reason}`);
}

/**
 * Sends one outcome's worth: ok counts, refused is logged and passed, retryable stops the feed
 * before the item.
 */
function settle(run: FeedRun, outcome: Outcome, customerId: unknown, what: string): void {
  if (outcome.kind === 'retryable') throw waitFor(outcome.reason);
  if (outcome.kind === 'ok') run.sent += 1;
  else refused(run, outcome.reason, customerId, what);
}

/**
 * Pages the feed's outbox 100 at a time after its stored cursor, hands each item to `send` and
 * stores the item's place once the back office answered it; a full page asks again from there.
 */
async function pushOutbox<T>(key: string, page: (after: Cursor) => Promise<readonly T[]>, place: (item: T) => Cursor, send: (item: T) => Promise<void>): Promise<void> {
  let after = cursorOf(await store.getItem(key));
  for (;;) {
    const items = await page(after);
    const from = after;
    for (const item of items) {
      await send(item);
      after = place(item);
      await store.setItem(key, `${after.epoch}:${after.seq}`);
    }
    if (items.length < PAGE) return;
    // A full page that did not move the place would be asked for again and again.
    if (after.epoch < from.epoch || (after.epoch === from.epoch && after.seq <= from.seq)) throw failWith('the log could not be read');
  }
}

type ChangesPage = { changes: Item[]; cursor: number; more: boolean };

/** A changes page as the client reads it: retryable and refused as a push, malformed changes dropped. */
export function changesPage(reply: Relayed, keep: (change: Item) => Item | null): ChangesPage | Outcome {
  const outcome = pushOutcome(reply);
  if (outcome.kind !== 'ok') return outcome;
  const body = parsed(reply.body);
  const changes = member(body, 'changes');
  const cursor = member(body, 'cursor');
  if (!Array.isArray(changes) || typeof cursor !== 'number') return { kind: 'refused', reason: 'SCHEMA_MISMATCH: the changes page is not one' };
  const kept = changes.flatMap((c) => {
    if (!isRecord(c)) return [];
    const one = keep(c);
    return one ? [one] : [];
  });
  return { changes: kept, cursor, more: member(body, 'more') === true };
}

/** Asks the changes feed after its stored cursor, writes each page through `apply`, repeats while there is more. */
async function pullChanges(run: FeedRun, key: string, path: string, keep: (change: Item) => Item | null,
                           apply: { cmd: string; args?: Item; unwritten: string }): Promise<void> {
  for (;;) {
    const cursor = pullCursorOf(await store.getItem(key));
    const page = changesPage(await relay('GET', `${path}?cursor=${cursor}`), keep);
    if ('kind' in page) throw page.kind === 'retryable' ? waitFor(page.reason) : failWith('reason' in page ? page.reason : '');
    if (page.changes.length > 0) {
      const written = await ask(apply.cmd, { ...apply.args, changes: page.changes }, apply.unwritten);
      run.received += typeof written === 'number' ? written : 0;
    }
    await store.setItem(key, page.cursor);
    if (!page.more) return;
    // More, from a cursor that did not move on, would be the same page again.
    if (page.cursor <= cursor) throw failWith('SCHEMA_MISMATCH: the changes page does not move on');
  }
}

const segment = (id: unknown) => encodeURIComponent(String(id ?? ''));
const put = (path: string, body: unknown) => relay('PUT', path, body);

// ---- switches --------------------------------------------------------------------------------

/** What decides whether each feed may run now. */
export type Switches = {
  status: BackofficeStatus;
  customers: boolean;
  customerOrders: boolean;
  loyalty: boolean;
  purchasing: string | null;
  labour: boolean;
};

const offers = (status: BackofficeStatus, feature: string) => isRecord(status.capabilities[feature]);

/** The feeds the back office offers and the venue has handed over; null when this master is not paired. */
export async function readSwitches(): Promise<Switches | null> {
  const status = await backofficeStatus();
  if (!status?.paired) return null;
  const read = await readSettings(['customers.source', 'loyalty.source', 'purchasing.authority', 'purchasing.scope', 'timeclock.enabled']).catch(() => null);
  const customers = read?.['customers.source'];
  const loyalty = read?.['loyalty.source'];
  const scope = read?.['purchasing.scope'];
  const customersOn = offers(status, 'customers') && customers === 'backoffice';
  const served = status.purchasingScope;
  return {
    status,
    customers: customersOn,
    customerOrders: customersOn && offers(status, 'customerOrders'),
    loyalty: offers(status, 'loyalty') && offers(status, 'customers') && loyalty === 'backoffice' && customers === 'backoffice',
    purchasing: offers(status, 'purchasing') && served && read?.['purchasing.authority'] === 'backoffice' && scope === served ? served : null,
    labour: offers(status, 'labour') && read?.['timeclock.enabled'] === true,
  };
}

async function running(feed: string, body: (run: FeedRun) => Promise<void>): Promise<FeedRun> {
  const run: FeedRun = { feed, sent: 0, refused: 0, received: 0 };
  try {
    await body(run);
  } catch (thrown) {
    if (thrown instanceof Stop && thrown.waiting) run.waiting = thrown.message;
    else run.error = thrown instanceof Error ? thrown.message : String(thrown);
  }
  return run;
}

// ---- customers -------------------------------------------------------------------------------

/** The guest an event is about, when it names one. */
function guestOf(event: Event): string | null {
  switch (event.type) {
    case 'customer.created':
    case 'customer.updated':
    case 'customer.archived':
    case 'customer.erased':
    case 'loyalty.member_enrolled':
    case 'loyalty.member_left':
    case 'loyalty.member_code_set':
    case 'loyalty.earned':
    case 'loyalty.reversed':
    case 'loyalty.adjusted':
    case 'loyalty.expired':
      return event.payload.customerId;
    default:
      return null;
  }
}

const eventPlace = (event: Event): Cursor => ({ epoch: event.epoch, seq: event.seq });

/** The items of an outbox answered in a form this build does not type yet, each with its place. */
async function itemPage(answer: Promise<unknown>): Promise<Item[]> {
  const items = await answer;
  if (!Array.isArray(items)) throw failWith('the log could not be read');
  return items.filter((i): i is Item => isRecord(i) && typeof i.epoch === 'number' && typeof i.seq === 'number');
}
const itemPlace = (item: Item): Cursor => ({ epoch: Number(item.epoch), seq: Number(item.seq) });

/** The body of one customer event as the back office takes it. */
export function customerEventBody(event: Event): Item {
  const head = { type: event.type, customerId: guestOf(event), stamp: event.createdAt };
  if (event.type === 'customer.erased') return head;
  if (event.type === 'customer.archived') return { ...head, archived: event.payload.archived === true };
  if (event.type === 'customer.created' || event.type === 'customer.updated') return { ...head, fields: isRecord(event.payload.fields) ? event.payload.fields : {} };
  return { ...head, fields: {} };
}

type EventOutbox = (cursor: { afterEpoch: number; afterSeq: number; limit: number }) => Promise<{ status: 'ok'; data: Event[] } | { status: 'error'; error: unknown }>;

/** The outbox loop over an outbox of whole events; an unreadable page stops the feed. */
function pushEvents(key: string, outbox: EventOutbox, send: (event: Event) => Promise<void>): Promise<void> {
  return pushOutbox(key, async (after) => {
    const page = await outbox({ afterEpoch: after.epoch, afterSeq: after.seq, limit: PAGE }).catch((thrown: unknown) => ({ status: 'error' as const, error: thrown }));
    if (page.status === 'error') throw failWith('the log could not be read');
    return page.data;
  }, eventPlace, send);
}

function customerChange(c: Item): Item | null {
  const seq = c.seq;
  if (c.kind === 'record' && isRecord(c.record)) {
    return { kind: 'record', customerId: c.record.customerId, fields: c.record.fields, archived: c.record.archived === true, revision: seq };
  }
  if (c.kind === 'merged' && text(c.mergedInto) !== null) return { kind: 'merged', customerId: c.customerId, mergedInto: c.mergedInto, revision: seq };
  if (c.kind === 'erased' && text(c.customerId)) return { kind: 'erased', customerId: c.customerId, revision: seq };
  return null;
}

export function runCustomersFeed(): Promise<FeedRun> {
  return running('customers', async (run) => {
    await pushEvents('sync_customers_pushed', commands.customersOutbox, async (event) => {
      settle(run, pushOutcome(await put(`/v2/customers/events/${segment(event.eventId)}`, customerEventBody(event))), guestOf(event), `event ${event.eventId}`);
    });
    await pullChanges(run, 'sync_customers_cursor', '/v2/customers/changes', customerChange,
      { cmd: 'customers_apply_sync', unwritten: 'the pulled customers could not be written' });
  });
}

// ---- customer orders -------------------------------------------------------------------------

/** The venue's money stamp for an order that carries none: the served digits, else the currency's own. */
export async function venueMoney(): Promise<{ currency: string | null; digits: number | null }> {
  const read = await readSettings(['venue.currency', 'venue.currencyDigits']).catch(() => null);
  const currency = read?.['venue.currency'];
  const digits = read?.['venue.currencyDigits'];
  const code = typeof currency === 'string' && /^[A-Z]{3}$/.test(currency) ? currency : null;
  const served = integer(digits);
  return { currency: code, digits: served !== null && served >= 0 ? served : code ? standardDigits(code) : null };
}

/** The body of one finished guest order; an unstamped order takes the venue's currency and its digits. */
export function customerOrderBody(summary: Item, revision: unknown, venue: { currency: string | null; digits: number | null }): Item {
  const stamped = text(summary.currency);
  const currency = stamped ?? venue.currency;
  const digits = integer(summary.currencyDigits)
    ?? (stamped ? standardDigits(stamped) : venue.digits ?? (currency ? standardDigits(currency) : 2));
  const lines = Array.isArray(summary.lines) ? summary.lines : [];
  return {
    customerId: summary.customerId,
    businessDate: summary.businessDate,
    closedAt: summary.closedAt,
    channel: summary.channel,
    status: summary.status,
    currency,
    currencyDigits: digits,
    totalMinor: summary.totalMinor,
    discountMinor: summary.discountMinor,
    refundedMinor: summary.refundedMinor,
    revision,
    lines: lines.map((l) => ({
      productId: text(member(l, 'productId')) || null,
      name: member(l, 'name'),
      quantity: member(l, 'quantity'),
      lineTotalMinor: member(l, 'lineTotalMinor'),
    })),
  };
}

export function runCustomerOrdersFeed(): Promise<FeedRun> {
  return running('customer orders', async (run) => {
    const venue = await venueMoney();
    await pushOutbox('sync_customer_orders_pushed',
      (after) => itemPage(ask('customer_orders_due', { afterEpoch: after.epoch, afterSeq: after.seq, limit: PAGE }, 'the log could not be read')), itemPlace,
      async (due) => {
        const summary = await ask('customer_order_summary', { orderId: due.orderId }, 'an order could not be read');
        if (!isRecord(summary)) return;
        const outcome = pushOutcome(await put(`/v2/customers/orders/${segment(due.orderId)}`, customerOrderBody(summary, due.revision, venue)));
        settle(run, outcome, summary.customerId, `order ${String(due.orderId)}`);
      });
  });
}

// ---- loyalty ---------------------------------------------------------------------------------

type Push = { path: string; body: Item };

/** The one or two items a loyalty event goes up as, in order. */
export function loyaltyItems(event: Event): Push[] {
  const stamp = event.createdAt;
  const asMember = (body: Item): Push => ({ path: `/v2/loyalty/members/${segment(event.eventId)}`, body });
  const entry = (id: string, body: Item): Push => ({ path: `/v2/loyalty/entries/${segment(id)}`, body });
  switch (event.type) {
    case 'loyalty.member_enrolled': {
      const p = event.payload;
      return [asMember({ type: 'enrolled', customerId: p.customerId, programId: p.programId, stamp, code: p.code ?? null, consentMethod: p.consentMethod })];
    }
    case 'loyalty.member_code_set': {
      const p = event.payload;
      return [asMember({ type: 'code_set', customerId: p.customerId, programId: p.programId, stamp, code: p.code ?? null })];
    }
    case 'loyalty.member_left': {
      const p = event.payload;
      const who = { customerId: p.customerId, programId: p.programId };
      const left = asMember({ type: 'left', ...who, stamp });
      return p.forfeited > 0
        ? [entry(p.entryId, { kind: 'expired', ...who, stamp, units: -p.forfeited, businessDate: p.businessDate }), left]
        : [left];
    }
    case 'loyalty.earned':
    case 'loyalty.reversed':
    case 'loyalty.adjusted':
    case 'loyalty.expired': {
      const p = event.payload;
      const orderRef = 'orderId' in p && p.orderId ? { orderRef: p.orderId } : {};
      return [entry(p.entryId, {
        kind: event.type.slice('loyalty.'.length),
        customerId: p.customerId,
        programId: p.programId,
        stamp,
        units: p.units,
        businessDate: p.businessDate,
        ...orderRef,
      })];
    }
    default:
      return [];
  }
}

type Counters = Record<string, number>;

async function readCounters(): Promise<Counters> {
  const held = await store.getItem('sync_loyalty_holds');
  const value = typeof held === 'string' ? parsed(held) : held;
  if (!isRecord(value)) return {};
  return Object.fromEntries(Object.entries(value).filter((e): e is [string, number] => integer(e[1]) !== null));
}

/**
 * Reports the settled reward holds: a back-office hold released before anything went up is
 * released there; otherwise each change of state goes up as an entry, the hold's id the first
 * time and the id, ":" and the counter after that, so a redemption undone and redone reaches the
 * back office as distinct entries.
 */
async function pushHolds(run: FeedRun): Promise<void> {
  const holds = await ask('loyalty_settled_holds', {}, 'the holds could not be read');
  if (!Array.isArray(holds)) throw failWith('the holds could not be read');
  const counters = await readCounters();
  const keep = () => store.setItem('sync_loyalty_holds', { ...counters });
  for (const hold of holds) {
    if (!isRecord(hold) || typeof hold.holdId !== 'string') continue;
    const id = hold.holdId;
    const counter = counters[id] ?? 0;
    const redeemed = hold.state === 'redeemed';
    if (hold.backofficeHold === true && !redeemed && counter === 0) {
      const outcome = pushOutcome(await relay('DELETE', `/v2/loyalty/holds/${segment(id)}`));
      if (outcome.kind === 'retryable') throw waitFor(outcome.reason);
      counters[id] = -1;
      await keep();
      continue;
    }
    if (counter < 0 || (counter % 2 === 1) === redeemed) continue;
    const cost = typeof hold.cost === 'number' ? hold.cost : 0;
    const entryId = counter === 0 ? id : `${id}:${counter}`;
    const outcome = pushOutcome(await put(`/v2/loyalty/entries/${segment(entryId)}`, {
      kind: redeemed ? 'redeemed' : 'released',
      customerId: hold.customerId,
      programId: hold.programId,
      stamp: hold.createdAt,
      units: redeemed ? -cost : cost,
      businessDate: hold.businessDate,
      orderRef: hold.orderId,
    }));
    settle(run, outcome, hold.customerId, `hold ${entryId}`);
    if (outcome.kind === 'ok') {
      counters[id] = counter + 1;
      await keep();
    }
  }
}

function loyaltyChange(c: Item): Item | null {
  if (c.kind === 'member' && isRecord(c.member)) {
    const m = c.member;
    return { kind: 'member', customerId: m.customerId, programId: m.programId, code: text(m.code), enrolledAt: m.enrolledAt, leftAt: text(m.leftAt), originVenue: text(m.originVenue), revision: c.seq };
  }
  if (c.kind === 'entry' && isRecord(c.entry) && integer(c.entry.units) !== null) {
    const e = c.entry;
    return { kind: 'entry', entryId: e.id, customerId: e.customerId, programId: e.programId, entryKind: e.kind, units: e.units, businessDate: e.businessDate, originVenue: text(e.originVenue), revision: c.seq };
  }
  return null;
}

export function runLoyaltyFeed(): Promise<FeedRun> {
  return running('loyalty', async (run) => {
    await pushEvents('sync_loyalty_pushed', commands.loyaltyOutbox, async (event) => {
      for (const item of loyaltyItems(event)) settle(run, pushOutcome(await put(item.path, item.body)), guestOf(event), `event ${event.eventId}`);
    });
    await pushHolds(run);
    await pullChanges(run, 'sync_loyalty_cursor', '/v2/loyalty/changes', loyaltyChange,
      { cmd: 'loyalty_apply_sync', unwritten: 'the pulled loyalty could not be written' });
  });
}

// ---- purchasing ------------------------------------------------------------------------------

const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const orNull = (v: unknown) => (v === undefined ? null : v);

/** Where one purchasing item goes and with what; null for a kind this build does not send. */
export function purchasingPush(item: Item, scope: string): Push | null {
  const order = isRecord(item.order) ? item.order : {};
  const receipt = isRecord(item.receipt) ? item.receipt : {};
  const id = segment(item.id);
  switch (item.kind) {
    case 'request': {
      const supplier = isRecord(order.supplier) ? order.supplier : {};
      return {
        path: `/v2/purchasing/requests/${id}`,
        body: {
          supplierId: supplier.ownerScope === scope ? supplier.id : null,
          supplierName: supplier.name,
          staffId: item.staffId,
          staffName: text(item.staffName) ?? '',
          note: order.note,
          businessDate: item.businessDate,
          submittedAt: item.at,
          currency: order.currency,
          currencyDigits: order.currencyDigits,
          lines: list(order.lines).map((l) => Object.fromEntries(
            ['id', 'stockUnitId', 'name', 'measure', 'qtyMilli', 'supplierSku', 'packMilli', 'unitCostMinor', 'packCostMinor'].map((k) => [k, orNull(member(l, k))]),
          )),
        },
      };
    }
    case 'receipt':
      return {
        path: `/v2/purchasing/receipts/${id}`,
        body: {
          purchaseOrderId: receipt.purchaseOrderId,
          purchaseOrderRevision: receipt.purchaseRevision,
          receivedAt: item.at,
          businessDate: item.businessDate,
          reference: orNull(receipt.reference),
          currency: receipt.currency,
          currencyDigits: receipt.currencyDigits,
          lines: list(receipt.lines).map((l) => {
            const d = member(l, 'delivery');
            return {
              purchaseLineId: member(l, 'purchaseLineId'),
              stockUnitId: text(member(d, 'stockUnitId')) ?? '',
              qtyMilli: orNull(member(d, 'qtyMilli')),
              unitCostMinor: orNull(member(d, 'unitCostMinor')),
              packMilli: orNull(member(d, 'packMilli')),
              packCostMinor: orNull(member(d, 'packCostMinor')),
            };
          }),
        },
      };
    case 'reversal':
      return { path: `/v2/purchasing/reversals/${id}`, body: { receiptId: text(item.receiptId) ?? '', reversedAt: item.at, businessDate: item.businessDate } };
    default:
      return null;
  }
}

/** A receipt's answer must say whether the delivery needs reconciling. */
type Received = { needsReconciliation?: boolean; reasons?: string[] };
function receiptOutcome(reply: Relayed): Outcome & Received {
  const outcome = pushOutcome(reply);
  if (outcome.kind !== 'ok') return outcome;
  const body = parsed(reply.body);
  const needs = member(body, 'needsReconciliation');
  if (typeof needs !== 'boolean') return { kind: 'retryable', reason: 'SCHEMA_MISMATCH: the receipt answer is not one' };
  return { ...outcome, needsReconciliation: needs, reasons: list(member(body, 'reasons')).filter((r): r is string => typeof r === 'string') };
}

function purchasingChange(c: Item): Item | null {
  const supplierOf = (s: Item) => ({
    id: s.id, revision: s.revision, name: s.name, email: s.email, phone: s.phone, address: s.address,
    identifiers: list(s.identifiers).map((i) => ({ country: member(i, 'country'), kind: member(i, 'kind'), value: member(i, 'value') })),
    archived: s.archived === true,
  });
  if (c.kind === 'supplier' && isRecord(c.supplier) && text(c.supplier.id) !== null) return { kind: 'supplier', ...supplierOf(c.supplier), revision: c.supplier.revision ?? c.seq };
  if (c.kind === 'request' && isRecord(c.request) && text(c.request.requestId) !== null && (c.request.state === 'approved' || c.request.state === 'declined')) {
    const r = c.request;
    return { kind: 'request', requestId: r.requestId, state: r.state, purchaseOrderId: text(r.purchaseOrderId), reason: text(r.reason) };
  }
  const o = c.order;
  const supplier = member(o, 'supplier');
  if (c.kind === 'order' && isRecord(o) && text(o.id) !== null && Array.isArray(o.lines) && isRecord(supplier)) {
    return {
      kind: 'order', id: o.id, revision: o.revision, status: o.status, number: o.number, requestId: orNull(o.requestId),
      supplier: { ...supplierOf(supplier), ownerScope: null }, buyerName: o.buyerName, note: o.note, closureNote: orNull(o.closureNote),
      currency: o.currency, currencyDigits: o.currencyDigits,
      lines: list(o.lines).map((l) => ({ ...(isRecord(l) ? l : {}), ...Object.fromEntries(['supplierSku', 'packMilli', 'unitCostMinor', 'packCostMinor'].map((k) => [k, orNull(member(l, k))])) })),
    };
  }
  return null;
}

export function runPurchasingFeed(scope: string): Promise<FeedRun> {
  return running('purchasing', async (run) => {
    await pushOutbox(`sync_purchasing_pushed:${scope}`,
      (after) => itemPage(ask('purchasing_outbox', { scope, afterEpoch: after.epoch, afterSeq: after.seq, limit: PAGE }, 'the log could not be read')), itemPlace,
      async (item) => {
        const push = purchasingPush(item, scope);
        if (!push) return;
        const reply = await put(push.path, push.body);
        const outcome: Outcome & Received = item.kind === 'receipt' ? receiptOutcome(reply) : pushOutcome(reply);
        if (outcome.kind === 'retryable') throw waitFor(outcome.reason);
        if (outcome.kind !== 'ok') {
          run.refused += 1;
          log(`[sync] purchasing: the backoffice refused ${String(item.kind)} ${String(item.id)}: ${'reason' in outcome ? outcome.reason : ''}`);
          return;
        }
        run.sent += 1;
        const ack = item.kind === 'request' ? { kind: 'request', requestId: item.id }
          : item.kind === 'receipt' ? { kind: 'receipt', receiveId: item.id, needsReconciliation: outcome.needsReconciliation, reasons: outcome.reasons ?? [] } : null;
        if (ack) await ask('purchasing_acknowledge', { acks: [ack] }, 'the log could not be read');
      });
    await pullChanges(run, `sync_purchasing_cursor:${scope}`, '/v2/purchasing/changes', purchasingChange,
      { cmd: 'purchasing_apply_sync', args: { scope }, unwritten: 'the pulled purchasing could not be written' });
  });
}

// ---- hours worked ----------------------------------------------------------------------------

type HoursRow = {
  staffId: string;
  staffName: string;
  minutes: number;
  openShift: boolean;
  shifts: { clockIn: string; clockOut: string | null; reasons: { kind: string; reason: string; at: string }[] }[];
  tips: { currency: string; amountMinor: number }[];
};

/** One ISO date moved by whole days. */
export function addDays(date: string, days: number): string {
  const at = new Date(`${date}T00:00:00Z`);
  at.setUTCDate(at.getUTCDate() + days);
  return at.toISOString().slice(0, 10);
}

/** Per business date, per staff member by id: closed minutes, the open shift, the shifts and tips. */
export function hoursByDate(hours: unknown[], tips: unknown[], shifts: unknown[], staff: unknown[]): Map<string, HoursRow[]> {
  const names = new Map(staff.filter(isRecord).map((s) => [String(s.id), String(s.name ?? '')]));
  const days = new Map<string, Map<string, HoursRow>>();
  const row = (date: unknown, staffId: unknown, name?: unknown): HoursRow => {
    const d = String(date);
    const id = String(staffId);
    let day = days.get(d);
    if (!day) days.set(d, (day = new Map()));
    let r = day.get(id);
    if (!r) day.set(id, (r = { staffId: id, staffName: text(name) ?? names.get(id) ?? '', minutes: 0, openShift: false, shifts: [], tips: [] }));
    return r;
  };
  for (const h of hours.filter(isRecord)) {
    const r = row(h.businessDate, h.staffId, h.staffName);
    r.minutes += typeof h.closedMinutes === 'number' ? h.closedMinutes : 0;
    r.openShift ||= h.open === true;
  }
  for (const s of shifts.filter(isRecord)) {
    row(s.businessDate, s.staffId, s.staffName).shifts.push({
      clockIn: String(s.clockedInAt),
      clockOut: text(s.clockedOutAt),
      reasons: list(s.reasons).filter(isRecord).map((x) => ({ kind: String(x.kind), reason: String(x.reason ?? '').slice(0, 2000), at: String(x.at) })),
    });
  }
  for (const t of tips.filter(isRecord)) {
    if (typeof t.currency !== 'string') continue;
    row(t.businessDate, t.staffId).tips.push({ currency: t.currency, amountMinor: Number(t.tipsMinor) });
  }
  const out = new Map<string, HoursRow[]>();
  for (const [date, day] of [...days].sort((a, b) => a[0].localeCompare(b[0]))) {
    const rows = [...day.values()].sort((a, b) => (a.staffId < b.staffId ? -1 : a.staffId > b.staffId ? 1 : 0));
    for (const r of rows) {
      r.shifts.sort((a, b) => a.clockIn.localeCompare(b.clockIn));
      r.tips.sort((a, b) => a.currency.localeCompare(b.currency));
    }
    out.set(date, rows);
  }
  return out;
}

export const LABOUR_WINDOW_DAYS = 62;

export function runLabourFeed(now: () => number = Date.now): Promise<FeedRun> {
  return running('labour', async (run) => {
    const today = await ask<unknown>('get_business_date', {}, 'the hours could not be read');
    if (typeof today !== 'string') throw failWith('the hours could not be read');
    const tomorrow = addDays(today, 1);
    const start = addDays(tomorrow, -LABOUR_WINDOW_DAYS);
    const range = { from: '0000-01-01', to: tomorrow };
    const [hours, tips, shifts, staff] = await Promise.all([
      ask<unknown>('report_hours', range, 'the hours could not be read'),
      ask<unknown>('report_tips_by_day', range, 'the hours could not be read'),
      ask<unknown>('labour_shifts', range, 'the hours could not be read'),
      ask<unknown>('get_staff', {}, 'the hours could not be read'),
    ]);
    const days = hoursByDate(list(hours), list(tips), list(shifts), list(staff));
    const send = (date: string, rows: HoursRow[]) => put(`/v2/labour/days/${segment(date)}`, { revision: now(), rows }).then(pushOutcome);

    const history = await store.getItem('sync_labour_history');
    if (history !== 'done') {
      const after = typeof history === 'string' ? history : '';
      for (const [date, rows] of days) {
        if (date >= start || date <= after) continue;
        const outcome = await send(date, rows);
        if (outcome.kind === 'retryable') throw waitFor(outcome.reason);
        if (outcome.kind === 'ok') {
          run.sent += 1;
        } else {
          run.refused += 1;
          log(`[sync] labour: the backoffice refused ${date}: ${outcome.reason}`);
        }
        await store.setItem('sync_labour_history', date);
      }
      await store.setItem('sync_labour_history', 'done');
    }

    const kept = await store.getItem('sync_labour_sent');
    const remembered: Record<string, string> = Object.fromEntries(
      Object.entries(isRecord(kept) ? kept : {}).filter((e): e is [string, string] => typeof e[1] === 'string' && e[0] >= start && e[0] <= tomorrow),
    );
    const dates = new Set([...[...days.keys()].filter((d) => d >= start && d <= tomorrow), ...Object.keys(remembered)]);
    try {
      for (const date of [...dates].sort()) {
        const rows = days.get(date) ?? [];
        const json = JSON.stringify(rows);
        if (remembered[date] === json) continue;
        const outcome = await send(date, rows);
        if (outcome.kind === 'retryable') throw waitFor(outcome.reason);
        if (outcome.kind === 'refused') {
          log(`[sync] labour: the backoffice refused ${date}: ${outcome.reason}`);
          continue;
        }
        run.sent += 1;
        if (rows.length > 0) remembered[date] = json;
        else delete remembered[date];
      }
    } finally {
      await store.setItem('sync_labour_sent', remembered);
    }
  });
}

// ---- the chain and the loyalty schedule --------------------------------------------------------

function report(run: FeedRun): FeedRun {
  if (run.waiting !== undefined) log(`[sync] ${run.feed}: waiting — ${run.waiting} (${run.sent} sent, ${run.received} received so far)`);
  else if (run.error !== undefined) logger.warn(`[sync] ${run.feed}: ${run.error}`).catch(() => undefined);
  return run;
}

/**
 * The feeds the reference pull starts, one after the other: customers, customer orders, loyalty,
 * purchasing, hours worked. Each runs only when its switch allows; a stopped one does not stop
 * the next.
 */
export async function runFeedChain(): Promise<FeedRun[]> {
  const on = await readSwitches();
  if (!on) return [];
  // This build sends no shelf-label state, so no mark of a last one sent is kept.
  await store.removeItem('sync_shelf_labels_sent');
  const runs: FeedRun[] = [];
  if (on.customers) runs.push(report(await runCustomersFeed()));
  if (on.customerOrders) runs.push(report(await runCustomerOrdersFeed()));
  if (on.loyalty) runs.push(report(await runLoyaltyOnce()));
  if (on.purchasing) runs.push(report(await runPurchasingFeed(on.purchasing)));
  if (on.labour) runs.push(report(await runLabourFeed()));
  else if (!offers(on.status, 'labour')) {
    await store.removeItem('sync_labour_sent');
    await store.removeItem('sync_labour_history');
  }
  return runs;
}

let loyaltyRun: Promise<FeedRun> | null = null;

/** The loyalty feed, at most one run at a time: a second call joins the one running. */
export function runLoyaltyOnce(): Promise<FeedRun> {
  loyaltyRun ??= runLoyaltyFeed().finally(() => {
    loyaltyRun = null;
  });
  return loyaltyRun;
}

export const LOYALTY_QUIET_MS = 5_000;

/** Pushes loyalty 5 s after the last loyalty event heard, each event restarting the wait; stopped by the answer. */
export function startLoyaltyPush(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const fire = async () => {
    const on = await readSwitches().catch(() => null);
    if (on?.loyalty) report(await runLoyaltyOnce());
  };
  const stop = onEvent(['loyalty.earned', 'loyalty.reserved', 'loyalty.adjusted', 'loyalty.reversed'], () => {
    clearTimeout(timer);
    timer = setTimeout(() => void fire(), LOYALTY_QUIET_MS);
  });
  return () => {
    clearTimeout(timer);
    stop();
  };
}

// ---- the switches of the settings tab --------------------------------------------------------

export type SharedFeed = 'customers' | 'loyalty' | 'purchasing';

/** What turning a feed on or off came to: saved (with the first run when on), or why not. */
export type Shared = { saved: true; run?: FeedRun } | { saved: false; reason: 'save_failed' | 'no_scope'; detail?: string };

const CLEARED: Record<SharedFeed, string[]> = {
  customers: ['sync_customers_pushed', 'sync_customers_cursor', 'sync_customer_orders_pushed'],
  loyalty: ['sync_loyalty_pushed', 'sync_loyalty_cursor', 'sync_loyalty_holds'],
  purchasing: [],
};

/**
 * Hands a feed to the back office or takes it back, as the person signed in. Turning one on
 * clears its cursors, so the whole history is offered again, and runs it at once (loyalty after
 * `readConfig` read the served programmes); turning customers off takes loyalty back too.
 */
export async function shareFeed(feed: SharedFeed, on: boolean, actorStaffId: string | null, readConfig?: () => Promise<unknown>): Promise<Shared> {
  let entries: SettingEntry[];
  if (feed === 'purchasing') {
    const scope = on ? (await backofficeStatus())?.purchasingScope ?? null : null;
    if (on && !scope) return { saved: false, reason: 'no_scope' };
    entries = scope ? [['purchasing.authority', 'backoffice'], ['purchasing.scope', scope]] : [['purchasing.authority', 'local']];
  } else if (feed === 'customers') {
    entries = on ? [['customers.source', 'backoffice']] : [['customers.source', 'local'], ['loyalty.source', 'local']];
  } else {
    entries = [['loyalty.source', on ? 'backoffice' : 'local']];
  }
  try {
    await writeSettingEntries(actorStaffId, entries);
  } catch (thrown) {
    return { saved: false, reason: 'save_failed', detail: failureMessage(thrown, '') };
  }
  if (!on) return { saved: true };
  for (const key of CLEARED[feed]) await store.removeItem(key);
  // The back end stores the served programmes as it reads the configuration, now that loyalty is shared.
  if (feed === 'loyalty' && readConfig) await readConfig().catch(() => undefined);
  const switches = await readSwitches();
  if (feed === 'customers') return { saved: true, run: report(await runCustomersFeed()) };
  if (feed === 'loyalty') return { saved: true, run: switches?.loyalty ? report(await runLoyaltyOnce()) : undefined };
  return { saved: true, run: switches?.purchasing ? report(await runPurchasingFeed(switches.purchasing)) : undefined };
}
