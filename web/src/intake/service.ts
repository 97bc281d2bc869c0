// The intake service: on the master, one live connection to the order bridge per mapped bridge
// venue; every order the bridge reports becomes "external_order.receive", the platform's states
// follow, and the requests staff and kitchens store on a platform order are carried to the
// platform, each outcome recorded with a further command as "intake-bridge" from "master".
// Everything runs on the page's one event loop; the in-flight sets and the generation counter
// keep interleaved steps apart, and fixed command ids make a repeated step a duplicate.
import type { Envelope } from '../generated/bindings';
import type { ExternalOrderView, OrderView, SubmitOutcome } from '../generated/records';
import { isObject, member } from '../platform/guards';
import { platformLabel } from '../platform/platforms';
import { intakeBoard, setStreamState, updateIntakeBoard, type VenueListings } from './board';
import { BridgeClient, type Unreadable } from './client';
import { DeliveryApiError, failureMessage, isAuthFailure, isOutOfScope, isUnknownOrder } from './errors';
import { alertToast, publicationToast } from './alerts';
import { busyDelay, type BusyMark } from './busy';
import { catchUpCouriers, linkOver, passOn, type CourierDeps, type CourierLink } from './couriers';
import { brandContextOf, mapOrder, pickedLines, type BrandContext } from './mapping';
import { listing, type BridgeOrder, type Listing, type OrderState } from './records';
import type { BridgeSession } from './session';
import { BridgeStream, type Delivered, type StreamState } from './stream';
import { translate } from '../i18n/i18n';
import { run } from './validate';

export const notReceivedHere = () => translate('corvanto.intake.not_received_here');
export const outOfScopeText = () => translate('corvanto.intake.out_of_scope');
export const NOT_CONNECTED = 'intake is not connected';
export const notConnectedMark = () => translate('corvanto.intake.not_connected');
export const counterPaid = () => translate('corvanto.intake.counter_paid');
const decisionFallback = () => translate('corvanto.intake.decision_failed');
const cancelFallback = () => translate('corvanto.intake.cancel_failed');
const readySoonFallback = () => translate('corvanto.intake.ready_soon_failed');
const LONGEST_ERROR = 1000;
const RECOVERY_MS = 60_000;
// The cancels nobody accepted that stay on record for the banners (and go to the terminals with the
// listings): the newest, so that a master left running for months never outgrows what it publishes.
const KEPT_UNACCEPTED = 100;
const ACCEPTED_ON_PLATFORM: readonly string[] = ['accepted', 'in_preparation', 'ready', 'picked_up', 'completed'];

export type VenueEntry = { bridgeVenueId: string; brands: string[]; fallbackBrand: string };
export type AutoAccept = { enabled: boolean | null; prepTimeMinutes: number | null; listings: unknown };

/** The prep time auto-accept gives a listing's orders: its own switch and time, else the venue's; null when it does not apply. */
export function autoAcceptPrep(autoAccept: AutoAccept, venueId: string, platform: string): number | null {
  const entry = member(autoAccept.listings, `${venueId}::${platform}`);
  const ownSwitch = member(entry, 'enabled');
  const enabled = typeof ownSwitch === 'boolean' ? ownSwitch : autoAccept.enabled === true;
  if (!enabled) return null;
  const prep = member(entry, 'prepTimeMinutes');
  const own = typeof prep === 'number' ? prep : null;
  return own ?? autoAccept.prepTimeMinutes ?? 15;
}

export type IntakeSettings = {
  enabled: boolean;
  baseUrl: string | null;
  venueMap: VenueEntry[];
  autoAccept: AutoAccept;
  venueCurrency: string | null;
  enrolled: boolean;
};

/** `onBoard`: the Online orders board shows the same itself, so it is not wanted over that page. */
export type Toast = { tone: 'error' | 'info' | 'success'; title: string; detail?: string; ms: number; id?: string; onBoard?: boolean };

export type NewOrder = { platform: string; displayCode: string | null; platformBrand: { key: string; name?: string | null } | null; flavour: 'store' | 'restaurant' };

export type StreamFactory = (client: BridgeClient, handlers: ConstructorParameters<typeof BridgeStream>[1]) => Pick<BridgeStream, 'connect' | 'close'>;

export type IntakeDeps = {
  settings: () => Promise<IntakeSettings>;
  session: (baseUrl: string) => { session: BridgeSession; release: () => void };
  submit: (commandId: string, kind: string, payload: unknown) => Promise<Envelope<SubmitOutcome>>;
  rows: () => Promise<ExternalOrderView[]>;
  localOrder: (orderId: string) => Promise<OrderView | null>;
  menus: (brands: string[]) => Promise<{ brand: string; menu: unknown }[]>;
  toast: (toast: Toast) => void;
  log: (message: string) => void;
  /** A line for the log that is no warning. */
  note?: (message: string) => void;
  randomId: () => string;
  now: () => number;
  chime?: (event: 'pendingReminder' | 'overdueReminder') => void;
  /** The running busy marks, whose delay auto-accept adds. */
  busy?: () => Promise<BusyMark[]>;
  /** The device's last answer per bridge venue ("intake_platform_venues"). */
  platformVenues?: { load: () => Promise<unknown>; save: (value: Record<string, VenueListings>) => Promise<void> };
  /** The courier catch-up's cursor per bridge venue ("intake_courier_cursors"). */
  courierCursors?: { load: () => Promise<unknown>; save: (value: Record<string, string>) => Promise<void> };
  /** The venue's "intake.listingTypes", read and written whole. */
  listingTypes?: { read: () => Promise<Record<string, Record<string, string>>>; write: (types: Record<string, Record<string, string>>) => Promise<void> };
  client?: (baseUrl: string, venueId: string, session: BridgeSession) => BridgeClient;
  stream?: StreamFactory;
};

