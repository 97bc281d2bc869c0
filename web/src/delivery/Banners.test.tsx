import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { intakeBoard, resetIntakeBoard, updateIntakeBoard, type UnacceptedCancel } from '../intake/board';
import { setBoardLink } from '../intake/board-link';
import { setTransport } from '../ipc';
import { DISMISSED_KEY } from '../listings/OpenCheck';
import { installStandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { UnacceptedBanners } from './Banners';
import { fakeBoardLink } from '../testing/board-link';

const cancelled = (orderId: string, displayCode: string, at: string): UnacceptedCancel =>
  ({ orderId, venueId: 'v', platform: 'bolt', displayCode, at, platformBrand: null });
const banners = () => [...document.querySelectorAll('[role="alert"]')].map((b) => b.textContent ?? '');
let view: Mounted | undefined;

afterEach(async () => {
  await view?.unmount();
  view = undefined;
  resetIntakeBoard();
  setBoardLink(() => null);
  setTransport(undefined);
});

describe('the banner of an order nobody accepted', () => {
  it('reopens a Bolt store on the master, has the open check judge that listing again, and goes once the platform reports it open', async () => {
    const asked: string[] = [];
    const standIn = installStandIn({}, { [DISMISSED_KEY]: { 'v::bolt': '2026-03-14', 'v::wolt': '2026-03-14' } });
    setBoardLink(() => fakeBoardLink({ reopen: async (venue, platform) => { asked.push(`${venue}/${platform}`); return false; } }));
    updateIntakeBoard(() => ({ unaccepted: [cancelled('e9', 'B9', '2026-03-14T12:00:00Z')] }));
    view = await mount(<UnacceptedBanners master />);
    const text = () => document.querySelector('[role="alert"]')?.textContent ?? '';
    expect(text()).toMatch(/^Bolt cancelled order #B9 at \S+: nobody accepted it\.Bolt closes the store after that\./);
    expect(text()).toContain('The terminal has not heard from Bolt since whether the store is open.');
    await act(async () => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Reopen the store')!.click());
    await settleUntil(() => text().includes('Bolt still reports the store closed.'), 'the warning');
    expect(asked).toEqual(['v/bolt']);
    expect(standIn.store.get(DISMISSED_KEY)).toEqual({ 'v::wolt': '2026-03-14' });
    await act(async () => updateIntakeBoard(() => ({
      alerts: [{ venueId: 'v', platform: 'bolt', kind: 'venue_offline', status: 'recovered', detectedAt: '2026-03-14T12:20:00Z' }],
    })));
    expect(document.querySelector('[role="alert"]')).toBeNull();
  });

  it('stands once for each cancel, and dismissing one on the master forgets it', async () => {
    installStandIn({});
    updateIntakeBoard(() => ({ unaccepted: [cancelled('e1', 'B1', '2026-03-14T11:00:00Z'), cancelled('e2', 'B2', '2026-03-14T12:00:00Z')] }));
    view = await mount(<UnacceptedBanners master />);
    expect(banners().map((b) => /#(B\d)/.exec(b)?.[1])).toEqual(['B2', 'B1']);
    await act(async () => document.querySelector<HTMLButtonElement>('[role="alert"] button:last-child')!.click());
    expect(intakeBoard().unaccepted.map((c) => c.orderId)).toEqual(['e1']);
    expect(banners()).toHaveLength(1);
  });

  it('on a terminal shows the cancels its master published, judged by the master’s listings, and only informs', async () => {
    installStandIn({
      intake_listings: () => ({
        at: '2026-03-14T12:10:00Z',
        board: {
          expected: ['v'], streams: { v: 'live' }, listings: {}, credentialRejected: false,
          alerts: [{ venueId: 'v', platform: 'bolt', kind: 'venue_offline', status: 'triggered', detectedAt: '2026-03-14T12:05:00Z' }],
          unaccepted: [cancelled('e3', 'B3', '2026-03-14T12:00:00Z')],
        },
      }),
    });
    view = await mount(<UnacceptedBanners master={false} />);
    await settleUntil(() => banners().length === 1, 'the published banner');
    expect(banners()[0]).toContain('Bolt cancelled order #B3 at');
    expect(banners()[0]).toContain('Bolt reports the store closed.');
    const labels = [...document.querySelectorAll('button')].map((b) => b.textContent);
    expect(labels).toEqual(['Dismiss']);
    await act(async () => document.querySelector<HTMLButtonElement>('[role="alert"] button')!.click());
    expect(banners()).toEqual([]);
  });
});
