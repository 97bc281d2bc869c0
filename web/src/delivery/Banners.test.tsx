import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import type { ExternalOrderView } from '../generated/records';
import { resetIntakeBoard, updateIntakeBoard } from '../intake/board';
import { setBoardLink } from '../intake/board-link';
import { setTransport } from '../ipc';
import { DISMISSED_KEY } from '../listings/OpenCheck';
import { installStandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { UnacceptedBanners } from './Banners';
import { fakeBoardLink } from '../testing/board-link';

const cancelled = {
  id: 'e9', platform: 'bolt', displayCode: 'B9', bridgeVenueId: 'v', status: 'cancelled', endReason: 'unaccepted', platformBrand: null,
  lastSyncedState: null, stateHistory: [{ state: 'cancelled', at: '2026-03-14T12:00:00Z' }], updatedAt: '2026-03-14T12:00:00Z',
} as unknown as ExternalOrderView;
const now = Date.parse('2026-03-14T12:30:00Z');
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
    view = await mount(<UnacceptedBanners rows={[cancelled]} now={now} master />);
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

  it('only informs on a terminal', async () => {
    view = await mount(<UnacceptedBanners rows={[cancelled]} now={now} master={false} />);
    const labels = [...document.querySelectorAll('button')].map((b) => b.textContent);
    expect(labels).toEqual(['Dismiss']);
  });
});
