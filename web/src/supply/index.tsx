// The supply feature as the rest of the window sees it: its settings tab (the frames mount its page).
import type { ReactNode } from 'react';

import { SupplyTab } from './SupplyTab';

export const SUPPLY_TABS: Readonly<Record<string, () => ReactNode>> = {
  supply: () => <SupplyTab />,
};
