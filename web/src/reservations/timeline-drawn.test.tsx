// What a day's timeline draws: on the answer, the lanes and bars in view only, scrolled to an hour
// before the earliest booking in that same commit; the half screen around the view once its first
// frame is painted.
import { act, Profiler } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { ReservationView } from '../generated/records';
import { mount } from '../testing/dom';
import { START_VENUE } from './data';
import { Timeline } from './Timeline';

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const DAY = '2026-03-14';
// Ten tables, each booked at 10:00 and at 15:00 for 90 minutes.
const listed = Array.from({ length: 20 }, (_, i) => ({
  reservationId: `r-${i}`, status: 'booked', createdAt: '', updatedAt: '',
  fields: { partyName: `Party ${i}`, startsAt: `${DAY}T${i < 10 ? '10' : '15'}:00`, durationMin: 90, resources: [{ resourceKind: 'table', resourceId: `t-${i % 10}` }] },
})) as unknown as ReservationView[];

// A window 170 px high over the top of the timeline: the 24 px header and lanes 0-2 (52 px each).
// Its tracks 600 px wide: five hours at 2 px a minute. Frames wait in the list returned.
function screen(): FrameRequestCallback[] {
  const frames: FrameRequestCallback[] = [];
  vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => frames.push(f));
  vi.stubGlobal('cancelAnimationFrame', () => undefined);
  vi.stubGlobal('innerHeight', 170);
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ top: 0, bottom: 3000, left: 0, right: 800 } as DOMRect);
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('timeline__scroll') ? 600 : 0;
  });
  return frames;
}

