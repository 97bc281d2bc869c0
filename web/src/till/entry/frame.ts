// What item entry takes from the till's frame, and the per-order memory it keeps between mounts.
import type { OfflineOrderView, OrderView } from '../../generated/records';
import type { StoredChips } from '../../order/note-chips';
import type { Submit, Toast } from './add';

export type EntryFrame = {
  order: OrderView | null;
  offlineOrder: OfflineOrderView | null;
  submit: Submit;
  /** Runs additions one after another, the name shown as a pending line meanwhile. */
  enqueueAdd: (name: string, task: () => Promise<void>) => Promise<void>;
  refreshOrder: (orderId: string) => Promise<void>;
  /** The order as the frame last read it, when its submissions re-read it before settling. */
  latestOrder?: () => OrderView | null;
  /** Quantities shown before the master confirmed them. */
  qtyOverride?: ReadonlyMap<string, number>;
  notify: (toast: Toast) => void;
  openNewOrder: () => void;
  /** The course new lines join, when coursing is on and one is chosen. */
  addingCourse?: number | null;
  /** The stored note buttons ("orders.noteBlocks"), offered under an item's note. */
  noteBlocks?: StoredChips | null;
  /** The frame's active brand, told when staff switch brands. */
  setBrand?: (brand: string) => void;
};

// Packaging items staff changed by hand, per order: automatic packaging leaves them alone.
const handChanged = new Map<string, Set<string>>();

/** Marks a line's item as changed by hand on the order (its quantity set, or the line removed). */
export function packagingTouched(orderId: string, catalogItemId: string): void {
  const set = handChanged.get(orderId) ?? new Set<string>();
  set.add(catalogItemId);
  handChanged.set(orderId, set);
}

export const handChangedOn = (orderId: string): ReadonlySet<string> => handChanged.get(orderId) ?? new Set();
