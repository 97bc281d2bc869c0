import { afterEach, describe, expect, it } from 'vitest';

import '../../i18n/i18n';
import { setTransport } from '../../ipc';
import { installStandIn } from '../../testing/bridge';
import { mount, settleUntil } from '../../testing/dom';
import { SalesTab } from './SalesTab';

afterEach(() => setTransport(undefined));

const row = (brand: string, catalogItemId: string, name: string, channel: string, grossMinor: number) => ({
  brand, catalogItemId, name, channel, daypart: null, customerGroupId: null, platform: null, qty: 1, qtyMilli: 1000, measure: null, grossMinor, discountMinor: 0,
  netMinor: grossMinor, costMinor: 0, costedNetMinor: 0, costedLines: 0, uncostedLines: 0, costedQtyMilli: 0, returnedQtyMilli: 0, returnedNetMinor: 0,
  returnedCostedNetMinor: 0, returnedCostedQtyMilli: 0, returnedCostMinor: 0,
});
const catalog = (brand: string, section: string, items: string[]) => JSON.stringify({ brands: [{ brand, sections: [{ id: section, title: { en: section }, items: items.map((id) => ({ id, name: { en: id }, priceMinor: 100 })) }] }] });

describe('the sales tab', () => {
  it('lists two brands\' items over two channels, with a section choice', async () => {
    installStandIn({
      report_item_sales: () => [row('main', 'soup', 'Soup', 'bar', 900), row('main', 'soup', 'Soup', 'takeaway', 450), row('night', 'tea', 'Tea', 'bar', 300)],
      report_money_stamps: () => [{ businessDate: '2026-03-14', currency: 'EUR', currencyDigits: 2, orders: 3 }],
      get_catalog: ({ brand }) => (brand === 'main' ? catalog('main', 'mains', ['soup']) : catalog('night', 'drinks', ['tea'])),
      get_venue_config: () => null,
    });
    const brands = [{ id: 'main', label: 'Main kitchen' }, { id: 'night', label: 'Night bar' }];
    const view = await mount(<SalesTab today="2026-03-14" brands={brands} defaultRange="today" filters={{ brand: '__all__', channel: '__all__', platform: '__all__' }} onFilters={() => undefined} />);
    await settleUntil(() => view.container.querySelector('[aria-label="2 items"]') !== null, 'the item card');
    const names = [...view.container.querySelectorAll('button.reports-item')].map((b) => b.getAttribute('aria-label'));
    expect(names).toEqual(['Open this item: Soup', 'Open this item: Tea']);
    await settleUntil(() => [...view.container.querySelectorAll('label')].some((l) => l.textContent === 'All sections'), 'the section choice');
    await view.unmount();
  });
});