type Connection = { venueId: string; client: BridgeClient; stream: Pick<BridgeStream, 'connect' | 'close'>; context: BrandContext; listings?: Listing[] };

const cut = (text: string) => text.slice(0, LONGEST_ERROR);
const failureText = (failure: unknown, fallback: string) => (isOutOfScope(failure) ? outOfScopeText() : cut(failureMessage(failure)) || fallback);

function createdSomething(answer: Envelope<SubmitOutcome>): boolean {
  return answer.status === 'ok' && !answer.data.duplicate && answer.data.events.length > 0;
}

function refusalText(answer: Envelope<SubmitOutcome>): string {
  if (answer.status === 'ok') return '';
  const message = member(member(answer.error, 'rejection'), 'message') ?? member(answer.error, 'message');
  return typeof message === 'string' ? message : 'refused';
}

export class IntakeService {
  private generation = 0;
  private running = false;
  private connections = new Map<string, Connection>();
  private mapped = new Set<string>();
  private autoAccept: AutoAccept = { enabled: false, prepTimeMinutes: null, listings: null };
  private venueCurrency: string | null = null;
  private lease?: { session: BridgeSession; release: () => void };
  private recovery?: ReturnType<typeof setInterval>;
  private onNewOrder?: (order: NewOrder) => void;
  readonly acked = new Set<string>();
  readonly venueCancelled = new Set<string>();
  readonly arrivedAccepted = new Set<string>();
  private readonly decisions = new Set<string>();
  private readonly cancels = new Set<string>();
  private readonly readySoons = new Set<string>();
  private readonly settlements = new Map<string, Promise<void>>();
  private readonly currencyAnnounced = new Set<string>();
  private courierVenue: string | null = null;
  private readonly courierCursors = new Map<string, string>();
  private readonly reminded = new Set<string>();
  private listingTypes: Record<string, Record<string, string>> = {};
  private listingRun = 0;

  constructor(private readonly deps: IntakeDeps) {}

  get isRunning(): boolean {
    return this.running;
  }

  /** Starts on the master while intake is on, with a bridge, a map and a stored credential. */
  async start(role: string, onNewOrder?: (order: NewOrder) => void): Promise<void> {
    if (role !== 'master' || this.running) return;
    const generation = ++this.generation;
    this.running = true;
    this.onNewOrder = onNewOrder;
    let settings: IntakeSettings;
    try {
      settings = await this.deps.settings();
    } catch (failure) {
      if (generation === this.generation) this.running = false;
      throw failure;
    }
    if (generation !== this.generation) return;
    await this.fillFromCache();
    if (generation !== this.generation) return;
    this.autoAccept = settings.autoAccept;
    this.venueCurrency = settings.venueCurrency;
    this.mapped = new Set(settings.venueMap.map((v) => v.bridgeVenueId));
    this.courierVenue = settings.venueMap[0]?.bridgeVenueId ?? null;
    if (!settings.enabled || !settings.baseUrl || settings.venueMap.length === 0 || !settings.enrolled) {
      this.running = false;
      return;
    }
    const menus = await this.deps.menus([...new Set(settings.venueMap.flatMap((v) => v.brands))]).catch(() => []);
    if (generation !== this.generation) return;
    this.lease = this.deps.session(settings.baseUrl);
    updateIntakeBoard(() => ({ expected: settings.venueMap.map((v) => v.bridgeVenueId) }));
    for (const entry of settings.venueMap) {
      if (generation !== this.generation) return;
      const client = this.deps.client?.(settings.baseUrl, entry.bridgeVenueId, this.lease.session) ??
        new BridgeClient(settings.baseUrl, entry.bridgeVenueId, { session: this.lease.session });
      const context = brandContextOf(menus, entry.brands, entry.fallbackBrand);
      const make = this.deps.stream ?? ((c, h) => new BridgeStream(c, h));
      const connection: Connection = { venueId: entry.bridgeVenueId, client, context, stream: { connect: () => undefined, close: () => undefined } };
      connection.stream = make(client, this.handlersFor(connection, generation));
      this.connections.set(entry.bridgeVenueId, connection);
      connection.stream.connect();
    }
    void this.refreshListings(generation);
    clearInterval(this.recovery);
    this.recovery = setInterval(() => void this.everyMinute(), RECOVERY_MS);
    void this.everyMinute();
  }

  stop(): void {
    this.generation++;
    this.running = false;
    clearInterval(this.recovery);
    this.recovery = undefined;
    for (const connection of this.connections.values()) connection.stream.close();
    this.connections.clear();
    this.lease?.release();
    this.lease = undefined;
    updateIntakeBoard(() => ({ expected: null }));
    this.reminded.clear();
  }

