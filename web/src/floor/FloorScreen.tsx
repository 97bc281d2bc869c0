// The live dining room: every table free, busy or long-running, with its parties on the chairs. A
// tap opens an order at a free table, offers a busy table's orders, or drops a moving order.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatMoney } from '../format/money';
import type { OfflineOrderView, OrderListRow } from '../generated/records';
import { translate } from '../i18n/i18n';
import { useT } from '../i18n/react';
import { loadPreferences, updatePreferences } from '../platform/preferences';
import { useVenueSettings } from '../platform/venue-settings';
import { useShellDevice } from '../platform/device';
import { useBusyRunner } from '../ui/busy';
import { currentOrderStore } from '../platform/current-order';
import { DEFAULT_FRAME_SETTINGS, readFrameSettings } from '../order/frame-settings';
import { NewOrderDialog } from '../order/NewOrderDialog';
import { openedBy, type OpenPayload } from '../order/open';
import { tableServiceUsable } from '../tables/floor-plan';
import { useCommandSubmit } from '../staff/commands';
import { showToast } from '../platform/toasts';
import { useFloorData } from './data';
import { FloorCanvas, ZoomControl, type TableLook } from '../tables/FloorCanvas';
import type { Occupancy } from '../tables/look';
import { ageMinutes, isLongRunning, LONG_RUNNING_MIN, partyGrid, partyTint, seatedText, tableClasses, tableOccupancy } from '../tables/look';
import { anchoredScroll, createTapGate, fingerDistance, pinchZoom } from './pinch';
import { clampZoom, FLOOR_HEIGHT, FLOOR_WIDTH, readDecor, type FloorDecor, type FloorPlan, type FloorTable } from '../tables/plan';
import { ageLabel, tableName } from './names';
import { TableDialog } from './TableDialog';
import { CameraDialog, CameraLayer, camerasSeeingTable, CAMERAS_OFF, placementsOf, readCameraSettings, useOnlineStates, type CameraSettings, type Placement } from '../cameras';
import { holdsPermission, useStaffState } from '../staff/state';
import { guestName } from '../format/guest-name';
import { localDate, reservedFor, useTodaysBookings } from '../reservations';
import type { ReservationView } from '../generated/records';

const UNZONED = '__unzoned__';
const AGE_TICK_MS = 30_000;


function useNow(everyMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), everyMs);
    return () => window.clearInterval(timer);
  }, [everyMs]);
  return now;
}

type Zoning = { tabs: { id: string; name: string; color?: string }[]; hasUnzoned: boolean };

// This device's choice of showing the cameras on the floor; none means shown where there are any.
const CAMERA_LAYER_KEY = 'corvanto' + '.floor.cameraLayer';
function readCameraLayer(): boolean | null {
  try {
    const v = window.localStorage.getItem(CAMERA_LAYER_KEY);
    return v === '1' ? true : v === '0' ? false : null;
  } catch {
    return null;
  }
}
function saveCameraLayer(on: boolean): void {
  try {
    window.localStorage.setItem(CAMERA_LAYER_KEY, on ? '1' : '0');
  } catch {
    // Kept for this visit only.
  }
}

function zoning(plan: FloorPlan): Zoning {
  const active = plan.tables.filter((t) => t.active);
  const known = new Set(plan.zones.map((z) => z.id));
  const hasUnzoned = plan.zones.length > 0 && active.some((t) => !known.has(t.zone));
  return { tabs: plan.zones.map((z) => ({ id: z.id, name: z.name || z.id, color: z.color })), hasUnzoned };
}

function chosenZone(plan: FloorPlan, saved: string | undefined): string {
  const { tabs, hasUnzoned } = zoning(plan);
  if (saved === UNZONED && hasUnzoned) return UNZONED;
  if (saved && tabs.some((z) => z.id === saved)) return saved;
  return tabs[0]?.id ?? UNZONED;
}

function zoneTables(plan: FloorPlan, zone: string): FloorTable[] {
  const active = plan.tables.filter((t) => t.active);
  if (plan.zones.length === 0) return active;
  const known = new Set(plan.zones.map((z) => z.id));
  return zone === UNZONED ? active.filter((t) => !known.has(t.zone)) : active.filter((t) => t.zone === zone);
}

