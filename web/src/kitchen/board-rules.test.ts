import { describe, expect, it } from 'vitest';

import { ageColour, ageText, cardAge, lineStartsAt, thresholdsOf } from './age';
import { at, line, ticket } from './fixtures';
import { buildLanes, bumpKey, isHeld, readyBy, remainingCount, vanishedWithWork, type Lane } from './lanes';

const never = () => false;
const ids = (lanes: ReturnType<typeof buildLanes>) =>
  Object.fromEntries(Object.entries(lanes).map(([lane, cards]) => [lane, cards.map((c) => `${c.id}${c.whole ? '*' : ''}`)]));

describe('lanes', () => {
  it('split a ticket by kitchen state; a card is whole only with every live line', () => {
    const t = ticket('t1', [line('soup1'), line('soup2'), line('burger1', { kitchenState: 'in_progress' })]);
    const lanes = buildLanes([t], never);
    expect(ids(lanes)).toEqual({ scheduled: [], new: ['t1:new'], in_progress: ['t1:in_progress'], ready: [] });
    expect(lanes.new[0]!.items.map((l) => l.orderItemId)).toEqual(['soup1', 'soup2']);
    // One state left after voids: the card is whole again.
    const single = ticket('t2', [line('soup1'), line('x', { status: 'voided', kitchenState: 'in_progress' })]);
    expect(ids(buildLanes([single], never)).new).toEqual(['t2:new*']);
  });

  it('put voided lines on the card of the earliest remaining state, or on none', () => {
    const cases: [string, ReturnType<typeof line>[], boolean, Lane | null][] = [
      ['beside lines in progress and ready', [line('a', { kitchenState: 'ready' }), line('b', { kitchenState: 'in_progress' })], false, 'in_progress'],
      ['beside new lines', [line('a', { kitchenState: 'in_progress' }), line('b')], false, 'new'],
      ['on a held ticket', [line('a')], true, 'scheduled'],
      ['with nothing else left', [], false, null],
    ];
    for (const [what, items, held, expected] of cases) {
      const t = ticket('t', [...items, line('gone', { status: 'voided' })], { scheduledFor: held ? '2026-03-14T19:00:00Z' : null });
      const lanes = buildLanes([t], () => held);
      const carrying = (Object.keys(lanes) as Lane[]).filter((lane) => lanes[lane].some((c) => c.voided.length > 0));
      expect(carrying, what).toEqual(expected ? [expected] : []);
      if (expected === null) expect(Object.values(lanes).flat(), what).toEqual([]);
    }
  });

  it('lead with rushed orders, earliest rush first, and keep the list order for the rest', () => {
    const tickets = ['a', 'b', 'c', 'd'].map((id) => ticket(id, [line(`l${id}`)]));
    tickets[3]!.rushAt = '2026-03-14T12:05:00Z';
    tickets[1]!.rushAt = '2026-03-14T12:09:00Z';
    expect(buildLanes(tickets, never).new.map((c) => c.ticket.id)).toEqual(['d', 'b', 'a', 'c']);
  });

  it('hold a scheduled ticket until its lead time, then send it to the state lanes', () => {
    const t = ticket('p', [line('pizza')], { scheduledFor: '2026-03-14T19:00:00Z' });
    expect(isHeld(t, at('18:44'), null)).toBe(true);
    expect(isHeld(t, at('18:45'), null)).toBe(false);
    expect(isHeld({ ...t, prepLeadMinutes: 30 }, at('18:31'), null)).toBe(false);
    expect(isHeld(t, at('18:40'), 10)).toBe(true);
    const lanes = buildLanes([t], () => true);
    expect([lanes.scheduled.length, lanes.new.length]).toEqual([1, 0]);
  });

  it('count what the order still waits for on every ticket: pieces, one per measured line', () => {
    const order = { orderId: 'o1' };
    const tickets = [
      ticket('hot', [line('soup', { qty: 2 }), line('done', { kitchenState: 'ready' }), line('v', { status: 'voided' })], order),
      ticket('cold', [line('salad', { kitchenState: 'in_progress' }), line('cheese', { measure: 'kg', qty: 1, qtyMilli: 250 })], order),
      ticket('other', [line('soup', { qty: 5 })]),
    ];
    expect(remainingCount(tickets, 'o1')).toBe(4);
  });

  it('name the bump by lane, line count and order type', () => {
    expect([bumpKey('new', 1, 'dine_in'), bumpKey('new', 3, 'dine_in'), bumpKey('in_progress', 2, 'x'), bumpKey('ready', 1, 'dine_in'),
      bumpKey('ready', 2, 'take_away'), bumpKey('scheduled', 1, 'dine_in')]).toEqual([
      'corvanto.kds.start', 'corvanto.kds.start_all', 'corvanto.kds.ready_all', 'corvanto.kds.served',
      'corvanto.kds.handed_over_all', null]);
  });

  it('find the vanished tickets that still had work to stop', () => {
    const before = [ticket('a', [line('x')]), ticket('b', [line('y', { kitchenState: 'ready' })]), ticket('c', [line('z')])];
    expect(vanishedWithWork(before, [before[2]!]).map((t) => t.id)).toEqual(['a']);
  });
});

