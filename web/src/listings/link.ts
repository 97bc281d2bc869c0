// The running intake's door for the listings views on the master: re-reading the listings and the
// connection a listing is steered over. Elsewhere there is none, and those views only inform.
import type { BridgeClient } from '../intake/client';

export type ListingsLink = {
  reread(): Promise<void>;
  clientFor(bridgeVenueId: string): BridgeClient | null;
  /** The whole connection of a bridge venue, for the views that read and edit a listing's catalog. */
  bridgeFor?(bridgeVenueId: string): BridgeClient | null;
};

let link: () => ListingsLink | null = () => null;

export function listingsLink(): ListingsLink | null {
  return link();
}

export function setListingsLink(find: () => ListingsLink | null): void {
  link = find;
}
