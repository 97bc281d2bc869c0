import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { readSettingJsonOrNull, readSettingText, readSettingTextOrNull } from './settings';

afterEach(() => setTransport(undefined));

describe('venue setting reads', () => {
  it('share one call for a key asked again in the same run, and call again once the run is over', async () => {
    const stored: Record<string, string> = { 'orders.itemSort': 'name', 'floor.enabled': 'true' };
    const bridge = installStandIn({ get_venue_config: (args) => stored[String(args.key)] ?? null });
    const keys = () => bridge.callsOf('get_venue_config').map((args) => args.key);

    // Three parts of a screen mounting at once, through the different readers.
    const first = await Promise.all([
      readSettingTextOrNull('orders.itemSort'), readSettingText('orders.itemSort'), readSettingJsonOrNull('floor.enabled'), readSettingTextOrNull('floor.enabled'),
    ]);
    expect(first).toEqual(['name', 'name', true, 'true']);
    expect(keys()).toEqual(['orders.itemSort', 'floor.enabled']);

    // A change heard of after that run is read afresh.
    stored['orders.itemSort'] = 'price';
    expect(await readSettingTextOrNull('orders.itemSort')).toBe('price');
    expect(keys()).toEqual(['orders.itemSort', 'floor.enabled', 'orders.itemSort']);
  });
});
