// The orders feature as the rest of the window sees it: its settings tab (the frames mount the orders page).
import type { ReactNode } from 'react';

import { OrdersTab } from './OrdersTab';

export const ORDERS_TABS: Readonly<Record<string, () => ReactNode>> = {
  orders: () => <OrdersTab />,
};