  private handlersFor(connection: Connection, generation: number) {
    const venueId = connection.venueId;
    const current = () => generation === this.generation;
    return {
      onState: (state: StreamState) => {
        if (!current()) return;
        setStreamState(venueId, state, this.deps.now());
        if (state === 'live') void this.refreshListings(generation);
      },
      onSnapshot: (snapshot: { orders: BridgeOrder[]; serverTime: string; unreadable: Unreadable[] }) => {
        if (!current()) return;
        this.serverTime(snapshot.serverTime);
        updateIntakeBoard((b) => ({ unreadable: { ...b.unreadable, [venueId]: snapshot.unreadable } }));
        for (const u of snapshot.unreadable) this.logUnreadable(venueId, u);
        void this.takeSnapshot(connection, snapshot.orders);
        if (venueId === this.courierVenue) void catchUpCouriers(this.courierDeps(), connection.client);
      },
      onUnreadable: (u: Unreadable) => {
        if (!current()) return;
        updateIntakeBoard((b) => ({ unreadable: { ...b.unreadable, [venueId]: [...(b.unreadable[venueId] ?? []), u] } }));
        this.logUnreadable(venueId, u);
      },
      onEvent: (event: Delivered) => {
        if (current()) void this.onEvent(connection, event);
      },
    };
  }

  private logUnreadable(venueId: string, u: Unreadable): void {
    this.deps.log(`intake: an order could not be read (venue ${venueId}, ${u.source}, ${u.platform ?? 'unknown platform'}): ${JSON.stringify(u.issues)}`);
  }

  private serverTime(at: string): void {
    const offset = Date.parse(at) - this.deps.now();
    if (Number.isFinite(offset)) updateIntakeBoard(() => ({ serverTimeOffsetMs: offset }));
  }

  private courierDeps(): CourierDeps {
    return {
      submit: this.deps.submit,
      now: this.deps.now,
      cursors: {
        get: (v) => this.courierCursors.get(v) ?? null,
        set: (v, at) => {
          this.courierCursors.set(v, at);
          void this.deps.courierCursors?.save(Object.fromEntries(this.courierCursors)).catch(() => undefined);
        },
      },
    };
  }

  /** Reads every mapped venue's listings again (the open check, after it sent a status). */
  rereadListings(): Promise<void> {
    return this.running ? this.refreshListings(this.generation) : Promise.resolve();
  }

  /** The running connection of one bridge venue, for the calls the front desk makes itself (busy mode). */
  venueClient(bridgeVenueId: string): BridgeClient | null {
    return this.running ? this.connections.get(bridgeVenueId)?.client ?? null : null;
  }

  /** The courier venue's connection, for the delivery panel's quotes and bookings. */
  courierClient(): BridgeClient | null {
    return (this.courierVenue && this.connections.get(this.courierVenue)?.client) || null;
  }

  courierLink(): CourierLink | null {
    const client = this.running ? this.courierClient() : null;
    return client ? linkOver(this.courierDeps(), client) : null;
  }

  // ---- orders arriving --------------------------------------------------------------------

  private async takeSnapshot(connection: Connection, orders: BridgeOrder[]): Promise<void> {
    const started = this.deps.now();
    const open = orders.filter((o) => !['rejected', 'cancelled', 'failed', 'completed'].includes(o.state));
    for (const order of open.filter((o) => o.state === 'pending')) await this.ingest(connection, order);
    await this.catchUp(connection.venueId, orders.filter((o) => ['accepted', 'cancelled', 'rejected', 'picked_up', 'completed'].includes(o.state))
      .map((o) => ({ orderId: o.id, state: o.state, reason: o.stateReason })));
    this.deps.note?.(`intake: caught up ${orders.length} orders of venue ${connection.venueId} in ${this.deps.now() - started} ms`);
  }

  private async onEvent(connection: Connection, event: Delivered): Promise<void> {
    if ('serverTime' in event) this.serverTime(event.serverTime);
    switch (event.type) {
      case 'order.created':
        if (event.order.state === 'accepted') this.arrivedAccepted.add(event.order.id);
        await this.ingest(connection, event.order);
        return;
      case 'order.updated':
        return this.platformUpdate(connection.venueId, event.orderId, event.state, event.reason);
      case 'venue.alert':
        updateIntakeBoard((b) => ({ alerts: [...b.alerts.filter((a) => !(a.venueId === event.venueId && a.platform === event.platform && a.kind === event.kind)), event] }));
        this.deps.toast(alertToast(event));
        return;
      case 'fulfillment.updated':
        return passOn(this.courierDeps(), event.booking);
      case 'sync.status': {
        const key = `${event.venueId}/${event.platform}`;
        const before = intakeBoard().syncStatus[key];
        updateIntakeBoard((b) => ({ syncStatus: { ...b.syncStatus, [key]: event } }));
        const listing = connection.listings?.find((l) => l.platform === event.platform);
        const toast = publicationToast(before, event, listing?.venueName ?? null, listing?.venueType ?? null);
        if (toast) this.deps.toast(toast);
        return;
      }
      default:
        return;
    }
  }

