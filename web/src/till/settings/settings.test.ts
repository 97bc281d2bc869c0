import { describe, expect, it } from 'vitest';

import { DEFAULT_NOTE_BLOCKS, defaultOrderSettings, defaultReasonBlocks, readOrderSettings, ORDER_SETTING_KEYS } from '../../order/order-settings';
import { firstTable, readFloorPlan, tableChoices, tableServiceUsable } from '../../tables/floor-plan';
import { adjustSettingsOf } from '../../order/adjust-settings';

describe('order settings', () => {
  it('has 23 keys, and every default when nothing is stored', () => {
    expect(new Set(ORDER_SETTING_KEYS).size).toBe(23);
    expect(defaultOrderSettings).toEqual({
      manualOrderTypes: ['dine_in', 'take_away', 'delivery'], defaultType: 'dine_in', askCustomerName: true, askGuestCount: true,
      catalogView: 'cards', showItemPhotos: true, showAllergenChips: true, itemSort: 'menu', typeChangePrices: 'ask',
      coursingEnabled: false, courseNames: null, showItemCode: true, detailsAllergens: true, detailsStock: true, detailsProduct: true,
      orderNote: true, noteBlocks: DEFAULT_NOTE_BLOCKS, reasonBlocks: { void: defaultReasonBlocks('void'), comp: defaultReasonBlocks('comp'),
        discount: defaultReasonBlocks('discount'), refund: defaultReasonBlocks('refund') },
      voidThresholdMinor: null, compThresholdMinor: null, discountThresholdMinor: null, voidFiredAlways: false, returnsWindowDays: 30,
    });
    expect(DEFAULT_NOTE_BLOCKS.some((b) => 'key' in b && b.key === 'rush')).toBe(false);
  });

  it('takes each setting as the engine read it, with its default where none was answered', () => {
    type Case = [string, Parameters<typeof readOrderSettings>[0], Partial<ReturnType<typeof readOrderSettings>>];
    const cases: Case[] = [
      ['"[]" is every type', { 'service.manualOrderTypes': [] }, { manualOrderTypes: ['dine_in', 'take_away', 'delivery'] }],
      ['unknown types are every type', { 'service.manualOrderTypes': ['kiosk'] }, { manualOrderTypes: ['dine_in', 'take_away', 'delivery'] }],
      ['types keep the fixed order', { 'service.manualOrderTypes': ['delivery', 'dine_in'] }, { manualOrderTypes: ['dine_in', 'delivery'], defaultType: 'dine_in' }],
      ['an unticked default falls to the first type', { 'service.manualOrderTypes': ['take_away', 'delivery'], 'orders.defaultType': 'dine_in' }, { defaultType: 'take_away' }],
      ['none read', { 'service.manualOrderTypes': null }, { manualOrderTypes: ['dine_in', 'take_away', 'delivery'] }],
      ['switches on unless answered off', { 'service.askCustomerName': null, 'orders.askGuestCount': false }, { askCustomerName: true, askGuestCount: false }],
      ['coursing on only when answered on', { 'coursing.enabled': null }, { coursingEnabled: false }],
      ['an unknown view is cards', { 'orders.catalogView': 'grid' }, { catalogView: 'cards' }],
      ['a blank course name gives the defaults', { 'coursing.names': ['Soup', ' '] }, { courseNames: null }],
      ['course names trimmed, nine at most', { 'coursing.names': [' A ', ...'BCDEFGHIJK'] }, { courseNames: ['A', ...'BCDEFGHI'] }],
      // Stored ["Soup", 5]: the engine reads the texts of the list, so the venue's one name holds (the page used to fall back to the defaults).
      ['the course names the engine read', { 'coursing.names': ['Soup'] }, { courseNames: ['Soup'] }],
      ['thresholds: never, always', { 'approvals.voidThresholdMinor': null, 'approvals.compThresholdMinor': 0 }, { voidThresholdMinor: null, compThresholdMinor: 0 }],
      // A blank stored text: the engine asks a signature for every fired void, so the tab shows it on.
      ['fired voids as the engine reads them', { 'approvals.voidFiredAlways': true }, { voidFiredAlways: true }],
      ['the return window as the engine reads it', { 'returns.windowDays': 14 }, { returnsWindowDays: 14 }],
      ['note buttons: known keys, own texts trimmed and cut, others dropped',
        { 'orders.noteBlocks': [{ key: 'rush' }, { key: 'nope' }, { text: `  ${'x'.repeat(40)} ` }, { text: '  ' }] },
        { noteBlocks: [{ key: 'rush' }, { text: 'x'.repeat(32) }] }],
      ['an empty stored list of note buttons stays empty', { 'orders.noteBlocks': [] }, { noteBlocks: [] }],
      ['a reason kind the engine read no list of takes its defaults', { 'orders.reasonBlocks': { void: [{ text: 'Cold' }], comp: null } },
        { reasonBlocks: { void: [{ text: 'Cold' }], comp: defaultReasonBlocks('comp'), discount: defaultReasonBlocks('discount'), refund: defaultReasonBlocks('refund') } }],
    ];
    for (const [what, stored, expected] of cases) expect(readOrderSettings(stored), what).toMatchObject(expected);
  });
});

