// The listing rows of the running intake, judged again each minute and whenever the board or the
// venue's settings change.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';

import { intakeBoard, subscribeIntakeBoard } from '../intake/board';
import { onAnyEvent, readSettings } from '../platform/client';
import { listingZoneKey, readListingZones, readSentHours } from '../platform/listing-settings';
import { listingKey, listingRows, type ListingContext, type ListingRow } from './openness';
import type { ListingsBoard } from './relay';

const REJUDGE_MS = 60_000;

const NO_CONTEXT: ListingContext = { venueMap: [], venueTimeZone: null, listingZones: {}, sentHours: null, openingHours: null };

async function readContext(board: ListingsBoard): Promise<ListingContext> {
  const read = await readSettings(['intake.venueMap', 'venue.timezone', 'openingHours']);
  const venueMap = (read['intake.venueMap'] ?? []).map((e) => ({ bridgeVenueId: e.bridgeVenueId, brands: e.brands }));
  const pairs = Object.entries(board.listings).flatMap(([bridgeVenueId, listings]) =>
    ('platforms' in listings ? listings.platforms : []).map((l) => ({ key: listingKey(bridgeVenueId, l.platform), setting: listingZoneKey(bridgeVenueId, l.platform) })));
  const zones = await readListingZones(pairs.map((p) => p.setting));
  const listingZones = Object.fromEntries(pairs.map((p) => [p.key, zones[p.setting] ?? null]));
  return { venueMap, venueTimeZone: read['venue.timezone'] ?? null, listingZones, sentHours: await readSentHours(), openingHours: read.openingHours ?? null };
}

/**
 * The rows of this device's running intake, or of the board given (a terminal's, read from the
 * master). `failed` says the venue's settings could not be read, so the rows are not to be trusted
 * (none may show for want of the venue map); `retry` reads them again.
 */
export function useListingRows(given?: ListingsBoard | null): { rows: ListingRow[]; now: number; failed: boolean; retry: () => void } {
  const own = useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
  const board = given ?? own;
  const latest = useRef(board);
  latest.current = board;
  const [context, setContext] = useState<ListingContext>(NO_CONTEXT);
  const [failed, setFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  const venues = Object.keys(board.listings).join('|');
  useEffect(() => {
    let live = true;
    const load = () => void readContext(latest.current).then((c) => {
      if (!live) return;
      setContext(c);
      setFailed(false);
    }, () => live && setFailed(true));
    load();
    const stop = onAnyEvent((event) => {
      if (event?.type === 'config.updated') load();
    });
    return () => {
      live = false;
      stop();
    };
  }, [venues, attempt]);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), REJUDGE_MS);
    return () => clearInterval(timer);
  }, []);
  const rows = useMemo(() => listingRows(board, context, Math.max(now, Date.now())), [board, context, now]);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  return { rows, now, failed, retry };
}
