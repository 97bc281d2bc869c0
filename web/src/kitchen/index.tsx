// The kitchen feature as the rest of the window sees it: its settings tab, the stations each item is routed to (the frames mount the kitchen display).
import type { ReactNode } from 'react';

import { StationsTab } from './StationsTab';

export const KITCHEN_TABS: Readonly<Record<string, () => ReactNode>> = {
  stations: () => <StationsTab />,
};
