import { describe, expect, it } from 'vitest';

import { addingCourse, courseNames, courseState, nextCourse } from '../order/courses';
import { DEFAULT_FRAME_SETTINGS, type FrameSettings, type OrderType } from '../order/frame-settings';
import { kitchenStatus } from '../format/kitchen-status';
import { typeKey, type KeypadKey, type KeypadRules } from '../ui/keypad';
import { appendChip, noteChips } from '../order/note-chips';
import { asksBeforeOpening, openPayload } from '../order/NewOrderDialog';
import { orderLabel } from '../format/order-label';
import { isValidQty, shownAmount } from '../order/quantity';

describe('keypad typing', () => {
  const money: KeypadRules = { decimals: true, maxDecimals: 2, maxLength: 6 };
  const cases: [string, string, KeypadKey[], KeypadRules, string][] = [
    ['a digit over "0" replaces it', '0', ['5'], {}, '5'],
    ['the point after nothing starts "0."', '', ['dot', '5'], money, '0.5'],
    ['the point after "0" keeps the zero', '0', ['dot'], money, '0.'],
    ['a second point is ignored', '1.2', ['dot'], money, '1.2'],
    ['no point where decimals are not allowed', '12', ['dot'], {}, '12'],
    ['no point with a maximum of 0 decimals', '12', ['dot'], { decimals: true, maxDecimals: 0 }, '12'],
    ['no digit past the decimals allowed', '1.25', ['7'], money, '1.25'],
    ['no digit past the length allowed', '123456', ['7'], money, '123456'],
    ['the comma separator', '3', ['dot', '1'], { decimals: true, separator: ',' }, '3,1'],
    ['Del takes the last character', '1.2', ['del', 'del'], money, '1'],
    ['Clear empties', '42', ['clear'], {}, ''],
    ['at most four digits for a quantity', '999', ['9', '9'], { maxLength: 4 }, '9999'],
  ];
  it.each(cases)('%s', (_, start, keys, rules, end) => {
    expect(keys.reduce((value, key) => typeKey(value, key, rules), start)).toBe(end);
  });
});

describe('quantity', () => {
  it.each([
    ['1', true], ['9999', true], ['0', false], ['10000', false], ['1.5', false], ['', false], ['-2', false], ['0012', true],
  ])('"%s" is valid: %s', (text, valid) => expect(isValidQty(text)).toBe(valid));

  it('scales an evenly divided total and keeps an uneven one as stored', () => {
    expect(shownAmount({ qty: 2, lineTotalMinor: 900 }, 3)).toEqual({ minor: 1350, exact: true });
    expect(shownAmount({ qty: 3, lineTotalMinor: 1000 }, 4)).toEqual({ minor: 1000, exact: false });
  });
});

describe('kitchen status', () => {
  const now = Date.parse('2026-03-14T12:00:00Z');
  const firedAgo = (minutes: number, kitchenState: string | null = null) => ({
    status: 'fired',
    kitchenState,
    ticketPrintFailed: false,
    firedAt: new Date(now - minutes * 60_000 - 30_000).toISOString(),
  });
  const cases: [string, ReturnType<typeof firedAgo> | Parameters<typeof kitchenStatus>[0], unknown][] = [
    ['fired at 0 minutes', firedAgo(0), { key: 'corvanto.order.fired_just_now', tone: 'warning' }],
    ['fired at 59 minutes', firedAgo(59), { key: 'corvanto.order.fired_ago', values: { count: 59 }, tone: 'warning' }],
    ['fired at 60 minutes', firedAgo(60), { key: 'corvanto.order.fired_ago_hours', values: { hours: 1 }, tone: 'warning' }],
    ['fired at 61 minutes', firedAgo(61), { key: 'corvanto.order.fired_ago_hours_minutes', values: { hours: 1, mins: 1 }, tone: 'warning' }],
    ['fired at 1440 minutes', firedAgo(1440), { key: 'corvanto.order.fired_ago_days', values: { days: 1 }, tone: 'warning' }],
    ['cooking at 0 minutes', firedAgo(0, 'in_progress'), { key: 'corvanto.order.kitchen_cooking', tone: 'information' }],
    ['cooking at 60 minutes', firedAgo(60, 'in_progress'), { key: 'corvanto.order.kitchen_cooking_ago_hours', values: { hours: 1 }, tone: 'information' }],
    ['ready', firedAgo(5, 'ready'), { key: 'corvanto.order.kitchen_ready', tone: 'success' }],
    ['served', firedAgo(5, 'served'), { key: 'corvanto.order.kitchen_served', tone: 'muted' }],
    ['fired without a time', { status: 'fired', kitchenState: null, ticketPrintFailed: false, firedAt: null }, { key: 'corvanto.status.fired', tone: 'warning' }],
    ['a ticket that did not print', { ...firedAgo(3, 'new'), ticketPrintFailed: true }, { key: 'corvanto.printing.kitchen_not_printed', tone: 'warning', icon: 'warning' }],
    ['a print failure no longer matters once cooking', { ...firedAgo(0, 'in_progress'), ticketPrintFailed: true }, { key: 'corvanto.order.kitchen_cooking', tone: 'information' }],
    ['pending', { status: 'pending', kitchenState: null, ticketPrintFailed: false, firedAt: null }, { key: 'corvanto.status.pending', tone: 'muted' }],
  ];
  it.each(cases)('%s', (_, line, status) => expect(kitchenStatus(line, now)).toEqual(status));
});

