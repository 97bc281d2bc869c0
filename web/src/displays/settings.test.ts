import { afterEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import {
  loadDisplaySettings,
  readCameraWall,
  readKdsScreens,
  readOrderDisplay,
  readPickupBoard,
  SETTINGS_RETRY_MS,
  watchDisplaySettings,
  type DisplaySettings,
  type SettingsState,
} from './settings';

describe('reading the engine\'s answers', () => {
  it('reads nothing stored as every default', () => {
    expect(readOrderDisplay(null)).toEqual({
      enabled: false,
      theme: 'system',
      locale: null,
      idleText: null,
      logoUrl: null,
      thanksText: null,
      showLogo: true,
      showModifiers: true,
      orderTypes: ['dine_in', 'take_away', 'delivery'],
    });
    expect(readPickupBoard(null).readyExpiryMinutes).toBe(30);
    expect(readCameraWall(undefined)).toMatchObject({ pageSize: 4, rotateSeconds: 20, rotate: false, showNames: true });
  });

  it('keeps the order kinds in their fixed order, and a theme only of the three', () => {
    expect(readOrderDisplay({ orderTypes: ['delivery', 'dine_in'] }).orderTypes).toEqual(['dine_in', 'delivery']);
    expect(readOrderDisplay({ orderTypes: ['pickup'] }).orderTypes).toEqual(['dine_in', 'take_away', 'delivery']);
    expect(readOrderDisplay({ enabled: true, theme: 'dark', locale: 'de' })).toMatchObject({ enabled: true, theme: 'dark', locale: 'de' });
    expect(readOrderDisplay({ theme: 'DARK' }).theme).toBe('system');
    expect(readPickupBoard({ readyExpiryMinutes: 0.05 }).readyExpiryMinutes).toBe(0.05);
  });

  const station = (id: string, output: string | null, printerId: string | null = null) => ({ id, name: null, description: null, output, printerId, itemLabels: null });
  it.each([
    ['stations unset', null, null, true],
    ['stations off', false, [station('grill', null)], false],
    ['no stations yet', true, [], true],
    ['only printers', null, [station('a', 'printer'), station('b', 'printer', 'p1')], false],
    ['a printer without a stated output prints and shows', null, [station('a', 'printer'), station('b', null, 'p1')], true],
    ['a printer station that also shows', null, [station('a', 'printer'), station('b', 'both')], true],
    ['a station without printer shows on a screen', null, [station('a', null)], true],
    // The screens once counted a station of an unknown output as none; the engine takes online
    // orders at any station that is not printer-only, and so do they now.
    ['a station of an output the engine does not know', null, [station('a', 'printer'), station('b', 'sideways')], true],
  ])('kitchen screens with %s', (_, enabled, stations, expected) => {
    expect(readKdsScreens(enabled, stations)).toBe(expected);
  });
});

describe('reading the settings', () => {
  afterEach(() => setTransport(undefined));

  // The engine routes by "stations.enabled" alone; the older "kds.enabled" switched off is not a
  // reason to say no kitchen screen exists.
  it('takes whether stations run from the engine', async () => {
    const stored: Record<string, string> = { 'kds.enabled': 'false', stations: '[{"id":"grill"}]' };
    for (const on of [true, false]) {
      setTransport(async (cmd, args) => (cmd === 'read_settings' ? { 'stations.enabled': on, stations: [{ id: 'grill', output: null, printerId: null }] } : stored[String(args.key)] ?? null));
      expect((await loadDisplaySettings()).kdsScreens).toBe(on);
    }
  });
});

describe('watching the settings', () => {
  afterEach(() => {
    vi.useRealTimers();
    setTransport(undefined);
  });
  const settings = { kdsScreens: true } as DisplaySettings;
  const flush = () => vi.advanceTimersByTimeAsync(0);

  it('retries 15 s after each failure while nothing was read, and keeps what was read after', async () => {
    vi.useFakeTimers();
    setTransport(async () => null);
    const load = vi.fn<() => Promise<DisplaySettings>>().mockRejectedValue(new Error('no database'));
    const seen: SettingsState[] = [];
    const last = () => seen[seen.length - 1];
    const stop = watchDisplaySettings((s) => seen.push(s), load);
    await flush();
    expect(last()).toEqual({ config: null, error: 'no database' });
    await vi.advanceTimersByTimeAsync(SETTINGS_RETRY_MS - 1);
    expect(load).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(load).toHaveBeenCalledTimes(2);

    load.mockResolvedValueOnce(settings);
    await vi.advanceTimersByTimeAsync(SETTINGS_RETRY_MS);
    expect(last()).toEqual({ config: settings, error: null });

    // A failed re-read on a configuration change keeps the settings and does not schedule retries.
    deliver('corvanto://event', { type: 'config.updated' });
    await flush();
    expect(last()).toEqual({ config: settings, error: 'no database' });
    await vi.advanceTimersByTimeAsync(SETTINGS_RETRY_MS * 3);
    expect(load).toHaveBeenCalledTimes(4);
    stop();
  });

  it('re-reads only on configuration changes, and not after it stopped', async () => {
    const load = vi.fn<() => Promise<DisplaySettings>>().mockResolvedValue(settings);
    const stop = watchDisplaySettings(() => undefined, load);
    deliver('corvanto://event', { type: 'order.opened' });
    deliver('corvanto://event', { type: 'config.updated' });
    expect(load).toHaveBeenCalledTimes(2);
    stop();
    deliver('corvanto://event', { type: 'config.updated' });
    expect(load).toHaveBeenCalledTimes(2);
  });
});