  /** Receives one mapped order; what follows only for an order new to the core. */
  async ingest(connection: Connection, order: BridgeOrder): Promise<void> {
    let payload;
    try {
      payload = mapOrder(order, connection.venueId, connection.context);
    } catch (failure) {
      const issues = [{ path: '', code: 'mapping_failed', message: failure instanceof Error ? `${failure.name}: ${failure.message}` : 'mapping failed' }];
      this.deps.log(`intake: an order could not be read (venue ${connection.venueId}, mapping, ${order.platform}): ${JSON.stringify(issues)}`);
      return;
    }
    const answer = await this.deps.submit(`extord-recv-${order.id}`, 'external_order.receive', payload);
    if (answer.status !== 'ok') {
      const theirs = order.totals.currency.trim().toUpperCase();
      const ours = (this.venueCurrency ?? '').trim().toUpperCase();
      if (ours && theirs !== ours && !this.currencyAnnounced.has(order.id)) {
        this.currencyAnnounced.add(order.id);
        this.deps.toast({
          tone: 'error', ms: 30_000,
          title: translate('corvanto.intake.currency_refused_title', { order: order.displayCode ?? order.id, theirs, ours }),
          detail: translate('corvanto.intake.currency_refused_detail'),
        });
      }
      return;
    }
    if (!createdSomething(answer)) return;
    const known = connection.listings?.find((l) => l.platform === order.platform)?.venueType ?? this.listingTypes[connection.venueId]?.[order.platform];
    const flavour = known === 'store' ? 'store' : 'restaurant';
    this.onNewOrder?.({ platform: order.platform, displayCode: order.displayCode ?? null, platformBrand: order.platformBrand ?? null, flavour });
    if (this.arrivedAccepted.delete(order.id)) return this.acceptedOnPlatform(order.id);
    const prep = this.autoAcceptPrep(connection.venueId, order.platform);
    if (prep === null) return;
    const marks = order.scheduledFor ? [] : await (this.deps.busy?.() ?? Promise.resolve([])).catch((): BusyMark[] => []);
    const requested = await this.requestAccept(order.id, order.scheduledFor ? undefined : prep + busyDelay(marks, connection.venueId, order.platform, this.deps.now()));
    const shown = `${order.platform} ${order.displayCode ?? ''}`.trim();
    if (requested.status !== 'ok') {
      this.deps.toast({ tone: 'error', title: translate('corvanto.intake.auto_accept_failed', { order: shown }), detail: refusalText(requested), ms: 15_000 });
      return;
    }
    const failed = await this.processDecision(order.id);
    if (failed) this.deps.toast({ tone: 'error', title: translate('corvanto.intake.auto_accept_failed', { order: shown }), detail: failed, ms: 15_000 });
  }

  private autoAcceptPrep(venueId: string, platform: string): number | null {
    return autoAcceptPrep(this.autoAccept, venueId, platform);
  }

  private requestAccept(id: string, prepTimeMinutes?: number) {
    return this.deps.submit(`extord-decision-${this.deps.randomId()}`, 'external_order.request_decision', {
      externalOrderId: id, action: 'accept', decisionPoint: 'front', ...(prepTimeMinutes !== undefined ? { prepTimeMinutes } : {}),
    });
  }

  private async row(id: string): Promise<ExternalOrderView | undefined> {
    const rows = await this.deps.rows();
    updateIntakeBoard(() => ({ rows }));
    return rows.find((r) => r.id === id);
  }

  private async acceptedOnPlatform(id: string): Promise<void> {
    if (this.acked.has(id)) return;
    const row = await this.row(id);
    if (!row || row.status !== 'pending' || row.decisionRequest) return;
    const requested = await this.requestAccept(id);
    if (requested.status === 'ok') await this.processDecision(id);
  }

  private async platformUpdate(venueId: string, orderId: string, state: OrderState, reason?: string): Promise<void> {
    if (state === 'cancelled' || state === 'rejected') {
      if ((state === 'rejected' && this.acked.has(orderId)) || (state === 'cancelled' && this.venueCancelled.has(orderId))) return;
      return this.platformCancel(venueId, orderId, state, reason);
    }
    if (state === 'accepted') return this.acceptedOnPlatform(orderId);
    if (state === 'picked_up' || state === 'completed') return this.settle(orderId, state);
  }

  private async platformCancel(venueId: string, orderId: string, state: string, reason?: string, known?: ExternalOrderView): Promise<void> {
    const row = known ?? (await this.row(orderId));
    const unaccepted = row?.status === 'pending' && !reason;
    const text = unaccepted ? 'unaccepted' : reason ? `platform ${state} — ${reason}` : `platform ${state}`;
    await this.deps.submit(`extord-cancel-${orderId}`, 'external_order.cancel', { externalOrderId: orderId, reason: text });
    if (!unaccepted || !row) return;
    const label = platformLabel(row.platform, row.platformBrand);
    updateIntakeBoard((b) => ({
      unaccepted: [...b.unaccepted, {
        orderId: row.id, venueId, platform: row.platform, displayCode: row.displayCode, at: new Date(this.deps.now()).toISOString(), platformBrand: row.platformBrand,
      }].slice(-KEPT_UNACCEPTED),
    }));
    // The board's banner says this too: a toast over that page would only hide its cards.
    this.deps.toast({
      tone: 'error', ms: 30_000, onBoard: true,
      title: `${label} cancelled order #${row.displayCode ?? row.id} — not accepted in time`,
      ...(row.platform === 'bolt' ? { detail: `${label} closes the store after an unaccepted order. Customers see it as unavailable until someone reopens it — the Delivery board says how.` } : {}),
    });
  }

