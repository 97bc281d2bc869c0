import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import type { ExternalOrderView } from '../generated/records';
import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn, type Handler, type StandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import type { CardContext } from './OrderCard';
import { PackingSection } from './Packing';

const order = {
  id: 'e1', platform: 'wolt', status: 'accepted', lastSyncedState: 'in_preparation', picking: null,
  items: [
    { externalId: 'soup', name: 'Soup', qty: 2, unitPriceMinor: 400, modifiers: [] },
    { externalId: 'cheese', name: 'Cheese', qty: 1, unitPriceMinor: 1200, measure: { quantityMilli: 500, unit: 'kg' } },
  ],
} as unknown as ExternalOrderView;
const heldBy = (deviceId: string) => ({ ...order, picking: { pickerStaffId: 'nino', pickerDeviceId: deviceId, claimedAt: null, packed: [], unavailable: [], replacements: [], updatedAt: '' } });

let view: Mounted | undefined;
let bridge: StandIn;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  staffState.logout();
  setTransport(undefined);
});

async function pack(row: ExternalOrderView, handlers: Record<string, Handler> = {}) {
  bridge = installStandIn({
    submit_command: () => ({ status: 'ok', data: { duplicate: false, events: [] } }),
    get_permissions: () => [], read_settings: () => ({}), get_venue_configs: () => [],
    get_catalog: () => JSON.stringify({ brands: [{ brand: 'shop', sections: [{ id: 's', items: [
      { id: 'gouda', name: { en: 'Gouda', de: 'Gouda' }, priceMinor: 900, itemCode: 'GOU-1' },
      { id: 'brie', name: 'Brie', priceMinor: 1100, inStock: false },
      { id: 'edam', name: 'Edam', priceMinor: 800, active: false },
      { id: 'grana', name: 'Grana', priceMinor: 1500 },
    ] }] }] }),
    ...handlers,
  });
  staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
  const context = { deviceId: 'till-1', reload: () => undefined, staffName: (id: string) => (id === 'nino' ? 'Nino' : id),
    deviceName: (id: string) => (id === 'till-2' ? 'Back counter' : id) } as unknown as CardContext;
  view = await mount(<PackingSection row={row} context={context} />);
}
const sent = () => bridge.callsOf('submit_command').map((c) => c.command as { type: string; payload: Record<string, unknown> });
const tap = (label: string, within: ParentNode = document) =>
  act(async () => [...within.querySelectorAll('button')].find((b) => b.textContent === label || b.getAttribute('aria-label') === label)!.click());

