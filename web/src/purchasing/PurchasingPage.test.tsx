// The buyer's page against a stand-in bridge: what the role and the switch let it show, what each
// status offers, purchasing managed by a back office, and a delivery as it is sent.
import { act, Profiler } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { setVenueFormats } from '../format/dates';
import type { PurchaseOrder, PurchasingView, StockUnitView, Supplier } from '../generated/records';
import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn, type StandIn } from '../testing/bridge';
import { giveScrollingBoxes } from '../testing/boxes';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { unit } from '../testing/stock';
import { PurchasingPage } from './PurchasingPage';

// The texts worked out, by key: a row drawn again works out its text again.
const worked: string[] = [];
vi.mock('../i18n/react', async (original) => {
  const real = await original<typeof import('../i18n/react')>();
  const useT: typeof real.useT = () => {
    const made = real.useT();
    return { ...made, t: (key, values) => (worked.push(key), made.t(key, values)) };
  };
  return { ...real, useT };
});

let view: Mounted | undefined;
// The lists draw the rows in their boxes' view: boxes of 600 px, rows of 48.
giveScrollingBoxes('purchasing-scroller', 600, 'purchasing-scroller__row', 48);
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  staffState.logout();
  setTransport(undefined);
  setVenueFormats({ dateFormat: 'DD.MM.YYYY', timeFormat: '24h' });
});

const text = () => view?.container.textContent ?? '';
const button = (name: string) => [...(document.querySelectorAll('button'))].find((b) => b.textContent === name);
const ALL = ['purchasing.read', 'purchasing.write', 'inventory.write', 'catalog.cost'];

const supplier = (more: Partial<Supplier> = {}): Supplier => ({
  id: 's1', revision: 1, name: 'Mill & Co', email: 'orders@mill.example', phone: '', address: '', identifiers: [], archived: false, ownerScope: null, ...more,
});
const order = (more: Partial<PurchaseOrder> = {}): PurchaseOrder => ({
  id: 'po-1', revision: 1, status: 'draft', ownerScope: null, supplier: supplier(), buyerName: 'Chez Nous', deliveryAddresses: null, closureNote: null,
  reference: 'PO-7', note: '', currency: 'GEL', currencyDigits: 2, updatedByStaffId: 's', requestId: null, requestOutcome: null, submittedByName: null,
  lines: [{ id: 'l1', stockUnitId: 'u1', name: 'Flour', supplierSku: null, measure: 'kg', qtyMilli: 12000, packMilli: 6000, unitCostMinor: null, packCostMinor: null }],
  ...more,
});

type Venue = { permissions?: string[]; on?: boolean; managed?: boolean; book?: Partial<PurchasingView>; units?: StockUnitView[] | Promise<StockUnitView[]>; stockDown?: boolean };

type Read<T> = T | Promise<T>;
async function open(v: Venue & { held?: Read<PurchasingView> } = {}, onCommit?: () => void): Promise<StandIn> {
  const book: PurchasingView = { suppliers: [supplier()], orders: [], receipts: [], ...v.book };
  const settings: Record<string, unknown> = {
    'purchasing.enabled': v.on ?? true, 'purchasing.authority': v.managed ? 'backoffice' : null, 'inventory.fields': ['expiry'], 'email.enabled': false,
  };
  const bridge = installStandIn({
    get_permissions: () => v.permissions ?? ALL,
    read_settings: ({ keys }) => Object.fromEntries((Array.isArray(keys) ? keys : []).map((key) => [key, settings[String(key)] ?? null])),
    purchasing_book: () => v.held ?? book,
    inventory_stock: () => {
      if (v.stockDown) throw { kind: 'internal', message: 'stock down' };
      return v.units ?? [];
    },
    get_catalog: () => null,
    submit_command: () => ({ events: [], duplicate: false, bufferedLocalOrderId: null }),
    get_device_profile: () => ({ role: 'master', deviceId: null }),
  });
  staffState.login({ id: 'st1', name: 'Ana', role: 'owner', active: true, hasPin: true });
  view = await mount(<MemoryRouter><Profiler id="page" onRender={() => onCommit?.()}><PurchasingPage /></Profiler></MemoryRouter>);
  return bridge;
}

const sent = (bridge: StandIn) => bridge.callsOf('submit_command').map((c) => c.command as { type: string; payload: Record<string, unknown> });

