// A day of bookings as lanes of tables and staff against the clock: 2 px a minute, a lane 48 px,
// a bar at least 44 px wide, and a "now" line on today.
import { useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';

import type { ReservationResource, ReservationView } from '../generated/records';
import { useT } from '../i18n/react';
import { laneBars, startOf, tappedStart, timelineLanes, timelineSpan, type Lane } from './book';
import type { BookVenue } from './data';

const PX = 2;
const LABELS = 176;
const ROW = 48;
const TOP = 4;
const BAR_H = 44;
const BAR_MIN = 44;
const NOW_TICK_MS = 30_000;

function useMinuteNow(on: boolean): number {
  const minute = () => {
    const now = new Date();
    return now.getHours() * 60 + now.getMinutes();
  };
  const [now, setNow] = useState(minute);
  useEffect(() => {
    if (!on) return;
    const timer = window.setInterval(() => setNow(minute()), NOW_TICK_MS);
    return () => window.clearInterval(timer);
  }, [on]);
  return now;
}

export function Timeline({ venue, listed, day, today, writes, onOpen, onNew }: {
  venue: BookVenue;
  listed: readonly ReservationView[];
  day: string;
  today: boolean;
  writes: boolean;
  onOpen: (booking: ReservationView) => void;
  onNew: (time: string, claim?: ReservationResource) => void;
}) {
  const { t } = useT();
  // Laid out once a read: each booking goes to its lanes in one pass, rather than every lane
  // looking through the whole day.
  const { span, lanes, barsOf } = useMemo(() => {
    const span = timelineSpan(venue.hours, day, listed.map((b) => b.fields));
    const lanes = timelineLanes(venue.settings.kinds, venue.tables, venue.staff, listed);
    const claimed = new Map<string, ReservationView[]>();
    for (const booking of listed) {
      const claims = booking.fields.resources ?? [];
      const keys = claims.length === 0 ? ['unassigned:'] : new Set(claims.map((c) => `${c.resourceKind}:${c.resourceId}`));
      for (const key of keys) {
        const mine = claimed.get(key);
        if (mine) mine.push(booking);
        else claimed.set(key, [booking]);
      }
    }
    const barsOf = new Map(lanes.map((lane) => [lane, laneBars(lane, claimed.get(`${lane.kind}:${lane.id}`) ?? [], day)]));
    return { span, lanes, barsOf };
  }, [venue, listed, day]);
  const now = useMinuteNow(today);
  const scroller = useRef<HTMLDivElement>(null);
  const width = (span.to - span.from) * PX;
  const hours: number[] = [];
  for (let m = Math.ceil(span.from / 60) * 60; m <= span.to; m += 60) hours.push(m);

  // One hour before the earliest booking at the left edge, when the day or the view changes.
  const earliest = listed.length > 0 ? Math.min(...listed.map((b) => (startOf(b.fields.startsAt).date === day ? startOf(b.fields.startsAt).minute : span.from))) : null;
  useEffect(() => {
    if (earliest === null || !scroller.current) return;
    scroller.current.scrollLeft = Math.max(0, (earliest - 60 - span.from) * PX);
    // Only on a new day, not on every reload.
  }, [day]);

  const laneName = (lane: Lane) => (lane.kind === 'unassigned' ? t('corvanto.reservations.lane_unassigned') : lane.name);
  const tapLane = (lane: Lane, event: MouseEvent<HTMLDivElement>) => {
    if (!writes || event.target !== event.currentTarget) return;
    const x = event.clientX - event.currentTarget.getBoundingClientRect().left;
    const start = tappedStart(span.from + x / PX, venue.settings.slotMin, span);
    const time = `${String(Math.floor(start / 60)).padStart(2, '0')}:${String(start % 60).padStart(2, '0')}`;
    onNew(time, lane.kind === 'unassigned' ? undefined : { resourceKind: lane.kind, resourceId: lane.id });
  };

  return (
    <div className="timeline" ref={scroller}>
      <div className="timeline__grid" style={{ width: LABELS + width }}>
        <div className="timeline__header" style={{ marginLeft: LABELS, width }}>
          {hours.map((m) => (
            <span key={m} className="timeline__hour" style={{ left: (m - span.from) * PX }}>{`${String(m / 60).padStart(2, '0')}:00`}</span>
          ))}
        </div>
        {lanes.map((lane) => {
          const bars = barsOf.get(lane) ?? [];
          const rows = Math.max(1, ...bars.map((b) => b.row + 1));
          return (
            <div key={`${lane.kind}:${lane.id}`} className="timeline__lane" style={{ height: TOP + rows * ROW }}>
              <div className="timeline__label" style={{ width: LABELS }}>{laneName(lane)}</div>
              <div className="timeline__track" style={{ width, backgroundSize: `${60 * PX}px 100%` }} role="group" aria-label={laneName(lane)} onClick={(e) => tapLane(lane, e)}>
                {bars.map((bar) => {
                  const f = bar.booking.fields;
                  const status = bar.booking.status;
                  const second = [f.startsAt.split('T')[1]?.slice(0, 5) ?? ''];
                  if (f.partySize) second.push(t('corvanto.reservations.party_of', { count: f.partySize }));
                  if (status !== 'booked' && status !== 'seated') second.push(t(`corvanto.reservations.status_${status}`));
                  const dim = status !== 'booked' && status !== 'seated';
                  return (
                    <button
                      key={bar.booking.reservationId}
                      type="button"
                      className={`timeline__bar${status === 'seated' ? ' timeline__bar--seated' : ''}${dim ? ' timeline__bar--dim' : ''}`}
                      style={{ left: (bar.start - span.from) * PX, top: TOP + bar.row * ROW, width: Math.max(BAR_MIN, (bar.end - bar.start) * PX), height: BAR_H }}
                      onClick={() => onOpen(bar.booking)}
                    >
                      <span className="timeline__party">{f.partyName === '\u2205' ? t('corvanto.customers.erased_guest') : f.partyName}</span>{' '}
                      <span className="timeline__when">{second.join(' · ')}</span>
                    </button>
                  );
                })}
                {today && now >= span.from && now <= span.to ? <span className="timeline__now" style={{ left: (now - span.from) * PX }} aria-hidden="true" /> : null}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
