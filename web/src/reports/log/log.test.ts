import { describe, expect, it } from 'vitest';

import type { EventLogRow } from '../../generated/records';
import { actorOf, ANY, describe as describeEvent, logRequest, rawPayload } from './log';

const t = (key: string, options?: Record<string, unknown>) => (key === 'corvanto.events.item_added' ? 'Item added' : key === 'corvanto.events.cash_moved_payout' ? 'Paid out'
  : key === 'corvanto.events.staff_pin_set' ? 'PIN set' : key === 'corvanto.event_log.system_actor' ? 'The system' : options ? `${key}${JSON.stringify(options)}` : key);
const d = { t, money: (minor: number) => `€${(minor / 100).toFixed(2)}`, staffName: (id: string) => (id === 's1' ? 'Ana' : undefined), methodLabel: (id: string) => (id === 'card' ? 'Card' : undefined) };
const ev = (eventType: string, payload: unknown) => ({ eventType, payload: typeof payload === 'string' ? payload : JSON.stringify(payload) });

describe('what the log asks for', () => {
  it.each([
    ['all time sends no dates', { preset: 'all' } as const, ANY, ANY, '  ', { from: null, to: null, actorStaffId: null, query: null }, []],
    ['a range, a kind, a person and trimmed text', { preset: 'last7', from: '2026-03-01', to: '2026-03-07' } as const, 'order.voided', 's1', ' soup ',
      { from: '2026-03-01', to: '2026-03-07', actorStaffId: 's1', query: 'soup' }, ['order.voided']],
  ])('%s', (_, range, kind, actor, query, base, types) => {
    const request = logRequest({ range, kind, actor, query });
    expect(request.counts).toEqual(base);
    expect(request.log).toEqual({ ...base, types });
  });
});

describe('an event\'s label and detail', () => {
  it.each([
    ['an added item with its quantity', ev('item.added', { name: 'Soup', qty: 2 }), 'Item added', '2× Soup'],
    ['an added item without a quantity counts one', ev('item.added', { name: 'Soup' }), 'Item added', '1× Soup'],
    ['an added item without a name has no detail', ev('item.added', { qty: 2 }), 'Item added', null],
    ['a payout with its amount and reason', ev('cash.moved', { kind: 'payout', amountMinor: 1250, reason: 'milk' }), 'Paid out', '€12.50 · milk'],
    ['a no-sale shows no amount', ev('cash.moved', { kind: 'no_sale', amountMinor: 0, reason: 'change' }), 'corvanto.events.cash_moved_no_sale', 'change'],
    ['a tender by its method label', ev('tender.applied', { methodId: 'card', method: 'card', amountMinor: 500 }), 'tender.applied', 'Card · €5.00'],
    ['a tip changed', ev('tender.tip_set', { previousMinor: 100, amountMinor: 300, reason: '' }), 'tender.tip_set', '€1.00 → €3.00'],
    ['a return sums its refunds', ev('return.applied', { refunds: [{ amountMinor: 200 }, { amountMinor: 50 }], reason: 'cold' }), 'return.applied', '€2.50 · cold'],
    ['a PIN set names the person', ev('staff.updated', { change: 'pin_set', staffId: 's1' }), 'PIN set Ana', null],
    ['a short setting with its values, a long one alone', ev('config.updated', { keys: ['tips.on', 'catalog'], values: [{ key: 'tips.on', before: 'true', after: '' }] }),
      'config.updated', 'tips.on true → —, catalog'],
    ['a payload that does not parse counts as empty', ev('order.voided', '{oops'), 'order.voided', null],
    ['a number field given as text is not a number', ev('item.qty_changed', { qty: '3' }), 'item.qty_changed', null],
    ['an unknown kind is its own name', ev('x.unknown', {}), 'x.unknown', null],
  ])('%s', (_, row, label, detail) => {
    expect(describeEvent(row, d)).toEqual({ label, detail });
  });

  it('names the system actor by its label, else the stored name, else the id', () => {
    const row = (actorStaffId: string, actorName: string | null) => ({ actorStaffId, actorName }) as Pick<EventLogRow, 'actorStaffId' | 'actorName'>;
    expect([actorOf(row('system', null), t), actorOf(row('s1', 'Ana'), t), actorOf(row('s9', null), t)]).toEqual(['The system', 'Ana', 's9']);
  });

  it('writes the payload indented, or as stored when it does not parse', () => {
    expect(rawPayload('{"a":1}')).toBe('{\n  "a": 1\n}');
    expect(rawPayload('{oops')).toBe('{oops');
  });
});
