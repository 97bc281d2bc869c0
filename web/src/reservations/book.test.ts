import { describe, expect, it } from 'vitest';

import type { CustomerView, ReservationView } from '../generated/records';
import { confirmTap } from '../ui/confirm';
import {
  clashingClaims, clashingTables, emptyDraft, fieldsOf, laneBars, nextKinds, phoneMatch, bookableKinds, reservedFor, seatingPayload, spanText,
  tappedStart, timelineLanes, timelineSpan, type Draft,
} from './book';

const DAY = '2025-03-14'; // a Friday: weekday 4
const booking = (id: string, startsAt: string, durationMin: number, tables: string[] = [], status = 'booked'): ReservationView => ({
  reservationId: id, status, createdAt: '', updatedAt: '',
  fields: { partyName: `Party ${id}`, startsAt, durationMin, ...(tables.length ? { resources: tables.map((t) => ({ resourceKind: 'table', resourceId: t })) } : {}) },
});

describe('the time span of a row', () => {
  it.each([
    ['past midnight on the next day\'s clock', `${DAY}T23:30`, 90, DAY, '23:30\u201301:00'],
    ['within the day', `${DAY}T19:00`, 120, DAY, '19:00\u201321:00'],
    ['a booking of another day shows its start alone', '2025-03-15T00:30', 60, DAY, '00:30'],
    ['one customer\'s rows count from their own day', '2025-03-20T12:15', 45, null, '12:15\u201313:00'],
  ])('%s', (_, startsAt, durationMin, day, shown) => expect(spanText({ startsAt, durationMin }, day)).toBe(shown));
});

describe('the timeline', () => {
  const friday = (open: string, close: string) => [{ day: 4, open, close }];
  it.each([
    ['no hours for the weekday: the whole day', [{ day: 0, open: '18:00', close: '23:00' }], [], { from: 0, to: 1440 }],
    ['a closing past midnight counts as midnight', friday('18:00', '02:00'), [], { from: 17 * 60, to: 1440 }],
    ['an hour either side of the hours', friday('18:00', '23:00'), [], { from: 17 * 60, to: 24 * 60 }],
    ['widened to a booking before opening', friday('18:00', '23:00'), [{ startsAt: `${DAY}T12:00`, durationMin: 90 }], { from: 12 * 60, to: 24 * 60 }],
    ['rounded out to whole hours', friday('11:30', '15:10'), [], { from: 10 * 60, to: 17 * 60 }],
  ])('%s', (_, hours, bookings, span) => expect(timelineSpan(hours, DAY, bookings)).toEqual(span));

  it.each([
    [19 * 60 + 7, 15, 19 * 60],
    [19 * 60 + 8, 15, 19 * 60 + 15],
    [23 * 60 + 59, 15, 24 * 60 - 15],
    [2, 30, 17 * 60],
  ])('a tap at minute %i with step %i opens %i', (minute, step, start) => expect(tappedStart(minute, step, { from: 17 * 60, to: 1440 })).toBe(start));

  it('puts a booking in every lane it claims and overlapping ones on rows below', () => {
    const listed = [booking('a', `${DAY}T19:00`, 90, ['t1']), booking('b', `${DAY}T20:00`, 60, ['t1', 't2']), booking('c', `${DAY}T20:30`, 30, ['t1']), booking('d', `${DAY}T18:00`, 30)];
    const lanes = timelineLanes(['table'], [{ id: 't1', name: 'T1', zone: 'Terrace' }], [], listed);
    expect(lanes.map((l) => [l.kind, l.name])).toEqual([['table', 'T1 · Terrace'], ['table', 't2'], ['unassigned', '']]);
    expect(laneBars(lanes[0]!, listed, DAY).map((bar) => [bar.booking.reservationId, bar.row])).toEqual([['a', 0], ['b', 1], ['c', 0]]);
    expect(laneBars(lanes[2]!, listed, DAY).map((bar) => bar.booking.reservationId)).toEqual(['d']);
  });
});

describe('the fields a save sends', () => {
  const draft = (patch: Partial<Draft>): Draft => ({ ...emptyDraft(DAY, '19:30', 90), partyName: '  Novak ', ...patch });
  it('leaves out blanks and zeros', () => {
    expect(fieldsOf(draft({ deposit: '0', partySize: '0', phone: '  ', note: '', depositNote: ' ' }), 2)).toEqual({ partyName: 'Novak', startsAt: `${DAY}T19:30`, durationMin: 90 });
    expect(fieldsOf(draft({ deposit: '' }), 2)).not.toHaveProperty('depositMinor');
  });
  it.each([['12,5', 2, 1250], ['12.5', 2, 1250], ['7', 0, 7], ['0,004', 2, null], ['abc', 2, null]])('reads the deposit "%s" with %i digits as %s', (typed, digits, minor) => {
    const fields = fieldsOf(draft({ deposit: typed }), digits);
    expect(fields.depositMinor ?? null).toBe(minor);
  });
  it('sends what was given, trimmed, and never the customer\'s name or phone', () => {
    const fields = fieldsOf(draft({ phone: ' 555 ', partySize: '4', note: ' window ', customerId: 'c1', claims: [{ resourceKind: 'table', resourceId: 't1' }] }), 2);
    expect(fields).toEqual({ partyName: 'Novak', startsAt: `${DAY}T19:30`, durationMin: 90, phone: '555', partySize: 4, note: 'window', customerId: 'c1', resources: [{ resourceKind: 'table', resourceId: 't1' }] });
    expect(fields).not.toHaveProperty('customerDisplayName');
    expect(fields).not.toHaveProperty('customerPhone');
  });
});