describe('floor plan, lenient', () => {
  const tables = (list: object[]) => JSON.stringify(list);

  it('is on with tables and no switch, off without either, and table service follows it', () => {
    const cases: [string, Parameters<typeof readFloorPlan>[0], boolean, boolean][] = [
      ['nothing stored', {}, false, false],
      ['tables, no switch', { tables: tables([{ id: 't-1' }]) }, true, true],
      ['switched off', { tables: tables([{ id: 't-1' }]), 'floor.enabled': 'false' }, false, false],
      ['table service off', { tables: tables([{ id: 't-1' }]), 'floor.tableService': 'false' }, true, false],
      ['unreadable tables', { tables: '[oops', 'floor.enabled': 'true' }, true, true],
    ];
    for (const [what, stored, enabled, tableService] of cases) {
      const plan = readFloorPlan(stored);
      expect([plan.enabled, plan.tableService], what).toEqual([enabled, tableService]);
    }
  });

  it('places tables lacking a coordinate on their zone grid, the eighth at the start of the second row', () => {
    const plan = readFloorPlan({ tables: tables(Array.from({ length: 8 }, (_, i) => ({ id: `t-${i + 1}`, zone: 'z' }))) });
    expect(plan.tables.map((t) => [t.x, t.y])[7]).toEqual([4, 16]);
    expect(plan.tables[1]).toMatchObject({ x: 17, y: 4, w: 10, h: 9 });
  });

  it('offers tables only while table service is usable, grouped under their zones', () => {
    const plan = readFloorPlan({
      zones: JSON.stringify([{ id: 'terrace', name: 'Terrace' }, { id: 'hall', name: 'Hall' }]),
      tables: tables([{ id: 't-9', zone: 'hall' }, { id: 't-2', zone: 'terrace' }, { id: 'bar', zone: 'gone' }, { id: 't-5', zone: 'hall', active: false }]),
    });
    expect(tableServiceUsable(plan, ['dine_in'])).toBe(true);
    expect(tableServiceUsable(plan, ['take_away'])).toBe(false);
    expect(tableServiceUsable({ ...plan, tables: plan.tables.map((t) => ({ ...t, active: false })) }, ['dine_in'])).toBe(false);
    const groups = tableChoices(plan, ['dine_in', 'take_away']);
    expect(groups.map((g) => [g.zone?.name ?? null, g.tables.map((t) => t.id)])).toEqual([['Terrace', ['t-2']], ['Hall', ['t-9']], [null, ['bar']]]);
    expect(firstTable(groups)).toBe('t-2');
    expect(tableChoices(plan, ['take_away'])).toEqual([]);
  });
});

describe('the adjustment dialogs\' settings', () => {
  // The engine knows no fiscal path "epson" and answers none for it, where the page once kept any
  // such name: the split screen then asked for a fiscal step the till never takes.
  it('take the fiscal path and the price rule as the engine answers them', () => {
    expect(adjustSettingsOf({ 'fiscal.path': null, 'orders.typeChangePrices': 'reprice', 'venue.country': ' GE ' }))
      .toEqual({ reasonBlocks: null, typeChangePrices: 'reprice', country: 'GE', fiscalPath: 'none' });
    expect(adjustSettingsOf({ 'fiscal.path': 'manual', 'orders.typeChangePrices': 'always' })).toMatchObject({ fiscalPath: 'manual', typeChangePrices: 'ask' });
  });
});
