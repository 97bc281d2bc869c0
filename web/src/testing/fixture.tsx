// The page-only screen checks' entry (screens/fixture.html): mounts the one component named by the
// address's "component" query in a real browser, with the shell's styles and translations, over
// whatever stand-in bridge the check put into the page.
import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router-dom';

import '../styles.css';
import '../i18n/i18n';
import { DisplayMirrorBadge } from '../displays/DisplayMirror';
import { DisplayWindowLauncher } from '../displays/DisplayWindowLauncher';
import { DisplayWindowRouter } from '../displays/DisplayWindowRouter';
import { OrderDisplayScreen } from '../displays/OrderDisplayScreen';
import { PickupBoardScreen } from '../displays/PickupBoardScreen';
import { readOrderDisplay, readPickupBoard } from '../displays/settings';
import { App as Home } from '../App';
import { setClock, manualClock } from '../kitchen/clock';
import { KitchenDisplay } from '../kitchen/KitchenDisplay';
import { KitchenCalls } from '../kitchen/services/KitchenCalls';
import { Toasts } from '../ui/Toasts';
import { NotificationSection } from '../notify/NotificationSection';
import { LockScreen } from '../staff/Lock';
import { SignIn } from '../staff/SignIn';
import { staffState } from '../staff/state';
import { AnalyticsTab } from '../delivery/analytics/AnalyticsTab';
import { readCatalog } from '../order/catalog/catalog';
import { MeasureDialog } from '../order/measure/MeasureDialog';
import { CatalogPanel } from '../till/catalog/CatalogPanel';
import { OrderEntryScreen } from '../till/OrderEntryScreen';
import { FloorScreen } from '../floor/FloorScreen';
import { floorClock } from '../floor/pinch';
import { BusinessDayChip, NavigationRail } from '../shell/TillShell';
import { OrdersPage } from '../orders/OrdersPage';
import { CameraScanner } from '../handheld/CameraScanner';
import { CustomersPage } from '../customers/CustomersPage';
import { OrderBoard } from '../delivery/OrderBoard';

