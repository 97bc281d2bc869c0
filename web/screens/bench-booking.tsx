// The booking pages' bench entry (screens/bench-booking.html): mounts the reservation book or the
// pre-orders page named by the address's "page" query, signed in as an owner, over the stand-in
// bridge bench-booking.mjs puts into the page.
import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router-dom';

import '../src/styles.css';
import '../src/i18n/i18n';
// The colour tokens the program's shell sets, so that borders and lines are drawn as there.
import '../src/testing/tokens';
import { PreOrdersPage } from '../src/preorders/PreOrdersPage';
import { ReservationsPage } from '../src/reservations/ReservationsPage';
import { staffState } from '../src/staff/state';

// window.__benchOpen(name) shows the named page ("book", "preorders") or none, as the rail opens
// and leaves them in the program.
function Pages({ first }: { first: string | null }) {
  const [page, setPage] = useState(first);
  useEffect(() => {
    Object.assign(window, { __benchOpen: setPage });
  }, []);
  if (page === 'preorders') return <PreOrdersPage />;
  return page === 'book' ? <ReservationsPage /> : null;
}

staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
void staffState.refreshPermissions();
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <MemoryRouter>
        <div style={{ height: '100vh', overflow: 'auto' }}>
          <Pages first={new URLSearchParams(window.location.search).get('page')} />
        </div>
      </MemoryRouter>
    </StrictMode>,
  );
}
