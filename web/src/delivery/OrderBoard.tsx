// The Online orders board: the platform orders still open, in lanes by where they stand, with a
// search and a platform chip, each card with its answers. It reads the platform orders itself, so
// it shows on every device.
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from 'react';

import { formatTimeOnly } from '../format/dates';
import { commands } from '../generated/bindings';
import type { ExternalOrderView, KdsTicketView } from '../generated/records';
import { useT } from '../i18n/react';
import { onAnyEvent, readSettings } from '../platform/client';
import { DEFAULT_ACCEPT_WINDOW_MINUTES, intakeAcceptWindows, intakeBridgeUrl, intakeListingTypes, type AcceptWindows, type ListingTypes } from '../platform/intake-link';
import { platformCapabilities } from '../platform/capabilities';
import { platformLabel } from '../platform/platforms';
import { intakeBoard, subscribeIntakeBoard, unreadableOffBoard } from '../intake/board';
import { useCommandSubmit } from '../staff/commands';
import { useDeviceId } from '../platform/device';
import { readStationNames, stationName, type Station } from '../venue/stations';
import { notCollectedMinutes } from './actions';
import { acceptedTitleKey, boardRows, defaultPrep, isScheduled, kitchenStart, laneOf, type Lane } from './lanes';
import { UnacceptedBanners } from './Banners';
import { OrderCard, type CardContext } from './OrderCard';
import { answerDeadline, ticketsByOrder } from './facts';

const SCHEDULE_TICK_MS = 30_000;
const KITCHEN_EVENT = /^(ticket|order|external_order)\./;
const FOCUS_IDLE_MS = 60_000;
type Read = { rows: ExternalOrderView[]; failed: boolean };
type Shown = 'scheduled' | Exclude<Lane, 'done'>;
const ORDER: readonly Shown[] = ['scheduled', 'new', 'inProgress', 'ready'];

function useBoardData() {
  const [read, setRead] = useState<Read | null>(null);
  const [bridge, setBridge] = useState<string | null | undefined>(undefined);
  const [types, setTypes] = useState<ListingTypes>({});
  const [windows, setWindows] = useState<AcceptWindows>({ byPlatform: {}, minutes: DEFAULT_ACCEPT_WINDOW_MINUTES });
  const [prep, setPrep] = useState(defaultPrep(null));
  const [uncollected, setUncollected] = useState(() => notCollectedMinutes(undefined));
  const [stations, setStations] = useState<Station[]>([]);
  const reload = useCallback(() => {
    void commands.listExternalOrders({ includeHandled: true }).then(
      (answer) => setRead(answer.status === 'ok' ? { rows: answer.data, failed: false } : (r) => ({ rows: r?.rows ?? [], failed: true })),
      () => setRead((r) => ({ rows: r?.rows ?? [], failed: true })),
    );
  }, []);
  useEffect(() => {
    const settings = () => {
      void intakeBridgeUrl().then(setBridge);
      void intakeListingTypes().then(setTypes);
      void intakeAcceptWindows().then(setWindows, () => undefined);
      void readSettings(['intake.autoAccept', 'intake.notCollectedAfterMinutes']).then((r) => {
        setPrep(defaultPrep(r['intake.autoAccept']?.prepTimeMinutes));
        setUncollected(notCollectedMinutes(r['intake.notCollectedAfterMinutes']));
      }, () => undefined);
      void readStationNames().then(setStations);
    };
    settings();
    reload();
    return onAnyEvent((event) => {
      if (!event || event.type.startsWith('external_order.')) reload();
      if (event?.type === 'config.updated') settings();
    });
  }, [reload]);
  return { read, bridge, types, windows, prep, uncollected, stations, reload };
}

/** The staff's and the paired devices' names, for whoever holds a picking claim. */
function useNames(): { staff: Map<string, string>; devices: Map<string, string> } {
  const [names, setNames] = useState({ staff: new Map<string, string>(), devices: new Map<string, string>() });
  useEffect(() => {
    let live = true;
    void Promise.all([
      commands.getStaff().then((a) => (a.status === 'ok' ? a.data : []), () => []),
      commands.listPairedDevices().then((a) => (a.status === 'ok' ? a.data : []), () => []),
    ]).then(([staff, devices]) => live && setNames({
      staff: new Map(staff.map((s) => [s.id, s.name])), devices: new Map(devices.map((d) => [d.id, d.name])),
    }));
    return () => {
      live = false;
    };
  }, []);
  return names;
}

