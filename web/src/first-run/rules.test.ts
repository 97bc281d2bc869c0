import { describe, expect, it } from 'vitest';
import type { Answers } from './answers';
import { applyAnswers, venueZone, type Part, type VenueNow } from './apply';
import { settingEntry } from '../platform/settings';
import { hoursProblems, weekOf } from './hours';
import { choosePreset } from './presets';
import { progressOf, stepAfter, stepsFor } from './steps';
import { readVatPercent, vatPayerOf } from './vat';

const venue: VenueNow = {
  timezone: 'Europe/Paris',
  uiLanguage: 'en',
  catalogLanguage: 'fr-FR',
  catalogLanguages: null,
  locale: null,
  orderNoteSet: false,
  tipsSet: false,
  activeStaff: 0,
  printerIds: [],
};

const settingsOf = (answers: Answers, now: VenueNow = venue) =>
  Object.fromEntries(((applyAnswers(answers, undefined, now).parts.find((p) => p.part === 'settings') as Extract<Part, { part: 'settings' }>)?.entries ?? []).map(([key, value]) => settingEntry(key, value)));

describe('the steps follow the answers', () => {
  it.each<[string, Answers, object, string[]]>([
    ['nothing yet', {}, {}, ['tables', 'kitchen', 'coursing', 'identity', 'hours', 'printer', 'manager']],
    ['a shop drops tables and coursing', choosePreset({}, 'shop'), {}, ['kitchen', 'identity', 'hours', 'printer', 'manager']],
    ['no kitchen drops coursing', { orderTypes: ['dine_in'], kitchen: false }, {}, ['tables', 'kitchen', 'identity', 'hours', 'printer', 'manager']],
    ['take away only drops tables and coursing', { orderTypes: ['take_away', 'delivery'] }, {}, ['kitchen', 'identity', 'hours', 'printer', 'manager']],
    ['someone already writes staff', {}, { hasStaffWriter: true }, ['tables', 'kitchen', 'coursing', 'identity', 'hours', 'printer']],
    ['a back office', { backoffice: 'connected' }, {}, ['tables', 'kitchen', 'coursing', 'printer']],
    ['an Android master', {}, { androidMaster: true }, ['tables', 'kitchen', 'coursing', 'identity', 'hours', 'printer', 'manager', 'backup']],
  ])('%s', (_, answers, context, questions) => {
    expect(stepsFor(answers, context)).toEqual(['welcome', 'preset', 'order_types', ...questions, 'summary']);
  });

  it('moves on through the recomputed list and counts the questions only', () => {
    const shop = choosePreset({}, 'shop');
    expect(stepAfter('order_types', shop)).toBe('kitchen');
    expect(stepAfter('kitchen', { kitchen: false })).toBe('identity');
    expect(stepAfter('printer', {}, { hasStaffWriter: true })).toBe('summary');
    expect(progressOf('kitchen', stepsFor(shop))).toEqual({ index: 3, total: 7 });
    expect(progressOf('welcome', stepsFor(shop))).toBeNull();
  });
});

describe('presets', () => {
  it.each<[string, Answers, Answers['preset'], Answers]>([
    ['restaurant', {}, 'restaurant', { preset: 'restaurant', orderTypes: ['dine_in', 'take_away'], tables: true, kitchen: true }],
    ['café or bar', {}, 'cafe_bar', { preset: 'cafe_bar', orderTypes: ['dine_in', 'take_away'], tables: false, kitchen: true }],
    ['shop', {}, 'shop', { preset: 'shop', orderTypes: ['take_away'], tables: false, kitchen: false }],
    ['something else', {}, 'other', { preset: 'other' }],
    ['earlier answers beat a preset', { tables: false, kitchen: false }, 'restaurant',
      { preset: 'restaurant', orderTypes: ['dine_in', 'take_away'], tables: false, kitchen: false }],
    ['a second preset keeps what the first laid', choosePreset({}, 'shop'), 'restaurant',
      { preset: 'restaurant', orderTypes: ['take_away'], tables: false, kitchen: false }],
  ])('%s', (_, before, preset, after) => {
    expect(choosePreset(before, preset!)).toEqual(after);
  });
});

