import { act } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { resetIntakeBoard, updateIntakeBoard } from '../intake/board';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle, type Mounted } from '../testing/dom';
import { listingRecord } from '../testing/listing-rows';
import { ListingsTab } from './ListingsTab';

let view: Mounted | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  setTransport(undefined);
  resetIntakeBoard();
});

describe('a listing card', () => {
  it('keeps its lines while the day is read, so its button stays where the finger is going', async () => {
    let ordersRead: (rows: unknown[]) => void = () => undefined;
    installStandIn({
      read_settings: () => ({ 'intake.venueMap': [{ bridgeVenueId: 'v1', brands: ['house'] }] }),
      get_venue_config: () => null,
      list_orders: () => new Promise((done) => { ordersRead = done; }),
      get_external_offer_counts: () => [],
    });
    updateIntakeBoard(() => ({ listings: { v1: { platforms: [listingRecord()], fetchedAt: new Date().toISOString() } } }));
    view = await mount(<MemoryRouter><ListingsTab /></MemoryRouter>);
    for (let i = 0; i < 3; i++) await settle();
    const linesAbove = () => {
      const card = view!.container.querySelector('[role="group"]')!;
      const button = [...card.querySelectorAll('button')].find((b) => b.textContent === 'Open in settings')!;
      return [...card.querySelectorAll('p')].filter((p) => p.compareDocumentPosition(button) & Node.DOCUMENT_POSITION_FOLLOWING).length;
    };
    const before = linesAbove();
    expect(view.container.textContent).not.toContain('Orders today');
    await act(async () => ordersRead([]));
    for (let i = 0; i < 3; i++) await settle();
    expect(view.container.textContent).toContain('Orders today');
    expect(linesAbove()).toBe(before);
  });
});
