import { describe, expect, it } from 'vitest';

import type { EventPayloads } from '../generated/records';
import { translate } from '../i18n/i18n';
import { eventLine, kindName, type EventWords } from './event-line';

const t = (key: string, values?: Record<string, unknown>) => translate(key, values);
// Each word marks what it was given, so a line shows which payload member reached which word.
const words: EventWords = {
  money: (minor) => (minor / 100).toFixed(2),
  method: (tender) => `${tender.method}/${tender.methodId ?? '-'}`,
  station: (s) => s.toUpperCase(),
  kitchenState: (s) => `lane:${s}`,
  staffName: (id) => (id === 's1' ? 'Ana' : undefined),
};
// A payload as its type's record has it (members renamed in the engine fail to compile here).
const ev = <K extends keyof EventPayloads>(type: K, payload: Partial<EventPayloads[K]>): [string, string] => [type, JSON.stringify(payload)];
const refund = (amountMinor: number) => ({ refundId: 'r', originalTenderId: 'tn', method: 'cash' as const, amountMinor });

describe('an event\'s line', () => {
  it.each([
    [ev('item.added', { name: 'Soup', qty: 2 }), 'Item added', '2× Soup'],
    [ev('item.added', { name: '', qty: 2 }), 'Item added', null],
    [ev('item.removed', { name: 'Soup', qty: 1 }), 'Item removed', 'Soup'],
    [ev('item.voided', { reason: 'cold' }), 'Item voided', 'cold'],
    [ev('receipt.printed', { kind: 'copy' }), 'Copy printed', null],
    [ev('receipt.printed', { kind: 'original' }), 'Receipt printed', null],
    [ev('order.rush_set', { rush: false }), 'Rush taken off', null],
    [ev('order.rush_set', { rush: true }), 'Rushed', null],
    [ev('order.tier_discount_set', { label: 'Gold', percentBp: 0 }), 'Member discount removed', 'Gold'],
    [ev('order.tier_discount_set', { label: 'Gold', percentBp: 1000 }), 'Member discount applied', 'Gold'],
    [ev('staff.updated', { change: 'pin_set', staffId: 's1' }), 'PIN set Ana', null],
    [ev('staff.updated', { change: 'renamed', staffId: 's9' }), 'Staff changed s9', null],
    [ev('staff.updated', { change: 'created' }), 'Staff member added', null],
    [ev('cash.moved', { kind: 'no_sale', amountMinor: 0, reason: 'change' }), 'Drawer opened (no sale)', 'change'],
    [ev('cash.moved', { kind: 'pay_in', amountMinor: 5000, reason: 'float' }), 'Cash paid in', '50.00 · float'],
    [ev('cash.moved', { kind: 'payout', amountMinor: 1250, reason: '' }), 'Cash paid out', '12.50'],
    [ev('ticket.fired', { station: 'grill' }), 'Sent to kitchen', 'GRILL'],
    [ev('ticket.item_bumped', { to: 'ready' }), 'Kitchen moved an item', 'lane:ready'],
    [ev('ticket.bumped', { to: 'served' }), 'Kitchen moved the ticket', 'lane:served'],
    [ev('tender.applied', { method: 'card', methodId: 'visa', amountMinor: 400 }), 'Payment', 'card/visa · 4.00'],
    [ev('tender.tip_set', { previousMinor: 200, amountMinor: 100, reason: 'typo' }), 'Tip changed', '2.00 → 1.00 · typo'],
    [ev('tender.tip_added', { amountMinor: 150 }), 'Tip added', '1.50'],
    [ev('refund.applied', { amountMinor: 100, reason: 'Wrong item' }), 'Refund', '1.00 · Wrong item'],
    [ev('item.comped', { amountMinor: 450, reason: 'late' }), 'Item comped', '4.50 · late'],
    [ev('return.applied', { refunds: [refund(400), refund(140)], reason: 'spilt' }), 'Items returned', '5.40 · spilt'],
    [ev('item.qty_changed', { qty: 3 }), 'Quantity changed', '×3'],
    [ev('item.note_changed', { note: 'no onion' }), 'Item note changed', 'no onion'],
    [ev('tender.terminal_ref_recorded', { terminalReceiptRef: 'T-77' }), 'Terminal number recorded', 'T-77'],
    [ev('tender.fiscalized', { fiscalReceiptRef: 'F-9' }), 'Fiscal receipt recorded', 'F-9'],
    [ev('order.reopened', { reason: 'wrong table' }), 'Order reopened', 'wrong table'],
    [ev('order.written_off', { amountMinor: 950, reason: 'walked out' }), 'Order written off', '9.50 · walked out'],
    [ev('order.age_verified', { minimumAge: 18, method: 'id_document' }), 'Age checked', '18+ · id_document'],
    [ev('register.opened', { openingFloatMinor: 10000 }), 'Register opened', '100.00'],
    [ev('register.closed', { countedMinor: 9500 }), 'Register closed', '95.00'],
    [ev('config.updated', { keys: ['tips.on', 'catalog'], values: [{ key: 'tips.on', before: null, after: 'true' }] }), 'Settings changed', 'tips.on — → true, catalog'],
    [ev('config.updated', { keys: ['a'], values: [{ key: 'a', before: 'x', after: '' }] }), 'Settings changed', 'a x → —'],
    [ev('catalog.updated', { brand: 'main' }), 'Menu updated', 'main'],
    [ev('device.renamed', { previousName: 'Till 1', name: 'Bar' }), 'Device renamed', 'Till 1 · Bar'],
    [ev('device.started', { appVersion: '0.7.0' }), 'Program started', '0.7.0'],
    [ev('shelf_label.bound', { code: 'A1', itemId: 'i2', previous: { brand: 'main', itemId: 'i1' } }), 'Shelf label linked', 'A1 · i2 · ← i1'],
    [ev('price_label.printed', { how: 'printed', sheet: 'A4', labels: [] }), 'Price labels printed', '0 · A4'],
    [ev('price_label.printed', { how: 'marked', sheet: 'A4', labels: [] }), 'Price labels printed', '0 · marked'],
    [ev('external_order.received', { platform: 'wolt', displayCode: 'W-12' }), 'Platform order received', 'wolt · W-12'],
    [ev('order.closed', {}), 'Order closed', null],
    [['made.up_kind', '{"reason":"x"}'], 'made.up_kind', null],
    [['order.voided', '{oops'], 'Order voided', null],
    // A payload short of a member its record requires shows the label, not a broken list.
    [['return.applied', '{"reason":"x"}'], 'Items returned', null],
  ])('%j', ([type, payload], label, detail) => {
    const line = eventLine(type, payload, t, words);
    expect([line.label, line.detail]).toEqual([label, detail]);
  });

  it('carries the approver and the line it is about', () => {
    const [type, payload] = ev('item.comped', { orderItemId: 'l1', approvedByStaffId: 'mia', amountMinor: 450, reason: 'late' });
    expect(eventLine(type, payload, t, words)).toEqual({ label: 'Item comped', detail: '4.50 · late', approvedByStaffId: 'mia', orderItemId: 'l1' });
    expect(eventLine(...ev('order.closed', {}), t, words)).toMatchObject({ approvedByStaffId: null, orderItemId: null });
  });

  it('names a type by its text, else by itself', () => {
    expect([kindName('order.voided', t), kindName('made.up_kind', t)]).toEqual(['Order voided', 'made.up_kind']);
  });
});
