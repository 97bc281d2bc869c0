import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { resetSharedSessions } from './session';
import { NotConnected, withVenueClient } from './venue-call';

afterEach(() => {
  setTransport(undefined);
  resetSharedSessions();
});

describe('a one-shot call to a bridge venue', () => {
  const stand = (address: string | null, enrolled: boolean) => installStandIn({
    read_settings: () => (address === null ? {} : { 'intake.bridge': { baseUrl: address } }),
    secret_is_set: (args) => enrolled && args.key === 'intake_device',
  });

  it.each([
    ['no bridge address', null, true],
    ['no device credential', 'https://bridge.test', false],
  ])('is refused with %s, before anything is sent', async (_case, address, enrolled) => {
    stand(address, enrolled);
    let called = false;
    await expect(withVenueClient('v1', async () => {
      called = true;
    })).rejects.toBeInstanceOf(NotConnected);
    expect(called).toBe(false);
  });

  it('hands the call a client of that venue at the bridge address', async () => {
    stand('https://bridge.test/', true);
    const seen = await withVenueClient('v1', async (client) => [client.baseUrl, client.venueId]);
    expect(seen).toEqual(['https://bridge.test', 'v1']);
  });
});
