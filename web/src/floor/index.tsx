// The floor feature as the rest of the window sees it: its settings tab, where the plan is drawn (the frames mount the floor's page).
import type { ReactNode } from 'react';

import { FloorTab } from './FloorTab';

export const FLOOR_TABS: Readonly<Record<string, () => ReactNode>> = {
  floor: () => <FloorTab />,
};
