import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle } from '../testing/dom';
import { useStill } from './stills';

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
