// The displays feature as the rest of the window sees it: its settings tab (the frames mount the guest screens and their windows).
import type { ReactNode } from 'react';

import { DisplaysTab } from './DisplaysTab';

export const DISPLAYS_TABS: Readonly<Record<string, () => ReactNode>> = {
  displays: () => <DisplaysTab />,
};
