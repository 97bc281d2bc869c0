// The loyalty feature as the rest of the window sees it: its settings tab, and the customer's loyalty
// panel the customers' dialog shows (the frame starts the sweep; the receipts read their rows from documents/).
import type { ReactNode } from 'react';

import { LoyaltyTab } from './LoyaltyTab';

export { LoyaltyPanel } from './LoyaltyPanel';

export const LOYALTY_TABS: Readonly<Record<string, () => ReactNode>> = {
  loyalty: () => <LoyaltyTab />,
};
