// The platform listings for the terminals. Only the master's intake reads them from the bridge, so
// it publishes what it read (the listings, each venue's stream, the alerts that say open or closed,
// the cancels nobody accepted) to the back end, and a terminal asks the master for that to judge its
// own open check and to show the same banners over its board.
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import type { IntakeListingsStanding } from '../generated/records';
import { intakeBoard, subscribeIntakeBoard, type IntakeBoard, type UnacceptedCancel, type VenueAlert, type VenueListings } from '../intake/board';
import type { StreamState } from '../intake/stream';
import { isObject } from '../platform/guards';

export type ListingsBoard = Pick<IntakeBoard, 'expected' | 'listings' | 'streams' | 'alerts' | 'unaccepted' | 'credentialRejected'>;

const PUBLISH_AFTER_MS = 1_000;
const POLL_MS = 60_000;

/** What a terminal needs of the board: the newest alert of each kind per listing, not the history. */
export function listingsOf(board: ListingsBoard): ListingsBoard {
  const newest = new Map<string, VenueAlert>();
  for (const alert of board.alerts) {
    const key = `${alert.venueId}\u0000${alert.platform}\u0000${alert.kind}`;
    const kept = newest.get(key);
    if (!kept || Date.parse(alert.detectedAt) >= Date.parse(kept.detectedAt)) newest.set(key, alert);
  }
  return {
    expected: board.expected, listings: board.listings, streams: board.streams, alerts: [...newest.values()], unaccepted: board.unaccepted,
    credentialRejected: board.credentialRejected,
  };
}

const publishStanding = async (standing: IntakeListingsStanding) => {
  await commands.intakeListingsPublish({ standing });
};

/** On the master: publishes the listings within a second of a change; answers the function that stops it. */
export function startListingsRelay(publish: (standing: IntakeListingsStanding) => Promise<void> = publishStanding): () => void {
  let sent = '';
  let timer: ReturnType<typeof setTimeout> | undefined;
  // At most one publish a second, however often the board changes (its rows change on every order event).
  const changed = () => {
    if (timer !== undefined) return;
    timer = setTimeout(() => {
      timer = undefined;
      const text = JSON.stringify(listingsOf(intakeBoard()));
      if (text === sent) return;
      sent = text;
      // A publish that failed goes again at the next change.
      const board: unknown = JSON.parse(text);
      publish({ at: new Date().toISOString(), board }).catch(() => (sent = ''));
    }, PUBLISH_AFTER_MS);
  };
  changed();
  const stop = subscribeIntakeBoard(changed);
  return () => {
    stop();
    clearTimeout(timer);
  };
}

const isTexts = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === 'string');
const isStream = (v: unknown): v is StreamState => typeof v === 'string';
// The listings themselves were checked by the master when the bridge sent them.
const isRead = (v: unknown): v is VenueListings => isObject(v) && typeof v.fetchedAt === 'string'
  && ((Array.isArray(v.platforms) && v.platforms.every((l) => isObject(l) && typeof l.platform === 'string')) || typeof v.error === 'string');
const isAlert = (v: unknown): v is VenueAlert => isObject(v) && ['venueId', 'platform', 'kind', 'status', 'detectedAt'].every((k) => typeof v[k] === 'string');
const isCancel = (v: unknown): v is UnacceptedCancel => isObject(v) && ['orderId', 'venueId', 'platform', 'at'].every((k) => typeof v[k] === 'string')
  && (v.displayCode === null || typeof v.displayCode === 'string')
  && (v.platformBrand === null || (isObject(v.platformBrand) && typeof v.platformBrand.key === 'string'));
function isRecordOf<T>(v: unknown, each: (x: unknown) => x is T): v is Record<string, T> {
  return isObject(v) && Object.values(v).every(each);
}

/** The published board, or null for anything not of its shape (an older master's, or none). */
export function readListingsBoard(value: unknown): ListingsBoard | null {
  if (!isObject(value)) return null;
  const { expected, listings, streams, alerts, unaccepted = [], credentialRejected } = value;
  if (!(expected === null || isTexts(expected)) || !isRecordOf(listings, isRead) || !isRecordOf(streams, isStream)) return null;
  if (!Array.isArray(alerts) || !alerts.every(isAlert)) return null;
  // A master from before the cancels were passed on sends none.
  if (!Array.isArray(unaccepted) || !unaccepted.every(isCancel)) return null;
  return { expected, listings, streams, alerts, unaccepted, credentialRejected: credentialRejected === true };
}

/** On a terminal: the master's listings, asked for at once and every minute; null until one came. */
export function useMasterListings(enabled: boolean): ListingsBoard | null {
  const [board, setBoard] = useState<ListingsBoard | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    const ask = () => void commands.intakeListings().then((a) => {
      if (live && a.status === 'ok' && a.data) setBoard(readListingsBoard(a.data.board));
    }, () => undefined);
    ask();
    const timer = setInterval(ask, POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [enabled]);
  return board;
}
