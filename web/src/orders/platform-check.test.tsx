import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { sampleOrder } from '../documents/sample-order';
import { setBoardLink } from '../intake/board-link';
import { setTransport } from '../ipc';
import { fakeBoardLink } from '../testing/board-link';
import { installStandIn } from '../testing/bridge';
import { mount, settle, type Mounted } from '../testing/dom';
import { externalOrderRow } from '../testing/external-order';
import { PlatformCheck } from './OrderDetail';

const NO_READ = 'This platform offers no order read — a change reaches this order only through its own notifications.';
const order = { ...sampleOrder('2026-06-10T10:00:00Z'), platform: 'wolt', externalRef: 'x1' };

let view: Mounted | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  setTransport(undefined);
  setBoardLink(() => null);
});

async function shown(bridgeVenueId: string | null, linked: boolean): Promise<HTMLElement> {
  installStandIn({ get_external_order: () => externalOrderRow({ id: 'x1', bridgeVenueId }) });
  setBoardLink(() => (linked ? fakeBoardLink({ checkOrder: async () => ({ state: 'accepted', at: '2026-06-10T10:05:00Z' }) }) : null));
  view = await mount(<PlatformCheck order={order} />);
  for (let i = 0; i < 3; i++) await settle();
  return view.container;
}

describe("a platform order's check with the platform", () => {
  it.each([
    ['no intake runs on this device', 'v1', false],
    ['the order names no bridge venue', null, true],
  ])('is not offered where %s, and says the order is not read', async (_, venue, linked) => {
    const page = await shown(venue, linked);
    expect(page.textContent).toBe(NO_READ);
    expect(page.querySelector('button')).toBeNull();
  });

  it("shows the platform's answer in the screen's words", async () => {
    const page = await shown('v1', true);
    await act(async () => page.querySelector('button')!.click());
    for (let i = 0; i < 3; i++) await settle();
    expect(page.querySelector('[role=status]')?.textContent).toMatch(/^The platform says: Accepted · asked at .+\. A real change arrives through the normal stream\.$/);
  });
});
