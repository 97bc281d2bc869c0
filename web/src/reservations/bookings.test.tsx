// The book's rows follow the scope they were read for.
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle } from '../testing/dom';
import { useBookings, type BookScope } from './data';

const booking = (day: string) => ({ reservationId: `r-${day}`, fields: { startsAt: `${day}T19:00` } });

// Each render's scope and the rows it was given, as the page would draw them.
const drawn: { day: string; rows: string[] | null }[] = [];
function Book({ scope }: { scope: BookScope & { day: string } }) {
  const { listed } = useBookings(scope);
  drawn.push({ day: scope.day, rows: listed === null ? null : listed.map((r) => r.reservationId) });
  return null;
}

describe('the bookings of a day', () => {
  afterEach(() => setTransport(undefined));

  it('are never drawn under another day, not even for the render that changes the day, and one render follows the answer', async () => {
    installStandIn({ reservations_list: ({ from }) => [booking(String(from).slice(0, 10))] });
    const view = await mount(<Book scope={{ day: '2026-03-14' }} />);
    await settle();
    expect(drawn[drawn.length - 1]).toEqual({ day: '2026-03-14', rows: ['r-2026-03-14'] });
    drawn.length = 0;
    await view.rerender(<Book scope={{ day: '2026-03-15' }} />);
    await settle();
    expect(drawn.filter((render) => render.rows?.some((id) => id !== `r-${render.day}`))).toEqual([]);
    // The change of day, then the answer: no render in between that only clears the old rows.
    expect(drawn).toEqual([{ day: '2026-03-15', rows: null }, { day: '2026-03-15', rows: ['r-2026-03-15'] }]);
    await view.unmount();
  });
});