  /** What a snapshot reports of orders the core already has. */
  private async catchUp(venueId: string, reported: { orderId: string; state: OrderState; reason?: string }[]): Promise<void> {
    if (reported.length === 0) return;
    const rows = await this.deps.rows();
    updateIntakeBoard(() => ({ rows }));
    for (const { orderId, state, reason } of reported) {
      const row = rows.find((r) => r.id === orderId);
      if (!row || (row.status !== 'pending' && row.status !== 'accepted') || row.lastSyncedState === state) continue;
      if (state === 'cancelled' || state === 'rejected') {
        if (state === 'rejected' && this.acked.has(orderId)) continue;
        await this.platformCancel(venueId, orderId, state, reason, row);
      } else if (state === 'accepted') {
        if (row.status === 'pending') await this.acceptedOnPlatform(orderId);
      } else if (row.lastSyncedState !== 'completed') {
        await this.settle(orderId, state);
      }
    }
  }

  // ---- requests carried to the platform ---------------------------------------------------

  /** The connection that serves a row; a text for why none does, or null to wait. */
  private connectionFor(row: ExternalOrderView): Connection | string | null {
    const venue = row.bridgeVenueId;
    if (venue) {
      if (!this.mapped.has(venue)) return notReceivedHere();
      return this.connections.get(venue) ?? null;
    }
    return this.connections.size === 1 ? [...this.connections.values()][0]! : null;
  }

  /** Carries out a pending decision request; answers the failure text it recorded, if any. */
  async processDecision(id: string): Promise<string | null> {
    if (this.decisions.has(id)) return null;
    this.decisions.add(id);
    try {
      const row = await this.row(id);
      const request = row?.decisionRequest;
      if (!row || row.status !== 'pending' || !request || request.error) return null;
      const fail = async (error: string) => {
        await this.deps.submit(`extord-decision-failed-${request.requestId}`, 'external_order.decision_failed', { externalOrderId: id, requestId: request.requestId, error });
        return error;
      };
      const connection = this.connectionFor(row);
      if (typeof connection === 'string') return fail(connection);
      if (!connection) return null;
      if (request.action === 'reject') return await this.reject(connection, row, request.reason ?? '', fail);
      return await this.accept(connection, row, request.prepTimeMinutes ?? undefined, fail);
    } finally {
      this.decisions.delete(id);
    }
  }

  private async accept(connection: Connection, row: ExternalOrderView, prep: number | undefined, fail: (e: string) => Promise<string>): Promise<string | null> {
    let alreadyAccepted = false;
    try {
      await connection.client.acceptOrder(row.id, prep);
    } catch (failure) {
      if (!(failure instanceof DeliveryApiError && failure.code === 'conflict')) return fail(failureText(failure, decisionFallback()));
      const now = await connection.client.getOrder(row.id).catch(() => null);
      if (!now || !ACCEPTED_ON_PLATFORM.includes(now.order.state)) return fail(failureText(failure, decisionFallback()));
      alreadyAccepted = true;
    }
    this.acked.add(row.id);
    const accepted = await this.deps.submit(`extord-accept-${row.id}`, 'external_order.accept', { externalOrderId: row.id, ...(prep !== undefined ? { prepTimeMinutes: prep } : {}) });
    if (accepted.status !== 'ok') {
      const now = alreadyAccepted ? await this.row(row.id) : undefined;
      if (!(now && now.status === 'accepted')) return fail(cut(refusalText(accepted)) || decisionFallback());
    }
    await connection.client.setStatus(row.id, 'in_preparation').catch(() => undefined);
    await this.deps.submit(`extord-prep-${row.id}`, 'external_order.status_sync', { externalOrderId: row.id, state: 'in_preparation' });
    return null;
  }

  private async reject(connection: Connection, row: ExternalOrderView, reason: string, fail: (e: string) => Promise<string>): Promise<string | null> {
    this.acked.add(row.id);
    try {
      await connection.client.rejectOrder(row.id, reason);
    } catch (failure) {
      let fine = failure instanceof DeliveryApiError && failure.code === 'not_found';
      if (!fine && failure instanceof DeliveryApiError && failure.code === 'conflict') {
        const now = await connection.client.getOrder(row.id).catch(() => null);
        fine = now?.order.state === 'rejected';
      }
      if (!fine) {
        this.acked.delete(row.id);
        return fail(failureText(failure, decisionFallback()));
      }
    }
    const rejected = await this.deps.submit(`extord-reject-${row.id}`, 'external_order.reject', { externalOrderId: row.id, reason });
    return rejected.status === 'ok' ? null : fail(cut(refusalText(rejected)) || decisionFallback());
  }

