// The open check: once the listings have been read after start-up (or after 10 s), a dialog lists
// those out of step with their opening hours and lets staff send Open or Close to the platform, or
// leave one be for the rest of the business day. Closed, it stays away until the program starts
// again. A terminal judges the listings its master read, and sends nothing: only the master talks
// to the platforms.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';

import { formatDateTime } from '../format/dates';
import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { intakeBoard, subscribeIntakeBoard } from '../intake/board';
import { failureMessage, isOutOfScope } from '../intake/errors';
import { outOfScopeText } from '../intake/service';
import { isObject } from '../platform/guards';
import { platformLabel } from '../platform/platforms';
import { store } from '../store';
import { showToast } from '../platform/toasts';
import { TillDialog } from '../ui/Dialog';
import { listingsLink } from './link';
import { canOpenClose, closeDuration, listingKey, openCheckItems, type CheckItem } from './openness';
import { stateLabelKey } from './ListingsTab';
import { useMasterListings } from './relay';
import { useListingRows } from './useListingRows';

export const DISMISSED_KEY = 'intake_open_check_dismissed';
export const DISMISSED_EVENT = 'corvanto:open-check-dismissed';
const SHOW_AFTER_MS = 10_000;
const REREAD_AFTER_MS = [0, 4_000, 12_000];

let closedThisStart = false;

/** As at a fresh start (tests). */
export function resetOpenCheck(): void {
  closedThisStart = false;
}

/** Sets (for a business date) or clears (null) a listing's dismissal and tells every listener. */
export async function dismissOpenCheck(key: string, businessDate: string | null): Promise<void> {
  const stored = await store.getItem(DISMISSED_KEY);
  const next: Record<string, unknown> = isObject(stored) ? { ...stored } : {};
  if (businessDate === null) delete next[key];
  else next[key] = businessDate;
  await store.setItem(DISMISSED_KEY, next);
  window.dispatchEvent(new Event(DISMISSED_EVENT));
}

function useDismissed(): Record<string, unknown> {
  const [dismissed, setDismissed] = useState<Record<string, unknown>>({});
  useEffect(() => {
    const read = () => void store.getItem(DISMISSED_KEY).then((v) => setDismissed(isObject(v) ? v : {}));
    read();
    window.addEventListener(DISMISSED_EVENT, read);
    return () => window.removeEventListener(DISMISSED_EVENT, read);
  }, []);
  return dismissed;
}

function rereadSoon(): void {
  for (const ms of REREAD_AFTER_MS) setTimeout(() => void listingsLink()?.reread(), ms);
}