/** The kitchen's open tickets by local order, read again on every kitchen, order and platform-order event; null when unreadable. */
function useKitchenTickets(): Map<string, KdsTicketView[]> | null {
  const [tickets, setTickets] = useState<Map<string, KdsTicketView[]> | null>(new Map());
  useEffect(() => {
    let live = true;
    // An unchanged kitchen keeps its map, so the cards it feeds are not redrawn for nothing.
    let last: string | null = null;
    const keep = (next: Map<string, KdsTicketView[]> | null) => {
      const text = next === null ? null : JSON.stringify([...next]);
      if (text !== null && text === last) return;
      last = text;
      setTickets(next);
    };
    const read = () => void commands.getKdsTickets({ station: null, includeServed: false }).then(
      (a) => live && keep(a.status === 'ok' ? ticketsByOrder(a.data) : null),
      () => live && keep(null),
    );
    read();
    const stop = onAnyEvent((event) => {
      if (!event || KITCHEN_EVENT.test(event.type)) read();
    });
    return () => {
      live = false;
      stop();
    };
  }, []);
  return tickets;
}

/** One lane over the whole board, until Escape or a minute without pointer, scroll or key. */
function useLaneFocus(): [Shown | null, (lane: Shown | null) => void] {
  const [focus, setFocus] = useState<Shown | null>(null);
  useEffect(() => {
    if (focus === null) return;
    let timer = setTimeout(() => setFocus(null), FOCUS_IDLE_MS);
    const active = () => {
      clearTimeout(timer);
      timer = setTimeout(() => setFocus(null), FOCUS_IDLE_MS);
    };
    const key = (event: KeyboardEvent) => (event.key === 'Escape' ? setFocus(null) : active());
    const kinds = ['pointerdown', 'pointermove', 'wheel', 'scroll'] as const;
    for (const kind of kinds) window.addEventListener(kind, active, { passive: true, capture: true });
    window.addEventListener('keydown', key);
    return () => {
      clearTimeout(timer);
      for (const kind of kinds) window.removeEventListener(kind, active, { capture: true });
      window.removeEventListener('keydown', key);
    };
  }, [focus]);
  return [focus, setFocus];
}