describe('the VAT rate', () => {
  it.each<[string, number | null | 'refused']>([
    ['', null], ['  ', null], ['0', 0], ['10', 1000], ['20', 2000], ['5,5', 550], ['12.345', 1235], ['1.005', 101],
    ['100', 10000], ['100.0', 10000], ['100.5', 'refused'], ['100.001', 'refused'], ['101', 'refused'],
    ['-1', 'refused'], ['1e2', 'refused'], ['ten', 'refused'],
  ])('%j', (typed, expected) => {
    const read = readVatPercent(typed);
    expect(read.ok ? read.bp : 'refused').toBe(expected);
  });
  it('the VAT payer tick follows the rate until it is ticked by hand', () => {
    expect([vatPayerOf(1000, null), vatPayerOf(0, null), vatPayerOf(null, null), vatPayerOf(1000, false), vatPayerOf(0, true)])
      .toEqual([true, false, false, false, true]);
  });
});

describe('hours', () => {
  it('builds the week from the choice and checks it', () => {
    expect(weekOf({ kind: 'same', open: '09:00', close: '22:00' })).toHaveLength(7);
    const split = weekOf({ kind: 'split', weekdays: { open: '09:00', close: '22:00' }, weekend: { open: '10:00', close: '23:00' } });
    expect(split[4]).toEqual({ day: 4, open: '09:00', close: '22:00' });
    expect(split[5]).toEqual({ day: 5, open: '10:00', close: '23:00' });
    expect(weekOf({ kind: 'later' })).toEqual([]);
    expect(hoursProblems({ kind: 'same', open: '18:00', close: '02:00' })).toEqual([]);
    expect(hoursProblems({ kind: 'same', open: '09:00', close: '09:00' })).toEqual([
      'A day cannot open and close at the same minute', 'Opening hours need at least one day the venue is open']);
    expect(hoursProblems({ kind: 'same', open: '9:00', close: '22:00' })).toContain('Opening hours need times as HH:MM');
  });
});

