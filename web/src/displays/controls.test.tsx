import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount } from '../testing/dom';
import { DisplayFocusPublisher } from './DisplayFocusPublisher';
import { DisplayMirrorBadge, mirrorGeometry, SHOWING_POLL_MS, scrollFraction } from './DisplayMirror';
import { launcherEntries, openDisplayWindow } from './DisplayWindowLauncher';
import { DisplayWindowRouter } from './DisplayWindowRouter';
import { readCameraWall, readOrderDisplay, readPickupBoard, type DisplaySettings } from './settings';

const settled = () => act(() => new Promise((r) => setTimeout(r, 0)));
let orderDisplay = '{"enabled":true}';
let bridge: StandIn;
beforeEach(() => {
  orderDisplay = '{"enabled":true}';
  bridge = installStandIn({
    get_venue_config: (args) => (args.key === 'displays.orderDisplay' ? orderDisplay : null),
    read_settings: () => ({ 'stations.enabled': true, 'displays.orderDisplay': JSON.parse(orderDisplay) as unknown }),
    set_display_focus: (args) => ({ deviceId: 'till-1', orderId: args.orderId }),
  });
});
afterEach(() => {
  vi.useRealTimers();
  setTransport(undefined);
});
const configChanged = async (stored: string) => {
  orderDisplay = stored;
  await act(async () => deliver('corvanto://event', { type: 'config.updated' }));
  await settled();
};

describe('DisplayFocusPublisher', () => {
  const published = () => bridge.callsOf('set_display_focus').map((c) => c.orderId ?? null);

  it('publishes every change of order while enabled, and null once when the display is switched off', async () => {
    const view = await mount(<DisplayFocusPublisher orderId={null} />);
    await settled();
    await view.rerender(<DisplayFocusPublisher orderId="a" />);
    await view.rerender(<DisplayFocusPublisher orderId="b" />);
    await configChanged('{"enabled":false}');
    await view.rerender(<DisplayFocusPublisher orderId="c" />);
    expect(published()).toEqual([null, 'a', 'b', null]);
    await configChanged('{"enabled":true}');
    expect(published()).toEqual([null, 'a', 'b', null, 'c']);
    await view.unmount();
    expect(published()).toEqual([null, 'a', 'b', null, 'c', null]);
  });

  it('publishes nothing while switched off, and leaves no focus to clear', async () => {
    orderDisplay = '{"enabled":false}';
    const view = await mount(<DisplayFocusPublisher orderId="a" />);
    await settled();
    await view.unmount();
    expect(published()).toEqual([]);
  });

  it('logs a refused publish and publishes again on the next change', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    bridge.answer({
      set_display_focus: () => {
        throw { kind: 'internal', message: 'device not set up' };
      },
    });
    const view = await mount(<DisplayFocusPublisher orderId="a" />);
    await settled();
    expect(error).toHaveBeenCalledWith('display focus publish failed', { kind: 'internal', message: 'device not set up' });
    await view.rerender(<DisplayFocusPublisher orderId="b" />);
    expect(published()).toEqual(['a', 'b']);
    await view.unmount();
    error.mockRestore();
  });
});

describe('DisplayWindowLauncher', () => {
  const settings = (order: boolean, pickup: boolean, kdsScreens: boolean, cameras = false): DisplaySettings => ({
    orderDisplay: readOrderDisplay({ enabled: order }),
    pickupBoard: readPickupBoard({ enabled: pickup }),
    cameraWall: readCameraWall({ enabled: cameras }),
    kdsScreens,
  });

  it.each([
    ['settings not read yet', null, ['kds']],
    ['everything on', settings(true, true, true, true), ['kds', 'display-order', 'display-pickup', 'display-cameras']],
    ['only the camera wall', settings(false, false, false, true), ['display-cameras']],
    ['no kitchen screens', settings(true, false, false), ['display-order']],
    ['all off', settings(false, false, false), []],
  ])('%s', (_, config, labels) => {
    expect(launcherEntries(config).map((e) => e.label)).toEqual(labels);
  });

  it('creates a missing window and brings an open one to the front', async () => {
    let open: string[] = ['main'];
    const calls: { cmd: string; args: Record<string, unknown> }[] = [];
    setTransport(async (cmd, args) => {
      calls.push({ cmd, args });
      return cmd === 'plugin:window|get_all_windows' ? open : null;
    });
    const [, order] = launcherEntries(settings(true, false, true)) as [never, Parameters<typeof openDisplayWindow>[0]];
    await openDisplayWindow(order, 'Customer display');
    open = ['main', 'display-order'];
    await openDisplayWindow(order, 'Customer display');
    expect(calls.filter((c) => c.cmd !== 'plugin:window|get_all_windows')).toEqual([
      {
        cmd: 'plugin:webview|create_webview_window',
        args: { options: { label: 'display-order', url: '/?display=order', title: 'Customer display', width: 1280, height: 800 } },
      },
      { cmd: 'plugin:window|set_focus', args: { label: 'display-order' } },
    ]);
  });
});

