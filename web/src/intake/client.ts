// The order bridge's HTTP operations for one bridge venue. Every failure is a DeliveryApiError;
// a 429 is tried once more after its `retry-after` (1 s when absent, at most 30 s).
import { isObject } from '../platform/guards';
import { outsideFetch, type FetchFunction } from '../platform/network';
import { DeliveryApiError, errorFromAnswer } from './errors';
import {
  booking, bridgeOrder, listing, quote, type Booking, type BridgeOrder, type Listing, type OrderState, type PickedLine, type Quote,
} from './records';
import { trimBase, type BridgeSession } from './session';
import { anything, bool, list, oneOfThese, optional, run, shape, text, time, type Check, type Issue } from './validate';

export const LONGEST_RETRY_MS = 30_000;

/** How long to wait before the one retry of a 429. */
export function retryDelayMs(retryAfter: string | null): number {
  const seconds = retryAfter === null ? NaN : Number(retryAfter.trim());
  if (!Number.isFinite(seconds) || seconds <= 0) return 1_000;
  return Math.min(seconds * 1_000, LONGEST_RETRY_MS);
}

export type Unreadable = { source: 'snapshot' | 'event'; index?: number; orderId?: string; platform?: string; issues: Issue[] };
export type Snapshot = { orders: BridgeOrder[]; serverTime: string; through?: string; unreadable: Unreadable[] };

/** What an order that failed its check says about itself. */
export function unreadableOrder(source: Unreadable['source'], value: unknown, issues: Issue[], index?: number): Unreadable {
  const out: Unreadable = { source, issues };
  if (index !== undefined) out.index = index;
  if (isObject(value) && typeof value.id === 'string') out.orderId = value.id;
  if (isObject(value) && typeof value.platform === 'string') out.platform = value.platform;
  return out;
}

const orderList = shape({ orders: list(bridgeOrder), serverTime: time, through: optional(text) });
const looseOrderList = shape({ orders: list(anything), serverTime: time, through: optional(text) });
const oneOrder = shape({ order: bridgeOrder });
const kitchenTicket = shape({ platform: text, orderRef: text, placedAt: text, items: list(anything), customerNote: optional(text) });
const acceptAnswer = shape({ order: bridgeOrder, kitchenTicket: optional(kitchenTicket) });
const loose = shape({});

