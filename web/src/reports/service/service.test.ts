import { describe, expect, it } from 'vitest';

import type { FloorTableDoc, OccupancyRow, TableTurnRow } from '../../generated/records';
import { averageParty, capacityOf, capacityPercent, chartHours, duration, legCell, openHours, orderTurns, readTables } from './service';

const turn = (tableId: string, turns: number, p50Secs: number, over: Partial<TableTurnRow> = {}): TableTurnRow => ({ tableId, turns, p50Secs, p90Secs: p50Secs, guests: 0, turnsWithGuests: 0, ...over });
const peak = (hour: number, peakGuests: number): OccupancyRow => ({ hour, peakGuests, peakOrders: peakGuests > 0 ? 1 : 0 });

describe('durations', () => {
  it.each([[0, '0s'], [45, '45s'], [59, '59s'], [60, '1m'], [89, '1m'], [90, '2m'], [720, '12m'], [3569, '59m'], [3570, '1h 00m'], [3900, '1h 05m'], [7260, '2h 01m']])('%i seconds is %s', (secs, text) => {
    expect(duration(secs)).toBe(text);
  });

  it('a leg without a count shows a dash; else median, p90 and count', () => {
    expect(legCell(0, 0, 0)).toBe('—');
    expect(legCell(3, 150, 600)).toBe('3m p90 10m · 3');
  });
});

describe('the room', () => {
  it('sums the seats of the tables not switched off; labels a nameless table by its id', () => {
    const table = (t: Pick<FloorTableDoc, 'id'> & Partial<FloorTableDoc>): FloorTableDoc => ({ seatSide: null, color: null, corners: null, ...t });
    const tables = readTables([table({ id: 't1', name: 'Window', zone: 'Front', seats: 4 }), table({ id: 't2', name: ' ', seats: 36 }), table({ id: 't3', seats: 10, active: false })]);
    expect(tables.map((t) => [t.id, t.label, t.zone, t.seats])).toEqual([['t1', 'Window', 'Front', 4], ['t2', 't2', null, 36], ['t3', 't3', null, 10]]);
    expect(capacityOf(tables)).toBe(40);
    expect(readTables(null)).toEqual([]);
  });

  it.each([[30, 40, 75], [1, 3, 33], [30, 0, null], [0, 40, null]])('a peak of %i in %i seats is %s%%', (p, seats, percent) => {
    expect(capacityPercent(p, seats)).toBe(percent);
  });
});

describe('table turns', () => {
  it('orders by turns, then the longest median', () => {
    expect(orderTurns([turn('a', 1, 100), turn('b', 3, 50), turn('c', 3, 90)]).map((r) => r.tableId)).toEqual(['c', 'b', 'a']);
  });

  it('averages the party over the turns that recorded covers', () => {
    expect(averageParty([turn('a', 3, 0, { guests: 7, turnsWithGuests: 2 }), turn('b', 1, 0, { guests: 3, turnsWithGuests: 1 })])).toEqual({ text: '3.3', turns: 3 });
    expect(averageParty([turn('a', 3, 0)])).toBeNull();
  });
});

describe('the occupancy chart hours', () => {
  const hours = [{ day: 2, open: '17:00', close: '23:00' }, { day: 4, open: '18:30', close: '01:15' }, { day: 4, open: 'nonsense', close: '02:00' }];

  it('17:00 to 23:00 with the roll-over at 6 shows 17 to 22, and an hour outside with a peak', () => {
    expect(chartHours(6, openHours(hours, 2), [])).toEqual([17, 18, 19, 20, 21, 22]);
    expect(chartHours(6, openHours(hours, 2), [peak(23, 2), peak(12, 0)])).toEqual([17, 18, 19, 20, 21, 22, 23]);
  });

  it('a period past midnight covers its evening and the early hours of the same weekday', () => {
    expect([...openHours(hours, 4)].sort((a, b) => a - b)).toEqual([0, 1, 18, 19, 20, 21, 22, 23]);
    expect(chartHours(6, openHours(hours, 4), [])).toEqual([18, 19, 20, 21, 22, 23, 0, 1]);
  });

  it('without opening hours for the weekday every hour from the roll-over round the clock', () => {
    const all = chartHours(6, openHours(hours, 0), []);
    expect([all.length, all[0], all[17], all[23]]).toEqual([24, 6, 23, 5]);
  });
});
