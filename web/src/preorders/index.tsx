// The pre-orders feature as the rest of the window sees it: its settings tab (the back office
// mounts its page), and the day-part prices and order origin the till, the kiosk, the handheld
// and the shelf labels read.
import type { ReactNode } from 'react';

import { PreOrdersTab } from './PreOrdersTab';

export { daypartAt, preOrderList } from './pricing';
export { cameFromPreOrder, zonedParts } from './rules';

export const PREORDERS_TABS: Readonly<Record<string, () => ReactNode>> = {
  preorders: () => <PreOrdersTab />,
};