  async processCancel(id: string): Promise<void> {
    if (this.cancels.has(id)) return;
    this.cancels.add(id);
    try {
      const row = await this.row(id);
      const request = row?.cancelRequest;
      if (!row || row.status !== 'accepted' || !request || request.error) return;
      const fail = (error: string) =>
        this.deps.submit(`extord-cancel-failed-${request.requestId}`, 'external_order.cancel_failed', { externalOrderId: id, requestId: request.requestId, error: cut(error) || cancelFallback() });
      const connection = this.connectionFor(row);
      if (typeof connection === 'string') return void (await fail(connection));
      if (!connection) return;
      const listing = connection.listings?.find((l) => l.platform === row.platform);
      if (listing && !listing.capabilities.canCancelAfterAccept)
        return void (await fail(`${platformLabel(row.platform, row.platformBrand)} takes no cancel from here once an order is accepted — cancel it in the platform's own portal.`));
      this.venueCancelled.add(id);
      try {
        await connection.client.cancelOrder(id, request.reason);
      } catch (failure) {
        const now = failure instanceof DeliveryApiError && failure.code === 'conflict' ? await connection.client.getOrder(id).catch(() => null) : null;
        if (now?.order.state !== 'cancelled') {
          this.venueCancelled.delete(id);
          return void (await fail(failureText(failure, cancelFallback())));
        }
      }
      await this.deps.submit(`extord-cancel-${id}`, 'external_order.cancel', { externalOrderId: id, reason: request.reason });
    } finally {
      this.cancels.delete(id);
    }
  }

  async processReadySoon(id: string): Promise<void> {
    if (this.readySoons.has(id)) return;
    this.readySoons.add(id);
    try {
      const row = await this.row(id);
      const request = row?.readySoon;
      if (!row || !request || request.sentAt || request.error) return;
      const fail = (error: string) =>
        this.deps.submit(`extord-readysoon-failed-${request.requestId}`, 'external_order.ready_soon_failed', { externalOrderId: id, requestId: request.requestId, error: cut(error) || readySoonFallback() });
      const connection = this.connectionFor(row);
      if (typeof connection === 'string') return void (await fail(connection));
      if (!connection) return;
      try {
        const answer = await connection.client.signalReadySoon(id);
        await this.deps.submit(`extord-readysoon-sent-${request.requestId}`, 'external_order.ready_soon_sent', {
          externalOrderId: id, requestId: request.requestId, sentAt: answer.order.readySoonAt ?? new Date(this.deps.now()).toISOString(),
        });
      } catch (failure) {
        await fail(failureText(failure, readySoonFallback()));
      }
    } finally {
      this.readySoons.delete(id);
    }
  }

  private async everyMinute(): Promise<void> {
    await this.recover();
    this.remindPreOrders();
  }

  /** An accepted pre-order whose kitchen should start now, or whose wanted time passed: told once. */
  remindPreOrders(): void {
    const now = this.deps.now();
    for (const row of intakeBoard().rows) {
      if (row.status !== 'accepted' || !row.scheduledFor || this.reminded.has(row.id)) continue;
      if (row.lastSyncedState === 'ready' || row.lastSyncedState === 'picked_up' || row.lastSyncedState === 'completed') continue;
      const lead = row.prepLeadMinutes ?? this.autoAccept.prepTimeMinutes ?? 15;
      const wanted = Date.parse(row.scheduledFor);
      if (now < wanted - lead * 60_000) continue;
      this.reminded.add(row.id);
      const order = row.displayCode ?? row.id;
      const time = new Date(wanted).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
      if (now > wanted) {
        this.deps.chime?.('overdueReminder');
        this.deps.toast({ tone: 'error', ms: 30_000, title: translate('corvanto.intake.pre_order_overdue', { order, time }),
          detail: translate('corvanto.intake.pre_order_overdue_detail') });
      } else {
        this.deps.chime?.('pendingReminder');
        this.deps.toast({ tone: 'info', ms: 30_000, title: translate('corvanto.intake.pre_order_start', { order, time }),
          detail: translate('corvanto.intake.pre_order_start_detail', { lead }) });
      }
    }
  }

  /** Every request still open: at start and every minute. */
  async recover(): Promise<void> {
    if (!this.running) return;
    const rows = await this.deps.rows().catch((): ExternalOrderView[] => []);
    updateIntakeBoard(() => ({ rows }));
    for (const r of rows) if (r.status === 'pending' && r.decisionRequest && !r.decisionRequest.error) await this.processDecision(r.id);
    for (const r of rows.filter((x) => x.status === 'accepted')) {
      if (r.readySoon && !r.readySoon.sentAt && !r.readySoon.error) await this.processReadySoon(r.id);
      if (r.cancelRequest && !r.cancelRequest.error) await this.processCancel(r.id);
    }
  }

  // ---- the venue's own state changes ------------------------------------------------------

  private connected(row: ExternalOrderView): Connection {
    const connection = this.connectionFor(row);
    if (!connection || typeof connection === 'string') throw new Error(notConnectedMark());
    return connection;
  }

  private async sync(id: string, state: string, commandId = `extord-${state}-${id}`): Promise<Envelope<SubmitOutcome>> {
    return this.deps.submit(commandId, 'external_order.status_sync', { externalOrderId: id, state });
  }

  /**
   * Whether the bridge still knows the order. A refused decision is stored as its text alone, so
   * the board asks: only a plain "not found" says nothing sent for the order can succeed.
   */
  async knowsOrder(row: ExternalOrderView): Promise<boolean> {
    const connection = this.connectionFor(row);
    if (!connection || typeof connection === 'string') return true;
    try {
      await connection.client.getOrder(row.id);
      return true;
    } catch (failure) {
      return !isUnknownOrder(failure);
    }
  }

