import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { deliver } from '../events';
import { BUSY_CHANGED, BUSY_KEY, endBusy } from '../intake/busy';
import { setTransport } from '../ipc';
import { externalOrderRow } from '../testing/external-order';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { IncomingOrders } from './IncomingOrders';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
});

const MARK = { bridgeVenueId: 'v', platform: 'wolt', delayMinutes: 10, until: '2099-01-01T00:00:00Z' };
const marked = { 'v/wolt': MARK };
const accept = () => [...document.querySelectorAll('button')].find((b) => b.textContent?.startsWith('Accept'))?.textContent;

/** The kitchen's incoming section with one pending Wolt order under review, the store holding `stored`. */
async function reviewing(stored: unknown): Promise<StandIn> {
  const bridge = installStandIn({ list_external_orders: () => [externalOrderRow()] }, { [BUSY_KEY]: stored });
  view = await mount(<IncomingOrders point="expo" prepDefault={null} windows={{ byPlatform: {}, minutes: 8 }} onNewOrders={() => undefined} />);
  const review = () => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Review order ›');
  await settleUntil(() => review() !== undefined, 'the incoming order');
  await act(async () => review()!.click());
  await settleUntil(() => accept() === 'Accept · 25 min', 'the busy prep time');
  return bridge;
}

describe('the kitchen\'s accept follows the busy marks as they change', () => {
  // No step below moves a timer: the 30 s read never comes within a case.
  it.each([
    ['the front desk ends busy mode', async () => {
      await act(async () => {
        expect((await endBusy(() => ({ setPace: async () => ({ ok: true }) }))).failed).toEqual([]);
      });
    }],
    ['the marks are gone when some events never arrived', async (bridge: StandIn) => {
      bridge.store.delete(BUSY_KEY);
      await act(async () => deliver('corvanto://event', null));
    }],
  ])('offers the plain prep time at once when %s', async (_, change) => {
    const bridge = await reviewing(marked);
    await change(bridge);
    await settleUntil(() => accept() === 'Accept · 15 min', 'the plain prep time');
  });

  it('takes only the newest read: an older answer arriving late brings no ended mark back', async () => {
    const bridge = await reviewing(marked);
    // The stand-in answers a stored promise when it settles: this read answers late.
    let answerLate: (value: unknown) => void = () => undefined;
    bridge.store.set(BUSY_KEY, new Promise((resolve) => (answerLate = resolve)));
    await act(async () => deliver(BUSY_CHANGED, null));
    bridge.store.set(BUSY_KEY, {});
    await act(async () => deliver(BUSY_CHANGED, null));
    await settleUntil(() => accept() === 'Accept · 15 min', 'the newest read');
    await act(async () => answerLate(marked));
    await settle();
    expect(accept()).toBe('Accept · 15 min');
  });
});
