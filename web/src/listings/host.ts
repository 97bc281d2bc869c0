// The host of the intake service, among the master main window's background services: it runs
// whoever is signed in, or nobody, so a master left at its sign-in screen keeps taking orders.
// It starts the service while intake is on, restarts it when the intake's settings change,
// announces new orders, repeats reminders while orders wait, and hands the core's events on.
import { commands } from '../generated/bindings';
import type { ExternalOrderView } from '../generated/records';
import type { Envelope } from '../generated/bindings';
import { logger } from '../logger';
import { member } from '../platform/guards';
import { raiseAlert } from '../notify/alerts';
import { afterPaint } from '../platform/after-paint';
import { onAnyEvent, readSettings } from '../platform/client';
import {
  DEFAULT_ACCEPT_WINDOW_MINUTES, intakeAcceptWindows, intakeBridgeUrl, intakeListingTypes, submitAsIntake, writeIntakeListingTypes, type AcceptWindows,
} from '../platform/intake-link';
import { platformLabel } from '../platform/platforms';
import { showToast } from '../platform/toasts';
import { store } from '../store';
import { intakeBoard, subscribeIntakeBoard, updateIntakeBoard } from '../intake/board';
import { loadBusy, setBusyLink } from '../intake/busy';
import { setCourierLink } from '../intake/couriers';
import { setBoardLink } from '../intake/board-link';
import { chimeFor, playSound } from '../intake/chimes';
import { IntakeService, notConnectedMark, type IntakeDeps, type IntakeSettings, type NewOrder } from '../intake/service';
import { takeSharedSession } from '../intake/session';
import { translate } from '../i18n/i18n';
import { setListingsLink } from './link';
import { STOCK_PLATFORM, stockSyncKey } from './stock';
import { startListingsRelay } from './relay';
import { startStockSync } from './stock-sync';

const INTAKE_KEYS = ['intake.enabled', 'intake.bridge', 'intake.venueMap', 'intake.autoAccept'];
const PENDING_REMINDER_MS = 30_000;
const OVERDUE_CHECK_MS = 10_000;
// The core events after which counted stock may have moved.
const STOCK_EVENT = /^(item|order|inventory|external_order|catalog|config)\./;

function unwrap<T>(answer: Envelope<T>): T {
  if (answer.status === 'error') throw new Error(JSON.stringify(answer.error));
  return answer.data;
}

async function intakeSettings(): Promise<IntakeSettings> {
  const read = await readSettings(['intake.enabled', 'intake.venueMap', 'intake.autoAccept', 'venue.currency']);
  const baseUrl = await intakeBridgeUrl();
  const enrolled = await commands.secretIsSet({ key: 'intake_device' }).then((a) => a.status === 'ok' && a.data === true, () => false);
  return {
    enabled: read['intake.enabled'] === true,
    baseUrl,
    venueMap: (read['intake.venueMap'] ?? []).map((e) => ({ bridgeVenueId: e.bridgeVenueId, brands: e.brands, fallbackBrand: e.fallbackBrand })),
    autoAccept: read['intake.autoAccept'] ?? { enabled: false, prepTimeMinutes: null, listings: null },
    venueCurrency: typeof read['venue.currency'] === 'string' ? read['venue.currency'] : null,
    enrolled,
  };
}

/** The Online orders page is showing: what its board says itself needs no toast. */
const onDeliveryPage = () => location.pathname.startsWith('/delivery');