describe('packing a store order', () => {
  it('claims the order on opening and sends the whole picture with every change', async () => {
    await pack(order);
    await tap('Pack');
    await settleUntil(() => document.querySelector('[aria-label="Soup"]') !== null, 'the packing view');
    expect(sent()[0]).toMatchObject({ type: 'external_order.pick_claim', payload: { externalOrderId: 'e1' } });
    const soup = document.querySelector('[aria-label="Soup"]')!;
    expect(soup.textContent).toContain('0 of 2');
    expect(document.querySelector('[aria-label="Cheese"]')?.textContent).toContain('Ordered 0.5 kg · not weighed yet');
    await tap('+1', soup);
    await tap('+1', soup);
    await tap('Unavailable', document.querySelector('[aria-label="Cheese"]')!);
    await settleUntil(() => sent().length === 4, 'the updates');
    expect(sent().slice(1).map((c) => c.payload)).toEqual([
      { externalOrderId: 'e1', packed: [{ externalId: 'soup', count: 1 }], unavailable: [], replacements: [] },
      { externalOrderId: 'e1', packed: [{ externalId: 'soup', count: 2 }], unavailable: [], replacements: [] },
      { externalOrderId: 'e1', packed: [{ externalId: 'soup', count: 2 }], unavailable: ['cheese'], replacements: [] },
    ]);
    expect(document.querySelector('.delivery-packing__bag')?.textContent).toMatch(/^Bag \S+8\.00 · was \S+20\.00$|^Bag .*8[.,]00.* · was .*20[.,]00/);
  });

  it('shows a weighed line’s ordered and packed amounts', async () => {
    await pack({ ...order, picking: { pickerStaffId: 'ana', pickerDeviceId: 'till-1', claimedAt: null, packed: [{ externalId: 'cheese', count: 1, qtyMilli: 430 }],
      unavailable: [], replacements: [], updatedAt: '' } });
    await tap('Pack');
    await settleUntil(() => document.querySelector('[aria-label="Cheese"]') !== null, 'the packing view');
    expect(document.querySelector('[aria-label="Cheese"]')?.textContent).toContain('Ordered 0.5 kg · packed 0.43 kg');
  });

  it('names another device\'s picker and takes the order over', async () => {
    await pack(heldBy('till-2'));
    expect(document.body.textContent).toContain('Being picked by Nino on Back counter');
    expect([...document.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Take over']);
    await tap('Take over');
    await settleUntil(() => sent().length === 1, 'the take-over');
    expect(sent()[0]).toMatchObject({ type: 'external_order.pick_claim', payload: { externalOrderId: 'e1', takeover: true } });
  });

  it('replaces an unavailable line with an item of the brand in stock, found by name, and sends it with the picture', async () => {
    await pack({ ...order, brand: 'shop', picking: { pickerStaffId: 'ana', pickerDeviceId: 'till-1', claimedAt: null, packed: [], unavailable: ['soup'], replacements: [], updatedAt: '' } });
    await tap('Pack');
    const soup = () => document.querySelector('[aria-label="Soup"]')!;
    await settleUntil(() => document.querySelector('[aria-label="Soup"]') !== null, 'the packing view');
    await tap('Replace…', soup());
    await settleUntil(() => document.querySelector('[role="dialog"]')?.textContent?.includes('Gouda') ?? false, 'the choices');
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.textContent).toContain('Replace Soup');
    // Out of stock and switched off are not offered.
    expect([...dialog.querySelectorAll('button')].map((b) => b.textContent).filter((x) => x?.includes(' · '))).toEqual([expect.stringMatching(/^Gouda · /), expect.stringMatching(/^Grana · /)]);
    await act(async () => {
      const field = dialog.querySelector<HTMLInputElement>('input[type="search"]')!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, 'gou');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect([...dialog.querySelectorAll('button')].filter((b) => b.textContent?.includes(' · '))).toHaveLength(1);
    // Two soups were ordered: two goudas at first, one more tapped.
    await tap('+1', dialog);
    await tap([...dialog.querySelectorAll('button')].find((b) => b.textContent?.startsWith('Gouda'))!.textContent!, dialog);
    await settleUntil(() => sent().some((c) => c.type === 'external_order.pick_update'), 'the picture');
    expect(sent().find((c) => c.type === 'external_order.pick_update')!.payload).toEqual({
      externalOrderId: 'e1', packed: [], unavailable: ['soup'],
      replacements: [{ forExternalId: 'soup', sku: 'GOU-1', name: 'Gouda', qty: 3, unitPriceMinor: 900, catalogItemId: 'gouda' }],
    });
    expect(soup().textContent).toContain('↳ 3× Gouda');
  });

  it('says so when the catalog cannot be read, rather than that nothing matches', async () => {
    await pack({ ...order, brand: 'shop', picking: { pickerStaffId: 'ana', pickerDeviceId: 'till-1', claimedAt: null, packed: [], unavailable: ['soup'], replacements: [], updatedAt: '' } },
      { get_catalog: () => { throw { kind: 'internal', message: 'database is locked' }; } });
    await tap('Pack');
    await settleUntil(() => document.querySelector('[aria-label="Soup"]') !== null, 'the packing view');
    await tap('Replace…', document.querySelector('[aria-label="Soup"]')!);
    await settleUntil(() => document.querySelector('[role="dialog"] [role="alert"]') !== null, 'the failure');
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.textContent).toContain('The catalog could not be read, so nothing is shown. This is not an empty catalog — try again.');
    expect(dialog.textContent).not.toContain('Nothing matches');
  });
});