export type ClientOptions = { fetch?: FetchFunction; session?: BridgeSession; sleep?: (ms: number) => Promise<void> };

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class BridgeClient {
  readonly baseUrl: string;
  readonly venueId: string;
  readonly session?: BridgeSession;
  private readonly fetch: FetchFunction;
  private readonly sleep: (ms: number) => Promise<void>;

  constructor(baseUrl: string, venueId: string, options: ClientOptions = {}) {
    this.baseUrl = trimBase(baseUrl);
    this.venueId = venueId;
    this.session = options.session;
    this.fetch = options.fetch ?? outsideFetch;
    this.sleep = options.sleep ?? pause;
  }

  /** One operation: its answer checked against `check`. */
  async request<T>(method: string, path: string, check: Check<T>, body?: unknown, raw?: { bytes: BodyInit; contentType: string }): Promise<T> {
    for (let attempt = 0; ; attempt++) {
      const headers: Record<string, string> = {};
      const payload = raw ? raw.bytes : body === undefined ? undefined : JSON.stringify(body);
      if (payload !== undefined) headers['content-type'] = raw ? raw.contentType : 'application/json';
      if (this.session) headers.authorization = `Bearer ${await this.session.getToken()}`;
      const response = await this.fetch(`${this.baseUrl}${path}`, { method, headers, ...(payload === undefined ? {} : { body: payload }) });
      if (response.status === 429 && attempt === 0) {
        void response.body?.cancel().catch(() => undefined);
        await this.sleep(retryDelayMs(response.headers.get('retry-after')));
        continue;
      }
      const text = await response.text();
      let parsed: unknown;
      try {
        parsed = text === '' ? undefined : JSON.parse(text);
      } catch {
        parsed = undefined;
      }
      if (!response.ok) throw errorFromAnswer(response.status, parsed);
      const checked = run(check, parsed);
      if (!checked.ok) {
        const first = checked.issues[0];
        throw new DeliveryApiError(response.status, 'unknown', `the bridge's answer does not fit: ${first?.path || 'answer'} ${first?.message ?? ''}`.trim());
      }
      return checked.value;
    }
  }

  private venue(): string {
    return encodeURIComponent(this.venueId);
  }

  private listing(platform: string, rest = ''): string {
    return `/delivery/venues/${this.venue()}/platforms/${encodeURIComponent(platform)}${rest}`;
  }

  private query(entries: Record<string, string | number | undefined>): string {
    const kept: string[] = [];
    for (const [k, v] of Object.entries(entries)) if (v !== undefined) kept.push(`${k}=${encodeURIComponent(String(v))}`);
    return kept.length === 0 ? '' : `?${kept.join('&')}`;
  }

  health() {
    return this.request('GET', '/delivery/health', shape({ ok: bool, service: text, contractVersion: optional(text) }));
  }
  listOrders(state?: OrderState) {
    return this.request('GET', `/delivery/orders${this.query({ venueId: this.venueId, state })}`, orderList);
  }
  listOrdersUpdatedSince(since: string, state?: OrderState) {
    return this.request('GET', `/delivery/orders${this.query({ venueId: this.venueId, updatedSince: since, state })}`, orderList);
  }
  /** The orders checked one by one: an order that fails is reported and left out. */
  async fetchSnapshot(): Promise<Snapshot> {
    const answer = await this.request('GET', `/delivery/orders${this.query({ venueId: this.venueId })}`, looseOrderList);
    const orders: BridgeOrder[] = [];
    const unreadable: Unreadable[] = [];
    answer.orders.forEach((value, index) => {
      const checked = run(bridgeOrder, value);
      if (checked.ok) orders.push(checked.value);
      else unreadable.push(unreadableOrder('snapshot', value, checked.issues, index));
    });
    return { orders, serverTime: answer.serverTime, ...(answer.through ? { through: answer.through } : {}), unreadable };
  }
  getOrder(id: string) {
    return this.request('GET', `/delivery/orders/${encodeURIComponent(id)}`, shape({ order: bridgeOrder, serverTime: time }));
  }
  refreshOrder(id: string) {
    return this.request('POST', `/delivery/orders/${encodeURIComponent(id)}/refresh`, shape({ order: bridgeOrder, fetchedAt: time }));
  }
  acceptOrder(id: string, prepTimeMinutes?: number) {
    return this.request('POST', `/delivery/orders/${encodeURIComponent(id)}/accept`, acceptAnswer, prepTimeMinutes === undefined ? {} : { prepTimeMinutes });
  }
  rejectOrder(id: string, reason: string) {
    return this.request('POST', `/delivery/orders/${encodeURIComponent(id)}/reject`, oneOrder, { reason });
  }
  cancelOrder(id: string, reason: string) {
    return this.request('POST', `/delivery/orders/${encodeURIComponent(id)}/cancel`, oneOrder, { reason });
  }
  signalReadySoon(id: string) {
    return this.request('POST', `/delivery/orders/${encodeURIComponent(id)}/ready-soon`, oneOrder, {});
  }
  setStatus(id: string, state: OrderState, picked?: PickedLine[]) {
    return this.request('POST', `/delivery/orders/${encodeURIComponent(id)}/status`, oneOrder, picked ? { state, picked } : { state });
  }
  listVenues() {
    return this.request('GET', '/delivery/venues', shape({ venues: list(shape({ venueId: text, venueName: optional(text) })) }));
  }
  listVenuePlatforms(): Promise<{ platforms: Listing[] }> {
    return this.request('GET', `/delivery/venues/${this.venue()}/platforms`, shape({ platforms: list(listing) }));
  }
  listPlatforms() {
    return this.request('GET', '/delivery/platforms', shape({ platforms: list(anything) }));
  }
  syncNow(platform: string) {
    return this.request('POST', this.listing(platform, '/sync'), shape({ ok: bool }), {});
  }
  getPlatformSettings(platform: string) {
    return this.request('GET', this.listing(platform, '/settings'), shape({ settings: anything }));
  }
  updatePlatformSettings(platform: string, patch: unknown) {
    return this.request('PUT', this.listing(platform, '/settings'), shape({ settings: anything }), patch);
  }
  putPlatformCredentials(platform: string, credentials: unknown, externalIds?: Record<string, string>) {
    return this.request('PUT', this.listing(platform, '/credentials'), loose, externalIds ? { credentials, externalIds } : { credentials });
  }
  deletePlatformCredentials(platform: string) {
    return this.request('DELETE', this.listing(platform, '/credentials'), loose);
  }
  listPlatformOrders(platform: string, range: { startTime?: string; endTime?: string; page?: number; pageSize?: number } = {}) {
    return this.request('GET', this.listing(platform, `/orders${this.query(range)}`), loose);
  }
  listSettlementAdjustments(platform: string, range: { since?: string; until?: string; limit?: number } = {}) {
    return this.request('GET', this.listing(platform, `/adjustments${this.query(range)}`), loose);
  }
  setPace(platform: string, pace: unknown) {
    return this.request('PUT', this.listing(platform, '/pace'), loose, pace);
  }
  setVenueStatus(platform: string, status: unknown) {
    return this.request('PUT', this.listing(platform, '/status'), loose, status);
  }
  updateOpeningTimes(platform: string, windows: unknown) {
    return this.request('PUT', this.listing(platform, '/opening-times'), loose, { windows });
  }
  getPlatformMenu(platform: string, page: number, pageSize?: number) {
    return this.request('GET', this.listing(platform, `/menu${this.query({ page, pageSize })}`), loose);
  }
  getPlatformCategories(platform: string) {
    return this.request('GET', this.listing(platform, '/categories'), loose);
  }
  editCatalogItems(platform: string, items: unknown) {
    return this.request('PUT', this.listing(platform, '/catalog'), loose, { items });
  }
  publishMenu(platform: string, posItems: unknown, options: Record<string, unknown>) {
    return this.request('POST', this.listing(platform, '/publish'), loose, posItems === undefined ? options : { ...options, posItems });
  }
  lastPublish(platform: string) {
    return this.request('GET', this.listing(platform, '/publish'), loose);
  }
  takeOverCatalog(platform: string, source: unknown) {
    return this.request('PUT', this.listing(platform, '/catalog-owner'), loose, { source });
  }
  uploadPhoto(bytes: Blob | ArrayBuffer, contentType: string) {
    return this.request('PUT', `/delivery/venues/${this.venue()}/photos`, shape({ url: text, expiresAt: text }), undefined, { bytes, contentType });
  }
  authorMenu(platform: string, ops: unknown) {
    return this.request('POST', this.listing(platform, '/menu'), loose, { ops });
  }
  reconcileCatalog(platform: string, platformItems: unknown, posItems?: unknown) {
    return this.request('POST', this.listing(platform, '/reconcile'), loose, posItems === undefined ? { platformItems } : { platformItems, posItems });
  }
  applyReconciliation(platform: string, report: unknown) {
    return this.request('POST', this.listing(platform, '/reconcile/apply'), loose, { report });
  }
  listMenuMappings(platform: string) {
    return this.request('GET', this.listing(platform, '/mappings'), loose);
  }
  putMenuMapping(platform: string, externalItemId: string, posVariantId: string) {
    return this.request('PUT', this.listing(platform, `/mappings/${encodeURIComponent(externalItemId)}`), loose, { posVariantId });
  }
  deleteMenuMapping(platform: string, externalItemId: string) {
    return this.request('DELETE', this.listing(platform, `/mappings/${encodeURIComponent(externalItemId)}`), loose);
  }

  // ---- couriers -----------------------------------------------------------------------------

  /** The provider names; a bridge without couriers (404, 501) has none. */
  async courierProviders(): Promise<string[]> {
    try {
      const answer = await this.request('GET', `/delivery/fulfillment/providers${this.query({ venueId: this.venueId })}`, shape({ providers: list(text) }));
      return answer.providers;
    } catch (failure) {
      if (failure instanceof DeliveryApiError && (failure.status === 404 || failure.status === 501)) return [];
      throw failure;
    }
  }
  async quoteCourier(provider: string, request: Record<string, unknown>): Promise<Quote> {
    return (await this.request('POST', '/delivery/fulfillment/quote', shape({ quote }), { venueId: this.venueId, provider, ...request })).quote;
  }
  bookCourier(provider: string, request: Record<string, unknown>): Promise<{ outcome: 'booked' | 'unknown'; booking: Booking }> {
    return this.request('POST', '/delivery/fulfillment/bookings', shape({ outcome: oneOfThese(['booked', 'unknown'] as const), booking }),
      { venueId: this.venueId, provider, ...request });
  }
  async cancelCourier(bookingId: string, reason: string): Promise<Booking> {
    return (await this.request('POST', `/delivery/fulfillment/bookings/${encodeURIComponent(bookingId)}/cancel`, shape({ booking }),
      { venueId: this.venueId, reason })).booking;
  }
  courierBookings(updatedSince?: string): Promise<{ bookings: Booking[]; serverTime: string }> {
    return this.request('GET', `/delivery/fulfillment/bookings${this.query({ venueId: this.venueId, updatedSince })}`,
      shape({ bookings: list(booking), serverTime: time }));
  }
}