describe('the timeline of a day', () => {
  it('lays a lane\'s overlapping bookings in rows of their own, each along its track by its start', async () => {
    screen();
    const one = (id: string, at: string) => ({ ...listed[0]!, reservationId: id, fields: { ...listed[0]!.fields, partyName: id, startsAt: `${DAY}T${at}` } });
    const view = await mount(<Timeline venue={START_VENUE} listed={[one('a', '10:00'), one('b', '10:30'), one('c', '12:00')]} day={DAY} today={false} writes={false}
      onOpen={() => undefined} onNew={() => undefined} />);
    const bars = [...view.container.querySelectorAll<HTMLElement>('.timeline__bar')].map((b) => [b.textContent?.slice(0, 1), b.style.gridRow, parseFloat(b.style.marginLeft)] as const);
    expect(bars.map(([name, row]) => [name, row])).toEqual([['a', '1'], ['b', '2'], ['c', '1']]);
    // 2 px a minute from the first: 30 and 120 minutes along.
    expect(bars.map(([, , left]) => left - bars[0]![2])).toEqual([0, 60, 240]);
    expect(view.container.querySelector<HTMLElement>('.timeline__lane')!.style.height).toBe(`${4 + 2 * 48}px`);
    await view.unmount();
  });

  it("draws each hour's line and today's now line once down the whole grid, under the hours, whatever lanes are drawn", async () => {
    screen();
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(`${DAY}T12:30`));
    try {
      const view = await mount(<Timeline venue={START_VENUE} listed={listed} day={DAY} today writes={false} onOpen={() => undefined} onNew={() => undefined} />);
      const lefts = (selector: string) => [...view.container.querySelectorAll<HTMLElement>(selector)].map((e) => parseFloat(e.style.left));
      const hours = [...view.container.querySelectorAll('.timeline__hour')].map((h) => Number(h.textContent!.slice(0, 2)));
      expect(view.container.querySelectorAll('.timeline__lane')).toHaveLength(3);
      expect(hours.length).toBeGreaterThan(5);
      expect(lefts('.timeline__grid > .timeline__line')).toEqual(lefts('.timeline__hour'));
      expect(lefts('.timeline__line')).toEqual(hours.map((h) => (h - hours[0]!) * 120));
      expect(lefts('.timeline__grid > .timeline__now')).toEqual([(12 * 60 + 30 - hours[0]! * 60) * 2]);
      expect(view.container.querySelectorAll('.timeline__now')).toHaveLength(1);
      await view.unmount();
    } finally {
      vi.useRealTimers();
    }
  });

  it('draws what is in view with the answer, and the half screen around it after the first frame', async () => {
    const frames = screen();
    const view = await mount(<Timeline venue={START_VENUE} listed={listed} day={DAY} today={false} writes={false} onOpen={() => undefined} onNew={() => undefined} />);
    const parties = () => [...view.container.querySelectorAll('.timeline__party')].map((p) => p.textContent);
    // 09:00-14:00 in view: the 10:00 parties of lanes 0-2, not their 15:00 ones.
    expect(parties()).toEqual(['Party 0', 'Party 1', 'Party 2']);
    expect(view.container.querySelector<HTMLElement>('.timeline__scroll')!.scrollLeft).toBe((10 * 60 - 60) * 2);
    // The lanes not drawn (seven tables and the unassigned lane) keep their height: the page
    // scrolls as far as with every lane.
    const spacers = [...view.container.querySelectorAll<HTMLElement>('.timeline__grid > div[style]')].filter((d) => !d.className);
    expect(spacers.map((d) => d.style.height)).toEqual([`${8 * 52}px`]);

    await act(async () => {
      frames.splice(0).forEach((f) => f(0));
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    // Half a screen more each way: lanes 0-4 (85 px below), 06:30-16:30 (150 minutes each side).
    expect(parties()).toEqual(['Party 0', 'Party 10', 'Party 1', 'Party 11', 'Party 2', 'Party 12', 'Party 3', 'Party 13', 'Party 4', 'Party 14']);
    await view.unmount();
  });

  it('scrolls for the answer of a day as its commit begins, only where the scroll moves, and draws it in that one commit', async () => {
    screen();
    // Each write of the scroll, with the bars the document held at the time: none, before the
    // commit's changes; after them, the web view would lay out the new day to take the write.
    const writes: Array<{ to: number; bars: number }> = [];
    const scrollLeft = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollLeft')!;
    vi.spyOn(Element.prototype, 'scrollLeft', 'set').mockImplementation(function (this: Element, to: number) {
      writes.push({ to, bars: this.querySelectorAll('.timeline__bar').length });
      scrollLeft.set!.call(this, to);
    });
    let commits = 0;
    const at = (day: string, bookings: ReservationView[]) => (
      <Profiler id="timeline" onRender={() => { commits += 1; }}>
        <Timeline venue={START_VENUE} listed={bookings} day={day} today={false} writes={false} onOpen={() => undefined} onNew={() => undefined} />
      </Profiler>
    );
    // The day is chosen, then its answer comes.
    const view = await mount(at(DAY, []));
    commits = 0;
    await view.rerender(at(DAY, listed));
    const parties = () => [...view.container.querySelectorAll('.timeline__party')].map((p) => p.textContent);
    expect(writes).toEqual([{ to: (10 * 60 - 60) * 2, bars: 0 }]);
    expect(parties()).toEqual(['Party 0', 'Party 1', 'Party 2']);
    // The scroll's own event finds the view already there: nothing is drawn again.
    const scroller = view.container.querySelector<HTMLElement>('.timeline__scroll')!;
    await act(async () => {
      scroller.dispatchEvent(new Event('scroll'));
    });
    expect(commits).toBe(1);

    // The next day opens at the same hour: the scroll stays, unwritten.
    const NEXT = '2026-03-15';
    const next = listed.map((b) => ({ ...b, reservationId: `${b.reservationId}-next`, fields: { ...b.fields, startsAt: b.fields.startsAt.replace(DAY, NEXT) } }));
    await view.rerender(at(NEXT, []));
    await view.rerender(at(NEXT, next));
    expect(writes).toHaveLength(1);
    expect(scroller.scrollLeft).toBe((10 * 60 - 60) * 2);
    expect(parties()).toEqual(['Party 0', 'Party 1', 'Party 2']);
    await view.unmount();
  });
});
