import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { readVenueNow } from './run';

afterEach(() => setTransport(undefined));

describe('what the venue holds before a run', () => {
  // The note reads on whether or not anyone chose it, so only a stored value says it was chosen.
  it.each([
    ['stored', ['orders.orderNote'], true],
    ['never stored', [], false],
  ] as const)('takes the order note as chosen only when it is %s', async (_, stored, chosen) => {
    const standIn = installStandIn({
      read_settings: () => ({ 'orders.orderNote': true }),
      read_stored_settings: () => stored,
      get_staff: () => [],
    });
    const venue = await readVenueNow(null, () => 'en');
    expect(venue.orderNoteSet).toBe(chosen);
    expect(standIn.callsOf('read_stored_settings')).toEqual([{ keys: ['orders.orderNote'] }]);
  });
});