export function realDeps(): IntakeDeps {
  return {
    settings: intakeSettings,
    session: (baseUrl) => takeSharedSession(baseUrl),
    submit: submitAsIntake,
    rows: async () => unwrap(await commands.listExternalOrders({ includeHandled: true })),
    localOrder: async (orderId) => unwrap(await commands.getOrder({ orderId })),
    menus: async (brands) => {
      const out: { brand: string; menu: unknown }[] = [];
      for (const brand of brands) {
        const text = await commands.getCatalog({ brand }).then((a) => (a.status === 'ok' ? a.data : null), () => null);
        if (!text) continue;
        try {
          out.push({ brand, menu: JSON.parse(text) });
        } catch {
          // A brand whose catalog cannot be read is skipped.
        }
      }
      return out;
    },
    toast: ({ tone, title, detail, ms, id, onBoard }) => {
      if (!onBoard || !onDeliveryPage()) showToast({ tone, title, detail: detail ?? null, ms, ...(id ? { id } : {}) });
    },
    log: (message) => void logger.warn(message).catch(() => undefined),
    note: (message) => void logger.info(message).catch(() => undefined),
    chime: (event) => playSound(chimeFor(event, currentChimes)),
    randomId: () => crypto.randomUUID(),
    now: () => Date.now(),
    busy: () => loadBusy(),
    platformVenues: { load: () => store.getItem('intake_platform_venues'), save: (value) => store.setItem('intake_platform_venues', value) },
    courierCursors: { load: () => store.getItem('intake_courier_cursors'), save: (value) => store.setItem('intake_courier_cursors', value) },
    // Written as the window's signed-in person, whose right the back end checks; with nobody
    // signed in the write is refused and the next refresh tries again.
    listingTypes: { read: intakeListingTypes, write: writeIntakeListingTypes },
  };
}

// The venue's chimes as last read, for the service's reminders.
let currentChimes: unknown = null;

/** The accept deadline of a pending row, corrected by the server's clock. */
export function acceptDeadline(row: ExternalOrderView, windows: AcceptWindows): number | null {
  if (row.acceptDeadline) return Date.parse(row.acceptDeadline);
  const minutes = windows.byPlatform[row.platform] ?? windows.minutes;
  if (!(minutes > 0)) return null;
  return Date.parse(row.receivedAt) + minutes * 60_000;
}

export function announce(order: NewOrder, chimes: unknown): void {
  const store = order.flavour === 'store';
  playSound(chimeFor(store ? 'newStoreOrder' : 'newOrder', chimes));
  const label = platformLabel(order.platform, order.platformBrand);
  const code = order.displayCode ? `#${order.displayCode}` : '';
  const title = translate(store ? 'corvanto.intake.new_store_order' : 'corvanto.intake.new_order', { platform: label, code }).trim();
  const body = store
    ? translate('corvanto.intake.shop_order_body')
    : translate('corvanto.intake.waiting_body');
  void raiseAlert({ key: `intake:${order.platform}:${order.displayCode ?? Date.now()}`, kind: 'intake', title, body });
  if (!onDeliveryPage()) showToast({ tone: 'info', title, detail: body, ms: 15_000 });
}

