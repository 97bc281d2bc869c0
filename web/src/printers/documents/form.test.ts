import { describe, expect, it } from 'vitest';

import { addProfile, deleteProfile, dueDaysOf, foldedTitle, formOf, listingChoices, problemsOf, sameForm, saveEntries, tickAccount, withChoice, withLayout, withLines, withSwitch, type DocumentsForm } from './form';

// The six texts a save stores, by key.
const storedTexts = (form: DocumentsForm) => Object.fromEntries(saveEntries(form).map(([key, value]) => [key, JSON.stringify(value)]));

// The six values as the engine answers them.
const stored = {
  receipt: { headerLines: ['Chez Test'], locale: 'ka', numbering: { mode: 'local', start: 41 }, printOnClose: false },
  'documents.profiles': [{ id: 'p-wolt', name: 'Wolt' }, { id: 'p-bar', name: 'Bar' }],
  'documents.assign': [{ match: { platform: 'wolt' }, profileId: 'p-wolt' }, { match: { brand: 'pizza', platform: 'wolt' }, profileId: 'p-wolt' }, { match: { channel: 'bar' }, profileId: 'p-bar' }],
  'documents.kitchen': { copies: 2 }, 'documents.bagSlip': null, 'documents.reports': null,
};

describe('the documents form', () => {
  it('takes the engine\'s reading and writes all six values at once, as read', () => {
    const form = formOf(stored);
    expect(form.bagSlip).toEqual({});
    expect(form.reports).toEqual({});
    const entries = saveEntries(form);
    expect(entries.map(([key]) => key)).toEqual(['receipt', 'documents.profiles', 'documents.assign', 'documents.kitchen', 'documents.bagSlip', 'documents.reports']);
    expect(storedTexts(form).receipt).toBe(JSON.stringify(stored.receipt));
    expect(sameForm(form, formOf(stored))).toBe(true);
  });

  it('saves without what the engine could not read, where it once wrote it back as stored', () => {
    // Stored {"footerLines": ["Thanks", 5], "dateFormat": "D/M"}: the engine answers the texts of the
    // footer and no date format, so a save writes a template every printer reads the same.
    const form = formOf({ ...stored, receipt: { footerLines: ['Thanks'] } });
    expect(storedTexts(form).receipt).toBe('{"footerLines":["Thanks"]}');
  });

  it('removes every rule of a deleted profile and none of the others', () => {
    const after = deleteProfile(formOf(stored), 'p-wolt');
    expect(after.profiles.map((p) => p.id)).toEqual(['p-bar']);
    expect(after.assign).toEqual([{ match: { channel: 'bar' }, profileId: 'p-bar' }]);
  });

  it('starts a profile from the default template and refuses to save it unnamed', () => {
    const form = addProfile(formOf(stored), 'p-new');
    expect(form.profiles[2]).toEqual({ id: 'p-new', name: '', headerLines: ['Chez Test'], locale: 'ka' });
    expect(problemsOf(form)).toEqual(['every document profile needs a name \u2014 it appears in the Bill dialog\u2019s picker']);
    form.profiles[2]!.name = 'Delivery';
    expect(problemsOf(form)).toEqual([]);
  });

  it('stores a switch that is off, a choice at its default and no lines as absent, the rest where it stood', () => {
    const form = formOf({ ...stored, 'documents.kitchen': { buzzer: true, copies: 2, timeFormat: '12h' }, 'documents.reports': { signatureLabels: ['Cashier'], noteLines: 2 } });
    const kitchen = withChoice(withSwitch(form.kitchen, 'buzzer', false), 'timeFormat', '24h', '24h');
    const reports = withLines(withChoice(form.reports, 'noteLines', 0, 0), 'signatureLabels', ' \n', true);
    const texts = storedTexts({ ...form, kitchen, reports, bagSlip: withSwitch(form.bagSlip, 'prices', true) });
    expect(texts['documents.kitchen']).toBe('{"copies":2}');
    expect(texts['documents.reports']).toBe('{}');
    expect(texts['documents.bagSlip']).toBe('{"prices":true}');
    // Switched off and on again, the switch keeps its place: the form is as saved.
    const back = { ...form, kitchen: withSwitch(withSwitch(form.kitchen, 'buzzer', false), 'buzzer', true) };
    expect(sameForm(back, form)).toBe(true);
  });

  it('says the Georgian title prints as nothing on a head without its letters', () => {
    const title = 'გაყიდვის ქვითარი';
    expect(foldedTitle(title, 'ascii')).toBeNull();
    expect(foldedTitle(title, 'cp852')).toBeNull();
    expect(foldedTitle(title, 'translit')).toMatch(/^[A-Za-z' ]+$/);
    expect(foldedTitle(title, 'utf8')).toBe(title);
  });
});

describe('a page template\'s layout', () => {
  it('stores the two accounts left ticked, and no key once all three are ticked again', () => {
    const all = ['a1', 'a2', 'a3'];
    const off = tickAccount({ page: 'page' }, all, 'a2', false);
    expect(off).toEqual({ page: 'page', pageLayout: { paymentAccountIds: ['a1', 'a3'] } });
    expect(tickAccount(off, all, 'a2', true)).toEqual({ page: 'page', pageLayout: {} });
  });

  it.each([['14', 14], ['7.9', 7], ['0', undefined], ['-3', undefined], ['soon', undefined], ['', undefined]] as const)('reads "%s" days as %s', (typed, days) => {
    expect(dueDaysOf(typed)).toBe(days);
  });

  it('stores a setting at its default as absent', () => {
    expect(withLayout({ pageLayout: { accent: 'navy' } }, 'accent', 'none', 'none')).toEqual({ pageLayout: {} });
    expect(withLayout({}, 'invoiceTitle', true, false)).toEqual({ pageLayout: { invoiceTitle: true } });
  });
});

describe('the listings a rule can name', () => {
  const listing = (platform: string, venueName?: string) => ({ platform, venueName, venueType: 'restaurant', enabled: true, capabilities: {}, catalogCapabilities: null }) as never;
  const label = (p: string) => ({ wolt: 'Wolt', bolt: 'Bolt Food' })[p] ?? p;
  const at = '2026-12-31T10:00:00Z';
  it.each([
    ['the running intake\'s venues, named by their listings, with their platforms',
      { expected: ['v1', 'v2'], listings: { v1: { platforms: [listing('wolt', 'Harbour'), listing('bolt', 'Harbour')], fetchedAt: at }, v2: { error: 'down', fetchedAt: at } } },
      [{ value: 'v1', label: 'Harbour (Wolt, Bolt Food)' }, { value: 'v2', label: 'v2' }]],
    ['the venues last read while the intake is not running',
      { expected: null, listings: { v3: { platforms: [listing('wolt')], fetchedAt: at } } },
      [{ value: 'v3', label: 'v3 (Wolt)' }]],
    ['nothing connected', { expected: [], listings: {} }, []],
  ])('%s', (_, board, choices) => expect(listingChoices(board as never, label)).toEqual(choices));
});
