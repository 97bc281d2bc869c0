import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { resetIntakeBoard, updateIntakeBoard } from '../intake/board';
import type { BridgeClient } from '../intake/client';
import { DeliveryApiError } from '../intake/errors';
import type { Listing } from '../intake/records';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount } from '../testing/dom';
import { setListingsLink } from './link';
import { shownToasts } from '../platform/toasts';
import { DISMISSED_KEY, OpenCheck, resetOpenCheck } from './OpenCheck';

const T0 = Date.parse('2026-03-14T10:00:00Z');

// Said closed an hour ago, with no hours of its own or the venue's: due open all day.
const wolt = {
  platform: 'wolt', venueName: 'Old Town', venueType: 'restaurant', enabled: true, connection: { state: 'connected' },
  venueCapabilities: { closureDurations: ['today', 'until'] }, status: { isOpen: false, fetchedAt: new Date(T0 - 3_600_000).toISOString() },
} as unknown as Listing;

describe('the open check', () => {
  let standIn: StandIn;
  let setVenueStatus: ReturnType<typeof vi.fn>;
  let reread: ReturnType<typeof vi.fn>;
  let published: unknown;
  beforeEach(() => {
    published = null;
    vi.useFakeTimers();
    vi.setSystemTime(T0);
    resetIntakeBoard();
    resetOpenCheck();
    standIn = installStandIn({ get_business_date: () => '2026-03-14', read_settings: () => ({}), get_venue_config: () => null, intake_listings: () => published }, { [DISMISSED_KEY]: { 'v1::wolt': '2026-03-13' } });
    setVenueStatus = vi.fn(async () => ({ status: { isOpen: true } }));
    reread = vi.fn(async () => undefined);
    setListingsLink(() => ({ reread, clientFor: () => ({ setVenueStatus }) as unknown as BridgeClient }));
  });
  afterEach(() => {
    setListingsLink(() => null);
    setTransport(undefined);
    vi.useRealTimers();
  });

  const advance = (ms: number) => act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
  const button = (view: { container: HTMLElement }, text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === text)
    ?? view.container.querySelector<HTMLButtonElement>('none')!;

  it('sends Open for a listing said closed while due open, and reads the listings again at once, after 4 s and after 12 s', async () => {
    const view = await mount(<OpenCheck />);
    await act(async () => updateIntakeBoard(() => ({ expected: ['v1'], streams: { v1: 'live' }, listings: { v1: { platforms: [wolt], fetchedAt: new Date(T0 + 1).toISOString() } } })));
    await advance(0);
    expect(document.body.textContent).toContain('Listings out of step with their hours');
    expect(document.body.textContent).toContain('Wolt last said closed');
    await act(async () => button(view, 'Send Open').click());
    await advance(0);
    expect(setVenueStatus).toHaveBeenCalledWith('wolt', { state: 'open' });
    expect(document.body.textContent).toContain('Sent — waiting for Wolt to confirm.');
    expect(reread).toHaveBeenCalledTimes(1);
    await advance(4_000);
    expect(reread).toHaveBeenCalledTimes(2);
    await advance(8_000);
    expect(reread).toHaveBeenCalledTimes(3);
    expect(standIn.store.get(DISMISSED_KEY)).toEqual({});
    await view.unmount();
  });

  it.each([
    ['the bridge’s refusal', new DeliveryApiError(502, 'internal', 'platform timed out'), 'Could not send for Old Town: platform timed out'],
    ['that another terminal receives the listing now', new DeliveryApiError(403, 'venue_out_of_scope', 'venue out of scope'),
      'Could not send for Old Town: Another terminal now receives this listing'],
  ])('says why a send failed: %s', async (_case, failure, said) => {
    setVenueStatus.mockRejectedValue(failure);
    const view = await mount(<OpenCheck />);
    await act(async () => updateIntakeBoard(() => ({ expected: ['v1'], streams: { v1: 'live' }, listings: { v1: { platforms: [wolt], fetchedAt: new Date(T0 + 1).toISOString() } } })));
    await advance(0);
    await act(async () => button(view, 'Send Open').click());
    await advance(0);
    expect(document.body.textContent).toContain(said);
    expect(document.body.textContent).not.toContain('Sent — waiting');
    await view.unmount();
  });

  it('dismisses a listing for the business date with Not today, then reports every listing in step', async () => {
    const view = await mount(<OpenCheck />);
    await act(async () => updateIntakeBoard(() => ({ expected: ['v1'], streams: { v1: 'live' }, listings: { v1: { platforms: [wolt], fetchedAt: new Date(T0 + 1).toISOString() } } })));
    await advance(0);
    await act(async () => button(view, 'Not today').click());
    await advance(0);
    expect(standIn.store.get(DISMISSED_KEY)).toEqual({ 'v1::wolt': '2026-03-14' });
    expect(setVenueStatus).not.toHaveBeenCalled();
    expect(document.body.textContent).toContain('Online orders — every listing is in step with its hours');
    await view.unmount();
  });

  it('says when the venue\'s hours stand in for a listing that has none, and only then', async () => {
    const view = await mount(<OpenCheck />);
    await act(async () => updateIntakeBoard(() => ({ expected: ['v1'], streams: { v1: 'live' }, listings: { v1: { platforms: [wolt], fetchedAt: new Date(T0 + 1).toISOString() } } })));
    await advance(0);
    expect(document.body.textContent).toContain('No opening hours are set for this listing');
    expect(document.body.textContent).not.toContain('venue\'s opening hours are used instead');
    await view.unmount();
    resetOpenCheck();
    // Due open all week by the venue's own hours: the listing is judged by them, and says so.
    const allDay = [0, 1, 2, 3, 4, 5, 6].map((day) => ({ day, open: '00:00', close: '23:59' }));
    standIn.answer({ read_settings: () => ({ openingHours: allDay }) });
    const again = await mount(<OpenCheck />);
    await act(async () => updateIntakeBoard(() => ({ listings: { v1: { platforms: [wolt], fetchedAt: new Date(T0 + 2).toISOString() } } })));
    await advance(0);
    expect(document.body.textContent).toContain('Wolt last said closed');
    expect(document.body.textContent).toContain('This listing has no hours of its own, so the venue\'s opening hours are used instead.');
    expect(document.body.textContent).not.toContain('No opening hours are set for this listing');
    await again.unmount();
  });

  it('waits for the listings to be read after start, or 10 s', async () => {
    updateIntakeBoard(() => ({ expected: ['v1'], streams: { v1: 'live' }, listings: { v1: { platforms: [wolt], fetchedAt: new Date(T0 - 60_000).toISOString() } } }));
    const view = await mount(<OpenCheck />);
    await advance(9_000);
    expect(document.body.textContent).not.toContain('Listings out of step');
    await advance(1_000);
    expect(document.body.textContent).toContain('Listings out of step');
    await view.unmount();
  });

  it('says once that every listing is in step, without a dialog, and rests until the next start', async () => {
    const open = { ...wolt, status: { isOpen: true, fetchedAt: new Date(T0 - 60_000).toISOString() } } as unknown as Listing;
    const view = await mount(<OpenCheck />);
    await act(async () => updateIntakeBoard(() => ({ expected: ['v1'], streams: { v1: 'live' }, listings: { v1: { platforms: [open], fetchedAt: new Date(T0 + 1).toISOString() } } })));
    await advance(0);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(shownToasts().map((t) => [t.title, t.detail])).toContainEqual(['Online orders — every listing is in step with its hours', 'Wolt · Old Town · Open']);
    // A listing falling out of step later does not bring the check back before the next start.
    await act(async () => updateIntakeBoard(() => ({ streams: { v1: 'reconnecting' } })));
    await advance(60_000);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    await view.unmount();
  });

  it('on a terminal judges the listings its master read, however long ago, and leaves sending to the master', async () => {
    // Read by the master before this terminal started; the terminal's own intake knows nothing.
    const board = { expected: ['v1'], streams: { v1: 'live' }, listings: { v1: { platforms: [wolt], fetchedAt: new Date(T0 - 60_000).toISOString() } }, alerts: [], credentialRejected: false };
    published = { at: new Date(T0 - 60_000).toISOString(), board };
    const view = await mount(<OpenCheck fromMaster />);
    await advance(0);
    expect(document.body.textContent).toContain('Wolt last said closed');
    expect(document.body.textContent).toContain('Send Open or Close from the master terminal — only the master is connected to Wolt.');
    expect(button(view, 'Send Open')).toBeNull();
    await act(async () => button(view, 'Not today').click());
    await advance(0);
    expect(standIn.store.get(DISMISSED_KEY)).toEqual({ 'v1::wolt': '2026-03-14' });
    expect(setVenueStatus).not.toHaveBeenCalled();
    await view.unmount();
  });
});
