// The order screen's catalog look-ups of scanned codes: one after the other, in the order they
// were scanned, each bound to the order that was open when it arrived, so that a code scanned
// while another order opens, or behind a code whose options are still being chosen, is never
// booked onto the wrong order or under the open prompt.
import { member } from '../platform/guards';

export type ScanNotice =
  | 'catalog_busy'
  | 'catalog_payment_cancelled'
  | 'no_order'
  | 'incomplete'
  | 'unrecognized'
  | 'catalog_ambiguous'
  | 'catalog_failed'
  | 'member_already'
  | 'member_attached';

export type Hit = { kind: 'none' } | { kind: 'one'; brand: string; itemId: string } | { kind: 'ambiguous' };

/** `resolve_catalog_barcode`'s answer, read by checking. */
export function readHit(data: unknown): Hit {
  const kind = member(data, 'kind');
  if (kind === 'ambiguous') return { kind: 'ambiguous' };
  const value = member(data, 'value');
  const brand = member(value, 'brand');
  const itemId = member(value, 'catalog_item_id');
  if (kind === 'one' && typeof brand === 'string' && typeof itemId === 'string') return { kind: 'one', brand, itemId };
  return { kind: 'none' };
}

export type QueueDeps = {
  orderId: () => string | null;
  dialogOpen: () => boolean;
  resolve: (candidate: string) => Promise<Hit>;
  /** Selects the product on the order: whether it opened a prompt, or 'missing' when the screen's catalog lacks it. */
  select: (brand: string, itemId: string) => 'added' | 'prompt' | 'missing';
  notify: (notice: ScanNotice) => void;
};

export type QueuedScan = { candidates: string[]; unknown?: () => void | Promise<void> };

export function catalogQueue(deps: QueueDeps) {
  let chain: Promise<void> = Promise.resolve();
  let generation = 0;
  let promptedAt: number | null = null;

  async function run(scan: QueuedScan, orderId: string | null, arrivedIn: number) {
    const current = () => generation === arrivedIn && deps.orderId() === orderId;
    if (!current()) {
      if (promptedAt === generation && arrivedIn === generation - 1 && deps.orderId() === orderId) deps.notify('catalog_busy');
      return;
    }
    if (deps.dialogOpen()) return deps.notify('catalog_busy');
    let hit: Hit = { kind: 'none' };
    for (const candidate of scan.candidates) {
      hit = await deps.resolve(candidate);
      if (hit.kind !== 'none') break;
    }
    if (!current()) return;
    if (deps.dialogOpen()) return deps.notify('catalog_busy');
    if (hit.kind === 'none') return scan.unknown ? void (await scan.unknown()) : deps.notify('unrecognized');
    if (orderId === null) return deps.notify('no_order');
    if (hit.kind === 'ambiguous') return deps.notify('catalog_ambiguous');
    const selected = deps.select(hit.brand, hit.itemId);
    if (selected === 'missing') return deps.notify('catalog_failed');
    if (selected === 'prompt') {
      generation += 1;
      promptedAt = generation;
    }
  }

  return {
    /** Queues a code behind every earlier one; resolves once it has had its turn. */
    scan(scan: QueuedScan): Promise<void> {
      const orderId = deps.orderId();
      const arrivedIn = generation;
      chain = chain.then(() => run(scan, orderId, arrivedIn).catch(() => deps.notify('catalog_failed')));
      return chain;
    },
    /** Drops every code still waiting (another order was opened). */
    cancel() {
      generation += 1;
    },
  };
}

export type CatalogQueue = ReturnType<typeof catalogQueue>;
