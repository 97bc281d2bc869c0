// The scanning feature as the rest of the window sees it: its settings tab with the test bench (the
// scanner itself, which the screens use, is scanner/).
import type { ReactNode } from 'react';

import { ScanningTab } from './ScanningTab';

export const SCANNING_TABS: Readonly<Record<string, () => ReactNode>> = {
  scanning: () => <ScanningTab />,
};
