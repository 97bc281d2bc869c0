// The master's way from the delivery page to the running intake service, for the steps that tell
// a platform something itself: an order's handover, asking it for an order, and reopening a
// listing. Null on every other device, and while no service runs.
import type { ExternalOrderView } from '../generated/records';

export type BoardLink = {
  markReady(row: ExternalOrderView): Promise<void>;
  markPickedUp(row: ExternalOrderView): Promise<void>;
  markOutForDelivery(row: ExternalOrderView): Promise<void>;
  markDelivered(row: ExternalOrderView): Promise<void>;
  /** False only when the bridge answers that it does not know the order. */
  knowsOrder(row: ExternalOrderView): Promise<boolean>;
  /** Asks the platform afresh for the order's state; fails with why it could not be asked. */
  checkOrder(row: ExternalOrderView): Promise<{ state: string; at: string }>;
  /** Sets the listing open; answers whether the platform then reports it open. */
  reopen(bridgeVenueId: string, platform: string): Promise<boolean>;
};

let find: () => BoardLink | null = () => null;

export function boardLink(): BoardLink | null {
  return find();
}

export function setBoardLink(next: () => BoardLink | null): void {
  find = next;
}