describe('card age', () => {
  it('turns amber at 8 and red at 15 minutes with the warning times unset, else as the engine reads them', () => {
    for (const doc of [null, undefined, {}]) {
      const th = thresholdsOf(doc);
      expect([7, 8, 14, 15].map((m) => ageColour(m, th)), String(doc)).toEqual(['plain', 'amber', 'amber', 'red']);
    }
    expect(thresholdsOf({ amberMin: 3, redMin: 15 })).toEqual({ amberMin: 3, redMin: 15 });
  });

  it('counts from the fire time plus the smallest hold, from the start of a scheduled ticket, and 0 while held', () => {
    const held = ticket('t', [line('a', { holdMinutes: 5 }), line('b', { holdMinutes: 9 })]);
    const [card] = buildLanes([held], never).new;
    expect(cardAge(card!, at('12:12'), false, null)).toBe(7);
    expect(cardAge(card!, at('12:03'), false, null)).toBe(0);
    const mixed = buildLanes([ticket('m', [line('a', { holdMinutes: 5 }), line('b')])], never).new[0]!;
    expect(cardAge(mixed, at('12:12'), false, null)).toBe(12);
    const scheduled = buildLanes([ticket('s', [line('a')], { scheduledFor: '2026-03-14T19:00:00Z' })], never).new[0]!;
    expect(cardAge(scheduled, at('18:50'), false, null)).toBe(5);
    expect(cardAge(scheduled, at('18:00'), true, null)).toBe(0);
  });

  it('shows a held line\'s start time only while it is new and ahead', () => {
    expect(lineStartsAt(line('a', { holdMinutes: 5 }), '2026-03-14T12:00:00Z', at('12:01'))).toBe(at('12:05'));
    expect(lineStartsAt(line('a', { holdMinutes: 5 }), '2026-03-14T12:00:00Z', at('12:05'))).toBeNull();
    expect(lineStartsAt(line('a', { holdMinutes: 5, kitchenState: 'in_progress' }), '2026-03-14T12:00:00Z', at('12:01'))).toBeNull();
  });

  it('writes ages in minutes, hours and days', () => {
    expect([59, 60, 61, 1439, 1440].map(ageText)).toEqual([
      { key: 'corvanto.kds.age', values: { count: 59 } },
      { key: 'corvanto.kds.age_hours', values: { hours: 1 } },
      { key: 'corvanto.kds.age_hours_minutes', values: { hours: 1, mins: 1 } },
      { key: 'corvanto.kds.age_hours_minutes', values: { hours: 23, mins: 59 } },
      { key: 'corvanto.kds.age_days', values: { days: 1 } },
    ]);
  });
});

describe('a platform order\'s ready-by line', () => {
  it.each([
    { name: 'accepted at 12:00 for 15 min, at 12:04:30', over: { acceptedAt: '2026-03-14T12:00:00Z', prepTimeMinutes: 15 }, now: '12:04:30', want: { at: at('12:15'), minutes: 11, over: false } },
    { name: 'three minutes past', over: { acceptedAt: '2026-03-14T12:00:00Z', prepTimeMinutes: 15 }, now: '12:18', want: { at: at('12:15'), minutes: 3, over: true } },
    { name: 'a pre-order counts to its wanted time', over: { acceptedAt: '2026-03-14T11:00:00Z', prepTimeMinutes: 15, scheduledFor: '2026-03-14T13:00:00Z' }, now: '12:00', want: { at: at('13:00'), minutes: 60, over: false } },
    { name: 'no prep time, no target', over: { acceptedAt: '2026-03-14T12:00:00Z' }, now: '12:00', want: null },
    { name: 'an order of the till', over: { platform: null, acceptedAt: '2026-03-14T12:00:00Z', prepTimeMinutes: 15 }, now: '12:00', want: null },
  ])('$name', ({ over, now, want }) => {
    const nowMs = now.length > 5 ? Date.parse(`2026-03-14T${now}Z`) : at(now);
    expect(readyBy(ticket('t', [line('a')], { platform: 'wolt', ...over }), nowMs)).toEqual(want);
  });
});
