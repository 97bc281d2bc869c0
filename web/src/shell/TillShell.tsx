// The frame of the signed-in desktop layout: the navigation rail on the start side, the route's
// page beside it, and the services that run for as long as someone is signed in.
import { useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { NavLink, useNavigate } from 'react-router-dom';
import { BackofficeGlyph } from './BackofficeGlyph';
import { IntakeGlyph } from './IntakeGlyph';
import { OpenCheck } from '../listings/OpenCheck';

import markUrl from '../assets/mark.png';
import { ServiceBoundary } from '../crash';
import { FiscalService } from '../fiscal/FiscalService';
import { DisplayFocusPublisher } from '../displays/DisplayFocusPublisher';
import { DisplayWindowLauncher } from '../displays/DisplayWindowLauncher';
import { formatBusinessDate, formatTimeOnly, venueDateOf } from '../format/dates';
import { useT } from '../i18n/react';
import { intakeBoard, intakeLinkCounts, subscribeIntakeBoard } from '../intake/board';
import { openRequests, useOpenRequests } from '../notify/taps';
import { holdsPermission, useStaffState } from '../staff/state';
import { readEnabled } from '../reservations/data';
import { readCameraSettings } from '../cameras/settings';
import { readSupply } from '../supply/rules';
import { useVenueSettings } from '../platform/venue-settings';
import { onAnyEvent, readSettingOrNull } from '../platform/client';
import { foldedReads } from '../platform/read-flights';
import { commands } from '../generated/bindings';
import type { ExternalOrderView } from '../generated/records';
import { currentOrderStore, useCurrentOrder } from '../platform/current-order';
import { useOpenOrders, useRegisterState, useRoleLabels, useRolloverHour, useTableService, useTakesPayments, useTimeClock, type OpenShift } from './data';
import { useShellDevice } from '../platform/device';
import { useRouteLeaveGuard } from '../settings/leave';
import { TillMoreMenu } from '../till/MoreMenu';
import { readDocumentSettings } from '../tax-documents/terminal';
import { businessDayShown, RAIL_FOLDED_KEY, railLinks, readFolded, type RegisterState } from './rail';
import { Layered, ShellLayer } from './layer';
import { TradingDayBar } from './TradingDayBar';
import { SignOutButton, TimeClockButton, useShellSubmit } from './SignOut';
import './shell.css';

const storage = () => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

function useFolded(): [boolean, () => void] {
  const [folded, setFolded] = useState(() => readFolded(storage()));
  const toggle = () =>
    setFolded((was) => {
      try {
        storage()?.setItem(RAIL_FOLDED_KEY, was ? '0' : '1');
      } catch {
        // Unwritable storage: the rail folds for this page only.
      }
      return !was;
    });
  return [folded, toggle];
}

function useNow(everyMs: number): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(new Date()), everyMs);
    return () => window.clearInterval(timer);
  }, [everyMs]);
  return now;
}

export function BusinessDayChip({ businessDate, now, folded }: { businessDate: string | null; now: Date; folded: boolean }) {
  const { t } = useT();
  const hour = useRolloverHour();
  const shown = businessDayShown(businessDate, venueDateOf(now));
  if (shown === null) return folded || businessDate === null ? null : <span className="rail__date">{formatBusinessDate(businessDate)}</span>;
  return (
    <span className="badge badge--warning rail__business-day" title={t('corvanto.shell.business_day_hint', { hour })}>
      {t('corvanto.shell.business_day_labelled', { date: formatBusinessDate(shown) })}
    </span>
  );
}

function RailClock({ businessDate, folded }: { businessDate: string | null; folded: boolean }) {
  const { t } = useT();
  const now = useNow(10_000);
  return (
    <div className="rail__clock" role="group" aria-label={t('corvanto.shell.clock')}>
      <time className="rail__time" dateTime={now.toISOString()}>{formatTimeOnly(now)}</time>
      <BusinessDayChip businessDate={businessDate} now={now} folded={folded} />
      {folded ? null : <TradingDayBar now={now} />}
    </div>
  );
}

const initials = (name: string) =>
  name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => word[0]!.toUpperCase())
    .join('');

function StaffChip({ folded }: { folded: boolean }) {
  const { staff } = useStaffState();
  const labels = useRoleLabels();
  if (!staff) return null;
  const role = labels.get(staff.role) ?? staff.role;
  return (
    <div className="rail__staff" title={folded ? `${staff.name} · ${role}` : undefined}>
      <span className="rail__avatar" aria-hidden="true">{initials(staff.name)}</span>
      {folded ? null : (
        <span className="rail__who">
          <span className="rail__name">{staff.name}</span>
          <span className="rail__role">{role}</span>
        </span>
      )}
    </div>
  );
}

