// When the boot splash goes: after the film's intro when little of it is left, never while held.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type SplashModule = typeof import('./splash');

// The page's splash element, enough of it for the dismissal.
function fakeSplash(dataset: Record<string, string>) {
  const classes = new Set<string>(['boot-splash']);
  const element = {
    dataset,
    connected: true,
    classList: {
      add: (c: string) => void classes.add(c),
      remove: (c: string) => void classes.delete(c),
      contains: (c: string) => classes.has(c),
    },
    remove() {
      element.connected = false;
    },
  };
  return element;
}

let now = 0;
let reducedMotion = false;
let splash: ReturnType<typeof fakeSplash>;
let module: SplashModule;

beforeEach(async () => {
  vi.useFakeTimers();
  vi.resetModules();
  now = 10_000;
  reducedMotion = false;
  vi.spyOn(performance, 'now').mockImplementation(() => now);
  vi.stubGlobal('document', {
    getElementById: (id: string) => (id === 'boot-splash' && splash.connected ? splash : null),
    querySelectorAll: () => [],
  });
  vi.stubGlobal('window', { matchMedia: () => ({ matches: reducedMotion }) });
  module = await import('./splash');
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const fading = () => splash.classList.contains('boot-splash--out');

describe('boot splash dismissal', () => {
  it('cuts a film with more than 300 ms of intro left and fades at once', async () => {
    splash = fakeSplash({ introMs: '1550', t0: String(now - 200) });
    module.dismissBootSplash();
    await vi.advanceTimersByTimeAsync(0);
    expect(fading()).toBe(true);
    await vi.advanceTimersByTimeAsync(249);
    expect(splash.connected).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(splash.connected).toBe(false);
  });

  it('waits out the last 300 ms of the intro, unless motion is to be reduced', async () => {
    splash = fakeSplash({ introMs: '1550', t0: String(now - 1300) });
    module.dismissBootSplash();
    await vi.advanceTimersByTimeAsync(249);
    expect(fading()).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(fading()).toBe(true);

    vi.resetModules();
    module = await import('./splash');
    reducedMotion = true;
    splash = fakeSplash({ introMs: '1550', t0: String(now - 1300) });
    module.dismissBootSplash();
    await vi.advanceTimersByTimeAsync(0);
    expect(fading()).toBe(true);
  });

  it('does not wait for a film that never decoded', async () => {
    splash = fakeSplash({ introMs: '1550' });
    module.dismissBootSplash();
    await vi.advanceTimersByTimeAsync(0);
    expect(fading()).toBe(true);
  });

  it('stays while held, and a hold during the fade undoes it', async () => {
    splash = fakeSplash({ introMs: '1550' });
    module.holdBootSplash();
    module.dismissBootSplash();
    await vi.advanceTimersByTimeAsync(1000);
    expect([fading(), splash.connected]).toEqual([false, true]);

    module.releaseBootSplash();
    module.dismissBootSplash();
    await vi.advanceTimersByTimeAsync(100);
    expect(fading()).toBe(true);
    module.holdBootSplash();
    expect(fading()).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(splash.connected).toBe(true);

    module.releaseBootSplash();
    module.dismissBootSplash();
    await vi.advanceTimersByTimeAsync(250);
    expect(splash.connected).toBe(false);
  });

  it('is never synchronous', () => {
    splash = fakeSplash({ introMs: '1550' });
    module.dismissBootSplash();
    expect(fading()).toBe(false);
  });
});
