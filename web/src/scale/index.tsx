// The scale feature as the rest of the window sees it: its settings tab.
import type { ReactNode } from 'react';

import { ScaleTab } from './ScaleTab';

export const SCALE_TABS: Readonly<Record<string, () => ReactNode>> = {
  scale: () => <ScaleTab />,
};
