// What every part of a listing's page works from: the listing's row, the running connection of
// its bridge venue, whether the signed-in person may steer it, and one runner for the page's
// bridge calls that keeps what the last call said.
import { useCallback, useState } from 'react';

import { failureMessage } from '../../intake/errors';
import type { BridgeClient } from '../../intake/client';
import { holdsPermission, useStaffState } from '../../staff/state';
import { listingsLink } from '../link';
import { listingKey, type ListingRow } from '../openness';
import { useListingRows } from '../useListingRows';

export const STEER_PERMISSION = 'intake.write';

export function findListingRow(rows: readonly ListingRow[], listingId: string): ListingRow | null {
  return rows.find((r) => listingKey(r.bridgeVenueId, r.platform) === listingId) ?? null;
}

export type ListingContext = { row: ListingRow | null; client: BridgeClient | null; actor: string | null; mayWrite: boolean; now: number };

export function useListing(listingId: string): ListingContext {
  const { rows, now } = useListingRows();
  const staff = useStaffState();
  const row = findListingRow(rows, listingId);
  const client = row ? listingsLink()?.clientFor(row.bridgeVenueId) ?? null : null;
  const actor = staff.staff?.id ?? null;
  return { row, client, actor, mayWrite: actor !== null && !staff.locked && holdsPermission(STEER_PERMISSION, staff), now };
}

export type Note = { tone: 'ok' | 'error'; text: string };

/** One bridge call at a time: busy while it runs, then what it said (or the refusal with its message). */
export function useAction(): { busy: boolean; note: Note | null; setNote: (note: Note | null) => void; run: (act: () => Promise<Note | null>, refusal: string) => Promise<void> } {
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const run = useCallback(async (act: () => Promise<Note | null>, refusal: string) => {
    setBusy(true);
    setNote(null);
    try {
      setNote(await act());
    } catch (failure) {
      const message = failureMessage(failure);
      setNote({ tone: 'error', text: message ? `${refusal}: ${message}` : refusal });
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, note, setNote, run };
}

/** Re-reads the listings after an accepted change; answers whether that worked. */
export async function rereadListings(): Promise<boolean> {
  const link = listingsLink();
  if (!link) return false;
  try {
    await link.reread();
    return true;
  } catch {
    return false;
  }
}
