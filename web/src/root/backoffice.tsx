// The back-office pages, listed once: the wide layout's router holds them beside the till's own
// pages, and the handheld's desk shows one of them at a time inside its frame.
import { useState, type ReactNode } from 'react';
import { MemoryRouter, Navigate, Route, Routes, useLocation } from 'react-router-dom';

import { CamerasScreen } from '../cameras/CamerasScreen';
import { CustomersPage } from '../customers/CustomersPage';
import { DeliveryPage } from '../delivery/DeliveryPage';
import { ListingRoute } from '../delivery/ListingRoute';
import { useT } from '../i18n/react';
import { ShelfPage } from '../inventory/ShelfPage';
import { setVenueCatalogDoor } from '../listings/catalog/venue-door';
import { UnitPage } from '../inventory/UnitPage';
import { OrdersPage } from '../orders/OrdersPage';
import { PreOrdersPage } from '../preorders/PreOrdersPage';
import { PurchasingPage } from '../purchasing/PurchasingPage';
import { RegisterPage } from '../register/RegisterPage';
import { RevenueServicePage } from '../b2b/RevenueServicePage';
import { ReportsPage } from '../reports/ReportsPage';
import { ReservationsPage } from '../reservations/ReservationsPage';
import { SettingsPage } from '../settings/SettingsPage';
import { UnsavedChangesDialog } from '../settings/SaveBar';
import { venueCatalogDoor } from '../settings/catalog/platform-copy';
import { anyDirty } from '../ui/settings-sections';
import type { Role } from '../platform/surface';
import { SupplyPage } from '../supply/SupplyPage';

// A listing's catalog copies into the venue's catalog through the settings' own check and save.
setVenueCatalogDoor(venueCatalogDoor);

export type BackofficeRoute = { path: string; page: (role: Role) => ReactNode };

export const backofficeRoutes: readonly BackofficeRoute[] = [
  { path: '/orders', page: () => <OrdersFromHere /> },
  { path: '/register', page: () => <RegisterPage /> },
  { path: '/reports', page: (role) => <ReportsPage master={role === 'master'} /> },
  { path: '/delivery', page: (role) => <DeliveryPage master={role === 'master'} /> },
  { path: '/delivery/listings/:listingId', page: (role) => (role === 'master' ? <ListingRoute /> : <Navigate to="/delivery" replace />) },
  { path: '/purchasing', page: () => <PurchasingPage /> },
  { path: '/inventory', page: () => <ShelfPage /> },
  { path: '/inventory/:unitId', page: () => <UnitPage /> },
  { path: '/customers', page: () => <CustomersPage /> },
  { path: '/reservations', page: () => <ReservationsPage /> },
  { path: '/preorders', page: () => <PreOrdersPage /> },
  { path: '/revenue-service', page: () => <RevenueServicePage /> },
  { path: '/supply', page: (role) => <SupplyPage master={role === 'master'} /> },
  { path: '/cameras', page: () => <CamerasScreen /> },
  { path: '/settings', page: (role) => <SettingsPage role={role} /> },
];

/** The orders page, opened on the order another page named in the navigation state. */
function OrdersFromHere() {
  const state: unknown = useLocation().state;
  const orderId = typeof state === 'object' && state !== null && 'orderId' in state && typeof state.orderId === 'string' ? state.orderId : null;
  return <OrdersPage key={orderId ?? ''} initialOrderId={orderId} />;
}

export const backofficeRouteElements = (role: Role) => backofficeRoutes.map((r) => <Route key={r.path} path={r.path} element={r.page(role)} />);

export type DeskPage = 'register' | 'reports' | 'settings';

/**
 * One back-office page inside the handheld's frame, starting at its own path. Leaving goes through
 * `onLeave`, which unsaved settings stop with the unsaved-changes question.
 */
export function DeskRouter({ role, page, onLeave }: { role: Role; page: DeskPage; onLeave: () => void }) {
  const { t } = useT();
  const [asking, setAsking] = useState(false);
  const leave = () => (anyDirty() ? setAsking(true) : onLeave());
  return (
    <div className="handheld-desk">
      <header className="handheld__header">
        <button type="button" className="handheld__back" aria-label={t('corvanto.handheld.back_home')} onClick={leave}>
          ←
        </button>
      </header>
      <div className="handheld-desk__page">
        <MemoryRouter initialEntries={[`/${page}`]}>
          <Routes>
            {backofficeRouteElements(role)}
            <Route path="*" element={<Navigate to={`/${page}`} replace />} />
          </Routes>
        </MemoryRouter>
      </div>
      <UnsavedChangesDialog
        open={asking}
        onResolve={(answer) => {
          setAsking(false);
          if (answer === 'leave') onLeave();
        }}
      />
    </div>
  );
}
