import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { resetIntakeBoard, updateIntakeBoard } from '../intake/board';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle, type Mounted } from '../testing/dom';
import { listingRecord } from '../testing/listing-rows';
import { CatalogsTab } from './CatalogsTab';

let view: Mounted | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  setTransport(undefined);
  resetIntakeBoard();
});

describe('the Catalogs tab', () => {
  it('says the settings could not be read, with a retry, rather than that there are no listings', async () => {
    let fails = true;
    installStandIn({
      read_settings: () => {
        if (fails) throw { kind: 'internal', message: 'settings store is locked' };
        return { 'intake.venueMap': [{ bridgeVenueId: 'v1', brands: ['house'] }] };
      },
      get_venue_config: () => null,
      get_catalog: () => null,
    });
    updateIntakeBoard(() => ({ listings: { v1: { platforms: [listingRecord()], fetchedAt: '2026-06-10T10:00:00Z' } } }));
    view = await mount(<CatalogsTab />);
    for (let i = 0; i < 3; i++) await settle();
    expect(view.container.textContent).toContain('These settings could not be read.');
    expect(view.container.textContent).not.toContain('No connected platform listings.');
    fails = false;
    const retry = [...view.container.querySelectorAll('button')].find((b) => /try again|retry/i.test(b.textContent ?? ''))!;
    await act(async () => retry.click());
    for (let i = 0; i < 3; i++) await settle();
    expect(view.container.querySelector('select[aria-label="Platform listing"]')).not.toBeNull();
  });
});
