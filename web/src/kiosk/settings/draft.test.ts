import { describe, expect, it } from 'vitest';

import type { SettingsRead } from '../../generated/records';
import { catalog } from '../fixtures';
import { settingEntry } from '../../platform/settings';
import {
  checkMaintenanceCode, closedDays, finderMatches, kioskDraftProblems, kioskMenuRows, kioskSettingsWrites, kioskShownItems, moved, readKioskSettings,
  type KioskSettingsDraft,
} from './draft';

const t = (key: string) => key.replace(/^.*\.problem_/, '');
const draft = (over: Partial<KioskSettingsDraft> = {}, read: SettingsRead = {}): KioskSettingsDraft => ({ ...readKioskSettings(read), ...over });
const problems = (d: KioskSettingsDraft, manualKinds: string[] = ['dine_in', 'take_away']) => kioskDraftProblems(d, { manualKinds }, t);
const written = (d: KioskSettingsDraft) => Object.fromEntries(kioskSettingsWrites(d).map(([key, value]) => settingEntry(key, value)));

describe('the kiosk settings draft', () => {
  it('reads the engine answers with their defaults, and a list naming no kiosk type as both', () => {
    const d = readKioskSettings({ 'kiosk.orderTypes': ['delivery'], 'kiosk.maxOpenUnpaid': 7 });
    expect(d).toMatchObject({ orderTypes: ['dine_in', 'take_away'], cap: '7', idle: '90', warning: { enabled: true, seconds: 10 }, payment: 'counter', tileSize: 'large' });
    expect(readKioskSettings({ 'kiosk.orderTypes': ['take_away'] }).orderTypes).toEqual(['take_away']);
  });

  it.each([
    ['nothing wrong', {}, ['dine_in', 'take_away'], []],
    ['no sold type ticked', { orderTypes: [] }, ['dine_in', 'take_away'], ['no_kind']],
    ['no type ticked where neither is sold by hand', { orderTypes: [] }, ['delivery'], []],
    ['a cap of 0', { cap: '0' }, undefined, ['cap']],
    ['a cap left empty', { cap: '' }, undefined, ['cap']],
    ['an idle time of 15', { idle: '15' }, undefined, ['idle']],
    ['an idle time of 901', { idle: '901' }, undefined, ['idle']],
    ['a countdown as long as the idle time', { idle: '15', warning: { enabled: true, seconds: 15 } }, undefined, ['idle', 'idle_warning']],
    ['a countdown as long as a valid idle time', { idle: '30', warning: { enabled: true, seconds: 30 } }, undefined, ['idle_warning']],
    ['a long countdown switched off', { idle: '30', warning: { enabled: false, seconds: 60 } }, undefined, []],
    ['only collections with none', { collectionsOnly: true }, undefined, ['collections']],
    ['a collection titled in blanks', { collections: [{ id: 'c', title: { en: '  ' }, items: ['main/water'] }] }, undefined, ['collections']],
    ['hours opening and closing at one minute', { hours: [{ day: 1, open: '10:00', close: '10:00' }] }, undefined,
      ['hours', 'A day cannot open and close at the same minute', 'Opening hours need at least one day the venue is open']],
    ['an hour left unfilled beside a good one', { hours: [{ day: 1, open: '', close: '12:00' }, { day: 2, open: '09:00', close: '12:00' }] }, undefined,
      ['hours', 'Opening hours need times as HH:MM']],
  ] as const)('lists the problems: %s', (_, over, kinds, expected) => {
    expect(problems(draft(over as Partial<KioskSettingsDraft>), kinds ? [...kinds] : undefined)).toEqual(expected);
  });

  it('writes every value in one call, numbers as decimal text, a stored "kiosk" payment left alone', () => {
    const out = written(draft({ cap: '07', idle: '120', attractText: { en: ' Hello ', de: '  ' } }));
    expect(out).toMatchObject({ 'kiosk.payment': 'counter', 'kiosk.maxOpenUnpaid': '7', 'kiosk.idleSeconds': '120', 'kiosk.orderTypes': '["dine_in","take_away"]', 'kiosk.attractText': '{"en":"Hello"}' });
    expect(kioskSettingsWrites(draft({ payment: 'kiosk' })).map(([key]) => key)).not.toContain('kiosk.payment');
    expect(kioskSettingsWrites(draft()).map(([key]) => key)[1]).toBe('kiosk.orderTypes');
    // The hours are written valid and sorted, by day and then opening time.
    const hours = [{ day: 3, open: '18:00', close: '22:00' }, { day: 1, open: '12:00', close: '15:00' }, { day: 1, open: '09:00', close: '11:00' }];
    expect(JSON.parse(written(draft({ hours }))['kiosk.hours']!)).toEqual([hours[2], hours[1], hours[0]]);
  });
});

