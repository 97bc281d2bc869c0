import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount } from '../testing/dom';
import { DisplayWindowRouter } from './DisplayWindowRouter';

const settled = () => act(() => new Promise((r) => setTimeout(r, 0)));
afterEach(() => {
  vi.useRealTimers();
  setTransport(undefined);
});

const registry = Array.from({ length: 10 }, (_, i) => ({ id: `cam${i}`, providerId: 'cp', externalId: `x${i}`, name: `Camera ${i}`, quality: 'low' }));
const stored: Record<string, string> = {
  // Limited to managers: a wall nobody signs in to shows its cameras all the same.
  'cameras.viewRoles': '["manager"]',
};

describe('the camera wall window', () => {
  it('turns pages of 4, 4 and 2 cameras every 20 s, whoever may look', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    installStandIn({
      read_settings: () => ({
        'displays.cameraWall': { enabled: true, rotate: true, pageSize: 2.5, rotateSeconds: 3 },
        'cameras.enabled': true,
        'cameras.registry': registry.map((c) => ({ ...c, area: null })),
      }),
      get_venue_configs: (args) => (args.keys as string[]).map((k) => stored[k] ?? null),
      get_venue_config: (args) => stored[String(args.key)] ?? null,
      camera_frame: () => null,
    });
    const view = await mount(<DisplayWindowRouter kind="cameras" />);
    await settled();
    await settled();
    const shown = () => [...view.container.querySelectorAll('.camera-grid__name')].map((n) => n.textContent);
    expect(shown()).toEqual(['Camera 0', 'Camera 1', 'Camera 2', 'Camera 3']);
    expect(view.container.querySelectorAll('.camera-wall__dots span')).toHaveLength(3);
    await act(() => vi.advanceTimersByTimeAsync(19_000));
    expect(shown()[0]).toBe('Camera 0');
    await act(() => vi.advanceTimersByTimeAsync(1_100));
    expect(shown()).toEqual(['Camera 4', 'Camera 5', 'Camera 6', 'Camera 7']);
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(shown()).toEqual(['Camera 8', 'Camera 9']);
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(shown()[0]).toBe('Camera 0');
    await view.unmount();
  });
});
