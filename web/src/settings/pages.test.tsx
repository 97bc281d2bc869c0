// The venue pages against a stand-in bridge whose writes can be refused: what a refusal leaves
// saved, what stays unsaved, and what the save bar says.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { HoursTab } from './HoursTab';
import { PaymentsTab } from './PaymentsTab';
import { SaveBar } from './SaveBar';
import { resetSectionStore, sectionStore } from '../ui/settings-sections';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
  resetSectionStore();
});

const refusal = { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'changing payments.methods needs sales.write', permission: 'sales.write' } };

/** A venue's settings in memory; the writes `refuse` picks (by their call number) are refused. */
const textOrJson = (text: string): unknown => {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
};

function venue(stored: Record<string, string>, refuse: (n: number, keys: string[]) => boolean) {
  const values = new Map(Object.entries(stored));
  let writes = 0;
  const bridge = installStandIn({
    get_venue_config: ({ key }) => values.get(String(key)) ?? null,
    // The documents as stored: these cases store only what the engine reads as it stands; a plain
    // text (a country) the engine answers as it is.
    read_settings: ({ keys }) => Object.fromEntries((Array.isArray(keys) ? keys : []).map((key) => [String(key), textOrJson(values.get(String(key)) ?? 'null')])),
    get_business_date: () => '2026-12-19',
    set_venue_config: ({ entries }) => {
      writes += 1;
      const pairs = Array.isArray(entries) ? entries.filter((e): e is [string, string] => Array.isArray(e)) : [];
      if (refuse(writes, pairs.map(([key]) => key))) throw refusal;
      for (const [key, value] of pairs) values.set(key, value);
      return [];
    },
  });
  return { bridge, values };
}

const buttons = () => [...document.querySelectorAll('button')];
const button = (name: string) => {
  const found = buttons().find((b) => b.textContent?.trim() === name);
  if (!found) throw new Error(`no button ${name}`);
  return found;
};
const click = async (name: string) => {
  await act(async () => button(name).click());
  await settle();
};
const type = async (input: HTMLInputElement, text: string) => {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
};
const line = () => document.querySelector('.save-bar__line')?.textContent;

// Each case mounts a whole settings page, and Hours loads the holiday calendar's data on first
// use: on a busy two-core machine that takes longer than the default 5 s.
describe('the venue pages when a write is refused', { timeout: 30_000 }, () => {
  it('Hours: a refused publish leaves the closures saved, the week unsaved and the page dirty', async () => {
    const { values } = venue({ 'venue.country': 'FR', 'venue.name': 'Chez Test', 'venue.currency': 'EUR' }, (n) => n === 2);
    sectionStore.setActiveTab('hours');
    view = await mount(<><HoursTab /><SaveBar /></>);
    await settleUntil(() => buttons().some((b) => b.textContent === 'Add hours on Friday'), 'the week');
    await click('Add hours on Friday');
    await click('Closures & holidays');
    await settleUntil(() => buttons().some((b) => b.textContent === 'Add 2026'), 'the calendar');
    await click('Add 2026');
    expect(document.body.textContent).toMatch(/Added \d+ dates for 2026 — 0 already on the list\./);
    await click('Add 2026');
    expect(document.body.textContent).toContain('Nothing to add — every 2026 date is already on the list.');

    await click('Save');
    await settleUntil(() => line() !== 'Unsaved changes.', 'the save');
    expect(line()).toMatch(/^Your account is not allowed to do that. — changing payments.methods needs/);
    expect(JSON.parse(values.get('locale') ?? '{}').holidays.map((h: { date: string }) => h.date)).toContain('2026-07-14');
    expect(values.has('openingHours')).toBe(false);
    expect(values.has('venue.local')).toBe(false);
    expect(button('Save').disabled).toBe(false);

    await click('Save');
    await settleUntil(() => line() === 'Everything saved.', 'the second save');
    expect(JSON.parse(values.get('openingHours') ?? '[]')).toEqual([{ day: 4, open: '12:00', close: '23:00' }]);
    expect(JSON.parse(values.get('venue.local') ?? '{}')).toMatchObject({ venueName: 'Chez Test', openingHours: [{ day: 4, open: '12:00', close: '23:00' }] });
  });

  it('Payments: a refused save keeps the edits and says why; "12,5" is what is sent', async () => {
    const { bridge, values } = venue({}, (n) => n === 1);
    sectionStore.setActiveTab('payments');
    view = await mount(<><PaymentsTab /><SaveBar /></>);
    await settleUntil(() => buttons().some((b) => b.textContent === 'Add a payment option'), 'the options');
    const fee = [...document.querySelectorAll<HTMLInputElement>('input[role="switch"]')].find((i) => i.closest('label')?.textContent === 'Adds a fee');
    await act(async () => fee?.click());
    await settle();
    expect(document.body.textContent).toContain('A 50.00 bill paid in full on “Card” is charged 51.00 — 1.00 of it the fee.');
    const rate = [...document.querySelectorAll<HTMLInputElement>('input')].find((i) => i.labels?.[0]?.textContent === 'Fee rate (%)');
    if (!rate) throw new Error('no rate field');
    await type(rate, '12,5');
    await click('Save');
    await settleUntil(() => line() !== 'Unsaved changes.', 'the refusal');
    expect(line()).toMatch(/^Your account is not allowed to do that. — changing payments.methods needs/);
    expect(values.size).toBe(0);
    expect(rate.value).toBe('12,5');
    const sent = bridge.callsOf('set_venue_config')[0]?.entries;
    expect(Array.isArray(sent) ? JSON.parse(String(sent[0]?.[1]))[1].surcharge : null).toEqual({ basis: 'percent', percentBp: 1250 });
  });
});