describe('what the page may show', () => {
  it.each([
    ['without purchasing in the role', { permissions: ['inventory.write'] }, 'Purchasing is not part of your role. Ask a manager for access.'],
    ['with purchasing off', { on: false }, 'Turning Purchasing off hides its screens and stops new orders. Suppliers, orders and receipts are kept. Inventory is required.'],
  ])('%s it says only why', async (_, v, words) => {
    await open(v);
    await settleUntil(() => text().includes(words), 'the notice');
    expect(text()).toBe(`Purchasing${words}`);
  });

  it('offers a new order only while a supplier is not archived', async () => {
    await open({ book: { suppliers: [supplier({ archived: true })] } });
    await settleUntil(() => button('New purchase order') !== undefined, 'the page');
    expect(button('New purchase order')!.disabled).toBe(true);
    expect(text()).toContain('Mill & Co · Archived');
    expect(button('Restore')).toBeDefined();
  });
});

describe('an order by its status', () => {
  it('offers a draft its edit, issue and cancel; an issued one receiving while something is outstanding', async () => {
    await open({ book: { orders: [order(), order({ id: 'po-2', reference: 'PO-8', status: 'issued' })] } });
    await settleUntil(() => button('PO-7 · Draft · Mill & Co') !== undefined, 'the list');
    await act(async () => button('PO-7 · Draft · Mill & Co')!.click());
    expect(['Edit', 'Issue order', 'Cancel order', 'Preview document'].map((n) => button(n) !== undefined)).toEqual([true, true, true, true]);
    expect(button('Receive')).toBeUndefined();
    await act(async () => button('PO-8 · Issued · Mill & Co')!.click());
    expect(['Receive', 'Close outstanding balance', 'Preview document'].map((n) => button(n) !== undefined)).toEqual([true, true, true]);
    // E-mail is off at this venue.
    expect(button('Email purchase order')).toBeUndefined();
    expect(button('Issue order')).toBeUndefined();
    expect(text()).toContain('Issuing records the commitment.');
    expect(text()).toContain('Not quoted');
  });

  it('sends a delivery line without null members, and holds back more than is outstanding', async () => {
    const bridge = await open({ book: { orders: [order({ status: 'issued', revision: 2 })] } });
    await settleUntil(() => button('PO-7 · Issued · Mill & Co') !== undefined, 'the list');
    await act(async () => button('PO-7 · Issued · Mill & Co')!.click());
    await act(async () => button('Receive')!.click());
    await act(async () => button('Flour')!.click());
    const packs = () => [...document.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent === 'Packs')!.querySelector('input')!;
    expect(packs().value).toBe('2');
    const typeInto = (input: HTMLInputElement, value: string) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    await act(async () => typeInto(packs(), '3'));
    await act(async () => button('Done')!.click());
    expect(button('Book delivery')!.disabled).toBe(true);
    await act(async () => button('18 kg')!.click());
    await act(async () => typeInto(packs(), '1'));
    await act(async () => button('Done')!.click());
    expect(button('Book delivery')!.disabled).toBe(false);
    await act(async () => button('Book delivery')!.click());
    await settleUntil(() => sent(bridge).length === 1, 'the delivery sent');
    expect(sent(bridge)[0]).toMatchObject({ type: 'purchasing.receive' });
    expect(sent(bridge)[0]!.payload).toEqual({
      purchaseOrderId: 'po-1', expectedRevision: 2, reference: null, lines: [{ purchaseLineId: 'l1', delivery: { stockUnitId: 'u1', qtyMilli: 6000, packMilli: 6000 } }],
    });
  });

  it("takes a delivery's expiry in the venue's date order and marks a day that is none", async () => {
    setVenueFormats({ dateFormat: 'DD.MM.YYYY', timeFormat: '24h' });
    const bridge = await open({ book: { orders: [order({ status: 'issued', revision: 2 })] } });
    await settleUntil(() => button('PO-7 · Issued · Mill & Co') !== undefined, 'the list');
    await act(async () => button('PO-7 · Issued · Mill & Co')!.click());
    await act(async () => button('Receive')!.click());
    await act(async () => button('Flour')!.click());
    await act(async () => button('Done')!.click());
    const expiry = [...document.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent === 'Expiry (DD.MM.YYYY)')!.querySelector('input')!;
    expect(expiry.placeholder).toBe('DD.MM.YYYY');
    const typeInto = (value: string) => act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(expiry, value);
      expiry.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await typeInto('31.13.2026');
    expect(text()).toContain('Not a date written DD.MM.YYYY.');
    expect(button('Book delivery')!.disabled).toBe(true);
    await typeInto('31.12.2026');
    expect(text()).not.toContain('Not a date written');
    await act(async () => button('Book delivery')!.click());
    await settleUntil(() => sent(bridge).length === 1, 'the delivery sent');
    expect(sent(bridge)[0]!.payload.lines).toEqual([{ purchaseLineId: 'l1', delivery: { stockUnitId: 'u1', qtyMilli: 12000, packMilli: 6000, expiresAt: '2026-12-31' } }]);
  });

  it('adds what needs reordering to a new draft, each unit once', async () => {
    const flour = unit({ id: 'u1', name: 'Flour', unit: 'kg', parMilli: 10000, reorderMilli: 4000, onHandMilli: 3000, reservedMilli: 500, packMilli: 6000 });
    const sugar = unit({ id: 'u2', name: 'Sugar', unit: 'kg', parMilli: 10000, reorderMilli: 4000, onHandMilli: 4500, reservedMilli: 0 });
    const bridge = await open({ units: [flour, sugar] });
    await settleUntil(() => button('New purchase order') !== undefined, 'the page');
    await act(async () => button('New purchase order')!.click());
    await act(async () => button('Add items needing reorder')!.click());
    await act(async () => button('Add items needing reorder')!.click());
    await act(async () => button('Save draft')!.click());
    await settleUntil(() => sent(bridge).length === 1, 'the draft sent');
    const payload = sent(bridge)[0]!.payload as { supplierId: string; expectedRevision: number; lines: { stockUnitId: string; qtyMilli: number; name: string }[] };
    expect(payload.supplierId).toBe('s1');
    expect(payload.expectedRevision).toBe(0);
    expect(payload.lines.map((l) => [l.stockUnitId, l.name, l.qtyMilli])).toEqual([['u1', 'Flour', 12000]]);
  });
});

