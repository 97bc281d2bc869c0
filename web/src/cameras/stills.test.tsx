import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle } from '../testing/dom';
import { CameraTile, useStill, type StillState } from './stills';

afterEach(() => setTransport(undefined));

function Tile({ cameraKey }: { cameraKey: string }) {
  const still = useStill(cameraKey, 60000, false);
  return <img alt="" src={still.picture ?? ''} />;
}

describe('a tile and the stills the master announces', () => {
  it('asks at once for its own camera, once more after an ask already out, and not for others', async () => {
    let release: (() => void) | null = null;
    let n = 0;
    let hang = -1;
    const bridge = installStandIn({
      camera_frame: () => {
        n += 1;
        const answer = { contentType: 'image/jpeg', bodyBase64: `still${n}`, ageMs: 0 };
        return n === hang ? new Promise((resolve) => (release = () => resolve(answer))) : answer;
      },
    });
    const view = await mount(<Tile cameraKey="cam_door" />);
    await settle();
    const asked = () => bridge.callsOf('camera_frame').length;
    const first = asked();
    expect(first).toBeGreaterThan(0);

    await act(async () => deliver('corvanto://camera-still', { key: 'cam_bar' }));
    await settle();
    expect(asked()).toBe(first);
    hang = first + 1;

    // The second ask hangs; a notice meanwhile is asked for when it ends, not dropped.
    await act(async () => deliver('corvanto://camera-still', { key: 'cam_door' }));
    await settle();
    await act(async () => deliver('corvanto://camera-still', { key: 'cam_door' }));
    await settle();
    expect(asked()).toBe(first + 1);
    await act(async () => release?.());
    await settle();
    expect(asked()).toBe(first + 2);
    expect(view.container.querySelector('img')?.getAttribute('src')).toBe(`data:image/jpeg;base64,still${first + 2}`);
    await view.unmount();

    await act(async () => deliver('corvanto://camera-still', { key: 'cam_door' }));
    expect(asked()).toBe(first + 2);
  });
});

describe('a tile drawing a new picture', () => {
  const still = (picture: string): StillState => ({ picture, error: null, capturedAt: 0, now: 0, ageMs: 0, stale: false, offline: false });
  const pictures = (view: { container: HTMLElement }) => [...view.container.querySelectorAll('img')];
  const nth = (view: { container: HTMLElement }, n: number) => {
    const img = pictures(view)[n];
    if (!img) throw new Error(`no picture ${n}`);
    return img;
  };
  const loaded = async (img: HTMLImageElement) => act(async () => void img.dispatchEvent(new Event('load')));

  it('draws each picture in an element of its own, the last drawn one kept under it until it has loaded', async () => {
    const view = await mount(<CameraTile still={still('data:image/png;base64,one')} label="Door" overlay={false} />);
    const first = nth(view, 0);
    await loaded(first);

    await view.rerender(<CameraTile still={still('data:image/png;base64,two')} label="Door" overlay={false} />);
    const under = nth(view, 0);
    const next = nth(view, 1);
    expect(under).toBe(first);
    expect(under.getAttribute('src')).toBe('data:image/png;base64,one');
    expect(under.getAttribute('aria-hidden')).toBe('true');
    expect(next).not.toBe(first);
    expect(next.getAttribute('src')).toBe('data:image/png;base64,two');
    expect(next.getAttribute('alt')).toBe('Door');

    // A third picture before the second has loaded: the drawn one stays, the second is never drawn.
    await view.rerender(<CameraTile still={still('data:image/png;base64,three')} label="Door" overlay={false} />);
    expect(pictures(view).map((i) => i.getAttribute('src'))).toEqual(['data:image/png;base64,one', 'data:image/png;base64,three']);

    await loaded(nth(view, 1));
    expect(pictures(view)).toHaveLength(1);
    const only = nth(view, 0);
    expect(only.getAttribute('src')).toBe('data:image/png;base64,three');
    await view.unmount();
  });
});
