import { describe, expect, it } from 'vitest';

import { venueClock } from '../../format/dates';
import type { OrderItemView, OrderView } from '../../generated/records';
import { readCatalog, type CatalogItem } from '../../order/catalog/catalog';
import { addItem, tapItem, type AddContext, type Prompts, type Toast } from './add';

const items = readCatalog(JSON.stringify({ brands: [{ brand: 'main', sections: [{ id: 's', items: [
  { id: 'soup', name: 'Soup', priceMinor: 450 },
  { id: 'stew', name: 'Stew', priceMinor: 900, inStock: false },
  { id: 'rice', name: 'Rice', priceMinor: 1000, soldBy: 'kg' },
  { id: 'burger', name: 'Burger', priceMinor: 800, modifications: [{ slug: 'extras', type: 'choose-any', options: [{ slug: 'cheese', priceDeltaMinor: 150 }] }] },
  { id: 'wine', name: 'Wine', priceMinor: 700, minimumAge: 18 },
  { id: 'box', name: 'Box', priceMinor: 30, packagingClass: 'container' },
  // Sold all day three days from today only.
  { id: 'pie', name: 'Pie', priceMinor: 500, sellingHours: [{ day: (venueClock().weekday + 3) % 7, open: '00:00', close: '23:59' }] },
] }] }] }))[0]!.sections[0]!.items;
const item = (id: string) => items.find((i) => i.id === id) as CatalogItem;

/** A till whose master books lines into one order, with a seam on the order read. */
function till(options: { refuse?: boolean; nextQty?: number | null; noOrder?: boolean } = {}) {
  const stored: OrderItemView[] = [];
  let shown: OrderView | null = options.noOrder ? null : snapshot();
  let nextQty = options.nextQty ?? null;
  const log: string[] = [];
  const toasts: Toast[] = [];
  const sent: [string, Record<string, unknown>][] = [];
  let chain = Promise.resolve();
  function snapshot(): OrderView {
    return { id: 'o1', items: stored.map((l) => ({ ...l })), discounts: [], ageVerifiedMin: null } as unknown as OrderView;
  }
  const ctx: AddContext = {
    order: () => shown,
    offlineOrder: () => null,
    async submit(kind: string, sentPayload: object) {
      const payload = sentPayload as Record<string, any>;
      sent.push([kind, payload]);
      if (options.refuse) return null;
      if (kind === 'item.add') {
        stored.push({ id: `l${stored.length + 1}`, catalogItemId: payload.catalogItemId, brand: payload.brand, qty: payload.qty, status: 'pending',
          measure: payload.qtyMilli ? 'kg' : null, note: payload.note ?? null, course: null, modifiers: payload.modifiers } as OrderItemView);
      }
      if (kind === 'item.set_qty') stored.find((l) => l.id === payload.orderItemId)!.qty = payload.qty as number;
      return { events: [], duplicate: false, bufferedLocalOrderId: null };
    },
    enqueueAdd(_name, task) {
      chain = chain.then(task, task);
      return chain;
    },
    changeQty(lineId, qty) {
      return this.submit('item.set_qty', { orderItemId: lineId, qty });
    },
    async reread() {
      shown = snapshot();
    },
    shownQty: () => undefined,
    activeBrand: 'main',
    addingCourse: null,
    takeNextQty() {
      const taken = nextQty;
      nextQty = null;
      return taken;
    },
    markHandChanged: (order, id) => log.push(`hand ${order} ${id}`),
    resetCategory: () => log.push('reset category'),
    nameOf: (i) => String(i.name),
    notify: (toast) => toasts.push(toast),
    t: (key) => key,
  };
  const prompts: Prompts = { measure: (i) => log.push(`measure ${i.id}`), options: (i) => log.push(`options ${i.id}`), ageCheck: null, openOrder: () => log.push('open') };
  return { ctx, prompts, sent, log, toasts, stored, idle: () => chain };
}

describe('tapping items', () => {
  it('raises the pending line of a second tap instead of adding another, even when tapped before the first returns', async () => {
    const t = till();
    tapItem(t.ctx, t.prompts, item('soup'));
    tapItem(t.ctx, t.prompts, item('soup'));
    await t.idle();
    expect(t.sent.map(([kind]) => kind)).toEqual(['item.add', 'item.set_qty']);
    expect(t.stored.map((l) => [l.catalogItemId, l.qty])).toEqual([['soup', 2]]);
    expect(t.sent[0]![1]).toEqual({ orderId: 'o1', catalogItemId: 'soup', brand: 'main', qty: 1, unitPriceMinor: 450, modifiers: [] });
  });

  it('adds the next-item quantity once: a second tap with 3 set raises 1 to 4', async () => {
    const t = till();
    tapItem(t.ctx, t.prompts, item('soup'));
    await t.idle();
    t.ctx.takeNextQty = (() => { let n: number | null = 3; return () => { const k = n; n = null; return k; }; })();
    tapItem(t.ctx, t.prompts, item('soup'));
    await t.idle();
    expect(t.stored.map((l) => l.qty)).toEqual([4]);
  });

  it('never merges measured amounts: each weighing is its own line', async () => {
    const t = till();
    await addItem(t.ctx, item('rice'), { qtyMilli: 1234 });
    await addItem(t.ctx, item('rice'), { qtyMilli: 1234 });
    expect(t.sent.map(([kind, p]) => [kind, p.qtyMilli])).toEqual([['item.add', 1234], ['item.add', 1234]]);
  });

  it('sends each decision where it belongs', () => {
    type Case = [string, string, boolean, string | null, string | null, 'added' | 'prompt'];
    const cases: Case[] = [
      ['sold out is refused with a toast', 'stew', false, 'corvanto.scan.catalog_unavailable', null, 'added'],
      ['outside its selling hours too', 'pie', false, 'corvanto.scan.catalog_unavailable', null, 'added'],
      ['without an order staff are asked to open one', 'soup', true, 'corvanto.order.open_order_first', null, 'prompt'],
      ['a measured item asks how much', 'rice', false, null, 'measure rice', 'prompt'],
      ['a dish with options opens them', 'burger', false, null, 'options burger', 'prompt'],
      ['an age-restricted item is refused while age checks cannot be recorded', 'wine', false, 'corvanto.age.needs_check', null, 'added'],
    ];
    for (const [what, id, noOrder, toast, prompt, answer] of cases) {
      const t = till({ noOrder });
      expect(tapItem(t.ctx, t.prompts, item(id)), what).toBe(answer);
      expect(t.toasts.map((x) => x.title)[0] ?? null, what).toBe(toast);
      expect(t.log[0] ?? null, what).toBe(prompt);
      expect(t.sent, what).toEqual([]);
    }
  });

  it('"Open an order first" offers "New order", which opens one', () => {
    const t = till({ noOrder: true });
    tapItem(t.ctx, t.prompts, item('soup'));
    expect(t.toasts[0]?.action?.label).toBe('corvanto.order.new_order');
    t.toasts[0]?.action?.run();
    expect(t.log).toEqual(['open']);
  });

  it('a refused addition keeps the category; a packaging item added by hand is remembered', async () => {
    const t = till({ refuse: true });
    await addItem(t.ctx, item('box'));
    expect(t.log).toEqual(['hand o1 box']);
  });
});
