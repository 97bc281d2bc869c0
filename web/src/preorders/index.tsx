// The pre-orders feature as the rest of the window sees it: its settings tab (the back office
// mounts its page), and what the till and the handheld read of an order that came from one.
import type { ReactNode } from 'react';

import { PreOrdersTab } from './PreOrdersTab';

export { cameFromPreOrder, zonedParts } from './rules';

export const PREORDERS_TABS: Readonly<Record<string, () => ReactNode>> = {
  preorders: () => <PreOrdersTab />,
};