const rowButtons = (name: string) => [...document.querySelectorAll(`li[aria-label="${name}"] button`)].map((b) => b.textContent);

describe('purchasing managed by a back office', () => {
  it('leaves the venue’s own suppliers to the buyer while the venue manages purchasing', async () => {
    await open({ book: { suppliers: [supplier({ id: 's2', name: 'Own Bakery' })] } });
    await settleUntil(() => rowButtons('Own Bakery').length > 0, 'the suppliers');
    expect(rowButtons('Own Bakery')).toEqual(['Edit', 'Archive']);
  });


  it('sends drafts for approval, keeps owned suppliers and says when a request has not gone yet', async () => {
    await open({
      managed: true,
      book: {
        suppliers: [supplier({ ownerScope: 'venue-1' }), supplier({ id: 's2', name: 'Own Bakery' })],
        orders: [order(), order({ id: 'po-2', reference: 'PO-8', status: 'submitted' })],
      },
    });
    await settleUntil(() => button('New purchase request') !== undefined, 'the page');
    expect(button('New supplier')).toBeUndefined();
    expect(text()).toContain('Managed by the backoffice');
    // Neither the back office's supplier nor the venue's own is edited or archived here.
    expect(rowButtons('Mill & Co')).toEqual([]);
    expect(rowButtons('Own Bakery')).toEqual([]);
    await act(async () => button('PO-7 · Draft · Mill & Co')!.click());
    expect(button('Send for approval')).toBeDefined();
    expect(button('Issue order')).toBeUndefined();
    expect(text()).toContain('The backoffice approves purchases. Sending queues the request for the backoffice');
    await act(async () => button('PO-8 · Sent for approval · Mill & Co')!.click());
    expect(text()).toContain('Not sent yet — it goes at the next sync with the backoffice.');
  });
});

