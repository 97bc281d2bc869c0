import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { resetIntakeBoard, updateIntakeBoard } from '../../intake/board';
import { setTransport } from '../../ipc';
import { installStandIn } from '../../testing/bridge';
import { mount, settle, type Mounted } from '../../testing/dom';
import { listingRecord } from '../../testing/listing-rows';
import { OrdersPage } from './OrdersPage';

let view: Mounted | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  setTransport(undefined);
  resetIntakeBoard();
});

describe("a listing's Orders page", () => {
  it('waits for the business date, offers a retry when it cannot be read, and names the venue as its listing does', async () => {
    let dateFails = true;
    installStandIn({
      get_business_date: () => {
        if (dateFails) throw { kind: 'internal', message: 'business day store is locked' };
        return '2026-06-10';
      },
      secret_is_set: () => true,
      read_settings: () => ({}),
      get_venue_config: () => null,
      list_external_orders: () => [],
    });
    updateIntakeBoard(() => ({ listings: { v1: { platforms: [listingRecord()], fetchedAt: '2026-06-10T10:00:00Z' } } }));
    view = await mount(<OrdersPage listingId="v1::wolt" />);
    await settle();
    expect(view.container.textContent).toContain('These settings could not be read.');
    expect(view.container.textContent).not.toContain('Orders for');
    dateFails = false;
    const retry = [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'Try again' || b.textContent === 'Retry')!;
    await act(async () => retry.click());
    for (let i = 0; i < 3; i++) await settle();
    expect(view.container.textContent).toContain('Orders for Old Town on Wolt, as the ordering service recorded them');
  });

  it('says the device has no credential instead of asking the bridge', async () => {
    const standIn = installStandIn({ get_business_date: () => '2026-06-10', secret_is_set: () => false, read_settings: () => ({}), get_venue_config: () => null });
    view = await mount(<OrdersPage listingId="v1::wolt" />);
    for (let i = 0; i < 3; i++) await settle();
    expect(view.container.textContent).toContain('No device credential — turn online orders off, then Connect again with a fresh key; orders cannot arrive until then.');
    expect(standIn.callsOf('list_external_orders')).toEqual([]);
  });
});
