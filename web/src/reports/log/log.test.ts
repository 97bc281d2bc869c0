import { describe, expect, it } from 'vitest';

import type { EventLogRow, EventPayloads } from '../../generated/records';
import { actorOf, ANY, describe as describeEvent, logRequest, rawPayload } from './log';

const t = (key: string, options?: Record<string, unknown>) => (key === 'corvanto.events.item_added' ? 'Item added' : key === 'corvanto.events.cash_moved_payout' ? 'Paid out'
  : key === 'corvanto.events.staff_pin_set' ? 'PIN set' : key === 'corvanto.kds.lane.ready' ? 'Ready' : key === 'corvanto.event_log.system_actor' ? 'The system' : options ? `${key}${JSON.stringify(options)}` : key);
const d = { t, money: (minor: number) => `€${(minor / 100).toFixed(2)}`, staffName: (id: string) => (id === 's1' ? 'Ana' : undefined), methodLabel: (id: string) => (id === 'card' ? 'Card' : undefined) };
const ev = <K extends keyof EventPayloads>(eventType: K, payload: Partial<EventPayloads[K]>) => ({ eventType, payload: JSON.stringify(payload) });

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

describe('an event in the log\'s words', () => {
  it.each([
    ['a tender by its method option\'s label', ev('tender.applied', { methodId: 'card', method: 'other', amountMinor: 500 }), 'tender.applied', 'Card · €5.00'],
    ['a tender by its method when its option has no label', ev('tender.applied', { method: 'cash', amountMinor: 500 }), 'tender.applied', 'cash · €5.00'],
    ['a person by name', ev('staff.updated', { change: 'pin_set', staffId: 's1' }), 'PIN set Ana', null],
    ['a kitchen state by its lane', ev('ticket.bumped', { to: 'ready' }), 'ticket.bumped', 'Ready'],
    ['a station as named', ev('ticket.fired', { station: 'grill' }), 'ticket.fired', 'grill'],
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