/** Runs the host on the master's main window; answers the function that stops it. */
export function startIntakeHost(deps: IntakeDeps = realDeps()): () => void {
  const service = new IntakeService(deps);
  setCourierLink(() => service.courierLink());
  setBoardLink(() => (service.isRunning ? {
    markReady: (row) => service.markReady(row),
    markPickedUp: (row) => service.markPickedUp(row),
    markOutForDelivery: (row) => service.markOutForDelivery(row),
    markDelivered: (row) => service.markDelivered(row),
    knowsOrder: (row) => service.knowsOrder(row),
    checkOrder: (row) => service.checkOrder(row),
    reopen: async (bridgeVenueId, platform) => {
      const client = service.venueClient(bridgeVenueId);
      if (!client) throw new Error(notConnectedMark());
      const answer = await client.setVenueStatus(platform, { state: 'open' });
      // The listings tab and the open check follow the reopening without waiting for their poll.
      void service.rereadListings().catch(() => undefined);
      return member(member(answer, 'status'), 'isOpen') === true;
    },
  } : null));
  setBusyLink(() => ({
    // Every listing the bridge named for a venue this master is connected to.
    listings: () => Object.entries(intakeBoard().listings).flatMap(([bridgeVenueId, read]) => {
      const client = service.venueClient(bridgeVenueId);
      return client && 'platforms' in read ? read.platforms.map((listing) => ({ bridgeVenueId, platform: listing.platform, listing, client })) : [];
    }),
    clientFor: (bridgeVenueId) => service.venueClient(bridgeVenueId),
  }));
  setListingsLink(() => ({
    reread: () => service.rereadListings(), clientFor: (venue) => service.venueClient(venue), bridgeFor: (venue) => service.venueClient(venue),
  }));
  const stock = startStockSync((venue) => service.venueClient(venue));
  const stopRelay = startListingsRelay();
  const networkBack = () => stock.scheduler.invalidate();
  window.addEventListener('online', networkBack);
  // A catalog publication the platform confirmed may have reset its stock: send it again.
  let syncSeen = intakeBoard().syncStatus;
  const stopPublications = subscribeIntakeBoard(() => {
    const now = intakeBoard().syncStatus;
    if (now === syncSeen) return;
    for (const [key, status] of Object.entries(now)) {
      if (status.platform === STOCK_PLATFORM && status.phase === 'idle' && syncSeen[key]?.phase === 'pushing') stock.scheduler.invalidate(stockSyncKey(status.venueId));
    }
    syncSeen = now;
  });
  let chimes: unknown = null;
  let windows: AcceptWindows = { byPlatform: {}, minutes: DEFAULT_ACCEPT_WINDOW_MINUTES };
  let stopped = false;

  const refreshRows = async () => {
    const rows = await deps.rows().catch(() => null);
    if (rows && !stopped) updateIntakeBoard(() => ({ rows }));
  };
  const reloadSounds = async () => {
    chimes = await readSettings(['intake.chimes']).then((r) => r['intake.chimes'] ?? null, () => null);
    currentChimes = chimes;
    windows = await intakeAcceptWindows();
  };
  const restart = () => {
    service.stop();
    if (stopped) return;
    service.start('master', (order) => {
      announce(order, chimes);
      void refreshRows();
    }).catch((failure) => deps.log(`intake: the service could not start: ${failure instanceof Error ? failure.message : String(failure)}`));
  };

  void reloadSounds().then(restart);
  void refreshRows();

  const reminders = setInterval(() => {
    if (intakeBoard().rows.some((r) => r.status === 'pending')) playSound(chimeFor('pendingReminder', chimes));
  }, PENDING_REMINDER_MS);
  const overdue = setInterval(() => {
    const now = Date.now() + intakeBoard().serverTimeOffsetMs;
    const late = intakeBoard().rows.some((r) => {
      if (r.status !== 'pending') return false;
      const deadline = acceptDeadline(r, windows);
      return deadline !== null && deadline < now;
    });
    if (late) playSound(chimeFor('overdueReminder', chimes));
  }, OVERDUE_CHECK_MS);

  const stopEvents = onAnyEvent((event) => {
    if (!event) return void refreshRows();
    if (event.type.startsWith('external_order.')) void refreshRows();
    if (event.type === 'external_order.decision_requested') void service.processDecision(event.payload.externalOrderId);
    if (event.type === 'external_order.ready_soon_requested') void service.processReadySoon(event.payload.externalOrderId);
    if (event.type === 'external_order.cancel_requested') void service.processCancel(event.payload.externalOrderId);
    // A counter-paid pickup's completion waits for the frame that draws the till's "Paid".
    if (event.type === 'order.closed' && event.orderId) {
      const closed = event.orderId;
      afterPaint(() => void service.onLocalOrderClosed(closed));
    }
    if (event.type === 'config.updated') {
      void reloadSounds();
      const keys = event.payload.keys;
      if (!Array.isArray(keys) || keys.length === 0 || keys.some((k) => INTAKE_KEYS.includes(k))) restart();
    }
    if (event.type === 'ticket.bumped' && event.orderId) void readyWhenAllBumped(event.orderId);
    if (STOCK_EVENT.test(event.type)) stock.scheduler.invalidate();
  });

  const readyWhenAllBumped = async (localOrderId: string) => {
    const row = intakeBoard().rows.find((r) => r.localOrderId === localOrderId && r.status === 'accepted');
    if (!row) return;
    const tickets = await commands.getOrderTickets({ orderId: localOrderId }).then((a) => (a.status === 'ok' ? a.data : null), () => null);
    if (!tickets || tickets.length === 0 || !tickets.every((t) => t.status === 'ready' || t.status === 'served')) return;
    try {
      await service.markReady(row);
    } catch (failure) {
      showToast({ tone: 'error', title: translate('corvanto.intake.mark_ready_failed'), detail: failure instanceof Error ? failure.message : String(failure), ms: 15_000 });
    }
  };

  return () => {
    stopped = true;
    setCourierLink(() => null);
    setBoardLink(() => null);
    setBusyLink(() => null);
    setListingsLink(() => null);
    stock.stop();
    stopRelay();
    stopPublications();
    window.removeEventListener('online', networkBack);
    clearInterval(reminders);
    clearInterval(overdue);
    stopEvents();
    service.stop();
  };
}
