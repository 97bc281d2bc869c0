import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { mount } from '../testing/dom';
import { LanLinkBanner } from './LinkBanner';

afterEach(() => {
  setTransport(undefined);
  vi.useRealTimers();
});

describe('LanLinkBanner', () => {
  it('shows a first "stale" as lost at once and "at least 1m" a minute later, until "live"', async () => {
    vi.useFakeTimers();
    setTransport(async (cmd) => (cmd === 'lan_status' ? 'stale' : null));
    const view = await mount(<LanLinkBanner />);
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(view.container.textContent).toBe('Master lost — searching…');
    await act(async () => vi.advanceTimersByTimeAsync(60_000));
    expect(view.container.textContent).toBe('Master lost — searching… at least 1m');
    await act(async () => deliver('corvanto://status', 'connecting'));
    expect(view.container.textContent).toBe('Master lost — searching… at least 1m');
    await act(async () => deliver('corvanto://status', 'live'));
    expect(view.container.textContent).toBe('');
    await view.unmount();
  });

  it('covers the window when the master no longer knows this device, with reset not offered in this build', async () => {
    setTransport(async (cmd) => (cmd === 'lan_status' ? 'unknown_to_master' : null));
    const view = await mount(<LanLinkBanner />);
    await act(async () => undefined);
    expect(view.container.querySelector('h2')?.textContent).toBe('The master does not know this device');
    expect(view.container.querySelector('button')?.disabled).toBe(true);
    await view.unmount();
  });
});