const readPreOrdersSwitch = () => readSettingOrNull('preorders.enabled').then((on) => on === true);
const readSupplySwitch = () => readSupply().then((s) => s.enabled);
const readCustomersSwitch = () => readSettingOrNull('customers.enabled').then((on) => on === true);
const readInventorySwitch = () => readSettingOrNull('inventory.enabled').then((on) => on === true);
const readPurchasingSwitch = () => readSettingOrNull('purchasing.enabled').then((on) => on === true);
const readIntakeSwitch = () => readSettingOrNull('intake.enabled').then((on) => on === true);

/**
 * The platform orders and rings where the intake does not run here (a terminal): read from this
 * device's rows again on every platform-order change, each order received ringing once.
 */
function useOwnIntakeRows(enabled: boolean): { rows: ExternalOrderView[]; ring: number } {
  const [own, setOwn] = useState<{ rows: ExternalOrderView[]; ring: number }>({ rows: [], ring: 0 });
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    // The accepted ones too: an order stays open on the link until the platform completes it. A
    // burst of events costs one more read, not one each.
    const fold = foldedReads(async () => {
      const answer = await commands.listExternalOrders({ includeHandled: true });
      if (live && answer.status === 'ok') setOwn((o) => ({ ...o, rows: answer.data }));
    });
    const read = () => void fold('rows');
    read();
    const stop = onAnyEvent((event) => {
      if (event?.type === 'external_order.received') setOwn((o) => ({ ...o, ring: o.ring + 1 }));
      if (!event || event.type.startsWith('external_order.')) read();
    });
    return () => {
      live = false;
      stop();
    };
  }, [enabled]);
  return own;
}

/** The "Online orders" link's mark: waiting orders pulse in the danger colour, else the open ones; each ring replays its ring. */
export function IntakeLinkMark() {
  const { t } = useT();
  const board = useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
  // The master's running intake holds the rows and rings; elsewhere this device reads its own.
  const own = useOwnIntakeRows(board.expected === null);
  const shown = board.expected === null ? own : board;
  const { pending, open } = intakeLinkCounts(shown.rows);
  return (
    <>
      <span key={shown.ring} className={shown.ring > 0 ? 'rail__ring' : undefined} aria-hidden="true" />
      {pending > 0 ? (
        <span className="rail__badge rail__badge--pulse" aria-label={t('corvanto.shell.intake_waiting', { count: pending })}>{pending}</span>
      ) : open > 0 ? (
        <span className="rail__badge" aria-label={t('corvanto.shell.intake_open', { count: open })}>{open}</span>
      ) : null}
    </>
  );
}
const readRevenueServiceInRail = () => readDocumentSettings().then((s) => s.on && s.inRail);

const REGISTER_WORD: Record<RegisterState, { key: string; tone: string }> = {
  open: { key: 'corvanto.shell.register_open_short', tone: 'success' },
  closed: { key: 'corvanto.shell.register_closed_short', tone: 'neutral' },
  stale: { key: 'corvanto.shell.register_stale_short', tone: 'warning' },
};


const readCamerasInRail = async (): Promise<boolean> => {
  const settings = await readCameraSettings();
  return settings.enabled && settings.wall;
};

function RailLinks({ role, jobs, routes, folded, register }: { role: string; jobs: readonly string[]; routes: ReadonlySet<string>; folded: boolean; register: RegisterState | null }) {
  const { t } = useT();
  const tableService = useTableService();
  const payments = useTakesPayments(role);
  const openOrders = useOpenOrders();
  const staff = useStaffState();
  const readsReports = holdsPermission('reports.read', staff);
  const reservations = useVenueSettings(readEnabled, false) && holdsPermission('reservations.read', staff);
  const supply = useVenueSettings(readSupplySwitch, false) && holdsPermission('venue.write', staff);
  const preorders = useVenueSettings(readPreOrdersSwitch, false) && holdsPermission('preorders.read', staff);
  const purchasing = useVenueSettings(readPurchasingSwitch, false) && holdsPermission('purchasing.read', staff);
  const inventory = useVenueSettings(readInventorySwitch, false) && holdsPermission('inventory.read', staff);
  const customers = useVenueSettings(readCustomersSwitch, false) && holdsPermission('customers.read', staff);
  const intake = useVenueSettings(readIntakeSwitch, false);
  const revenueService = useVenueSettings(readRevenueServiceInRail, false) && role === 'master' && holdsPermission('fiscal.read', staff);
  const cameras = useVenueSettings(readCamerasInRail, false) && holdsPermission('cameras.read', staff);
  const links = railLinks({ jobs, routes, tableService, takesPayments: payments, readsReports, reservations, preorders, supply, purchasing, inventory, customers, intake, revenueService, cameras });
  const leave = useRouteLeaveGuard();
  return (
    <nav className="rail__links" aria-label={t('corvanto.shell.navigation')}>
      {links.map((link) => {
        const label = t(link.label);
        const state = link.route === '/register' && register ? REGISTER_WORD[register] : null;
        const count = link.route === '/orders' && openOrders ? openOrders.length : null;
        return (
          <NavLink key={link.route} to={link.route} end className="rail__link" onClick={(event) => leave.guard(event, link.route)} title={folded ? label : undefined} aria-label={folded ? label : undefined}>
            <span className="rail__link-label">{folded ? label.slice(0, 1) : label}</span>
            {/* A space, so the link reads "Register Open" rather than one run-together word. */}
            {state && !folded ? ' ' : null}
            {state ? (
              <span className={`rail__state rail__state--${state.tone}`} title={t(state.key)}>
                {folded ? '' : t(state.key)}
              </span>
            ) : null}
            {count ? (
              <span className="rail__badge" aria-label={t('corvanto.shell.open_orders', { count })}>
                {count}
              </span>
            ) : null}
            {link.route === '/delivery' ? <IntakeLinkMark /> : null}
          </NavLink>
        );
      })}
      <Layered>{leave.dialog}</Layered>
    </nav>
  );
}