type MoveTarget = { order: OrderListRow };
type DrawnTable = { sig: string; look: TableLook; occupancy: Occupancy };
// A table's own name where the plan gives one, so the banner names it as the floor does.
function moveLabel(order: OrderListRow, plan: FloorPlan | null): string {
  if (!order.tableId) return order.tabName || order.id;
  const named = plan?.tables.find((table) => table.id === order.tableId)?.name;
  return named || translate('corvanto.table', { id: order.tableId });
}

export function FloorScreen() {
  const { t } = useT();
  const navigate = useNavigate();
  const { plan, orders, offline, error, stale, retry } = useFloorData();
  const settings = useVenueSettings(readFrameSettings, DEFAULT_FRAME_SETTINGS);
  const { deviceId } = useShellDevice();
  const reload = useCallback(async () => undefined, []);
  const { submit, approvalUi } = useCommandSubmit(deviceId, reload);
  const { busy, run } = useBusyRunner();
  const now = useNow(AGE_TICK_MS);
  const bookings = useTodaysBookings();
  // A free table a booking claims from an hour before it starts until it ends.
  const reservation = useCallback((table: FloorTable, here: readonly OrderListRow[]): ReservationView | null => {
    if (here.length > 0 || bookings.length === 0) return null;
    const at = new Date(now);
    return reservedFor(table.id, bookings, localDate(at), at.getHours() * 60 + at.getMinutes());
  }, [bookings, now]);
  const [zone, setZone] = useState<string | undefined>(undefined);
  const [zoom, setZoomState] = useState(100);
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;
  const [asking, setAsking] = useState<FloorTable | null>(null);
  const [dialog, setDialog] = useState<FloorTable | null>(null);
  // Cameras on for this person: switched on at the venue and "cameras.read" held.
  const cameraSettings = useVenueSettings<CameraSettings>(readCameraSettings, CAMERAS_OFF);
  const staffState = useStaffState();
  const camerasOn = cameraSettings.enabled && holdsPermission('cameras.read', staffState);
  const cameraStates = useOnlineStates(camerasOn ? cameraSettings : null);
  const [cameraOpen, setCameraOpen] = useState<Placement | null>(null);
  const [cameraLayer, setCameraLayer] = useState<boolean | null>(() => readCameraLayer());
  const seeing = useRef<{ placements: Placement[]; blockers: FloorDecor[] }>({ placements: [], blockers: [] });
  const [moving, setMoving] = useState<MoveTarget | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const gate = useMemo(() => createTapGate(), []);

  // The saved zone and zoom; the zoom is saved again when the screen is left.
  useEffect(() => {
    let live = true;
    void loadPreferences().then((prefs) => {
      if (!live) return;
      setZone((shown) => shown ?? prefs.pages.floor.lastZone ?? '');
      if (typeof prefs.pages.floor.lastZoom === 'number') setZoomState(clampZoom(prefs.pages.floor.lastZoom));
    });
    return () => {
      live = false;
      void updatePreferences({ pages: { floor: { lastZoom: zoomRef.current } } }).catch(() => undefined);
    };
  }, []);

  /** Zooms keeping the plan point under (x, y) of the scroller in place. */
  const zoomAt = useCallback((next: number, x?: number, y?: number) => {
    const from = zoomRef.current;
    const to = clampZoom(next);
    if (to === from) return;
    const box = scroller.current;
    setZoomState(to);
    zoomRef.current = to;
    if (!box) return;
    const [ax, ay] = [x ?? box.clientWidth / 2, y ?? box.clientHeight / 2];
    const [left, top] = [anchoredScroll(box.scrollLeft, ax, from, to), anchoredScroll(box.scrollTop, ay, from, to)];
    requestAnimationFrame(() => box.scrollTo?.({ left, top }));
  }, []);

  // Pinch and Ctrl-wheel zoom; React's wheel listener is passive, so these are added by hand.
  useEffect(() => {
    const box = scroller.current;
    if (!box) return;
    let start: { zoom: number; distance: number } | null = null;
    const local = (touches: TouchList) => {
      const rect = box.getBoundingClientRect();
      const [a, b] = [touches[0]!, touches[1]!];
      return [(a.clientX + b.clientX) / 2 - rect.left, (a.clientY + b.clientY) / 2 - rect.top] as const;
    };
    const onStart = (event: TouchEvent) => {
      if (event.touches.length !== 2) return;
      gate.pinchStarted();
      start = { zoom: zoomRef.current, distance: fingerDistance(event.touches[0]!, event.touches[1]!) };
    };
    const onMove = (event: TouchEvent) => {
      if (!start || event.touches.length !== 2) return;
      event.preventDefault();
      const [x, y] = local(event.touches);
      zoomAt(pinchZoom(start.zoom, start.distance, fingerDistance(event.touches[0]!, event.touches[1]!)), x, y);
    };
    const onEnd = (event: TouchEvent) => {
      if (!start || event.touches.length >= 2) return;
      start = null;
      gate.pinchEnded();
    };
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      const rect = box.getBoundingClientRect();
      zoomAt(zoomRef.current - 0.25 * event.deltaY, event.clientX - rect.left, event.clientY - rect.top);
    };
    box.addEventListener('touchstart', onStart, { passive: true });
    box.addEventListener('touchmove', onMove, { passive: false });
    box.addEventListener('touchend', onEnd);
    box.addEventListener('touchcancel', onEnd);
    box.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      box.removeEventListener('touchstart', onStart);
      box.removeEventListener('touchmove', onMove);
      box.removeEventListener('touchend', onEnd);
      box.removeEventListener('touchcancel', onEnd);
      box.removeEventListener('wheel', onWheel);
    };
  }, [gate, zoomAt, plan !== null]);

  const byTable = useMemo(() => {
    const map = new Map<string, OrderListRow[]>();
    for (const order of orders ?? []) map.set(order.tableId!, [...(map.get(order.tableId!) ?? []), order]);
    return map;
  }, [orders]);
  const queuedByTable = useMemo(() => {
    const open = new Set((orders ?? []).map((o) => o.id));
    const map = new Map<string, OfflineOrderView>();
    for (const view of offline) {
      if (view.status !== 'pending' || !view.tableId || (view.orderId && open.has(view.orderId))) continue;
      if (!map.has(view.tableId)) map.set(view.tableId, view);
    }
    return map;
  }, [offline, orders]);

  const resume = useCallback((orderId: string) => {
    currentOrderStore.setOrderId(orderId);
    navigate('/');
  }, [navigate]);
  const resumeQueued = useCallback((localOrderId: string) => {
    currentOrderStore.setOrderId(null);
    currentOrderStore.setQueuedOnOpen(localOrderId);
    navigate('/');
  }, [navigate]);

  const openAt = useCallback(
    (table: FloorTable, guestCount?: number) =>
      run(`open:${table.id}`, async () => {
        const payload: OpenPayload = { orderType: 'dine_in', channel: 'dine_in', brand: settings.brand, tableId: table.id };
        if (guestCount !== undefined && guestCount > 0) payload.guestCount = Math.floor(guestCount);
        const result = openedBy(await submit('order.open', { ...payload }));
        if (!result) return false;
        if ('queued' in result) {
          showToast({ tone: 'info', title: t('corvanto.order.offline_queued_toast'), detail: null });
          resumeQueued(result.queued);
        } else resume(result.opened);
        return true;
      }).then((opened) => opened === true),
    [run, settings.brand, submit, t, resume, resumeQueued],
  );

  const startOrder = useCallback((table: FloorTable) => {
    if (settings.askGuestCount) setAsking(table);
    else void openAt(table);
  }, [settings.askGuestCount, openAt]);

  const moveTo = useCallback(
    async (target: MoveTarget, table: FloorTable) => {
      setMoving(null);
      if (target.order.tableId === table.id) return;
      const done = await run(`move:${table.id}`, () => submit('order.update', { orderId: target.order.id, tableId: table.id }, t('corvanto.floor.move')));
      if (done) showToast({ tone: 'info', title: t('corvanto.floor.moved', { table: tableName(table) }), detail: null });
    },
    [run, submit, t],
  );

  const tap = useCallback(
    (table: FloorTable) => {
      if (!gate.allows()) return;
      if (moving) {
        void moveTo(moving, table);
        return;
      }
      const here = byTable.get(table.id) ?? [];
      if (here.length > 0) {
        setDialog(table);
        return;
      }
      const queued = queuedByTable.get(table.id);
      if (queued) {
        resumeQueued(queued.localOrderId);
        return;
      }
      // The book informs and never blocks: the order opens, not linked to the booking.
      const booked = reservation(table, here);
      if (booked) showToast({ tone: 'info', title: t('corvanto.floor.reserved_warn', { name: guestName(booked.fields.partyName), time: booked.fields.startsAt.slice(11, 16) }), detail: null });
      startOrder(table);
    },
    [gate, moving, moveTo, byTable, queuedByTable, resumeQueued, startOrder, reservation, t],
  );

  const tapRef = useRef(tap);
  tapRef.current = tap;
  const tapStable = useCallback((table: FloorTable) => tapRef.current(table), []);
  const drawnTables = useRef(new WeakMap<FloorTable, DrawnTable>());

  let body: ReactNode;
  if (error !== null && (plan === null || orders === null)) {
    body = (
      <div className="floor__failed" role="alert">
        <p>{t('corvanto.floor.read_failed')}</p>
        <p className="floor__detail">{error}</p>
        <button type="button" className="till-button" onClick={retry}>{t('corvanto.floor.retry')}</button>
      </div>
    );
  } else if (plan === null || orders === null) {
    body = <p className="floor__note">{t('corvanto.order.working')}</p>;
  } else {
    const service = tableServiceUsable(plan, settings.orderTypes);
    const { tabs, hasUnzoned } = zoning(plan);
    const current = chosenZone(plan, zone);
    const tables = zoneTables(plan, current);
    const decor = readDecor(plan.decor).filter((d) => plan.zones.length === 0 || d.zone === current);
    const zoneColor = plan.zones.find((z) => z.id === current)?.color;
    const pickZone = (id: string) => {
      setZone(id);
      void updatePreferences({ pages: { floor: { lastZone: id } } }).catch(() => undefined);
    };
    const counts = (list: FloorTable[]) => `${list.filter((tb) => byTable.has(tb.id) || queuedByTable.has(tb.id)).length}/${list.length}`;
    // A table whose orders, queued order and state are as last drawn keeps its drawn look, so
    // that an order event redraws the tables it changed and not the whole floor.
    const drawn = (table: FloorTable): DrawnTable => {
      const here = byTable.get(table.id) ?? [];
      const queued = here.length === 0 ? queuedByTable.get(table.id) : undefined;
      const target = moving !== null && moving.order.tableId !== table.id;
      const working = busy === `open:${table.id}` || busy === `move:${table.id}`;
      const disabled = !service || working;
      const booked = queued === undefined ? reservation(table, here) : null;
      const sig = JSON.stringify([here.map((o) => [o.id, o.totalMinor, o.guestCount, o.openedAt]), queued?.localOrderId, queued?.items, target, disabled, working, now, booked?.reservationId, booked?.fields.partyName, booked?.fields.startsAt]);
      const kept = drawnTables.current.get(table);
      if (kept?.sig === sig) return kept;
      const classes = tableClasses({ orders: here, queued: queued !== undefined, reserved: booked !== null }, now);
      if (target) classes.push('floor-table--target');
      if (working) classes.push('floor-table--working');
      const style = here.length === 0 && table.color ? { background: `${table.color}1f` } : undefined;
      const look: TableLook = { className: classes.join(' '), style, content: <TableFace table={table} orders={here} queued={queued} now={now} booked={booked} />, disabled };
      const next = { sig, look, occupancy: tableOccupancy(here) };
      drawnTables.current.set(table, next);
      return next;
    };
    const drawnNothing = tables.length === 0 && decor.length === 0;
    const placements = camerasOn ? placementsOf(plan.cameras).filter((p) => plan.zones.length === 0 || p.zone === current) : [];
    const blockers = decor.filter((d) => d.fill === 'solid');
    const layerShown = placements.length > 0 && (cameraLayer ?? true);
    seeing.current = { placements, blockers };
    body = (
      <>
        <div className="floor__bar">
          {tabs.length > 1 || hasUnzoned ? (
            <div className="floor__zones" role="tablist" aria-label={t('corvanto.floor.zones')}>
              {tabs.map((z) => {
                const list = zoneTables(plan, z.id);
                return (
                  <button key={z.id} type="button" role="tab" aria-selected={z.id === current} className="till-button till-button--outline" onClick={() => pickZone(z.id)}>
                    {z.color ? <span className="floor__dot" style={{ background: z.color }} aria-hidden="true" /> : null}
                    {z.name}
                    {service && list.length > 0 ? <span className="floor__count"> {counts(list)}</span> : null}
                  </button>
                );
              })}
              {hasUnzoned ? (
                <button type="button" role="tab" aria-selected={current === UNZONED} className="till-button till-button--outline" onClick={() => pickZone(UNZONED)}>
                  {t('corvanto.floor.unzoned')}
                  <span className="floor__count"> {counts(zoneTables(plan, UNZONED))}</span>
                </button>
              ) : null}
            </div>
          ) : null}
          <ZoomControl zoom={zoom} onZoom={(next) => zoomAt(next)} />
        </div>
        {stale ? (
          <p className="floor__stale" role="status">
            {t('corvanto.floor.refresh_failed')}{' '}
            <button type="button" className="till-button" onClick={retry}>{t('corvanto.floor.retry')}</button>
          </p>
        ) : null}
        {moving ? (
          <div className="floor__move" role="status">
            <span>{t('corvanto.floor.move_banner', { order: moveLabel(moving.order, plan) })}</span>
            <button type="button" className="till-button" onClick={() => setMoving(null)}>{t('common.cancel')}</button>
          </div>
        ) : null}
        {drawnNothing ? (
          <p className="floor__note">{t(!plan.enabled ? 'corvanto.floor.no_plan' : service ? 'corvanto.floor.no_tables' : 'corvanto.floor.nothing_drawn')}</p>
        ) : (
          <div className="floor__scroller" ref={scroller}>
            <FloorCanvas
              tables={tables}
              decor={decor}
              zoom={zoom}
              zoneColor={zoneColor}
              onTableClick={service ? tapStable : undefined}
              occupancyOf={(table) => drawn(table).occupancy}
              lookOf={(table) => drawn(table).look}
              underlay={layerShown ? <CameraLayer placements={placements} blockers={blockers} floorW={FLOOR_WIDTH} floorH={FLOOR_HEIGHT} selectedId={cameraOpen?.id ?? null} onMarker={setCameraOpen} /> : null}
            />
          </div>
        )}
        {placements.length > 0 ? (
          <button
            type="button"
            className="till-button till-button--outline floor__cameras-toggle"
            aria-pressed={layerShown}
            onClick={() => {
              setCameraLayer(!layerShown);
              saveCameraLayer(!layerShown);
            }}
          >
            {t('corvanto.cameras.show_cameras', { count: placements.length })}
          </button>
        ) : null}
        {service ? <Legend reserved={plan.tables.some((table) => table.active && !queuedByTable.has(table.id) && reservation(table, byTable.get(table.id) ?? []) !== null)} /> : null}
      </>
    );
  }

  const here = dialog ? byTable.get(dialog.id) ?? [] : [];
  // The nearest camera of the table's zone that sees its centre, past the zone's solid decor.
  const lookAt = (table: FloorTable) => {
    const nearest = camerasOn ? camerasSeeingTable(table, seeing.current.placements, seeing.current.blockers)[0] : undefined;
    return nearest
      ? () => {
          setDialog(null);
          setCameraOpen(nearest);
        }
      : undefined;
  };
  return (
    <div className="floor">
      {body}
      {asking ? (
        <NewOrderDialog
          settings={settings}
          brand={settings.brand}
          busy={busy === `open:${asking.id}`}
          table={{ id: asking.id, name: tableName(asking) }}
          onOpen={(payload) => openAt(asking, payload.guestCount)}
          onClose={() => setAsking(null)}
        />
      ) : null}
      {dialog && here.length > 0 ? (
        <TableDialog
          table={dialog}
          orders={here}
          now={now}
          submit={submit}
          onResume={resume}
          onMove={(order) => {
            setDialog(null);
            setMoving({ order });
          }}
          onNewOrder={() => {
            setDialog(null);
            startOrder(dialog);
          }}
          onClose={() => setDialog(null)}
          onLookAt={lookAt(dialog)}
        />
      ) : null}
      {cameraOpen ? <CameraDialog placement={cameraOpen} settings={cameraSettings} states={cameraStates} onClose={() => setCameraOpen(null)} /> : null}
      {approvalUi}
    </div>
  );
}

