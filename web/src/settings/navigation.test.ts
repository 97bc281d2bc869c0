import { describe, expect, it } from 'vitest';
import { buildSettingsNav, moduleHiddenPages, NAVIGATION, readOnlyFor, searchSettings, settingsBoard } from './navigation';

const holding = (...held: string[]) => (opens: readonly string[]) => opens.some((p) => held.includes(p));
const tabsOf = (groups: ReturnType<typeof buildSettingsNav>) => groups.map((g) => [g.label, g.items.map((i) => i.id)]);

const all = new Set(NAVIGATION.map((tab) => tab.id));

describe('settings navigation', () => {
  it('a tab opens read-only for someone without the write permission its row names, and only then', () => {
    expect(readOnlyFor('backoffice', (right) => right === 'backoffice.read')).toBe(true);
    expect(readOnlyFor('backoffice', () => true)).toBe(false);
    expect(readOnlyFor('locale', () => false)).toBe(false);
  });

  it('a staff writer on another device, with every tab built, sees Staff and the per-device groups only', () => {
    expect(tabsOf(buildSettingsNav({ may: holding('staff.write'), master: false, built: all }))).toEqual([
      ['Venue', ['staff']], ['This device', ['device']], ['This install', ['about']]]);
  });

  it('a module that is off hides its tabs from the board; one without a state hides nothing', () => {
    const hidden = moduleHiddenPages({ timeclock: false, floor: null, kiosk: true });
    expect([...hidden]).toEqual(['timeclock', 'shifts']);
    const board = settingsBoard(buildSettingsNav({ may: () => true, master: true, built: all }), hidden);
    expect(board[0]?.items.map((i) => i.id)).toEqual(['identity', 'hours', 'locale', 'staff', 'floor', 'orders', 'kiosk', 'modules']);
  });
});

describe('settings search', () => {
  const groups = buildSettingsNav({ may: () => true, master: true, built: new Set(['identity', 'hours', 'locale', 'modules', 'payments', 'charges', 'appearance', 'device', 'about']) });
  const entries = [
    { page: 'locale', text: 'Cash rounding', prose: 'Round cash totals to a coin' },
    { page: 'locale', text: 'Round to' },
    { page: 'payments', text: 'Fee', prose: 'A fee rounds to the nearest cent' },
  ];
  it.each<[string, string[]]>([
    ['r', []],
    ['rounding', ['locale']],
    ['round', ['locale', 'payments']],
    ['PAY', ['payments']],
  ])('%j', (query, pages) => {
    expect(searchSettings(groups, query, entries, new Set()).map((r) => r.page)).toEqual(pages);
  });
  it('"rounding" names the field to flash; a label match ranks above a field, a word start above mid-word', () => {
    expect(searchSettings(groups, 'rounding', entries, new Set())[0]).toMatchObject({ page: 'locale', matched: 'field', field: 'Cash rounding', rank: 10 });
    expect(searchSettings(groups, 'ounding', entries, new Set())[0]).toMatchObject({ matched: 'field', field: 'Cash rounding', rank: 11 });
    expect(searchSettings(groups, 'round', entries, new Set())[0]).toMatchObject({ matched: 'field', field: 'Round to', rank: 10 });
    const hours = searchSettings(groups, 'ho', entries, new Set());
    expect(hours[0]).toMatchObject({ page: 'hours', matched: 'label', rank: 0 });
  });
});
