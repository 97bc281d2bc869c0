import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { resetIntakeBoard, updateIntakeBoard, type UnacceptedCancel, type VenueAlert } from '../intake/board';
import type { Listing } from '../intake/records';
import { externalOrderRow } from '../testing/external-order';
import { readListingsBoard, startListingsRelay } from './relay';

const alert = (status: string, detectedAt: string): VenueAlert => ({ venueId: 'v1', platform: 'wolt', kind: 'venue_offline', status, detectedAt });
const listings = { v1: { platforms: [{ platform: 'wolt' } as Listing], fetchedAt: '2026-03-14T10:00:00Z' } };
const cancel: UnacceptedCancel = { orderId: 'o1', venueId: 'v1', platform: 'wolt', displayCode: 'A1', at: '2026-03-14T09:10:00Z', platformBrand: null };

describe('passing the master’s listings on', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetIntakeBoard();
  });
  afterEach(() => vi.useRealTimers());

  it('publishes at most once a second, with the newest alert of each kind, and not again for a change elsewhere on the board', async () => {
    const publish = vi.fn(async () => undefined);
    const stop = startListingsRelay(publish);
    updateIntakeBoard(() => ({ expected: ['v1'], streams: { v1: 'live' }, listings }));
    updateIntakeBoard(() => ({ alerts: [alert('triggered', '2026-03-14T09:00:00Z'), alert('recovered', '2026-03-14T09:30:00Z')], unaccepted: [cancel] }));
    await vi.advanceTimersByTimeAsync(1_000);
    expect(publish).toHaveBeenCalledTimes(1);
    const [{ board }] = publish.mock.calls[0] as unknown as [{ board: unknown }];
    expect(board).toEqual({
      expected: ['v1'], streams: { v1: 'live' }, listings, alerts: [alert('recovered', '2026-03-14T09:30:00Z')], unaccepted: [cancel], credentialRejected: false,
    });
    // The order rows are not the listings: nothing more to pass on.
    updateIntakeBoard(() => ({ rows: [externalOrderRow()] }));
    await vi.advanceTimersByTimeAsync(1_000);
    expect(publish).toHaveBeenCalledTimes(1);
    updateIntakeBoard(() => ({ streams: { v1: 'reconnecting' } }));
    await vi.advanceTimersByTimeAsync(1_000);
    expect(publish).toHaveBeenCalledTimes(2);
    stop();
  });

  it('reads only a board of its shape; an older master’s, without cancels, has none', () => {
    const board = { expected: null, streams: {}, listings, alerts: [], unaccepted: [cancel], credentialRejected: false };
    expect(readListingsBoard(board)).toEqual(board);
    const { unaccepted: _none, ...older } = board;
    expect(readListingsBoard(older)?.unaccepted).toEqual([]);
    for (const bad of [null, 'x', { ...board, listings: { v1: { fetchedAt: 1 } } }, { ...board, alerts: [{ venueId: 'v1' }] }, { ...board, expected: [1] },
      { ...board, unaccepted: [{ ...cancel, orderId: undefined }] }, { ...board, unaccepted: [{ ...cancel, platformBrand: 'x' }] }])
      expect(readListingsBoard(bad)).toBeNull();
  });
});
