// The shelf labels feature as the rest of the window sees it: its settings tab, on the master only.
import type { ReactNode } from 'react';

import { masterOnly } from '../ui/NotAvailable';
import { ShelfLabelsTab } from './ShelfLabelsTab';

export const SHELF_LABELS_TABS: Readonly<Record<string, (p: { master: boolean }) => ReactNode>> = {
  shelflabels: (p) => masterOnly(p.master, <ShelfLabelsTab />),
};