describe('courses', () => {
  it('cycles a line 1 → … → last → none → 1', () => {
    const seen: (number | null)[] = [];
    let course: number | null = null;
    for (let i = 0; i < 5; i += 1) seen.push((course = nextCourse(course, 3)));
    expect(seen).toEqual([1, 2, 3, null, 1]);
  });

  it.each<[string[] | null, string[] | null]>([
    [['Soup', ' Main '], ['Soup', 'Main']],
    [['Soup', '  '], null],
    [[], null],
    [null, null],
    [Array.from({ length: 10 }, (_, i) => `C${i}`), Array.from({ length: 9 }, (_, i) => `C${i}`)],
  ])('names %j', (list, names) => expect(courseNames(list)).toEqual(names));

  const line = (course: number | null, status: string, kitchenState: string | null = null) => ({ course, status, kitchenState });
  it.each([
    ['no pick: the first course nothing of which was sent', null, [line(1, 'fired')], 2],
    ['no pick, everything sent: the last course', null, [line(1, 'fired'), line(2, 'fired'), line(3, 'fired')], 3],
    ['a pick of no course stays', { course: null, sentWhenPicked: false }, [line(1, 'fired')], null],
    ['a pick sent since it was made gives way', { course: 1, sentWhenPicked: false }, [line(1, 'fired')], 2],
    ['a pick already sent when made stays', { course: 1, sentWhenPicked: true }, [line(1, 'fired')], 1],
  ])('adding course: %s', (_, pick, lines, course) => expect(addingCourse(pick, lines, 3)).toBe(course));

  it.each([
    [[line(1, 'pending'), line(1, 'fired', 'ready')], 'waiting'],
    [[line(1, 'fired', 'served'), line(1, 'voided')], 'served'],
    [[line(1, 'fired', 'served'), line(1, 'fired', 'ready')], 'ready'],
    [[line(1, 'fired', 'in_progress'), line(1, 'fired', 'ready')], 'sent'],
    [[line(1, 'comped')], null],
  ])('course state of %j is %s', (lines, state) => expect(courseState(lines)).toBe(state));
});

describe('order label', () => {
  it.each([
    [{ id: 'x', orderNumber: 12, orderNumberSuffix: null }, '12'],
    [{ id: 'x', orderNumber: 12, orderNumberSuffix: 2 }, '12-2'],
    [{ id: '0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b', orderNumber: null, orderNumberSuffix: null }, '#3F4A5B'],
  ])('%j reads %s', (order, label) => expect(orderLabel(order)).toBe(label));
});

describe('note chips', () => {
  it('offers the built-in notes but "rush" when the engine read no list', () => {
    for (const setting of [null, undefined]) {
      const keys = noteChips(setting).map((chip) => ('key' in chip ? chip.key : chip.text));
      expect(keys).toHaveLength(11);
      expect(keys).not.toContain('rush');
    }
  });

  it('reads keys and texts, cutting texts to 32 characters and dropping empty ones and unknown keys', () => {
    const long = 'x'.repeat(40);
    expect(noteChips([{ key: 'rush' }, { text: `  ${long} ` }, { text: '   ' }, { key: 'nope' }])).toEqual([
      { key: 'rush' },
      { text: 'x'.repeat(32) },
    ]);
  });

  it.each([
    ['', 'Vegan', 'Vegan'],
    ['No onions', 'Vegan', 'No onions, Vegan'],
    ['No onions, vegan', 'Vegan', 'No onions, vegan'],
    ['Veganish', 'Vegan', 'Veganish, Vegan'],
  ])('"%s" + "%s" → "%s"', (note, text, result) => expect(appendChip(note, text)).toBe(result));
});

describe('opening an order', () => {
  const asks = { askCustomerName: false, askGuestCount: false };
  it.each<[string, Partial<FrameSettings>, boolean, boolean]>([
    ['one type and nothing asked opens at once', { orderTypes: ['take_away'], ...asks }, false, false],
    ['two types offered ask which', { orderTypes: ['dine_in', 'take_away'], ...asks }, false, true],
    ['dine-in asking for guests asks', { orderTypes: ['dine_in'], ...asks, askGuestCount: true }, false, true],
    ['dine-in with tables to pick asks', { orderTypes: ['dine_in'], ...asks }, true, true],
    ['take-away alone opens at once whatever the floor and guest setting', { orderTypes: ['take_away'], ...asks, askGuestCount: true }, true, false],
    ['asking for a name asks', { orderTypes: ['take_away'], ...asks, askCustomerName: true }, false, true],
  ])('%s', (_, patch, tables, asked) => {
    expect(asksBeforeOpening({ ...DEFAULT_FRAME_SETTINGS, ...patch }, tables)).toBe(asked);
  });

  it.each<[string, OrderType, string, string, number, Record<string, unknown>]>([
    ['dine-in at a table, with guests; the name is not asked there', 'dine_in', ' t-3 ', 'Bo', 2, { tableId: 't-3', guestCount: 2 }],
    ['a walk-in tab carries neither table nor name', 'dine_in', '', '', 0, {}],
    ['take-away carries the trimmed name, never a table or guests', 'take_away', 't-3', '  Bo ', 3, { tabName: 'Bo' }],
    ['delivery opens on the delivery channel', 'delivery', '', ' ', 0, {}],
  ])('%s', (_, type, table, name, guests, extra) => {
    const channel = { dine_in: 'dine_in', take_away: 'takeaway', delivery: 'delivery' }[type];
    expect(openPayload(type, 'main', table, name, guests)).toEqual({ orderType: type, channel, brand: 'main', ...extra });
  });
});
