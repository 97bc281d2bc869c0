// The purchasing feature as the rest of the window sees it: its settings tab (the frames mount its pages).
import type { ReactNode } from 'react';

import { PurchasingTab } from './PurchasingTab';

export const PURCHASING_TABS: Readonly<Record<string, () => ReactNode>> = {
  purchasing: () => <PurchasingTab />,
};