function TableFace({ table, orders, queued, now, booked }: { table: FloorTable; orders: OrderListRow[]; queued: OfflineOrderView | undefined; now: number; booked: ReservationView | null }) {
  const { t } = useT();
  const name = tableName(table);
  const seated = seatedText(orders, table.seats);
  const seatedSpan = <span className={seated.over ? 'floor-face__over' : undefined}>{seated.text}</span>;
  if (orders.length > 1) {
    const { columns } = partyGrid(orders.length);
    return (
      <span className="floor-face floor-face--grid" style={{ gridTemplateColumns: `repeat(${columns}, 1fr)` }}>
        <span className="floor-face__cell">
          {name} {seatedSpan}
        </span>
        {orders.map((order, i) => {
          const minutes = ageMinutes(order.openedAt, now);
          return (
            <span key={order.id} className="floor-face__cell" style={table.shape === 'round' ? undefined : { background: partyTint(i) }}>
              {formatMoney(order.totalMinor)}
              <span className={isLongRunning(minutes) ? 'floor-face__age floor-face__age--long' : 'floor-face__age'}>{ageLabel(order.openedAt, now)}</span>
            </span>
          );
        })}
      </span>
    );
  }
  if (orders.length === 0) {
    if (booked && !queued) {
      return (
        <span className="floor-face">
          <span>{name}</span>
          <span>{guestName(booked.fields.partyName)}</span>
          <span>{booked.fields.startsAt.slice(11, 16)}</span>
        </span>
      );
    }
    if (!queued) return <span className="floor-face">{name}</span>;
    const total = queued.items.filter((item) => !item.refusal).reduce((sum, item) => sum + item.lineTotalMinor, 0);
    return (
      <span className="floor-face">
        <span>{name}</span>
        <span>{formatMoney(total)}</span>
        <span>{t('corvanto.order.queued_offline')}</span>
      </span>
    );
  }
  const total = orders.reduce((sum, order) => sum + order.totalMinor, 0);
  const oldest = orders.reduce((a, b) => (Date.parse(b.openedAt) < Date.parse(a.openedAt) ? b : a));
  return (
    <span className="floor-face">
      <span className="floor-face__name">{name}</span>
      <span>{formatMoney(total)}</span>
      <span className="floor-face__age">
        {ageLabel(oldest.openedAt, now)} · {seatedSpan}
      </span>
    </span>
  );
}

function Legend({ reserved }: { reserved: boolean }) {
  const { t } = useT();
  return (
    <ul className="floor__legend" aria-label={t('corvanto.floor.legend')}>
      <li><span className="floor-swatch floor-table--free" />{t('corvanto.floor.legend_free')}</li>
      <li><span className="floor-swatch floor-table--busy" />{t('corvanto.floor.legend_occupied')}</li>
      {reserved ? <li><span className="floor-swatch floor-table--free floor-table--reserved" />{t('corvanto.floor.legend_reserved')}</li> : null}
      <li><span className="floor-swatch floor-table--long" />{t('corvanto.floor.legend_long', { min: LONG_RUNNING_MIN })}</li>
      <li><span className="floor-swatch floor-table--parties" />{t('corvanto.floor.legend_parties')}</li>
      <li><span className="floor-chair floor-chair--filled floor-chair--inline" /><span className="floor-chair floor-chair--inline" />{t('corvanto.floor.legend_seats')}</li>
      <li><span className="floor-face__over">5/4</span> {t('corvanto.floor.legend_over')}</li>
    </ul>
  );
}

