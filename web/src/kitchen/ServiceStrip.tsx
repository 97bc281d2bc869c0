// The service strip: the window's pace, read with served tickets on opening, every minute, and
// a quarter minute after a ticket event; hidden while its read fails.
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { ageText, type Thresholds } from './age';
import { clock } from './clock';
import type { Ticket } from './lanes';
import { pace, type Pace } from './pace';
import { onAnyEvent } from '../platform/client';

export function ServiceStrip({ station, thresholds, windowMin, onWindow, disabled }: {
  station: string | null; thresholds: Thresholds; windowMin: 15 | 30; onWindow: (w: 15 | 30) => void; disabled: boolean;
}) {
  const { t } = useT();
  const [read, setRead] = useState<{ tickets: Ticket[]; at: number } | null>(null);
  useEffect(() => {
    let live = true;
    let pending: (() => void) | null = null;
    const load = () =>
      void commands.getKdsTickets({ station: null, includeServed: true }).then(
        (r) => live && setRead(r.status === 'ok' ? { tickets: r.data, at: clock().now() } : null),
        () => live && setRead(null),
      );
    load();
    const stopEvery = clock().every(60_000, load);
    const stop = onAnyEvent((event) => {
      const about = event === null || event.type.startsWith('ticket.');
      if (!about || pending) return;
      pending = clock().after(15_000, () => {
        pending = null;
        load();
      });
    });
    return () => {
      live = false;
      stopEvery();
      stop();
      pending?.();
    };
  }, []);
  if (!read) return null;
  const mine = read.tickets.filter((tk) => station === null || tk.station === station);
  const p: Pace = pace(mine, read.at, windowMin, thresholds);
  const median = p.medianMin === null ? null : ageText(p.medianMin);
  return (
    <div className="kds-strip" role="status">
      {([15, 30] as const).map((w) => (
        <button key={w} type="button" className="kds-button" aria-pressed={windowMin === w} disabled={disabled} onClick={() => onWindow(w)}>
          {t('corvanto.kds.pace_window', { count: w })}
        </button>
      ))}
      {p.cleared === 0 ? (
        <span>{t('corvanto.kds.pace_nothing')}</span>
      ) : (
        <>
          <span>{t('corvanto.kds.pace_cleared', { count: p.cleared })}</span>
          <span>{t('corvanto.kds.pace_on_time', { count: p.onTime })}</span>
          {p.slow > 0 ? <span className="kds-strip__slow">{t('corvanto.kds.pace_slow', { count: p.slow })}</span> : null}
          {p.late > 0 ? <span className="kds-strip__late">{t('corvanto.kds.pace_late', { count: p.late })}</span> : null}
          {median ? <span>{t('corvanto.kds.pace_median', { time: t(median.key, median.values) })}</span> : null}
        </>
      )}
      {p.lateNow > 0 ? <span className="kds-strip__late kds-strip__now">{t('corvanto.kds.pace_late_now', { count: p.lateNow })}</span> : null}
    </div>
  );
}
