// When the boot splash goes: once its film has finished, at once without one, never while held,
// and never by a fade over the work area.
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

const gone = () => !splash.connected;

describe('boot splash dismissal', () => {
  it('lets a playing film finish, then cuts it without a fade', async () => {
    splash = fakeSplash({ introMs: '1550', t0: String(now - 200) });
    module.dismissBootSplash();
    await vi.advanceTimersByTimeAsync(1349);
    expect(gone()).toBe(false);
    expect(splash.classList.contains('boot-splash--out')).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(gone()).toBe(true);
  });

  it('cuts at once when the film has ended, never decoded, or motion is to be reduced', async () => {
    for (const [dataset, reduced] of [
      [{ introMs: '1550', t0: String(now - 5000) }, false],
      [{ introMs: '1550' }, false],
      [{ introMs: '1550', t0: String(now - 200) }, true],
    ] as const) {
      vi.resetModules();
      module = await import('./splash');
      reducedMotion = reduced;
      splash = fakeSplash({ ...dataset });
      module.dismissBootSplash();
      await vi.advanceTimersByTimeAsync(0);
      expect(gone()).toBe(true);
    }
  });

  it('stays while held, also when a hold comes while the film finishes', async () => {
    splash = fakeSplash({ introMs: '1550' });
    module.holdBootSplash();
    module.dismissBootSplash();
    await vi.advanceTimersByTimeAsync(1000);
    expect(gone()).toBe(false);

    module.releaseBootSplash();
    splash.dataset.t0 = String(now - 1000);
    module.dismissBootSplash();
    await vi.advanceTimersByTimeAsync(100);
    module.holdBootSplash();
    await vi.advanceTimersByTimeAsync(1000);
    expect(gone()).toBe(false);

    module.releaseBootSplash();
    splash.dataset.t0 = String(now - 5000);
    module.dismissBootSplash();
    await vi.advanceTimersByTimeAsync(0);
    expect(gone()).toBe(true);
  });

  it('is never synchronous', () => {
    splash = fakeSplash({ introMs: '1550' });
    module.dismissBootSplash();
    expect(gone()).toBe(false);
  });
});
