// The money questions of the business-details page on a stand-in bridge: the VAT section's offer to
// reprice when a rate change moves items, and the currency dialog's conversion. Refused writes
// come from the stand-in; every write is read back from the settings it keeps.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { shownToasts } from '../platform/toasts';
import { resetStaffState, staffState } from '../staff/state';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount, settle, settleUntil as settleFor, type Mounted } from '../testing/dom';
import { CurrencyDialog } from './CurrencyDialog';
import { SaveBar } from './SaveBar';
import { resetSectionStore, sectionStore } from '../ui/settings-sections';
import { VatSection } from './VatSection';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
  resetStaffState();
  resetSectionStore();
});

const text = () => document.body.textContent ?? '';
const settleUntil = (done: () => boolean, what: string) => settleFor(done, what, 150).catch(() => {
  throw new Error(`still waiting for ${what}: ${text()}`);
});
const button = (name: string) => {
  const found = [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === name);
  if (!found) throw new Error(`no button ${name}: ${text()}`);
  return found;
};
const click = async (name: string) => {
  await act(async () => button(name).click());
  await settle();
};
const field = (name: string) => {
  const label = [...document.querySelectorAll('label')].find((l) => l.textContent?.trim() === name);
  const input = label ? document.getElementById(label.htmlFor) : null;
  if (!(input instanceof HTMLInputElement)) throw new Error(`no field ${name}: ${text()}`);
  return input;
};
const type = async (name: string, value: string) => {
  const input = field(name);
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
};
const rejected = (message: string) => ({ kind: 'rejected', rejection: { code: 'FORBIDDEN', message } });

type Venue = { bridge: StandIn; config: Map<string, string>; menus: Map<string, string> };

/**
 * A venue whose settings and cached menus live in the stand-in; `refuse` names the keys whose
 * next write is refused once.
 */
function venue(settings: Record<string, string>, menus: Record<string, unknown>, refuse: Set<string> = new Set()): Venue {
  const config = new Map(Object.entries(settings));
  const cached = new Map(Object.entries(menus).map(([brand, menu]) => [brand, JSON.stringify(menu)]));
  const write = ({ entries }: Record<string, unknown>) => {
    const list = entries as [string, string][];
    const refused = list.find(([key]) => refuse.has(key));
    if (refused) {
      refuse.delete(refused[0]);
      throw rejected(`${refused[0]} was refused`);
    }
    for (const [key, value] of list) config.set(key, value);
    return [];
  };
  const bridge = installStandIn({
    get_venue_config: ({ key }) => config.get(String(key)) ?? null,
    // The engine answers these documents parsed; the stored texts here are already in that form.
    read_settings: ({ keys }) => Object.fromEntries((Array.isArray(keys) ? keys : []).map((key) => {
      const text = config.get(String(key));
      if (text === undefined) return [String(key), null];
      // A plain text (a country, a rate's id) the engine answers as it is.
      try {
        return [String(key), JSON.parse(text)];
      } catch {
        return [String(key), text];
      }
    })),
    set_venue_config: write,
    set_venue_config_as: write,
    get_catalog: ({ brand }) => cached.get(String(brand)) ?? null,
    set_catalog_cache: ({ brand, payload }) => {
      if (refuse.has(`catalog:${String(brand)}`)) {
        refuse.delete(`catalog:${String(brand)}`);
        throw rejected('the catalog write was refused');
      }
      cached.set(String(brand), String(payload));
      return [];
    },
    get_permissions: () => ['venue.write', 'sales.write', 'catalog.write'],
  });
  return { bridge, config, menus: cached };
}

const menuOf = (items: unknown[], brand = 'house') => ({ brands: [{ brand, sections: [{ id: 'mains', items }] }] });
type Doc = { brands: { sections: { items: { priceMinor: number; costMinor?: number }[] }[] }[] };
const firstItem = (v: Venue, brand = 'house') => (JSON.parse(v.menus.get(brand) ?? '{}') as Doc).brands[0]!.sections[0]!.items[0]!;
const priceOf = (v: Venue, brand = 'house') => firstItem(v, brand).priceMinor;