export function OrderBoard({ master }: { master: boolean }) {
  const { t } = useT();
  const { read, bridge, types, windows, prep, uncollected, stations, reload } = useBoardData();
  const deviceId = useDeviceId();
  const names = useNames();
  const kitchen = useKitchenTickets();
  const intake = useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
  const { submit, approvalUi } = useCommandSubmit(deviceId, async () => reload());
  const kinds = useMemo(() => Object.values(types).flatMap((byPlatform) => Object.values(byPlatform)), [types]);
  const [search, setSearch] = useState('');
  const [platform, setPlatform] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), SCHEDULE_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  const rows = useMemo(() => read?.rows ?? [], [read]);
  const { shown, total } = useMemo(() => boardRows(rows, { search, platform }), [rows, search, platform]);
  const unreadable = useMemo(() => unreadableOffBoard(intake.unreadable, new Set(rows.map((r) => r.id))), [intake.unreadable, rows]);
  const platforms = useMemo(() => [...new Set(rows.filter((r) => laneOf(r) !== 'done').map((r) => r.platform))].sort(), [rows]);
  const lanes = useMemo(() => {
    const out: Record<Shown, ExternalOrderView[]> = { scheduled: [], new: [], inProgress: [], ready: [] };
    for (const r of shown) {
      const lane = laneOf(r);
      if (lane === 'done') continue;
      out[isScheduled(r, now, prep) ? 'scheduled' : lane].push(r);
    }
    return out;
  }, [shown, now, prep]);

  const [focus, setFocus] = useLaneFocus();
  useEffect(() => {
    if (focus === 'scheduled' && lanes.scheduled.length === 0) setFocus(null);
  }, [focus, lanes.scheduled.length, setFocus]);

  // One context while nothing it carries changes, so that the cards are drawn again only for
  // their own rows.
  const context = useMemo((): CardContext => ({
    // The device the engine records a command from: the profile's, else the master's own name.
    master, deviceId: deviceId || 'master', notCollectedMinutes: uncollected, now, reload,
    submit,
    deadline: (r) => answerDeadline(r, windows),
    canCancel: (r) => {
      const read = r.bridgeVenueId ? intake.listings[r.bridgeVenueId] : undefined;
      return !!read && 'platforms' in read && read.platforms.some((l) => l.platform === r.platform && l.capabilities.canCancelAfterAccept);
    },
    handoverIsOurs: (r) => {
      const read = r.bridgeVenueId ? intake.listings[r.bridgeVenueId] : undefined;
      const reported = read && 'platforms' in read ? read.platforms.find((l) => l.platform === r.platform)?.capabilities.pickupHandoverIsOurs : undefined;
      return reported ?? platformCapabilities(r.platform).pickupHandoverIsOurs;
    },
    isStore: (r) => (r.bridgeVenueId ? types[r.bridgeVenueId]?.[r.platform] === 'store' : false),
    mixedVenue: kinds.includes('store') && kinds.includes('restaurant'),
    kitchen: (orderId) => (kitchen === null ? null : kitchen.get(orderId) ?? []),
    stationName: (id) => stationName(stations, id),
    staffName: (id) => names.staff.get(id) ?? id,
    deviceName: (id) => names.devices.get(id) ?? id,
  }), [master, deviceId, uncollected, now, reload, submit, windows, intake.listings, types, kinds, kitchen, stations, names]);

  if (bridge === null) {
    return (
      <div className="delivery-board__note" role="status">
        <p>{t('corvanto.delivery_page.no_bridge')}</p>
        <p>{t('corvanto.delivery_page.connect_hint')}</p>
      </div>
    );
  }
  const filtered = search.trim() !== '' || platform !== null;
  const title = (lane: Shown) => {
    if (lane === 'inProgress') return t(acceptedTitleKey(kinds));
    if (lane === 'scheduled') return t('corvanto.delivery_page.lane_scheduled');
    return t(lane === 'new' ? 'corvanto.delivery_page.lane_new' : 'corvanto.delivery_page.lane_ready');
  };
  const nextStart = lanes.scheduled.map((r) => kitchenStart(r, prep) ?? Infinity).reduce((a, b) => Math.min(a, b), Infinity);
  return (
    <div className="delivery-board">
      {read?.failed ? (
        <div className="delivery-board__failed" role="alert">
          <span>{t('corvanto.delivery_page.read_failed')}</span>
          <button type="button" className="till-button till-button--outline" onClick={reload}>{t('common.retry')}</button>
        </div>
      ) : null}
      {unreadable > 0 ? (
        <p className="delivery-board__failed" role="status">{t('corvanto.delivery_page.unreadable', { count: unreadable })}</p>
      ) : null}
      {approvalUi}
      <UnacceptedBanners master={master} />
      <div className="delivery-board__filters">
        <input className="till-input" type="search" aria-label={t('common.search')} placeholder={t('common.search')} value={search}
          onChange={(e) => setSearch(e.target.value)} />
        {platforms.length > 1 ? platforms.map((p) => (
          <button key={p} type="button" className="till-button till-button--outline" aria-pressed={platform === p}
            onClick={() => setPlatform(platform === p ? null : p)}>{platformLabel(p)}</button>
        )) : null}
      </div>
      {filtered ? <p className="delivery-board__filtered">{t('corvanto.delivery_page.filtered', { shown: shown.length, total })}</p> : null}
      <div className={focus ? 'delivery-board__lanes delivery-board__lanes--focused' : 'delivery-board__lanes'}>
        {ORDER.filter((lane) => (focus === null ? lane !== 'scheduled' || lanes.scheduled.length > 0 : lane === focus)).map((lane) => (
          <section key={lane} className="delivery-lane" role="region" aria-label={title(lane)}>
            <h2>
              {title(lane)} <span className="delivery-lane__count">{lanes[lane].length}</span>
              {lane === 'scheduled' && Number.isFinite(nextStart)
                ? <span className="delivery-lane__next"> · {t('corvanto.delivery_page.next_starts', { time: formatTimeOnly(new Date(nextStart)) })}</span> : null}
            </h2>
            <button type="button" className="till-button till-button--outline delivery-lane__focus" aria-pressed={focus === lane}
              onClick={() => setFocus(focus === lane ? null : lane)}>
              {t(focus === lane ? 'corvanto.delivery_page.lane_unfocus' : 'corvanto.delivery_page.lane_focus')}
            </button>
            {lanes[lane].map((r) => <OrderCard key={r.id} row={r} context={context} />)}
          </section>
        ))}
      </div>
    </div>
  );
}