describe('DisplayMirrorBadge', () => {
  it.each([
    // reported viewport, window inner height → display size, scale, box
    [{ viewportW: 1280, viewportH: 800 }, 1000, [1280, 800, 600 / 1280, 600, 375]],
    [{ viewportW: 800, viewportH: 1280 }, 1000, [800, 1280, 650 / 1280, 406, 650]],
    [{ viewportW: 0, viewportH: 600 }, 1000, [1280, 800, 600 / 1280, 600, 375]],
    [{}, 400, [1280, 800, 260 / 800, 416, 260]],
  ])('draws %j in a window %i px high', (showing, innerHeight, [w, h, scale, boxW, boxH]) => {
    expect(mirrorGeometry(showing, innerHeight)).toEqual({ width: w, height: h, scale, boxWidth: boxW, boxHeight: boxH });
  });

  it.each([
    [{ scrollTop: 200, scrollHeight: 1000, clientHeight: 600 }, 0.5],
    [{ scrollTop: 0, scrollHeight: 600, clientHeight: 600 }, 0],
  ])('the scroll position of %j is %f', (list, fraction) => {
    expect(scrollFraction(list)).toBe(fraction);
  });

  it('shows "CD" while a display reports this order, polling every 5 s and ignoring failed polls', async () => {
    vi.useFakeTimers();
    let showing: unknown = [{ deviceId: 'd', orderId: 'other' }];
    bridge.answer({
      list_display_showing: () => {
        if (showing instanceof Error) throw { kind: 'internal', message: 'showing lock' };
        return showing;
      },
    });
    const view = await mount(<DisplayMirrorBadge orderId="a" />);
    const badge = () => view.container.querySelector('button[aria-label="Shown on the customer display"]')?.textContent ?? null;
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(badge()).toBeNull();
    showing = [{ deviceId: 'd', orderId: 'a', viewportW: 1280, viewportH: 800 }];
    await act(() => vi.advanceTimersByTimeAsync(SHOWING_POLL_MS));
    expect(badge()).toBe('CD');
    showing = new Error();
    await act(() => vi.advanceTimersByTimeAsync(SHOWING_POLL_MS));
    expect(badge()).toBe('CD');
    showing = [];
    await act(() => vi.advanceTimersByTimeAsync(SHOWING_POLL_MS));
    expect(badge()).toBeNull();
    await view.unmount();
  });
});

describe('DisplayWindowRouter', () => {
  it.each([
    ['a camera wall while the venue has cameras off', 'cameras', '{"enabled":true}', 'Cameras are switched off at this venue. A manager can turn them on under Settings → Cameras.'],
    ['a switched-off camera wall', 'cameras', '{"enabled":false}', 'This display is switched off. A manager can enable it on the master under Settings → Displays.'],
    ['a switched-off pickup board', 'pickup', '{"enabled":false}', 'This display is switched off. A manager can enable it on the master under Settings → Displays.'],
    ['a switched-off customer display', 'order', '{"enabled":false}', 'This display is switched off. A manager can enable it on the master under Settings → Displays.'],
    ['a customer display on a device not set up', 'order', '{"enabled":true}', ''],
  ] as const)('%s', async (_, kind, stored, shown) => {
    const doc = JSON.parse(stored) as unknown;
    bridge.answer({ read_settings: () => ({ 'displays.orderDisplay': doc, 'displays.pickupBoard': doc, 'displays.cameraWall': doc }), get_display_source_id: () => null });
    const view = await mount(<DisplayWindowRouter kind={kind} />);
    await settled();
    expect(view.container.querySelector('.display-surface__content, .display-message, .not-available')?.textContent).toBe(shown);
    await view.unmount();
  });
});