describe('the VAT section', () => {
  const settings = {
    brands: JSON.stringify([{ slug: 'house', name: 'House' }]),
    'venue.vatRateBp': '1000',
    'venue.currency': 'EUR',
    'venue.currencyDigits': '2',
    'venue.local': JSON.stringify({ venueName: 'Chez Test', currency: 'EUR', brands: [{ slug: 'house', name: 'House' }], vatRateBp: 1000 }),
  };
  const menus = { house: menuOf([{ id: 'soup', name: { en: 'Soup' }, priceMinor: 1000 }]) };

  async function open(v: Venue) {
    view = await mount(<><VatSection /><SaveBar /></>);
    sectionStore.setActiveTab('identity');
    await settleUntil(() => text().includes('Add a rate'), 'the rates');
    void v;
  }
  async function toTwenty() {
    await type('Standard (%)', '20');
    await click('Save');
    await settleUntil(() => text().includes('Prices under the new rate'), 'the question');
  }

  it('asks about the one moved item, reprices it and publishes the headline rate', async () => {
    const v = venue(settings, menus);
    await open(v);
    await toTwenty();
    expect(text()).toContain('Prices include VAT, so a rate change does not move them by itself. 1 item moves from 10% to 20%.');
    expect(text()).toContain('(Soup 10.00 → 10.91)');
    await click('Reprice to keep the net');
    await settleUntil(() => text().includes('Everything saved'), 'the save');
    expect(priceOf(v)).toBe(1091);
    expect(v.bridge.callsOf('set_catalog_cache')[0]!.etag).toMatch(/^local-\d{4}-/);
    expect(JSON.parse(v.config.get('tax.rates')!)).toEqual([{ id: 'standard', name: 'Standard', bp: 2000 }]);
    expect(v.config.get('tax.defaultRateId')).toBe('standard');
    expect(v.config.get('venue.vatRateBp')).toBe('2000');
    expect(JSON.parse(v.config.get('venue.local')!).vatRateBp).toBe(2000);
    expect(shownToasts().map((toast) => toast.title)).toContain('Tax rates saved — 1 prices moved with them');
  });

  it('after a refused rates write, the retry saves the rates without repricing again', async () => {
    const v = venue(settings, menus, new Set(['tax.rates']));
    await open(v);
    await toTwenty();
    await click('Reprice to keep the net');
    await settleUntil(() => text().includes('tax.rates was refused'), 'the refusal');
    expect(priceOf(v)).toBe(1091);
    expect(v.config.has('tax.rates')).toBe(false);
    await click('Save');
    await settleUntil(() => text().includes('Everything saved'), 'the retry');
    expect(text()).not.toContain('Prices under the new rate');
    expect(priceOf(v)).toBe(1091);
    expect(v.bridge.callsOf('set_catalog_cache')).toHaveLength(1);
    expect(v.config.get('venue.vatRateBp')).toBe('2000');
  });

  it('closing the question saves nothing and says so; keeping the prices writes only the rates', async () => {
    const v = venue(settings, menus);
    await open(v);
    await toTwenty();
    await act(async () => document.querySelector<HTMLElement>('.till-dialog__backdrop')!.click());
    await settle();
    expect(text()).toContain('Nothing saved: the question about prices was closed. Save again to answer it.');
    expect(v.config.has('tax.rates')).toBe(false);
    expect(v.bridge.callsOf('set_catalog_cache')).toHaveLength(0);
    await click('Save');
    await settleUntil(() => text().includes('Prices under the new rate'), 'the question again');
    await click('Keep prices as they are');
    await settleUntil(() => text().includes('Everything saved'), 'the save');
    expect(priceOf(v)).toBe(1000);
    expect(v.config.get('venue.vatRateBp')).toBe('2000');
  });

  it('an item with a rate of its own that does not change is not asked about', async () => {
    const v = venue({ ...settings, 'tax.rates': JSON.stringify([{ id: 'standard', name: 'Standard', bp: 1000 }, { id: 'food', name: 'Food', bp: 550 }]), 'tax.defaultRateId': 'standard' },
      { house: menuOf([{ id: 'bread', name: 'Bread', priceMinor: 300, taxRate: 'food' }]) });
    await open(v);
    await toTwentyWithoutQuestion();
    expect(priceOf(v)).toBe(300);
    async function toTwentyWithoutQuestion() {
      await type('Standard (%)', '20');
      await click('Save');
      await settleUntil(() => text().includes('Everything saved'), 'the save');
      expect(text()).not.toContain('Prices under the new rate');
    }
  });

  it("offers the country's rates while nothing is stored, and taking them keeps a default, so they save at once", async () => {
    const v = venue({ ...settings, 'venue.country': 'GB' }, menus);
    await open(v);
    expect(text()).toContain('Cold food — 20% on-premises, 0% off-premises (cold food: standard-rated eaten on the premises, zero-rated taken away)');
    await click('Use these rates');
    expect(field('Cold food off the premises (%)').value).toBe('0');
    expect(field('Standard rate (%)').value).toBe('20');
    expect(text()).not.toContain("Can't save yet");
    expect(button('Save').disabled).toBe(false);
    expect(text()).not.toContain('Use these rates');
  });

  it('a stored list offers no suggestion, and a venue that pays no VAT shows no editor', async () => {
    const v = venue({ ...settings, 'venue.country': 'GB', 'tax.rates': JSON.stringify([{ id: 'standard', name: 'Standard', bp: 2000 }]) }, menus);
    await open(v);
    expect(text()).not.toContain('Use these rates');
    await view?.unmount();
    view = await mount(<VatSection payer={false} />);
    await settleUntil(() => text().includes('Not registered as a VAT payer'), 'the note');
    expect(text()).not.toContain('Add a rate');
  });

  it('a rate over 100% blocks the save with its problem', async () => {
    const v = venue(settings, menus);
    await open(v);
    await type('Standard (%)', '101');
    await settle();
    expect(text()).toContain("Can't save yet: Standard: the rate must be between 0% and 100%");
    expect(button('Save').disabled).toBe(true);
  });
});

