// The customers feature as the rest of the window sees it: its settings tab (the frames mount its page).
import type { ReactNode } from 'react';

import { CustomersTab } from './CustomersTab';

export const CUSTOMERS_TABS: Readonly<Record<string, () => ReactNode>> = {
  customers: () => <CustomersTab />,
};
