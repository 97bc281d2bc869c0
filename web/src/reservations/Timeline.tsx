// A day of bookings as lanes of tables and staff against the clock: 2 px a minute, a lane 48 px,
// a bar at least 44 px wide, and a "now" line on today.
import { Component, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, type MouseEvent, type MutableRefObject, type RefObject } from 'react';

import type { ReservationResource, ReservationView } from '../generated/records';
import { useT } from '../i18n/react';
import { laneBars, startOf, tappedStart, timelineLanes, timelineSpan, type Lane } from './book';
import type { BookVenue } from './data';

const PX = 2;
const LABELS = 176;
const ROW = 48;
const TOP = 4;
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

const HEADER = 24;

/** The nearest ancestor that scrolls up and down, or null for the window. */
function scrollingParent(el: HTMLElement): HTMLElement | null {
  for (let up = el.parentElement; up; up = up.parentElement) {
    const overflow = getComputedStyle(up).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return up;
  }
  return null;
}

/** The lanes `[from, to)` within `margin` px of what the page shows of the timeline. */
export function lanesNear(heights: readonly number[], viewTop: number, viewBottom: number, margin: number): [number, number] {
  let from = heights.length;
  let to = 0;
  let y = HEADER;
  for (let i = 0; i < heights.length; i += 1) {
    const h = heights[i]!;
    if (y + h >= viewTop - margin && y <= viewBottom + margin) {
      from = Math.min(from, i);
      to = i + 1;
    }
    y += h;
  }
  return from < to ? [from, to] : [0, 0];
}

/** What the page shows of the timeline: px down from its top, and across its tracks from their start. */
type View = { top: number; bottom: number; left: number; width: number };

// A full floor is sixty lanes and more, most of them below the fold, and a day is wider than the
// window: only the lanes and bars in view are drawn, the rest of a lane's height kept, so that the
// web view styles, lays out and paints a screenful rather than the whole floor, and the page's
// scroll height stays the same. What the page shows of the timeline is measured on mount, scroll
// and resize, and kept as the scroll the timeline sets (so the scroll event that follows draws
// nothing again); what is drawn is worked out as the timeline is drawn, so that a new day's answer
// draws its lanes in one pass. Half a screen around the view is drawn too, for a scroll, but only
// once a day's first frame is painted: it is out of view, and the frame the answer waits for
// would lay it out and paint it for nothing.
function useView(timeline: RefObject<HTMLElement>, tracks: RefObject<HTMLElement>): MutableRefObject<View> {
  const view = useRef<View>({ top: 0, bottom: window.innerHeight, left: 0, width: window.innerWidth });
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useLayoutEffect(() => {
    const el = timeline.current;
    const across = tracks.current;
    if (!el || !across) return;
    const parent = scrollingParent(el);
    const measure = () => {
      const box = el.getBoundingClientRect();
      const clip = parent ? parent.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
      // Sideways only left to right (a right-to-left scroller counts its offset from the other end),
      // and all of a day where the tracks are not laid out.
      const sideways = getComputedStyle(across).direction !== 'rtl' && across.clientWidth > 0;
      const next: View = { top: clip.top - box.top, bottom: clip.bottom - box.top, left: sideways ? across.scrollLeft : 0, width: sideways ? across.clientWidth : Infinity };
      const last = view.current;
      if (last.top === next.top && last.bottom === next.bottom && last.left === next.left && last.width === next.width) return;
      view.current = next;
      redraw();
    };
    measure();
    const target: HTMLElement | Window = parent ?? window;
    target.addEventListener('scroll', measure, { passive: true });
    across.addEventListener('scroll', measure, { passive: true });
    window.addEventListener('resize', measure);
    return () => {
      target.removeEventListener('scroll', measure);
      across.removeEventListener('scroll', measure);
      window.removeEventListener('resize', measure);
    };
  }, [timeline, tracks]);
  return view;
}

/** Runs `run` as a commit begins, before it changes the document: what the last frame laid out. */
class BeforeCommit extends Component<{ run: () => void }> {
  getSnapshotBeforeUpdate() {
    this.props.run();
    return null;
  }
  componentDidUpdate() {}
  render() {
    return null;
  }
}