const fixtures: Record<string, () => ReactNode> = {
  'sign-in': () => <SignIn />,
  lock: () => {
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    staffState.lock();
    return <LockScreen coverImage="" />;
  },
  'notification-section': () => <NotificationSection role="master" />,
  'display-window': () => <DisplayWindowRouter kind="order" />,
  // Two 400-px columns.
  'pickup-board': () => (
    <div style={{ width: 800, height: 360 }}>
      <PickupBoardScreen config={readPickupBoard({ enabled: true })} />
    </div>
  ),
  'order-display': () => (
    <div style={{ height: '100vh' }}>
      <OrderDisplayScreen sourceId="till-1" config={readOrderDisplay({ enabled: true })} />
    </div>
  ),
  'display-mirror': () => <DisplayMirrorBadge orderId="a" />,
  'display-launcher': () => <DisplayWindowLauncher platform="linux" />,
  // An item sold by the unit in the address's "soldBy", weighed on the scale "scale-1".
  'measure-dialog': () => {
    const soldBy = new URLSearchParams(window.location.search).get('soldBy') ?? 'kg';
    const [item] = readCatalog(JSON.stringify({ brands: [{ brand: 'main', sections: [{ id: 's', items: [{ id: 'rice', name: 'Rice', priceMinor: 1000, soldBy }] }] }] }))[0]!.sections[0]!.items;
    return <MeasureDialog item={item!} mode="add" scalePath="scale-1" onConfirm={() => undefined} onClose={() => undefined} />;
  },
  // The catalog of an open dine-in order; taps are recorded in window.__added.
  'catalog-panel': () => {
    const added: unknown[] = [];
    Object.assign(window, { __added: added });
    const order = { id: 'o1', status: 'open', orderType: 'dine_in', items: [], discounts: [], ageVerifiedMin: null, priceListId: null };
    const frame = {
      order: JSON.parse(JSON.stringify(order)),
      offlineOrder: null,
      submit: async (kind: string, payload: Record<string, unknown>) => {
        added.push([kind, payload]);
        return { events: [], duplicate: false, bufferedLocalOrderId: null };
      },
      enqueueAdd: (_name: string, task: () => Promise<void>) => task(),
      refreshOrder: async () => undefined,
      notify: () => undefined,
      openNewOrder: () => undefined,
    };
    return <div style={{ height: '90vh', display: 'flex' }}><CatalogPanel frame={frame} /></div>;
  },
  home: () => <Home platform="linux" />,
  till: () => {
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    return (
      <MemoryRouter>
        <OrderEntryScreen mirror={(orderId) => <DisplayMirrorBadge orderId={orderId} />} />
        {/* The main window's toasts, mounted above the till there. */}
        <Toasts />
      </MemoryRouter>
      );
    },
  // The orders page for Ana, filling the window as the main shell's work area does.
  'orders-page': () => {
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    return (
      <MemoryRouter>
        <div style={{ height: '100vh' }}>
          <OrdersPage />
        </div>
      </MemoryRouter>
    );
  },
  // The kitchen's screens on a clock the check moves by hand (window.__kitchenClock).
  'delivery-board': () => <MemoryRouter><OrderBoard master /></MemoryRouter>,
  // The Online orders page's Analytics tab for Ana, whose permissions the stand-in answers.
  'delivery-analytics': () => {
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    void staffState.refreshPermissions();
    return <AnalyticsTab />;
  },
  'kitchen-board': () => {
    kitchenClock();
    return <KitchenDisplay />;
  },
  'kitchen-calls': () => {
    kitchenClock();
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    return (
      <>
        <KitchenCalls />
        <Toasts />
      </>
    );
  },
  // The floor over venue settings answered per key from window.__venueConfig; the tap gate's clock
  // is window.__floorClock.
  floor: () => {
    // The colour tokens, for this page only: the other checks were measured without them.
    void import('./tokens');
    venueConfigByKey();
    Object.assign(window, { __floorClock: floorClock });
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    return (
      <MemoryRouter initialEntries={['/floor']}>
        <div style={{ height: '100vh' }}>
          <FloorScreen />
        </div>
      </MemoryRouter>
    );
  },
  rail: () => {
    venueConfigByKey();
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    return (
      <MemoryRouter>
        <NavigationRail role="master" platform="linux" jobs={['orders']} routes={new Set(['/', '/register'])} />
      </MemoryRouter>
    );
  },
  // The chip at 00:30 local time on the 19th, whatever the page's clock says.
  // Every code the scanner takes lands in window.__codes with the moment it was taken.
  'camera-scanner': () => {
    const codes: { code: string; at: number }[] = [];
    Object.assign(window, { __codes: codes });
    return <CameraScanner open onCode={(code) => { codes.push({ code, at: performance.now() }); return null; }} onClose={() => undefined} />;
  },
  customers: () => {
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    return <MemoryRouter><CustomersPage /></MemoryRouter>;
  },
  'business-day-chip': () => {
    venueConfigByKey();
    return <BusinessDayChip businessDate="2026-12-18" now={new Date(2026, 11, 19, 0, 30)} folded={false} />;
  },
};

/**
 * The stand-in bridge answers "get_venue_config" by the key asked for, from window.__venueConfig,
 * and "read_settings" (the engine's reading) from window.__settingsRead when the page sets it.
 */
function venueConfigByKey(): void {
  const handler = Reflect.get(window, 'webkit').messageHandlers.corvanto;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (message: { cmd: string; payload: { key?: string; keys?: string[] } }) => {
    const read: unknown = Reflect.get(window, '__settingsRead');
    if (message.cmd === 'read_settings' && typeof read === 'object' && read !== null) {
      const keys = message.payload.keys ?? [];
      return Promise.resolve({ ok: true, value: Object.fromEntries(keys.map((key) => [key, Reflect.get(read, key) ?? null])) });
    }
    const stored: unknown = Reflect.get(window, '__venueConfig');
    if (message.cmd !== 'get_venue_config' || typeof stored !== 'object' || stored === null) return post(message);
    const value: unknown = Reflect.get(stored, message.payload.key ?? '');
    return Promise.resolve({ ok: true, value: value ?? null });
  };
}

function kitchenClock(): void {
  const start = Reflect.get(window, '__kitchenStart');
  const kept = manualClock(typeof start === 'number' ? start : Date.now());
  setClock(kept);
  Object.assign(window, { __kitchenClock: kept });
}

const name = new URLSearchParams(window.location.search).get('component') ?? '';
const fixture = fixtures[name];
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(<StrictMode>{fixture ? fixture() : <p>no fixture named {name}</p>}</StrictMode>);
}