describe('the maintenance code check', () => {
  it.each([
    ['', '', false, null],
    ['12345', '12345', false, 'length'],
    ['123456', '12345', false, null],
    ['123456', '123457', false, 'mismatch'],
    ['1234567', '123456', false, null],
    ['123456', '123456', true, null],
    ['12345678', '12345678', true, null],
  ] as const)('%s and %s', (code, again, ok, problem) => {
    expect(checkMaintenanceCode(code, again)).toEqual({ ok, problem });
  });
});

describe('the menu rows', () => {
  it('lists every section depth first, counting the items a kiosk shows and those kept for the counter', () => {
    const rows = kioskMenuRows(catalog(), { categories: [], items: [] });
    expect(rows.map((r) => [r.key, r.depth, r.items.length, r.withheld, r.underHidden])).toEqual([
      ['main/food', 0, 1, 1, false],
      ['main/sides', 1, 1, 0, false],
      ['main/drinks', 0, 1, 0, false],
      ['main/sweets', 0, 1, 0, false],
    ]);
  });

  it('marks the rows below a hidden one as hidden with it', () => {
    const rows = kioskMenuRows(catalog(), { categories: ['main/food'], items: [] });
    expect(rows.filter((r) => r.underHidden).map((r) => r.key)).toEqual(['main/sides']);
  });
});

describe('the menu editor rules', () => {
  const rows = kioskMenuRows(catalog(), { categories: [], items: [] });
  const name = (i: { name: unknown }) => String(typeof i.name === 'string' ? i.name : (i.name as Record<string, string>).en);

  it('offers in the finder only items a guest would see, matched in any case, not chosen yet, at most 8', () => {
    const shown = kioskShownItems(rows, { categories: [], items: [] });
    expect(finderMatches(shown, ' R ', [], name).map((i) => i.key)).toEqual(['main/burger', 'main/fries', 'main/water']);
    expect(finderMatches(shown, 'r', ['main/fries'], name).map((i) => i.key)).toEqual(['main/burger', 'main/water']);
    expect(finderMatches(shown, '  ', [], name)).toEqual([]);
    // Hiding a top-level category takes its nested rows' items out of the finder too.
    const hidden = { categories: ['main/food'], items: ['main/water'] };
    expect(kioskShownItems(kioskMenuRows(catalog(), hidden), hidden).map((i) => i.key)).toEqual(['main/cake']);
    const many = Array.from({ length: 12 }, (_, k) => ({ key: `b/i${k}`, name: `Item ${k}` }));
    expect(finderMatches(many, 'item', [], name)).toHaveLength(8);
  });

  it('moves an entry one place, and leaves the list as it was at either end', () => {
    expect(moved(['a', 'b', 'c'], 2, -1)).toEqual(['a', 'c', 'b']);
    expect(moved(['a', 'b', 'c'], 0, 1)).toEqual(['b', 'a', 'c']);
    expect(moved(['a', 'b', 'c'], 0, -1)).toEqual(['a', 'b', 'c']);
    expect(moved(['a', 'b', 'c'], 2, 1)).toEqual(['a', 'b', 'c']);
  });

  it('names the days the hours never open, in the week the venue starts on', () => {
    const week = [0, 1, 2, 3, 4].map((day) => ({ day, open: '09:00', close: '17:00' }));
    expect(closedDays(week, 'mon')).toEqual([5, 6]);
    expect(closedDays(week, 'sun')).toEqual([6, 5]);
    expect(closedDays([{ day: 2, open: '09:00', close: '09:00' }, ...week.slice(0, 2)], null)).toEqual([2, 3, 4, 5, 6]);
  });
});