describe('applying the answers', () => {
  const newcomer: Answers = {
    ...choosePreset({}, 'restaurant'), stationName: 'Kitchen', coursing: false, venueName: ' Chez Test ', country: 'FR',
    currency: 'EUR', vatRateBp: 1000, vatPayer: true, hours: weekOf({ kind: 'same', open: '09:00', close: '22:00' }),
    printer: null, manager: { name: ' Ana ', pinHash: 'f'.repeat(64) },
  };

  it('writes the newcomer run in its order', () => {
    const plan = applyAnswers(newcomer, undefined, venue);
    expect(plan.parts.map((p) => p.part)).toEqual(['identity', 'settings', 'tips', 'catalog', 'manager', 'roles']);
    expect(plan.parts[0]).toEqual({ part: 'identity', members: {
      venueName: 'Chez Test', timezone: 'Europe/Paris', currency: 'EUR', country: 'FR', vatRateBp: 1000,
      legalEntity: { vatPayer: true }, openingHours: newcomer.hours } });
    expect(settingsOf(newcomer)).toEqual({
      'service.manualOrderTypes': '["dine_in","take_away"]', 'floor.enabled': 'true', 'floor.tableService': 'true',
      'stations.enabled': 'true', 'coursing.enabled': 'false', 'catalog.languages': '["fr-FR"]',
      locale: '{"uiLanguage":"en"}', stations: '[{"id":"kitchen","name":"Kitchen","output":"both"}]' });
    expect(plan.parts[2]).toEqual({ part: 'tips', entries: [['payments.tips', { enabled: true }]] });
    expect(plan.parts[3]).toEqual({ part: 'catalog', shape: 'restaurant' });
    expect(plan.parts[4]).toEqual({ part: 'manager', name: 'Ana', pinHash: 'f'.repeat(64) });
    expect(plan.parts[5]).toMatchObject({ part: 'roles', defaultBundle: 'standard', entries: [
      { role: 'owner', bundle: 'full' }, { role: 'manager', bundle: 'full' }, { role: 'cashier', bundle: 'standard' }] });
  });

  it.each<[string, Answers, VenueNow, Record<string, string | undefined>]>([
    ['three types store "[]"', { orderTypes: ['delivery', 'take_away', 'dine_in'] }, venue, { 'service.manualOrderTypes': '[]' }],
    ['types in their stored order', { orderTypes: ['delivery', 'dine_in'] }, venue, { 'service.manualOrderTypes': '["dine_in","delivery"]' }],
    ['coursing without a kitchen is not written', { kitchen: false, coursing: true }, venue, { 'coursing.enabled': undefined, 'stations.enabled': 'false' }],
    ['a blank kitchen name writes no station', { kitchen: true, stationName: '  ' }, venue, { stations: undefined }],
    ['a shop without an order-note setting', choosePreset({}, 'shop'), venue, { 'orders.orderNote': 'false' }],
    ['a shop with one', choosePreset({}, 'shop'), { ...venue, orderNoteSet: true }, { 'orders.orderNote': undefined }],
    ['languages and a locale already there stay', {}, { ...venue, catalogLanguages: ['de-DE'], locale: { uiLanguage: 'de', weekStart: 'mon' } },
      { 'catalog.languages': undefined, locale: undefined }],
    ['a locale without a language keeps its members', {}, { ...venue, locale: { weekStart: 'sun' } }, { locale: '{"weekStart":"sun","uiLanguage":"en"}' }],
  ])('%s', (_, answers, now, expected) => {
    const entries = settingsOf(answers, now);
    for (const [key, text] of Object.entries(expected)) expect(entries[key]).toBe(text);
  });

  it('tips: written while nobody works here, a note once someone does, nothing for "something else"', () => {
    expect(applyAnswers(choosePreset({}, 'shop'), undefined, venue).parts.find((p) => p.part === 'tips'))
      .toEqual({ part: 'tips', entries: [['payments.tips', { enabled: false }]] });
    const staffed = applyAnswers(choosePreset({}, 'cafe_bar'), undefined, { ...venue, activeStaff: null });
    expect(staffed.parts.some((p) => p.part === 'tips')).toBe(false);
    expect(staffed.notices).toHaveLength(1);
    expect(applyAnswers(choosePreset({}, 'other'), undefined, venue).parts.some((p) => p.part === 'tips')).toBe(false);
    expect(applyAnswers(choosePreset({}, 'restaurant'), undefined, { ...venue, tipsSet: true }).parts.some((p) => p.part === 'tips')).toBe(false);
  });

  it.each([
    ['restaurant', 'restaurant'], ['cafe_bar', 'restaurant'], ['shop', 'retail'], ['other', null],
  ] as const)('the %s preset gives its brands the %s catalog shape', (preset, shape) => {
    const catalog = applyAnswers(choosePreset({}, preset), undefined, venue).parts.find((p) => p.part === 'catalog');
    expect(catalog).toEqual(shape === null ? undefined : { part: 'catalog', shape });
  });

  it('"Try again" plans only the parts that failed', () => {
    const again = applyAnswers(newcomer, ['roles'], venue);
    expect(again.parts.map((p) => p.part)).toEqual(['roles']);
    expect(again.notices).toEqual([]);
  });

  it('a back office connected keeps the identity to itself', () => {
    const plan = applyAnswers({ ...newcomer, backoffice: 'connected' }, undefined, { ...venue, activeStaff: 2 });
    expect(plan.parts.map((p) => p.part)).toEqual(['settings', 'manager', 'roles']);
    expect(plan.notices).toEqual([]);
  });

  it('a printer already listed is not added twice', () => {
    const printer = { id: 'usb-04b8-0202', name: 'TM-T20', transport: 'usb' as const };
    expect(applyAnswers({ printer }, undefined, venue).parts.find((p) => p.part === 'printer'))
      .toEqual({ part: 'printer', printer: { ...printer, roles: ['receipt'] } });
    expect(applyAnswers({ printer }, undefined, { ...venue, printerIds: [printer.id] }).parts.some((p) => p.part === 'printer')).toBe(false);
  });
});

describe("the venue's time zone", () => {
  it.each([
    ['a UK venue on a machine that says UTC', 'GB', 'Etc/UTC', 'Europe/London'],
    ['a UK venue on a machine set to another country', 'GB', 'Europe/Paris', 'Europe/London'],
    ['a country of several zones keeps the machine\'s', 'US', 'America/Chicago', 'America/Chicago'],
    ['no country, a regional machine zone', undefined, 'Europe/Berlin', 'Europe/Berlin'],
    ['no country and a machine on UTC: nothing written', undefined, 'Etc/UTC', undefined],
    ['a lower-case country', ' gb ', null, 'Europe/London'],
  ])('%s', (_, country, machine, zone) => {
    expect(venueZone(country, machine)).toBe(zone);
    const members = applyAnswers({ venueName: 'X', ...(country ? { country } : {}) }, undefined, { ...venue, timezone: machine }).parts[0];
    expect(members).toMatchObject({ part: 'identity' });
    expect(members?.part === 'identity' ? members.members.timezone : null).toBe(zone);
  });
});
