// The kitchen screen's settings come from the engine's one read; the page parses no stored text.
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { kitchenConfigOf, readKitchenConfig } from './config';

afterEach(() => setTransport(undefined));

describe('the kitchen settings', () => {
  it('take the warning times, course names, preparation time and chime as the engine answers them', () => {
    const config = kitchenConfigOf({
      'kds.ageThresholds': { amberMin: 5, redMin: 9 },
      'coursing.names': [' Starter ', 'Main'],
      'intake.autoAccept': { enabled: true, prepTimeMinutes: 20, listings: null },
      'intake.chimes': { newOrder: 'bell' },
    });
    expect(config.thresholds).toEqual({ amberMin: 5, redMin: 9 });
    expect(config.courseNames).toEqual(['Starter', 'Main']);
    expect(config.platformPrep).toBe(20);
    expect(config.newOrderChime).toBe('bell');
    // The newer key, when stored, holds over the older.
    expect(kitchenConfigOf({ 'stations.ageThresholds': { amberMin: 2, redMin: 4 }, 'kds.ageThresholds': { amberMin: 5, redMin: 9 } }).thresholds)
      .toEqual({ amberMin: 2, redMin: 4 });
    expect(kitchenConfigOf({ 'coursing.names': ['Starter', ' '] }).courseNames).toBeNull();
  });

  it('shows what the engine reads where the page read the stored text otherwise, and defaults when the read fails', async () => {
    // Stored {"amberMin": -3, "redMin": 20}: the page once kept 8 only for amber by its own rule;
    // the answer is the engine's, and no stored text is asked for.
    const asked: string[] = [];
    setTransport(async (cmd) => {
      asked.push(cmd);
      if (cmd === 'read_settings') return { 'stations.ageThresholds': { amberMin: 8, redMin: 20 }, 'intake.autoAccept': { enabled: null, prepTimeMinutes: null, listings: null } };
      throw new Error(`no ${cmd} here`);
    });
    const config = await readKitchenConfig();
    expect(config.thresholds).toEqual({ amberMin: 8, redMin: 20 });
    expect(config.platformPrep).toBeNull();
    expect(asked).toEqual(['read_settings']);
    setTransport(async () => {
      throw new Error('offline');
    });
    expect(await readKitchenConfig()).toMatchObject({ enabled: true, thresholds: { amberMin: 8, redMin: 15 }, newOrderChime: 'chime' });
  });
});