export function NavigationRail({ role, platform, jobs, routes }: { role: string; platform: string; jobs: readonly string[]; routes: ReadonlySet<string> }) {
  const { t } = useT();
  const [folded, toggle] = useFolded();
  const { staff } = useStaffState();
  const device = useShellDevice();
  const register = useRegisterState();
  const shift: OpenShift | null | undefined = useTimeClock(staff?.id ?? null, device.training);
  const { submit, approvalUi } = useShellSubmit(device.deviceId);
  // A notice with no free spot may lie over the rail, taps passing through, never over the page.
  return (
    <aside id="app-rail" className={folded ? 'rail rail--folded' : 'rail'} data-notices-may-cover="">
      <button type="button" className="rail__fold" aria-label={t(folded ? 'corvanto.shell.expand' : 'corvanto.shell.collapse')} aria-expanded={!folded} onClick={toggle}>
        <img src={markUrl} alt="" />
      </button>
      <RailClock businessDate={register.businessDate} folded={folded} />
      <StaffChip folded={folded} />
      <RailLinks role={role} jobs={jobs} routes={routes} folded={folded} register={register.state} />
      <TillMoreMenu folded={folded} />
      <div className="rail__foot">
        <DisplayWindowLauncher platform={platform} folded={folded} />
        {role === 'master' ? <BackofficeGlyph /> : null}
        {role === 'master' ? <IntakeGlyph /> : null}
        {shift !== undefined ? <TimeClockButton shift={shift} submit={submit} folded={folded} /> : null}
        <SignOutButton shift={shift} submit={submit} />
      </div>
      <Layered>{approvalUi}</Layered>
      {role === 'master' || role === 'terminal' ? <Layered><OpenCheck fromMaster={role === 'terminal'} /></Layered> : null}
    </aside>
  );
}

/** Another screen's request to show an order in the till, or the delivery inbox. */
export function OpenRequestHandler() {
  const { openRequest, inboxRequest } = useOpenRequests();
  const navigate = useNavigate();
  useEffect(() => {
    if (openRequest) {
      openRequests.clearOpen();
      currentOrderStore.setOrderId(openRequest);
      navigate('/');
    }
    if (inboxRequest) {
      openRequests.clearInbox();
      navigate('/delivery');
    }
  }, [openRequest, inboxRequest, navigate]);
  return null;
}

function FocusPublisher() {
  const { orderId } = useCurrentOrder();
  return <DisplayFocusPublisher orderId={orderId} />;
}

export function TillShell({ role, platform, jobs, routes, children }: {
  role: string;
  platform: string;
  jobs: readonly string[];
  routes: ReadonlySet<string>;
  children: ReactNode;
}) {
  const [layer, setLayer] = useState<HTMLElement | null>(null);
  return (
    <div className="till-shell">
      <ShellLayer.Provider value={layer}>
        <NavigationRail role={role} platform={platform} jobs={jobs} routes={routes} />
      </ShellLayer.Provider>
      <div className="till-shell__page">{children}</div>
      <div ref={setLayer} />
      <ServiceBoundary service="display" placement="floating">
        <FocusPublisher />
      </ServiceBoundary>
      <ServiceBoundary service="notifications" placement="floating">
        <OpenRequestHandler />
      </ServiceBoundary>
      <ServiceBoundary service="fiscal" placement="floating">
        <FiscalService />
      </ServiceBoundary>
    </div>
  );
}