describe('the currency dialog', () => {
  const change = { fromCurrency: 'GEL', toCurrency: 'EUR', fromDigits: 2, toDigits: 2 };
  const settings = {
    brands: JSON.stringify([{ slug: 'house', name: 'House' }]),
    charges: JSON.stringify([{ id: 'cover', label: 'Cover', basis: 'fixed_per_guest', amountMinor: 1000 }, { id: 'service', label: 'Service', basis: 'percent', percentBp: 1000 }]),
    'catalog.priceLists': JSON.stringify({ lists: [{ id: 'happy', prices: { soup: 800 } }, { id: 'usd', currency: 'USD', prices: { soup: 300 } }] }),
    'payments.cashRounding': JSON.stringify({ enabled: true, incrementMinor: 5 }),
    'approvals.voidThresholdMinor': '0',
    'approvals.compThresholdMinor': '2900',
    'payments.methods': JSON.stringify([{ id: 'card', label: 'Card', kind: 'card', surcharge: { basis: 'fixed', amountMinor: 290, gate: { direction: 'at_or_above', totalMinor: 2900 } } }]),
  };
  const menus = { house: menuOf([{ id: 'soup', name: { en: 'Soup' }, priceMinor: 1000, costMinor: 5 }]) };

  async function open(v: Venue, held = true) {
    if (held) staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    let closed = false;
    view = await mount(<CurrencyDialog change={change} onClose={() => { closed = true; }} />);
    await settleUntil(() => text().includes('Moves') || text().includes('1 EUR ='), 'the dialog');
    void v;
    return () => closed;
  }

  it('converts every amount at "2.9" once and records the rate', async () => {
    const v = venue(settings, menus);
    const closed = await open(v);
    await type('1 EUR =', '2,9');
    await settle();
    expect(text()).toContain('(Soup 10.00 → 3.45)');
    expect(text()).toContain('Moves 1 prices, 1 costs, 0 option prices, 1 price-list rows, 1 charge amounts, 1 payment fees, 1 approval thresholds and the cash-rounding step.');
    await click('Convert at this rate');
    await settleUntil(closed, 'the dialog to close');
    expect(priceOf(v)).toBe(345);
    expect(firstItem(v).costMinor).toBe(2);
    const charges = JSON.parse(v.config.get('charges')!) as { amountMinor?: number; percentBp?: number }[];
    expect(charges.map((c) => c.amountMinor ?? c.percentBp)).toEqual([345, 1000]);
    const lists = JSON.parse(v.config.get('catalog.priceLists')!) as { lists: { prices: Record<string, number> }[]; version: string };
    expect(lists.lists.map((l) => l.prices.soup)).toEqual([276, 300]);
    expect(lists.version).toMatch(/^local-/);
    expect(JSON.parse(v.config.get('payments.cashRounding')!)).toEqual({ enabled: true, incrementMinor: 2 });
    expect(v.config.get('approvals.voidThresholdMinor')).toBe('0');
    expect(v.config.get('approvals.compThresholdMinor')).toBe('1000');
    // None was stored (the engine asks for no approval): nothing to convert, nothing written.
    expect(v.config.has('approvals.discountThresholdMinor')).toBe(false);
    const [card] = JSON.parse(v.config.get('payments.methods')!) as { surcharge: { amountMinor: number; gate: { totalMinor: number } } }[];
    expect([card!.surcharge.amountMinor, card!.surcharge.gate.totalMinor]).toEqual([100, 1000]);
    const record = JSON.parse(v.config.get('venue.currencyChanges')!) as { changes: Record<string, unknown>[] };
    expect(record.changes).toHaveLength(1);
    expect(record.changes[0]).toMatchObject({ ...change, rate: { numerator: 10, denominator: 29 } });
  });

  it.each([
    ['the price lists', 'catalog.priceLists'],
    ['the catalog', 'catalog:house'],
    ['the change record', 'venue.currencyChanges'],
  ])('after a refused write of %s, "Try again" goes on from that step and converts nothing twice', async (_what, refused) => {
    const v = venue(settings, menus, new Set([refused]));
    const closed = await open(v);
    await type('1 EUR =', '2.9');
    await settle();
    await click('Convert at this rate');
    await settleUntil(() => text().includes('was refused'), 'the refusal');
    expect(closed()).toBe(false);
    // The rate is fixed with the plan once anything was written.
    expect(field('1 EUR =').disabled).toBe(true);
    await click('Try again');
    await settleUntil(closed, 'the dialog to close');
    expect((JSON.parse(v.config.get('charges')!) as { amountMinor?: number }[])[0]!.amountMinor).toBe(345);
    expect(v.bridge.callsOf('set_venue_config_as').filter((c) => (c.entries as [string][]).some(([k]) => k === 'charges'))).toHaveLength(1);
    expect(priceOf(v)).toBe(345);
    expect((JSON.parse(v.config.get('catalog.priceLists')!) as { lists: { prices: Record<string, number> }[] }).lists[0]!.prices.soup).toBe(276);
    expect((JSON.parse(v.config.get('venue.currencyChanges')!) as { changes: unknown[] }).changes).toHaveLength(1);
  });

  it('keeping the numbers records the change without a rate and writes no amount', async () => {
    const v = venue(settings, menus);
    const closed = await open(v);
    await click('Keep the numbers as they are');
    await settleUntil(closed, 'the dialog to close');
    const record = JSON.parse(v.config.get('venue.currencyChanges')!) as { changes: Record<string, unknown>[] };
    expect(record.changes[0]).not.toHaveProperty('rate');
    expect(priceOf(v)).toBe(1000);
    expect(v.bridge.callsOf('set_catalog_cache')).toHaveLength(0);
  });

  it('names the missing permission and holds the conversion', async () => {
    const v = venue(settings, menus);
    v.bridge.answer({ get_permissions: () => ['venue.write', 'catalog.write'] });
    await open(v);
    await settleUntil(() => text().includes('sales.write'), 'the permission line');
    await type('1 EUR =', '2.9');
    await settle();
    expect(text()).toContain('Converting the numbers needs someone who may sales.write');
    expect(button('Convert at this rate').disabled).toBe(true);
  });

  it.each(['', '0', 'abc', '-2', '2.9.1'])('a rate of "%s" cannot be used', async (typed) => {
    const v = venue(settings, menus);
    await open(v);
    await type('1 EUR =', typed);
    await settle();
    expect(button('Convert at this rate').disabled).toBe(true);
  });
});
