// The master's platform-intake glyph at the foot of the rail: the order bridge's streams at a
// glance, and the alarm when they stay down: after 30 s the glyph pulses and the "disconnected"
// chime plays, at most every 30 s, until the streams are live again or the alarm is snoozed.
import { useEffect, useRef, useState, useSyncExternalStore, type CSSProperties } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatTimeOnly } from '../format/dates';
import { useT } from '../i18n/react';
import { intakeBoard, intakeDown, subscribeIntakeBoard } from '../intake/board';
import { chimeFor, playSound } from '../intake/chimes';
import { platformLabel } from '../platform/platforms';
import { readSettings } from '../platform/client';
import { stateLabelKey } from '../listings/ListingsTab';
import { useListingRows } from '../listings/useListingRows';
import type { ExternalOrderView } from '../generated/records';
import { besideRail } from './glyph-panel';
import { Layered } from './layer';

/** A listing's orders still open: waiting for an answer or accepted and not yet handed over. */
export function openOrders(rows: readonly ExternalOrderView[], venue: string, platform: string): number {
  return rows.filter((r) => r.bridgeVenueId === venue && r.platform === platform && (r.status === 'pending' || (r.status === 'accepted' && r.lastSyncedState !== 'completed'))).length;
}

export const WATCH_MS = 5_000;
export const ALARM_AFTER_MS = 30_000;
export const CHIME_EVERY_MS = 30_000;
export const SNOOZE_MS = 1_800_000;

export function IntakeGlyph({ now = Date.now }: { now?: () => number }) {
  const { t } = useT();
  const navigate = useNavigate();
  const board = useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
  const [open, setOpen] = useState<CSSProperties | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const [alarm, setAlarm] = useState(false);
  const [snoozedUntil, setSnoozedUntil] = useState<number | null>(null);
  const downSince = useRef<number | null>(null);
  const lastChime = useRef(0);
  const snooze = useRef<number | null>(null);
  snooze.current = snoozedUntil;
  const down = intakeDown(board);
  const listings = useListingRows().rows;

  useEffect(() => {
    if (!down) {
      downSince.current = null;
      setAlarm(false);
      return;
    }
    downSince.current ??= now();
    const look = () => {
      const at = now();
      if (snooze.current !== null && snooze.current <= at) setSnoozedUntil(null);
      if (downSince.current === null || at - downSince.current < ALARM_AFTER_MS) return;
      setAlarm(true);
      const snoozed = snooze.current !== null && snooze.current > at;
      if (!snoozed && at - lastChime.current >= CHIME_EVERY_MS) {
        lastChime.current = at;
        void readSettings(['intake.chimes']).then((r) => r['intake.chimes'] ?? null, () => null).then((chimes) => playSound(chimeFor('disconnected', chimes)));
      }
    };
    const timer = setInterval(look, WATCH_MS);
    return () => clearInterval(timer);
  }, [down, now]);

  if (board.expected === null) return null;
  const tone = down ? 'error' : 'ok';
  const label = t(`corvanto.shell.intake_glyph_${tone}`);
  return (
    <div className="rail__glyph">
      <button type="button" className={`rail__glyph-button rail__glyph--${tone}${alarm ? ' rail__glyph--pulse' : ''}`} aria-label={label} title={label}
        aria-expanded={open !== null} ref={button}
        onClick={() => setOpen((o) => (o !== null || !button.current ? null : besideRail(button.current)))}>
        ⇅
      </button>
      {open ? (
        <Layered>
        <div className="rail__glyph-panel rail__glyph-panel--beside" style={open} role="dialog" aria-label={t('corvanto.shell.intake_panel')}>
          <h3>{t('corvanto.shell.intake_panel')}</h3>
          <ul>
            {board.expected.map((venue) => (
              <li key={venue}>{venue} · {t(`corvanto.shell.intake_stream_${board.streams[venue] ?? 'connecting'}`)}</li>
            ))}
            {listings.map((row) => (
              <li key={`${row.bridgeVenueId}/${row.platform}`}>
                {platformLabel(row.platform)} · {row.name} · {t(stateLabelKey(row))} · {openOrders(board.rows, row.bridgeVenueId, row.platform)}
              </li>
            ))}
          </ul>
          <button type="button" className="till-button till-button--outline" onClick={() => {
            setOpen(null);
            navigate('/settings', { state: { tab: 'delivery' } });
          }}>
            {t('corvanto.shell.intake_settings')}
          </button>
          {alarm ? (
            <button type="button" className="till-button till-button--outline" onClick={() => setSnoozedUntil(now() + SNOOZE_MS)}>
              {snoozedUntil !== null ? t('corvanto.shell.intake_snoozed', { time: formatTimeOnly(new Date(snoozedUntil)) }) : t('corvanto.shell.intake_snooze_button')}
            </button>
          ) : null}
        </div>
        </Layered>
      ) : null}
    </div>
  );
}
