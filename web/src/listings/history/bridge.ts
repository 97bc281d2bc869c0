// The listing pages' reads from the order bridge: a client on the master's shared session for
// one bridge venue, released when the call is done.
import { BridgeClient } from '../../intake/client';
import { takeSharedSession } from '../../intake/session';
import { intakeBridgeUrl } from '../../platform/intake-link';

export class NoBridge extends Error {}

/** Runs `call` with a client of the bridge venue; fails when no bridge address is set. */
export async function withVenueClient<T>(bridgeVenueId: string, call: (client: BridgeClient) => Promise<T>): Promise<T> {
  const baseUrl = await intakeBridgeUrl();
  if (!baseUrl) throw new NoBridge('no order bridge is configured');
  const lease = takeSharedSession(baseUrl);
  try {
    return await call(new BridgeClient(baseUrl, bridgeVenueId, { session: lease.session }));
  } finally {
    lease.release();
  }
}

/** "<bridgeVenueId>::<platform>" apart. */
export function splitListingId(listingId: string): { bridgeVenueId: string; platform: string } {
  const at = listingId.lastIndexOf('::');
  return at < 0 ? { bridgeVenueId: listingId, platform: '' } : { bridgeVenueId: listingId.slice(0, at), platform: listingId.slice(at + 2) };
}