export function OpenCheck({ fromMaster = false }: { fromMaster?: boolean }) {
  const { t } = useT();
  const own = useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
  const masters = useMasterListings(fromMaster);
  const board = fromMaster ? masters : own;
  const { rows } = useListingRows(board);
  const dismissed = useDismissed();
  const [businessDate, setBusinessDate] = useState<string | null>(null);
  const [waited, setWaited] = useState(false);
  const [phase, setPhase] = useState<'waiting' | 'shown' | 'done'>(closedThisStart ? 'done' : 'waiting');
  const [notes, setNotes] = useState<Record<string, string>>({});
  const [working, setWorking] = useState<Set<string>>(new Set());
  const started = useRef(Date.now());

  useEffect(() => {
    void commands.getBusinessDate().then((r) => r.status === 'ok' && setBusinessDate(r.data), () => undefined);
    const timer = setTimeout(() => setWaited(true), SHOW_AFTER_MS);
    return () => clearTimeout(timer);
  }, []);

  const items = useMemo(() => openCheckItems(rows, dismissed, businessDate), [rows, dismissed, businessDate]);
  // Read since start-up over a live stream: a stream still connecting would make every listing look unconfirmed.
  // The master's reads count once they reach a terminal, whenever the master made them.
  const allRead = board !== null && board.expected !== null && board.expected.length > 0
    && board.expected.every((v) => {
      const read = board.listings[v];
      return read !== undefined && (fromMaster || Date.parse(read.fetchedAt) >= started.current) && board.streams[v] === 'live';
    });
  const ready = board !== null && board.expected !== null && businessDate !== null && (allRead || waited);

  const send = useCallback(async (item: CheckItem, state: 'open' | 'closed') => {
    const key = listingKey(item.row.bridgeVenueId, item.row.platform);
    const platform = platformLabel(item.row.platform);
    const client = listingsLink()?.clientFor(item.row.bridgeVenueId);
    const duration = state === 'closed' ? closeDuration(item.row.listing) : null;
    if (state === 'closed' && duration === null) return setNotes((n) => ({ ...n, [key]: t('corvanto.listings.close_needs_time') }));
    setWorking((w) => new Set(w).add(key));
    try {
      if (!client) throw new Error(t('corvanto.stock.not_configured'));
      await client.setVenueStatus(item.row.platform, state === 'open' ? { state } : { state, duration });
      await dismissOpenCheck(key, state === 'open' ? null : businessDate);
      setNotes((n) => ({ ...n, [key]: t('corvanto.listings.sent', { platform }) }));
      rereadSoon();
    } catch (failure) {
      // A listing another terminal receives now is told as such, not by the bridge's bare refusal.
      const why = isOutOfScope(failure) ? outOfScopeText() : failureMessage(failure);
      setNotes((n) => ({ ...n, [key]: `${t('corvanto.listings.send_failed', { name: item.row.name })}: ${why}` }));
    } finally {
      setWorking((w) => {
        const next = new Set(w);
        next.delete(key);
        return next;
      });
    }
  }, [t, businessDate]);

  // Judged once, when the listings are first known: out of step, the dialog opens and follows the
  // listings until closed; all in step, a notice says so and the check rests until the next start.
  useEffect(() => {
    if (!ready || rows.length === 0 || phase !== 'waiting') return;
    if (items.length > 0) return setPhase('shown');
    setPhase('done');
    closedThisStart = true;
    showToast({ tone: 'success', title: t('corvanto.listings.check_ok'), detail: rows.map((r) => `${platformLabel(r.platform)} · ${r.name} · ${t(stateLabelKey(r))}`).join('\n') });
  }, [ready, rows, items, phase, t]);

  const close = () => {
    closedThisStart = true;
    setPhase('done');
  };
  if (phase !== 'shown') return null;
  const openable = items.filter((i) => i.reason !== 'past_close' && canOpenClose(i.row.listing));
  const reasonText = (item: CheckItem) => {
    const platform = platformLabel(item.row.platform);
    const when = formatDateTime(item.row.said.asOf);
    return t(`corvanto.listings.reason_${item.reason}`, { platform, when });
  };
  return (
    <TillDialog title={t('corvanto.listings.check_title')} onClose={close} cancel wide>
      <div className="open-check">
        {items.length === 0 ? <p role="status">{t('corvanto.listings.check_ok')}</p> : null}
        {items.map((item) => {
          const key = listingKey(item.row.bridgeVenueId, item.row.platform);
          const platform = platformLabel(item.row.platform);
          const busy = working.has(key);
          return (
            <section key={key} className="open-check__item" role="group" aria-label={`${platform} ${item.row.name}`}>
              <h3>{platform} · {item.row.name}</h3>
              <p>{reasonText(item)}</p>
              {item.noHours ? <p className="open-check__note">{t('corvanto.listings.no_hours')}</p> : null}
              {item.usesVenueHours ? <p className="open-check__note">{t('corvanto.listings.venue_hours_used')}</p> : null}
              {notes[key] ? <p role="status">{notes[key]}</p> : null}
              {!fromMaster && canOpenClose(item.row.listing) ? (
                <div className="open-check__actions">
                  {item.reason === 'past_close'
                    ? <button type="button" className="till-button till-button--primary" disabled={busy} onClick={() => void send(item, 'closed')}>{t('corvanto.listings.send_close')}</button>
                    : <button type="button" className="till-button till-button--primary" disabled={busy} onClick={() => void send(item, 'open')}>{t('corvanto.listings.send_open')}</button>}
                  <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => void dismissOpenCheck(key, businessDate)}>{t('corvanto.listings.not_today')}</button>
                </div>
              ) : (
                <>
                  <p className="open-check__note">{fromMaster ? t('corvanto.listings.send_on_master', { platform }) : t('corvanto.listings.cannot', { platform })}</p>
                  <button type="button" className="till-button till-button--outline" onClick={() => void dismissOpenCheck(key, businessDate)}>{t('corvanto.listings.not_today')}</button>
                </>
              )}
            </section>
          );
        })}
        {openable.length > 1 && !fromMaster ? (
          <button type="button" className="till-button till-button--primary" onClick={() => { for (const i of openable) void send(i, 'open'); }}>
            {t('corvanto.listings.open_all', { count: openable.length })}
          </button>
        ) : null}
      </div>
    </TillDialog>
  );
}
