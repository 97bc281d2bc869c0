// Whether stations run is the engine's reading of "stations.enabled" (it routes by that switch
// alone): the kitchen screen and the order screen's kitchen button read that answer, never the
// older "kds.enabled" the engine does not look at.
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { readKitchenConfig } from './config';
import { readFrameSettings } from '../order/frame-settings';

afterEach(() => setTransport(undefined));

describe('the stations switch', () => {
  it.each<[string, Record<string, string>, boolean]>([
    ['only the older key switched off', { 'kds.enabled': 'false' }, true],
    ['switched off', { 'stations.enabled': 'false', 'kds.enabled': 'true' }, false],
    ['an unknown word is on', { 'stations.enabled': 'no', 'kds.enabled': 'false' }, true],
  ])('%s', async (_name, stored, engineOn) => {
    setTransport(async (cmd, args) => {
      if (cmd === 'read_settings') return { 'stations.enabled': engineOn };
      if (cmd === 'get_venue_configs') return (args.keys as string[]).map((key) => stored[key] ?? null);
      return stored[String(args.key)] ?? null;
    });
    expect((await readKitchenConfig()).enabled).toBe(engineOn);
    expect((await readFrameSettings()).kitchenScreens).toBe(engineOn);
  });
});
