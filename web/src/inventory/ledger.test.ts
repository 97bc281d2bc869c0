import { describe, expect, it } from 'vitest';

import type { StockMovementView, StockSaleView } from '../generated/records';
import { buildLedger, chartBounds, componentTaken, countedOver, firstCustomSpan, levelPoints, lots, moveSpanEnd, pace, type ChartRange, type Span } from './ledger';

let n = 0;
function move(kind: string, at: string, over: Partial<StockMovementView> = {}): StockMovementView {
  n += 1;
  return { id: `m${n}`, stockUnitId: 'unit:a', kind, deltaMilli: null, countedMilli: null, heldMilli: null, packMilli: null, makeId: null, reason: null,
    note: null, reference: null, lot: null, expiresAt: null, unitCostMinor: null, receiveId: null, reversed: false, staffId: 's', createdAt: at, ...over };
}
const sale = (date: string, soldMilli: number, lastAt = `${date}T20:00:00Z`): StockSaleView => ({ businessDate: date, soldMilli, orderCount: 2, firstAt: lastAt, lastAt });
// Read newest first, as the back end answers.
const newestFirst = (...m: StockMovementView[]) => [...m].reverse();

describe('ledger walk', () => {
  it('counts, sells and receives into running balances that match the shelf', () => {
    const count = move('count', '2026-03-01T08:00:00Z', { countedMilli: 10000, deltaMilli: 10000 });
    const delivery = move('receive', '2026-03-03T08:00:00Z', { deltaMilli: 5000, receiveId: 'r1' });
    const ledger = buildLedger(newestFirst(count, delivery), [sale('2026-03-02', 3000)], 12000);
    expect(ledger.rows.map((r) => r.balance)).toEqual([12000, 7000, 10000]);
    expect(ledger.matches).toBe(true);
    expect(buildLedger(newestFirst(count, delivery), [sale('2026-03-02', 3000)], 11000)).toMatchObject({ matches: false, landsOn: 12000 });
  });

  it('leaves a never-counted unit unknown until its first delivery', () => {
    const ledger = buildLedger(newestFirst(move('adjust', '2026-03-01T08:00:00Z', { deltaMilli: -500 }), move('receive', '2026-03-02T08:00:00Z', { deltaMilli: 4000 })), [sale('2026-03-01', 100, '2026-03-01T09:00:00Z')], 4000);
    expect(ledger.rows.map((r) => r.balance)).toEqual([4000, null, null]);
    expect(ledger.matches).toBe(true);
  });

  it('puts a sale before a movement of the same instant and adds what the kitchen held to a count', () => {
    const at = '2026-03-02T10:00:00Z';
    const ledger = buildLedger([move('count', at, { countedMilli: 2000, heldMilli: 500 })], [sale('2026-03-02', 300, at)], 2500);
    expect(ledger.rows.map((r) => [r.kind, r.balance])).toEqual([['movement', 2500], ['sale', null]]);
  });

  it('marks what a newer count settled', () => {
    const old = move('receive', '2026-03-01T08:00:00Z', { deltaMilli: 1000, receiveId: 'r0' });
    const count = move('count', '2026-03-02T08:00:00Z', { countedMilli: 900 });
    const fresh = move('receive', '2026-03-03T08:00:00Z', { deltaMilli: 1000, receiveId: 'r2' });
    expect([...countedOver(newestFirst(old, count, fresh))]).toEqual([old.id]);
  });
});

describe('lots, pace and batches', () => {
  it('takes what was sold from the oldest lot first', () => {
    const first = move('receive', '2026-03-01T08:00:00Z', { deltaMilli: 5000, lot: 'A' });
    const second = move('receive', '2026-03-02T08:00:00Z', { deltaMilli: 3000, lot: 'B' });
    const reversed = move('receive', '2026-03-03T08:00:00Z', { deltaMilli: 9000, reversed: true });
    expect(lots(newestFirst(first, second, reversed), 4000).map((l) => [l.lot, l.remainingMilli])).toEqual([['A', 1000], ['B', 3000]]);
    expect(lots([first], null)[0]?.remainingMilli).toBeNull();
  });

  it('works out the pace over the last 30 business days', () => {
    const days = [sale('2026-03-30', 4000), sale('2026-03-01', 5000), sale('2026-02-28', 99000)];
    expect(pace(days, '2026-03-30', 6000)).toEqual({ soldMilli: 9000, perDayMilli: 300, coverDays: 20 });
    expect(pace(days, '2026-03-30', 0).coverDays).toBeNull();
    expect(pace([], '2026-03-30', 6000)).toEqual({ soldMilli: 0, perDayMilli: 0, coverDays: null });
  });

  it('scales a component by what came out of the batch, half up', () => {
    expect(componentTaken(300, 1000, 2000)).toBe(150);
    expect(componentTaken(1, 1, 3)).toBe(0);
    expect(componentTaken(1, 2, 3)).toBe(1);
  });
});