describe('the clash warning', () => {
  const draft = { ...emptyDraft(DAY, '19:30', 90), claims: [{ resourceKind: 'table', resourceId: 't1' }, { resourceKind: 'table', resourceId: 't2' }] };
  it.each([
    ['an overlapping booked claim', [booking('x', `${DAY}T20:30`, 60, ['t2'])], ['t2']],
    ['a seated one too', [booking('x', `${DAY}T19:00`, 60, ['t1'], 'seated')], ['t1']],
    ['a cancelled booking never', [booking('x', `${DAY}T20:00`, 60, ['t1'], 'cancelled')], []],
    ['a no-show never', [booking('x', `${DAY}T20:00`, 60, ['t1'], 'no_show')], []],
    ['one that ends as the draft starts', [booking('x', `${DAY}T18:30`, 60, ['t1'])], []],
    ['another table', [booking('x', `${DAY}T20:00`, 60, ['t9'])], []],
    ['the booking itself', [booking('self', `${DAY}T20:00`, 60, ['t1'])], []],
  ])('%s', (_, listed, tables) => {
    expect(clashingClaims(draft, 'self', listed, DAY).map((c) => c.resourceId)).toEqual(tables);
  });
  it('says nothing of a draft dated another day, and marks every table that would clash in the picker', () => {
    const listed = [booking('x', `${DAY}T20:00`, 60, ['t1', 't3'])];
    expect(clashingClaims({ ...draft, date: '2025-03-15' }, null, listed, DAY)).toEqual([]);
    expect([...clashingTables(draft, null, listed, DAY, ['t1', 't2', 't3'])]).toEqual(['t1', 't3']);
  });
});

describe('the phone match', () => {
  const customer = (id: string, phone: string | null): CustomerView => ({ customerId: id, archived: false, createdAt: '', updatedAt: '', fields: { kind: 'individual', displayName: `Guest ${id}`, phone } });
  it.each([
    ['seven digits ending one stored number', '555 1234', [customer('a', '+386 41 555 1234'), customer('b', '041 999 8888')], 'a'],
    ['a typed number longer than the stored one', '+386 41 555 1234', [customer('a', '5551234')], 'a'],
    ['two such customers choose none', '5551234', [customer('a', '+1 555 1234'), customer('b', '00 555 1234')], null],
    ['six digits are too few', '551234', [customer('a', '551234')], null],
    ['a customer without a phone', '5551234', [customer('a', null)], null],
  ])('%s', (_, typed, found, chosen) => expect(phoneMatch(typed, found)?.customerId ?? null).toBe(chosen));
});

describe('seating', () => {
  it('opens at the first table claim, else under the trimmed party name', () => {
    const two = { ...booking('r', `${DAY}T19:00`, 90, [' t2 ', 't5']), fields: { ...booking('r', `${DAY}T19:00`, 90, [' t2 ', 't5']).fields, partySize: 4.7 } };
    expect(seatingPayload(two, 'cafe')).toEqual({ orderType: 'dine_in', channel: 'dine_in', brand: 'cafe', reservationId: 'r', tableId: 't2', guestCount: 4 });
    const none = { ...booking('r', `${DAY}T19:00`, 90), fields: { ...booking('r', `${DAY}T19:00`, 90).fields, partyName: ' Novak ' } };
    expect(seatingPayload(none, 'cafe')).toEqual({ orderType: 'dine_in', channel: 'dine_in', brand: 'cafe', reservationId: 'r', tabName: 'Novak' });
  });
});

describe('the settings rules', () => {
  it.each([
    [['table', 'staff'], false, ['table', 'staff']],
    [['staff'], true, ['staff']],
    [null, true, ['table']],
    [null, false, ['staff']],
  ])('books the kinds %j (table service %s)', (listed, service, kinds) => expect(bookableKinds(listed, service)).toEqual(kinds));

  it('adds a kind at the end and never removes the last one', () => {
    expect(nextKinds(['staff'], 'table')).toEqual(['staff', 'table']);
    expect(nextKinds(['table', 'staff'], 'table')).toEqual(['staff']);
    const last = ['table'] as const;
    expect(nextKinds(last, 'table')).toBe(last);
  });

  it.each([
    [null, 0, 'arm'],
    [0, 399, 'ignore'],
    [0, 400, 'fire'],
  ] as const)('a tap armed at %s, tapped at %i: %s', (armedAt, now, next) => expect(confirmTap(armedAt, now)).toBe(next));
});

describe('a reserved table on the floor', () => {
  const at = (h: number, m: number) => h * 60 + m;
  it.each([
    ['50 minutes ahead', booking('r', `${DAY}T20:00`, 90, ['t1']), at(19, 10), 'r'],
    ['70 minutes ahead: not yet', booking('r', `${DAY}T20:00`, 90, ['t1']), at(18, 50), null],
    ['under way', booking('r', `${DAY}T20:00`, 90, ['t1']), at(21, 20), 'r'],
    ['over', booking('r', `${DAY}T20:00`, 90, ['t1']), at(21, 30), null],
    ['seated already', booking('r', `${DAY}T20:00`, 90, ['t1'], 'seated'), at(19, 30), null],
    ['another table', booking('r', `${DAY}T20:00`, 90, ['t2']), at(19, 30), null],
  ])('%s', (_, listed, now, shown) => expect(reservedFor('t1', [listed], DAY, now)?.reservationId ?? null).toBe(shown));
});
