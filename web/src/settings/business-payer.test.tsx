// Business details on a stand-in venue: a change of the VAT payer answer offers repricing once the
// save went through, and a repricing that fails says so.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { dismissToast, shownToasts } from '../platform/toasts';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { BusinessTab } from './BusinessTab';
import { SaveBar } from './SaveBar';
import { resetSectionStore, sectionStore } from '../ui/settings-sections';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
  resetSectionStore();
  for (const toast of shownToasts()) dismissToast(toast.id);
});

const MENU = { brands: [{ brand: 'house', sections: [{ id: 'mains', items: [{ id: 'soup', name: 'Soup', priceMinor: 1200 }] }] }] };
const LOCAL = { venueName: 'Chez Test', currency: 'EUR', country: 'FR', timezone: 'Europe/Paris', brands: [{ slug: 'house', name: 'House' }], vatRateBp: 2000 };

/** A venue at 20 %, its identity document stored unless `fresh`; the catalog writes fail while `failWrites`. */
function venue({ fresh = false, failWrites = false } = {}) {
  const values = new Map<string, unknown>(Object.entries({
    'venue.name': 'Chez Test', 'venue.currency': 'EUR', 'venue.currencyDigits': 2, 'venue.country': 'FR', 'venue.vatRateBp': 2000,
    brands: [{ slug: 'house', name: 'House' }], ...(fresh ? {} : { 'venue.local': LOCAL }),
  }));
  const bridge = installStandIn({
    read_settings: ({ keys }) => Object.fromEntries((keys as string[]).map((key) => [key, values.get(key) ?? null])),
    get_catalog: () => JSON.stringify(MENU),
    get_business_date: () => '2026-12-19',
    set_venue_config: ({ entries }) => {
      for (const [key, value] of entries as [string, string][]) values.set(key, value === '' ? null : (() => { try { return JSON.parse(value); } catch { return value; } })());
      return [];
    },
    set_catalog_cache: () => {
      if (failWrites) throw { kind: 'internal', message: '' };
      return [];
    },
  });
  return { bridge, values };
}

const buttons = () => [...document.querySelectorAll('button')];
const click = async (name: string) => {
  const found = buttons().find((b) => b.textContent?.trim() === name);
  if (!found) throw new Error(`no button ${name}`);
  await act(async () => found.click());
  await settle();
};
// Shown only outside an inner tab that is hidden.
const offer = () => [...document.querySelectorAll('[role="dialog"]')].find((d) => d.textContent?.includes('Prices under the new rate') && !d.closest('[hidden]'));

async function turnPayerOff() {
  sectionStore.setActiveTab('identity');
  view = await mount(<><BusinessTab /><SaveBar /></>);
  await settleUntil(() => buttons().some((b) => b.textContent === 'VAT'), 'the inner tabs');
  await click('VAT');
  const payer = [...document.querySelectorAll<HTMLInputElement>('input[role="switch"]')].find((i) => i.closest('label')?.textContent === 'VAT payer');
  await act(async () => payer?.click());
  await settle();
  await click('Save');
}

describe('a change of VAT payer', { timeout: 30_000 }, () => {
  it('offers the prices under 0 %, and a failed repricing says the prices could not be moved', async () => {
    const { bridge } = venue({ failWrites: true });
    await turnPayerOff();
    await settleUntil(() => offer() !== undefined, 'the offer');
    expect(offer()?.textContent).toContain('1 item moves from 20% to 0%.');
    expect(offer()?.textContent).toContain('(Soup 12.00 → 10.00');
    await click('Reprice to keep the net');
    await settleUntil(() => shownToasts().some((t) => t.tone === 'error'), 'the error toast');
    expect(shownToasts().filter((t) => t.tone === 'error').map((t) => t.title)).toEqual(['The prices could not be moved']);
    expect(bridge.callsOf('set_catalog_cache')).toHaveLength(1);
  });

  it('offers nothing on the first save of a venue with no stored document', async () => {
    const { bridge } = venue({ fresh: true });
    await turnPayerOff();
    await settleUntil(() => document.querySelector('.save-bar__line')?.textContent === 'Everything saved.', 'the save');
    await settle();
    expect(offer()).toBeUndefined();
    expect(bridge.callsOf('get_catalog')).toEqual([]);
  });
});