  /** The platform asked afresh for the order's state, through the bridge; fails with why it could not be asked. */
  async checkOrder(row: ExternalOrderView): Promise<{ state: string; at: string }> {
    const connection = this.connectionFor(row);
    if (!connection) throw new Error(NOT_CONNECTED);
    if (typeof connection === 'string') throw new Error(connection);
    const answer = await connection.client.refreshOrder(row.id);
    return { state: answer.order.state, at: answer.fetchedAt };
  }

  /** All the order's tickets are ready: the platform hears it. */
  async markReady(row: ExternalOrderView): Promise<void> {
    if (row.lastSyncedState === 'ready') return;
    const connection = this.connected(row);
    if (row.lastSyncedState !== 'in_preparation') {
      await connection.client.setStatus(row.id, 'in_preparation').catch(() => undefined);
      await this.sync(row.id, 'in_preparation', `extord-prep-${row.id}`);
    }
    await connection.client.setStatus(row.id, 'ready', pickedLines(row) ?? undefined);
    const synced = await this.sync(row.id, 'ready');
    if (synced.status !== 'ok') throw new Error(refusalText(synced));
  }

  private paidAtHandover(row: ExternalOrderView): boolean {
    return row.paymentType === 'cash_on_delivery' && row.orderType === 'take_away';
  }

  async markPickedUp(row: ExternalOrderView): Promise<void> {
    if (this.paidAtHandover(row) && row.localOrderId) {
      const order = await this.deps.localOrder(row.localOrderId);
      if (order && order.status === 'open') throw new Error(counterPaid());
    }
    await this.markOutForDelivery(row);
    await this.markDelivered(row);
  }

  /** The order left the venue: with the customer, or with the venue's own courier. */
  async markOutForDelivery(row: ExternalOrderView): Promise<void> {
    await this.connected(row).client.setStatus(row.id, 'picked_up');
    await this.sync(row.id, 'picked_up');
  }

  /** The venue's own courier handed the order over: the platform hears it and the order settles. */
  async markDelivered(row: ExternalOrderView): Promise<void> {
    await this.connected(row).client.setStatus(row.id, 'completed');
    await this.settle(row.id, 'completed');
  }

  /** A local order closed here: a counter-paid pickup is picked up and completed on the platform. */
  async onLocalOrderClosed(localOrderId: string): Promise<void> {
    const rows = await this.deps.rows();
    const row = rows.find((r) => r.localOrderId === localOrderId && r.status === 'accepted');
    if (!row || !this.paidAtHandover(row) || row.lastSyncedState === 'picked_up' || row.lastSyncedState === 'completed') return;
    const connection = this.connectionFor(row);
    if (!connection || typeof connection === 'string') return;
    await connection.client.setStatus(row.id, 'picked_up').catch(() => undefined);
    await this.sync(row.id, 'picked_up');
    await connection.client.setStatus(row.id, 'completed').catch(() => undefined);
    await this.sync(row.id, 'completed');
  }

  // ---- settlement -------------------------------------------------------------------------

  /** Settlements of one order never overlap: a second call waits for the first, then runs. */
  settle(id: string, state: string): Promise<void> {
    const before = this.settlements.get(id) ?? Promise.resolve();
    const run = before.then(() => this.settleOnce(id, state)).catch((failure) => this.deps.log(`intake settle failed: ${failureMessage(failure)}`));
    this.settlements.set(id, run);
    void run.finally(() => {
      if (this.settlements.get(id) === run) this.settlements.delete(id);
    });
    return run;
  }

  private async settleOnce(id: string, state: string): Promise<void> {
    const row = await this.row(id);
    if (!row || !row.localOrderId || row.status !== 'accepted') return;
    await this.sync(id, state);
    if (state !== 'completed') return;
    const order = await this.deps.localOrder(row.localOrderId);
    if (!order || order.status !== 'open') return;
    const shown = row.displayCode ?? row.id;
    const paid = order.paidMinor > 0;
    if (this.paidAtHandover(row) && !paid) {
      this.deps.toast({ tone: 'info', title: translate('corvanto.intake.paid_at_counter', { order: shown }), ms: 15_000 });
      return;
    }
    if (!paid) {
      const feesToPlatform = this.listingOf(row)?.capabilities.customerFeesAccrueTo === 'platform';
      const amount = feesToPlatform && (row.itemsTotalMinor ?? 0) > 0 ? row.itemsTotalMinor! : row.totalMinor;
      const tender = await this.deps.submit(`extord-tender-${id}`, 'tender.apply', row.paymentType === 'cash_on_delivery'
        ? { orderId: row.localOrderId, method: 'cash', amountMinor: amount }
        : { orderId: row.localOrderId, method: 'platform', platform: row.platform, amountMinor: amount });
      if (tender.status !== 'ok') {
        this.deps.log(`intake settle refused: ${refusalText(tender)}`);
        this.deps.toast({
          tone: 'error', ms: 15_000, title: translate('corvanto.intake.manual_tender', { order: shown }),
          detail: amount !== order.totalMinor
            ? translate('corvanto.intake.fee_gap', { amount, total: order.totalMinor })
            : translate('corvanto.intake.tender_refused', { amount }),
        });
        return;
      }
    }
    const closed = await this.deps.submit(`extord-close-${id}`, 'order.close', { orderId: row.localOrderId });
    // The tender closes a fully paid order by itself; a close refused for that reason is settled.
    if (closed.status !== 'ok') {
      const after = await this.deps.localOrder(row.localOrderId);
      if (after?.status !== 'closed') this.deps.log(`intake close refused: ${refusalText(closed)}`);
    }
  }

