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

describe('reading the stored values', () => {
  it.each([null, '', 'not json', '[1,2]'])('%j reads as every default', (stored) => {
    expect(readOrderDisplay(stored)).toEqual({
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
    expect(readPickupBoard(stored).readyExpiryMinutes).toBe(30);
    expect(readCameraWall(stored)).toMatchObject({ pageSize: 4, rotateSeconds: 20, rotate: false, showNames: true });
  });

  it.each([
    // stored orderTypes → read
    [['delivery', 'dine_in'], ['dine_in', 'delivery']],
    [['pickup', 'take_away', 'take_away'], ['take_away']],
    [['pickup'], ['dine_in', 'take_away', 'delivery']],
    [[], ['dine_in', 'take_away', 'delivery']],
  ])('order types %j read as %j', (stored, read) => {
    expect(readOrderDisplay(JSON.stringify({ orderTypes: stored })).orderTypes).toEqual(read);
  });

  it('reads what is stored, strictly where it must', () => {
    const read = readOrderDisplay(
      JSON.stringify({ enabled: 'true', theme: 'DARK', locale: '  ', idleText: 'Hi', showModifiers: false, showLogo: 0 }),
    );
    expect(read).toMatchObject({ enabled: false, theme: 'system', locale: null, idleText: 'Hi', showModifiers: false, showLogo: true });
    expect(readOrderDisplay('{"enabled":true,"theme":"dark","locale":"de"}')).toMatchObject({ enabled: true, theme: 'dark', locale: 'de' });
  });

  it.each([
    [0.05, 0.05],
    [0, 30],
    [-5, 30],
    ['10', 30],
  ])('a ready expiry of %j reads as %j', (stored, read) => {
    expect(readPickupBoard(JSON.stringify({ readyExpiryMinutes: stored })).readyExpiryMinutes).toBe(read);
  });

  it.each([
    ['stations unset', null, null, true],
    ['stations off', false, '[{"id":"grill"}]', false],
    ['no stations yet', true, '[]', true],
    ['only printers', null, '[{"id":"a","output":"printer"},{"id":"b","output":"printer","printerId":"p1"}]', false],
    ['a printer without a stated output prints and shows', null, '[{"id":"a","output":"printer"},{"id":"b","printerId":"p1"}]', true],
    ['a printer station that also shows', null, '[{"id":"a","output":"printer"},{"id":"b","output":"both"}]', true],
    ['a station without printer shows on a screen', null, '[{"id":"a"}]', true],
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
      setTransport(async (cmd, args) => (cmd === 'read_settings' ? { 'stations.enabled': on } : stored[String(args.key)] ?? null));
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
