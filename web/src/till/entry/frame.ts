// What item entry takes from the till's frame, and the per-order memory it keeps between mounts.
import { useSyncExternalStore } from 'react';

import type { OfflineOrderView, OrderView } from '../../generated/records';
import type { Submit, Toast } from './add';

export type EntryFrame = {
  order: OrderView | null;
  offlineOrder: OfflineOrderView | null;
  submit: Submit;
  enqueueAdd: (task: () => Promise<void>) => Promise<void>;
  changeQty: (submit: Submit, lineId: string, qty: number) => Promise<unknown>;
  refreshOrder: (orderId: string) => Promise<void>;
  qtyOverride: Readonly<Record<string, number>>;
  notify: (toast: Toast) => void;
  openNewOrder: () => void;
  /** The course new lines join, when coursing is on and one is chosen. */
  addingCourse?: number | null;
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

// Lines being added, shown as placeholders in the order panel until their command ends.
type Adding = { key: string; name: string };
let adding: Adding[] = [];
const watchers = new Set<() => void>();
const changed = () => watchers.forEach((watch) => watch());

export function showAdding(key: string, name: string): () => void {
  adding = [...adding, { key, name }];
  changed();
  return () => {
    adding = adding.filter((a) => a.key !== key);
    changed();
  };
}

export function useAddingLines(): Adding[] {
  return useSyncExternalStore(
    (watch) => {
      watchers.add(watch);
      return () => watchers.delete(watch);
    },
    () => adding,
  );
}
