// The page-only screen checks' entry (screens/fixture.html): mounts the one component named by the
// address's "component" query in a real browser, with the shell's styles and translations, over
// whatever stand-in bridge the check put into the page.
import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';

import '../styles.css';
import '../i18n/i18n';
import { DisplayMirrorBadge } from '../displays/DisplayMirror';
import { DisplayWindowLauncher } from '../displays/DisplayWindowLauncher';
import { DisplayWindowRouter } from '../displays/DisplayWindowRouter';
import { OrderDisplayScreen } from '../displays/OrderDisplayScreen';
import { PickupBoardScreen } from '../displays/PickupBoardScreen';
import { readOrderDisplay, readPickupBoard } from '../displays/settings';
import { setClock, manualClock } from '../kitchen/clock';
import { KitchenDisplay } from '../kitchen/KitchenDisplay';
import { KitchenCalls } from '../kitchen/services/KitchenCalls';
import { Toasts } from '../kitchen/toast';
import { NotificationSection } from '../notify/NotificationSection';
import { LockScreen } from '../staff/Lock';
import { SignIn } from '../staff/SignIn';
import { staffState } from '../staff/state';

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
      <PickupBoardScreen config={readPickupBoard('{"enabled":true}')} />
    </div>
  ),
  'order-display': () => (
    <div style={{ height: '100vh' }}>
      <OrderDisplayScreen sourceId="till-1" config={readOrderDisplay('{"enabled":true}')} />
    </div>
  ),
  'display-mirror': () => <DisplayMirrorBadge orderId="a" />,
  'display-launcher': () => <DisplayWindowLauncher platform="linux" />,
  // The kitchen's screens on a clock the check moves by hand (window.__kitchenClock).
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
};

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
