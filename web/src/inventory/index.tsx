// The inventory feature as the rest of the window sees it: its settings tabs (the stock and its
// costing), and what the purchasing and online-order pages borrow of it: the stock reads, a unit's
// name and the items it stocks, quantities in their measures and the printable sheet (the frames
// mount the shelf and unit pages).
import type { ReactNode } from 'react';

import { CostingTab, InventoryTab } from './InventoryTab';

export { readBrandSlugs, readCatalogItems, readStock } from './data';
export { displayName, itemsByUnit } from './derive';
export { formatQty, measureSymbol, qtyDigits } from './measures';
export { SheetDialog } from './SheetDialog';

export const INVENTORY_TABS: Readonly<Record<string, () => ReactNode>> = {
  inventory: () => <InventoryTab />,
  costing: () => <CostingTab />,
};