describe('a large book', () => {
  it('draws the book while the stock is still on its way, and holds a draft back until the units come', async () => {
    let stock: (units: StockUnitView[]) => void = () => undefined;
    const bridge = await open({ book: { orders: [order()] }, units: new Promise((resolve) => (stock = resolve)) });
    await settleUntil(() => button('PO-7 · Draft · Mill & Co') !== undefined, 'the book');
    // The catalogs that name the units go out beside the stock, not after it.
    expect(bridge.callsOf('get_catalog').length).toBe(1);
    await act(async () => button('PO-7 · Draft · Mill & Co')!.click());
    const edit = () => [...document.querySelectorAll('.purchasing-detail button')].find((b) => b.textContent === 'Edit') as HTMLButtonElement;
    expect([button('New purchase order')!.disabled, edit().disabled]).toEqual([true, true]);
    await act(async () => stock([unit({ id: 'u1', name: 'Flour', unit: 'kg', parMilli: 10000, reorderMilli: 4000, onHandMilli: 3000, reservedMilli: 0 })]));
    await settleUntil(() => button('New purchase order')!.disabled === false, 'the units');
    expect(edit().disabled).toBe(false);
    await act(async () => button('New purchase order')!.click());
    await act(async () => button('Add items needing reorder')!.click());
    expect(text()).not.toContain('Nothing needs reordering');
  });

  it('keeps the book on show when the stock cannot be read, and says so', async () => {
    const bridge = await open({ stockDown: true });
    await settleUntil(() => text().includes('Mill & Co') && button('Retry') !== undefined, 'the book and the notice');
    expect(button('New purchase order')!.disabled).toBe(true);
    const asked = bridge.callsOf('inventory_stock').length;
    await act(async () => button('Retry')!.click());
    await settleUntil(() => bridge.callsOf('inventory_stock').length > asked, 'the stock read again');
  });

  it('draws the book in the commit its answer makes, not in one after it', async () => {
    let answer: (book: PurchasingView) => void = () => undefined;
    const shown: boolean[] = [];
    await open({ held: new Promise((resolve) => (answer = resolve)) }, () => shown.push(text().includes('Mill & Co')));
    await settleUntil(() => text().includes('Purchasing'), 'the title');
    shown.length = 0;
    await act(async () => answer({ suppliers: [supplier()], orders: [order()], receipts: [] }));
    await settleUntil(() => text().includes('Mill & Co'), 'the book');
    expect(shown[0]).toBe(true);
  });

  it('draws only the orders near the view of their box, not the whole book', async () => {
    const orders = Array.from({ length: 2000 }, (_, n) => order({ id: `po-${n}`, reference: `PO-${n}` }));
    await open({ book: { orders } });
    await settleUntil(() => button('PO-0 · Draft · Mill & Co') !== undefined, 'the list');
    const drawn = document.querySelectorAll('.purchasing-orders button').length;
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(200);
    expect(button('PO-1999 · Draft · Mill & Co')).toBeUndefined();
  });

  // A box of 600 px shows 11 rows of 48 px with their gaps; the first draw, before any scroll, is
  // those and a couple beyond, and a scroll draws more ahead of itself.
  it('draws a couple of rows beyond its box until the box is scrolled, and more ahead once it is', async () => {
    const orders = Array.from({ length: 200 }, (_, n) => order({ id: `po-${n}`, reference: `PO-${n}` }));
    await open({ book: { orders } });
    await settleUntil(() => button('PO-0 · Draft · Mill & Co') !== undefined, 'the list');
    const drawn = () => [...document.querySelectorAll<HTMLButtonElement>('.purchasing-orders button')].map((b) => Number(/PO-(\d+)/.exec(b.textContent ?? '')?.[1]));
    expect(drawn()).toEqual(Array.from({ length: 13 }, (_, n) => n));
    const box = document.querySelector('.purchasing-orders')!.parentElement!;
    const scrollTo = async (top: number) => {
      box.scrollTop = top;
      await act(async () => void box.dispatchEvent(new Event('scroll')));
    };
    await scrollTo(56 * 50);
    await scrollTo(56 * 51);
    // Rows 51 to 61 in view, eight either side.
    expect(drawn()).toEqual(Array.from({ length: 11 + 16 }, (_, n) => 43 + n));
  });

  // The lists' first draw is measured and placed in the render that brings them, and the page
  // renders again as the stock units come in: neither works out a drawn row a second time.
  it('the first draw works out each drawn row once', async () => {
    const suppliers = Array.from({ length: 30 }, (_, n) => supplier({ id: `s-${n}`, name: `Mill ${n}` }));
    const orders = Array.from({ length: 30 }, (_, n) => order({ id: `po-${n}`, reference: `PO-${n}` }));
    worked.length = 0;
    await open({ book: { suppliers, orders }, units: [unit({ id: 'u1', name: 'Flour' })] });
    await settleUntil(() => button('PO-0 · Draft · Mill & Co') !== undefined && !button('New purchase order')!.disabled, 'the list and the units');
    const count = (key: string) => worked.filter((k) => k === `corvanto.purchasing.${key}`).length;
    expect({ rows: count('order_row'), suppliers: count('archive') }).toEqual({
      rows: document.querySelectorAll('.purchasing-orders button').length,
      suppliers: document.querySelectorAll('.purchasing-scroller__row .stock-line').length,
    });
  });

  it('choosing an order draws again only the rows whose choice changed', async () => {
    const orders = Array.from({ length: 30 }, (_, n) => order({ id: `po-${n}`, reference: `PO-${n}` }));
    await open({ book: { suppliers: [supplier(), supplier({ id: 's2', name: 'Dairy' })], orders } });
    await settleUntil(() => button('PO-3 · Draft · Mill & Co') !== undefined, 'the list');
    const drawn = async (name: string) => {
      worked.length = 0;
      await act(async () => button(name)!.click());
      return { rows: worked.filter((k) => k === 'corvanto.purchasing.order_row').length, suppliers: worked.filter((k) => k === 'corvanto.purchasing.archive').length };
    };
    expect(await drawn('PO-3 · Draft · Mill & Co')).toEqual({ rows: 1, suppliers: 0 });
    expect(await drawn('PO-5 · Draft · Mill & Co')).toEqual({ rows: 2, suppliers: 0 });
    expect(text()).toContain('Issue order');
  });
});
