// The page-only screen checks' entry (screens/fixture.html): mounts the one component named by the
// address's "component" query in a real browser, with the shell's styles and translations, over
// whatever stand-in bridge the check put into the page.
import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router-dom';

import '../styles.css';
import '../i18n/i18n';
import { App as Home } from '../App';
import { NotificationSection } from '../notify/NotificationSection';
import { LockScreen } from '../staff/Lock';
import { SignIn } from '../staff/SignIn';
import { staffState } from '../staff/state';
import { OrderEntryScreen } from '../till/OrderEntryScreen';

const fixtures: Record<string, () => ReactNode> = {
  'sign-in': () => <SignIn />,
  lock: () => {
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    staffState.lock();
    return <LockScreen coverImage="" />;
  },
  'notification-section': () => <NotificationSection role="master" />,
  home: () => <Home platform="linux" />,
  till: () => {
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    return (
      <MemoryRouter>
        <OrderEntryScreen />
      </MemoryRouter>
    );
  },
};

const name = new URLSearchParams(window.location.search).get('component') ?? '';
const fixture = fixtures[name];
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(<StrictMode>{fixture ? fixture() : <p>no fixture named {name}</p>}</StrictMode>);
}
