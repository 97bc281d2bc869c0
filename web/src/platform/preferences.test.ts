import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { readPreferences, servePopoutPreferences, updatePreferences } from './preferences';

// One page stands for both windows: events sent to "main" or to all reach its listeners.
let file: Record<string, unknown>;
let calls: string[];
let slowReads = false;

beforeEach(() => {
  file = {};
  calls = [];
  setTransport(async (cmd, args) => {
    calls.push(`${cmd} ${String(args.key ?? args.event ?? '')}`);
    const key = String(args.key);
    if (cmd === 'plugin:store|get') {
      if (slowReads) await new Promise((r) => setTimeout(r, 5));
      return key in file ? structuredClone(file[key]) : null;
    }
    if (cmd === 'plugin:store|set') file[key] = structuredClone(args.value);
    if (cmd === 'plugin:store|delete') delete file[key];
    if (cmd === 'plugin:event|emit' || cmd === 'plugin:event|emit_to') {
      queueMicrotask(() => deliver(String(args.event), args.payload));
    }
    return null;
  });
});

afterEach(() => {
  setTransport(undefined);
  slowReads = false;
  vi.useRealTimers();
});

describe('readPreferences', () => {
  it('saves the defaults on an empty store', async () => {
    const prefs = await readPreferences();
    expect(prefs.display.fontScale).toBe(18);
    expect(file.user_preferences).toEqual(prefs);
  });

  it('moves the older date and time key once', async () => {
    file.date_time_preferences = { dateFormat: 'YYYY-MM-DD', timeFormat: '12h' };
    expect((await readPreferences()).dateTime).toEqual({ dateFormat: 'YYYY-MM-DD', timeFormat: '12h' });
    expect(file).not.toHaveProperty('date_time_preferences');
    await readPreferences();
    expect(calls.filter((c) => c.startsWith('plugin:store|delete'))).toHaveLength(1);
    expect((file.user_preferences as { dateTime: unknown }).dateTime).toEqual({ dateFormat: 'YYYY-MM-DD', timeFormat: '12h' });
  });

  it('fills missing sections and counts a text size outside 12 to 32 as absent', async () => {
    file.user_preferences = { pages: { kds: { columns: 3 } }, display: { fontScale: 100 } };
    const prefs = await readPreferences();
    expect(prefs.pages.floor).toEqual({});
    expect(prefs.display.fontScale).toBe(18);
    const updated = await updatePreferences({ pages: { floor: { lastZone: 'terrace' } } }, false);
    expect(updated.pages).toMatchObject({ kds: { columns: 3 }, floor: { lastZone: 'terrace' } });
  });
});

describe('updatePreferences', () => {
  it('keeps both of two overlapping changes', async () => {
    slowReads = true;
    const [first, second] = await Promise.all([
      updatePreferences({ appearance: { themeMode: 'dark' } }, false),
      updatePreferences({ display: { fontScale: 20 } }, false),
    ]);
    expect(first.appearance.themeMode).toBe('dark');
    expect(second).toMatchObject({ appearance: { themeMode: 'dark' }, display: { fontScale: 20 } });
    expect(file.user_preferences).toEqual(second);
  });

  it('relays a pop-out change through the main window', async () => {
    const stop = servePopoutPreferences();
    const prefs = await updatePreferences({ display: { fontScale: 20 } }, true);
    expect(prefs.display.fontScale).toBe(20);
    expect((file.user_preferences as { display: { fontScale: number } }).display.fontScale).toBe(20);
    stop();
  });

  it.each<[string, object]>([
    ['a theme', { appearance: { themeMode: 'dark' } }],
    ['a text size out of range', { display: { fontScale: 40 } }],
  ])('refuses %s from a pop-out at once and sends nothing', async (_, change) => {
    await expect(updatePreferences(change, true)).rejects.toThrow(
      "preferences: a popout may set only its own screen's preferences",
    );
    expect(calls).toEqual([]);
  });

  it('gives up on a main window that does not answer', async () => {
    vi.useFakeTimers();
    const pending = updatePreferences({ pages: { kds: { columns: 2 } } }, true);
    const outcome = expect(pending).rejects.toThrow('preferences: the main window did not answer');
    await vi.advanceTimersByTimeAsync(5000);
    await outcome;
  });

  it('answers a pop-out that sent nothing it may set', async () => {
    const stop = servePopoutPreferences();
    const saved: unknown[] = [];
    const { listen } = await import('../events');
    const stopSaved = listen('corvanto://prefs-saved', (p) => saved.push(p));
    deliver('corvanto://prefs-patch', { id: 'x', patch: { language: 'de' } });
    await new Promise((r) => setTimeout(r, 0));
    expect(saved).toEqual([{ id: 'x', error: 'preferences: nothing a popout may set' }]);
    stop();
    stopSaved();
  });
});
