// The online orders feature as the rest of the window sees it: its settings tabs, the platforms'
// connections and the couriers, the second on the master only (the frames mount its page).
import type { ReactNode } from 'react';

import { masterOnly } from '../ui/NotAvailable';
import { CouriersTab } from './settings/CouriersTab';
import { DeliveryTab } from './settings/DeliveryTab';

export const DELIVERY_TABS: Readonly<Record<string, (p: { master: boolean; open: (tab: string) => void }) => ReactNode>> = {
  delivery: (p) => <DeliveryTab master={p.master} />,
  couriers: (p) => masterOnly(p.master, <CouriersTab open={p.open} />),
};