describe('level chart', () => {
  const today = '2026-03-30';
  // Counted 10 on the 1st, 5 received on the 5th, 2 sold on the 20th: 13 on hand now.
  const ledger = buildLedger(
    newestFirst(move('count', '2026-03-01T08:00:00Z', { countedMilli: 10000 }), move('receive', '2026-03-05T08:00:00Z', { deltaMilli: 5000 })),
    [sale('2026-03-20', 2000)], 13000);
  const shape = (range: ChartRange, span: Span) =>
    levelPoints(ledger, 13000, '2026-03-30T12:00:00Z', chartBounds(range, today, span)).map((p) => `${p.at.slice(0, 10)} ${p.milli}${p.label ? ` ${p.label}` : ''}`);

  it.each<[string, ChartRange, Span, string[]]>([
    ['up to now, from the balance carried in', 'last7', { from: '', to: '' }, ['2026-03-24 13000 start', '2026-03-30 13000 now']],
    ['everything since the first balance', 'all', { from: '', to: '' }, ['2026-03-01 10000', '2026-03-05 15000', '2026-03-20 13000', '2026-03-30 13000 now']],
    ['a span ending today runs up to now', 'custom', { from: '2026-03-04', to: today }, ['2026-03-04 10000 start', '2026-03-05 15000', '2026-03-20 13000', '2026-03-30 13000 now']],
    ['a span ended earlier holds its last level to its last day', 'custom', { from: '2026-03-02', to: '2026-03-10' }, ['2026-03-02 10000 start', '2026-03-05 15000', '2026-03-10 15000 end']],
    ['a span with no movement inside carries the level through', 'custom', { from: '2026-03-06', to: '2026-03-19' }, ['2026-03-06 15000 start', '2026-03-19 15000 end']],
    ['a span before the first balance has nothing', 'custom', { from: '2026-02-01', to: '2026-02-20' }, []],
  ])('%s', (_, range, span, expected) => {
    expect(shape(range, span)).toEqual(expected);
  });

  it('bounds the ranges by the business date', () => {
    const span = firstCustomSpan(today);
    expect(span).toEqual({ from: '2026-03-01', to: today });
    expect(chartBounds('last7', today, span)).toEqual({ from: '2026-03-24', to: null });
    expect(chartBounds('month', today, span)).toEqual({ from: '2026-03-01', to: null });
    expect(chartBounds('custom', today, { from: '2026-03-02', to: '2026-03-10' })).toEqual({ from: '2026-03-02', to: '2026-03-10' });
  });

  it('moves one end of a span, taking the other along and refusing days to come', () => {
    const span = { from: '2026-03-10', to: '2026-03-20' };
    expect(moveSpanEnd(span, 'from', ' 2026-03-12 ', today)).toEqual({ span: { from: '2026-03-12', to: '2026-03-20' } });
    expect(moveSpanEnd(span, 'from', '2026-03-25', today)).toEqual({ span: { from: '2026-03-25', to: '2026-03-25' } });
    expect(moveSpanEnd(span, 'to', '2026-03-01', today)).toEqual({ span: { from: '2026-03-01', to: '2026-03-01' } });
    expect(moveSpanEnd(span, 'to', today, today)).toEqual({ span: { from: '2026-03-10', to: today } });
    expect(moveSpanEnd(span, 'to', '2026-03-31', today)).toEqual({ problem: 'future' });
    expect(moveSpanEnd(span, 'from', '2026-02-30', today)).toEqual({ problem: 'not_a_day' });
  });
});