/** Whether the timeline drawn for `listed` has had its first frame painted. */
function usePaintedOnce(listed: unknown): boolean {
  const [painted, setPainted] = useState<unknown>(null);
  useEffect(() => {
    if (painted === listed) return;
    // A window not shown paints no frame to wait for.
    if (document.visibilityState === 'hidden' || typeof requestAnimationFrame !== 'function') {
      setPainted(() => listed);
      return;
    }
    let after: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      after = setTimeout(() => setPainted(() => listed));
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(after);
    };
  }, [listed, painted]);
  return painted === listed;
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
  const frame = useRef<HTMLDivElement>(null);
  const width = (span.to - span.from) * PX;
  const hours: number[] = [];
  for (let m = Math.ceil(span.from / 60) * 60; m <= span.to; m += 60) hours.push(m);

  // One hour before the earliest booking at the left edge, once a day's first bookings are drawn
  // (the answer comes after the day is chosen), set before that frame is painted.
  const earliest = listed.length > 0 ? Math.min(...listed.map((b) => (startOf(b.fields.startsAt).date === day ? startOf(b.fields.startsAt).minute : span.from))) : null;
  const scrolledFor = useRef<string | null>(null);
  useLayoutEffect(() => {
    scrolledFor.current = null;
  }, [day]);
  const scrollTo = earliest !== null && scrolledFor.current !== day ? Math.max(0, (earliest - 60 - span.from) * PX) : null;
  const viewRef = useView(frame, scroller);
  const view = viewRef.current;
  // Where a left-to-right scroller's width is known, the scroll it comes to is known too: written
  // as the commit begins, while the document is still the one the last frame laid out and so wide
  // enough, a write costs no layout (after the commit's changes it forces one in the web view). It
  // is skipped where it would not change, and the view kept at it.
  const sideways = Number.isFinite(view.width);
  const target = scrollTo === null ? null : sideways ? Math.min(scrollTo, Math.max(0, width - view.width)) : scrollTo;
  const drawnWidth = useRef(0);
  const written = useRef(false);
  const early = () => {
    written.current = false;
    const el = scroller.current;
    if (target === null || !sideways || !el || target > Math.max(0, drawnWidth.current - view.width)) return;
    if (target !== viewRef.current.left) el.scrollLeft = target;
    written.current = true;
  };
  useLayoutEffect(() => {
    drawnWidth.current = width;
    if (target === null || !scroller.current) return;
    scrolledFor.current = day;
    if (!written.current && (!sideways || target !== viewRef.current.left)) scroller.current.scrollLeft = target;
    written.current = false;
    if (sideways) viewRef.current = { ...viewRef.current, left: target };
  });

  // One translation a party size and a status, not one a bar: a full day has hundreds of bars.
  const words = new Map<string, string>();
  const word = (key: string, count?: number) => {
    const id = count === undefined ? key : `${key}#${count}`;
    let text = words.get(id);
    if (text === undefined) {
      text = count === undefined ? t(key) : t(key, { count });
      words.set(id, text);
    }
    return text;
  };
  const laneName = (lane: Lane) => (lane.kind === 'unassigned' ? t('corvanto.reservations.lane_unassigned') : lane.name);
  const tapLane = (lane: Lane, event: MouseEvent<HTMLDivElement>) => {
    if (!writes || event.target !== event.currentTarget) return;
    const x = event.clientX - event.currentTarget.getBoundingClientRect().left;
    const start = tappedStart(span.from + x / PX, venue.settings.slotMin, span);
    const time = `${String(Math.floor(start / 60)).padStart(2, '0')}:${String(start % 60).padStart(2, '0')}`;
    onNew(time, lane.kind === 'unassigned' ? undefined : { resourceKind: lane.kind, resourceId: lane.id });
  };

  const heights = lanes.map((lane) => TOP + Math.max(1, ...(barsOf.get(lane) ?? []).map((b) => b.row + 1)) * ROW);
  // Keyed by the day's answer; no bookings need no second pass (and a page gives a new empty list
  // on each render).
  const near = usePaintedOnce(listed.length === 0 ? day : listed);
  const [from, to] = lanesNear(heights, view.top, view.bottom, near ? (view.bottom - view.top) / 2 : 0);
  // The minutes across in view (the scroll about to be set counted), with half a screen each side
  // once painted; a bar at least BAR_MIN wide.
  const left = target === null ? view.left : sideways ? target : 0;
  const aside = near ? view.width / 2 : 0;
  const shownFrom = span.from + (left - aside) / PX;
  const shownTo = span.from + (left + view.width + aside) / PX;
  const inView = (bar: { start: number; end: number }) => bar.start <= shownTo && Math.max(bar.end, bar.start + BAR_MIN / PX) >= shownFrom;
  const above = heights.slice(0, from).reduce((a, b) => a + b, 0);
  const below = heights.slice(to).reduce((a, b) => a + b, 0);
  const drawn = lanes.slice(from, to);

  // The names stand in a column of their own beside the scrolling tracks, rather than each sticking
  // to the left of its lane: a sticky name is a layer of its own for the web view to place, sixty
  // of them on a full floor.
  return (
    <div className="timeline" ref={frame}>
      <BeforeCommit run={early} />
      <div className="timeline__labels" style={{ width: LABELS }} aria-hidden="true">
        <div className="timeline__header" />
        {above > 0 ? <div style={{ height: above }} /> : null}
        {drawn.map((lane, at) => (
          <div key={`${lane.kind}:${lane.id}`} className="timeline__label" style={{ height: heights[from + at] }}>{laneName(lane)}</div>
        ))}
        {below > 0 ? <div style={{ height: below }} /> : null}
      </div>
      <div className="timeline__scroll" ref={scroller}>
      <div className="timeline__grid" style={{ width }}>
        <div className="timeline__header" style={{ width }}>
          {hours.map((m) => (
            <span key={m} className="timeline__hour" style={{ left: (m - span.from) * PX }}>{`${String(m / 60).padStart(2, '0')}:00`}</span>
          ))}
        </div>
        {hours.map((m) => <span key={m} className="timeline__line" style={{ left: (m - span.from) * PX }} aria-hidden="true" />)}
        {today && now >= span.from && now <= span.to ? <span className="timeline__now" style={{ left: (now - span.from) * PX }} aria-hidden="true" /> : null}
        {above > 0 ? <div style={{ height: above }} /> : null}
        {drawn.map((lane, at) => {
          const bars = barsOf.get(lane) ?? [];
          return (
            <div key={`${lane.kind}:${lane.id}`} className="timeline__lane" style={{ height: heights[from + at] }}>
              <div className="timeline__track" style={{ width }} role="group" aria-label={laneName(lane)} onClick={(e) => tapLane(lane, e)}>
                {bars.filter(inView).map((bar) => {
                  const f = bar.booking.fields;
                  const status = bar.booking.status;
                  const second = [f.startsAt.split('T')[1]?.slice(0, 5) ?? ''];
                  if (f.partySize) second.push(word('corvanto.reservations.party_of', f.partySize));
                  if (status !== 'booked' && status !== 'seated') second.push(word(`corvanto.reservations.status_${status}`));
                  const dim = status !== 'booked' && status !== 'seated';
                  return (
                    <button
                      key={bar.booking.reservationId}
                      type="button"
                      className={`timeline__bar${status === 'seated' ? ' timeline__bar--seated' : ''}${dim ? ' timeline__bar--dim' : ''}`}
                      style={{ gridRow: bar.row + 1, marginLeft: (bar.start - span.from) * PX, width: Math.max(BAR_MIN, (bar.end - bar.start) * PX) }}
                      onClick={() => onOpen(bar.booking)}
                    >
                      <span className="timeline__party">{f.partyName === '\u2205' ? word('corvanto.customers.erased_guest') : f.partyName}</span>
                      {`\n${second.join(' · ')}`}
                    </button>
                  );
                })}
              </div>
            </div>
          );
        })}
        {below > 0 ? <div style={{ height: below }} /> : null}
      </div>
      </div>
    </div>
  );
}
