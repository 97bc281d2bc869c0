import { beforeEach, describe, expect, it } from 'vitest';

import { translate } from '../i18n/i18n';
import { searchSettings } from './navigation';
import { barStatus, dirtySections, resetSectionStore, sectionStore, unsavedText } from '../ui/settings-sections';
import { landing, navigationFor, searchEntries } from './tabs';

const t = (key: string, values?: Record<string, unknown>) => translate(key, values);
const holding = (...held: string[]) => (opens: readonly string[]) => opens.some((p) => held.includes(p));
const tabsOf = (groups: { label: string; items: { id: string; label: string }[] }[]) => groups.map((g) => [g.label, g.items.map((i) => i.label)]);

describe('the settings board by permission', () => {
  it.each<[string, string[], boolean, [string, string[]][]]>([
    ['an owner on the master', ['venue.write', 'sales.write', 'terminal.write'], true, [
      ['Venue', ['Business details', 'Hours', 'Formats', 'Shifts', 'Time clock', 'Floor', 'Orders', 'Kiosk', 'Modules']], ['Sales', ['Payments', 'Charges & discounts']],
      ['Guests', ['Reservations', 'Pre-orders', 'Customers', 'Loyalty', 'Email']], ['Stock', ['Inventory', 'Purchasing', 'Costing', 'Supply']], ['Appearance', ['Skin']], ['This device', ['Preferences']], ['This install', ['About']]]],
    ['sales.write without venue.write', ['sales.write', 'terminal.write'], true, [
      ['Venue', ['Shifts']], ['Sales', ['Payments', 'Charges & discounts']], ['This device', ['Preferences']], ['This install', ['About']]]],
    ['neither venue.write nor sales.write', ['order.write', 'terminal.write'], true, [['Venue', ['Shifts']], ['This device', ['Preferences']], ['This install', ['About']]]],
    ['hardware and staff', ['hardware.write', 'staff.write'], true, [
      ['Venue', ['Staff']], ['Printing', ['Printers', 'Documents']], ['Hardware', ['Stations', 'Displays', 'Scanning', 'Scale']], ['This device', ['Preferences']], ['This install', ['About']]]],
    ['an owner on a terminal', ['venue.write', 'sales.write'], false, [['This device', ['Preferences']], ['This install', ['About']]]],
  ])('%s', (_who, held, master, board) => {
    expect(tabsOf(navigationFor(holding(...held), master, t).board)).toEqual(board);
  });

  it('a deep link lands on a tab the person may open, the first tab otherwise, and names a page this build lacks', () => {
    const cashier = navigationFor(holding('order.write'), true, t);
    const owner = navigationFor(() => true, true, t);
    expect([landing(cashier, 'payments'), landing(cashier, 'charges'), landing(cashier, 'about'), landing(cashier, 'home')])
      .toEqual([{ tab: 'device' }, { tab: 'device' }, { tab: 'about' }, { tab: 'home' }]);
    expect([landing(owner, 'charges'), landing(owner, 'payments'), landing(owner, 'floor'), landing(owner, 'kiosk'), landing(owner, 'prices'), landing(owner, 'drawer'), landing(owner, 'nonsense')])
      .toEqual([{ tab: 'charges' }, { tab: 'payments' }, { tab: 'floor' }, { tab: 'kiosk' }, { notInBuild: 'prices' }, { tab: 'printers' }, { tab: 'catalog' }]);
  });
});

describe('the settings search over this build\'s pages', () => {
  const owner = navigationFor(() => true, true, t);
  const search = (query: string) => searchSettings(owner.board, query, searchEntries(t), new Set());
  it('"rounding" opens Formats at the cash-rounding field; one letter lists nothing', () => {
    expect(search('rounding')[0]).toMatchObject({ page: 'locale', matched: 'field', field: 'Cash rounding' });
    expect(search('r')).toEqual([]);
    expect(search(' s ')).toEqual([]);
  });
  it.each(['handheld', 'phone', 'tablet'])('"%s" finds where the handheld layout is told of', (query) => {
    expect(search(query)[0]).toMatchObject({ page: 'devices', field: 'Handheld layout for phones and small tablets' });
  });
  it('a tab label ranks above a field; the index holds no page this build lacks', () => {
    expect(search('skin').map((r) => [r.page, r.matched])[0]).toEqual(['appearance', 'label']);
    expect(search('tips').map((r) => r.page)).toEqual(['payments']);
    expect(search('lock screen')).toEqual([]);
    expect(searchEntries(t).every((e) => !e.text.startsWith('corvanto.'))).toBe(true);
  });
  it.each([
    ['passphrase', ['backup'], 'Passphrase'],
    ['maintenance', ['kiosk', 'data'], 'Maintenance code'],
    ['why are you', ['data'], 'Why are you doing this now?'],
    ['approved by', ['data', 'backup'], 'Approved by'],
  ])('"%s" finds its field first: %j', (query, pages, field) => {
    const found = search(query);
    expect(found.map((r) => r.page)).toEqual(pages);
    expect(found[0]).toMatchObject({ matched: 'field', field });
  });
});

describe('the save bar and the unsaved-changes dialog', () => {
  beforeEach(resetSectionStore);
  it('combine the shown tab\'s sections, its own id first', () => {
    sectionStore.setActiveTab('identity');
    sectionStore.report('identity.vat', true, ['the rate is missing'], 'VAT');
    sectionStore.report('identity', false, [], 'Business details');
    sectionStore.report('charges', true, []);
    sectionStore.report('identityx', true, ['not this tab']);
    expect(barStatus(sectionStore.get())).toEqual({ dirty: true, problems: ['the rate is missing'], label: 'Business details', saving: false, error: null });
    sectionStore.setActiveTab('locale');
    expect(barStatus(sectionStore.get())).toBeNull();
  });
  it('a report keeps the label it had, and unregistering drops the status', () => {
    sectionStore.report('charges', false, [], 'Charges & discounts');
    sectionStore.report('charges', true, []);
    expect(dirtySections()).toEqual([{ id: 'charges', label: 'Charges & discounts', problems: [] }]);
    sectionStore.unregister('charges');
    expect(dirtySections()).toEqual([]);
  });
  it.each<[string, [string, string | undefined, string[]][], string]>([
    ['edited charges', [['charges', 'Charges & discounts', []]],
      'Charges & discounts has unsaved changes. Save them so every terminal gets them, or discard them.'],
    ['a section without a label, with a problem', [['x', undefined, ['"Service" needs a rate between 0 and 100%']]],
      'This page has unsaved changes, but they can\'t be saved yet: "Service" needs a rate between 0 and 100%. Fix that first, or discard the changes.'],
  ])('%s', (_case, reports, sentence) => {
    for (const [id, label, problems] of reports) sectionStore.report(id, true, problems, label);
    expect(unsavedText(dirtySections(), t)).toBe(sentence);
  });
});