  private listingOf(row: ExternalOrderView): Listing | undefined {
    const connection = row.bridgeVenueId ? this.connections.get(row.bridgeVenueId) : undefined;
    return connection?.listings?.find((l) => l.platform === row.platform);
  }

  // ---- listings ---------------------------------------------------------------------------

  /** The board takes the device's last answers for venues it knows nothing of yet. */
  private async fillFromCache(): Promise<void> {
    const cached = await (this.deps.platformVenues?.load() ?? Promise.resolve(null)).catch(() => null);
    if (isObject(cached)) {
      updateIntakeBoard((b) => {
        const listings = { ...b.listings };
        for (const [venue, entry] of Object.entries(cached)) {
          const platforms = member(entry, 'platforms');
          const fetchedAt = member(entry, 'fetchedAt');
          if (!listings[venue] && Array.isArray(platforms) && typeof fetchedAt === 'string') listings[venue] = { platforms: platforms.filter(isListing), fetchedAt };
        }
        return { listings };
      });
    }
    this.listingTypes = await (this.deps.listingTypes?.read() ?? Promise.resolve({})).catch(() => ({}));
    const cursors = await (this.deps.courierCursors?.load() ?? Promise.resolve(null)).catch(() => null);
    this.courierCursors.clear();
    if (isObject(cursors)) for (const [venue, at] of Object.entries(cursors)) if (typeof at === 'string') this.courierCursors.set(venue, at);
  }

  /** Every mapped venue's listings, at start and whenever a stream goes live; a newer run drops an older one's results. */
  private async refreshListings(generation: number): Promise<void> {
    const run = ++this.listingRun;
    const stale = () => generation !== this.generation || run !== this.listingRun;
    const answered = new Map<string, Listing[]>();
    for (const connection of [...this.connections.values()]) {
      try {
        const answer = await connection.client.listVenuePlatforms();
        if (stale()) return;
        connection.listings = answer.platforms;
        answered.set(connection.venueId, answer.platforms);
        const fetchedAt = new Date(this.deps.now()).toISOString();
        updateIntakeBoard((b) => ({ credentialRejected: false, listings: { ...b.listings, [connection.venueId]: { platforms: answer.platforms, fetchedAt } } }));
      } catch (failure) {
        if (stale()) return;
        const fetchedAt = new Date(this.deps.now()).toISOString();
        updateIntakeBoard((b) => ({
          listings: { ...b.listings, [connection.venueId]: { error: failureMessage(failure), fetchedAt } },
          ...(isAuthFailure(failure) ? { credentialRejected: true } : {}),
        }));
        if (isOutOfScope(failure)) setStreamState(connection.venueId, 'out_of_scope', this.deps.now());
      }
    }
    if (answered.size === 0) return;
    const good = Object.fromEntries(Object.entries(intakeBoard().listings).filter(([, v]) => 'platforms' in v));
    await this.deps.platformVenues?.save(good).catch(() => undefined);
    await this.publishListingTypes(answered);
  }

  /** "intake.listingTypes" for the venues that answered, written (keys sorted) only when it changed. */
  private async publishListingTypes(answered: Map<string, Listing[]>): Promise<void> {
    const next = { ...this.listingTypes };
    for (const [venue, listings] of answered) {
      const derived = listingTypesOf(listings);
      if (Object.keys(derived).length > 0) next[venue] = derived;
      else delete next[venue];
    }
    if (sortedJson(next) === sortedJson(this.listingTypes)) return;
    try {
      await this.deps.listingTypes?.write(sortedTypes(next));
      this.listingTypes = next;
    } catch (failure) {
      this.deps.log(`could not publish listing types: ${failureMessage(failure)}`);
    }
  }
}

/** Per platform, the one kind all its listings share; a platform whose listings differ has none. */
export function listingTypesOf(listings: readonly Listing[]): Record<string, string> {
  const seen = new Map<string, Set<string>>();
  for (const l of listings) seen.set(l.platform, (seen.get(l.platform) ?? new Set()).add(l.venueType));
  return Object.fromEntries([...seen].filter(([, kinds]) => kinds.size === 1).map(([platform, kinds]) => [platform, [...kinds][0]!]));
}

const byKey = <V>([a]: [string, V], [b]: [string, V]) => (a < b ? -1 : a > b ? 1 : 0);
const sortedTypes = (types: Record<string, Record<string, string>>): Record<string, Record<string, string>> =>
  Object.fromEntries(Object.entries(types).sort(byKey).map(([venue, byPlatform]) => [venue, Object.fromEntries(Object.entries(byPlatform).sort(byKey))]));

function sortedJson(value: unknown): string {
  return JSON.stringify(value, (_key, v: unknown) => (isObject(v) ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) : v));
}

function isListing(value: unknown): value is Listing {
  return run(listing, value).ok;
}
