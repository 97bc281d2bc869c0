// Automatic stock updates: the counted stock of a store listing's mapped products goes to the
// platform whenever local stock changes. It runs on the master only, in the background, one pass
// at a time; a pass sends nothing a platform already has from the last five minutes, and a
// failure is retried after 30 s with fresh counts.
import type { StockUnitView } from '../generated/records';
import { isObject, member } from '../platform/guards';
import type { CatalogItem } from '../order/catalog/catalog';
import type { Listing } from '../intake/records';
import { translate } from '../i18n/i18n';

export const STOCK_PLATFORM = 'bolt';
export const UNCHANGED_KEPT_MS = 300_000;
export const BACK_OFF_MS = 30_000;
export const SOON_MS = 2_000;
export const NEXT_PASS_MS = 15_000;

export type StockTarget = { key: string; bridgeVenueId: string; brand: string; baseUrl: string };
export type StockItem = { sku: string; quantity: number; quantityUnit?: 'g' | 'ml' };
export type StockResult = { phase: 'waiting' | 'sending' | 'idle' | 'error'; at?: string; count?: number; message?: string };

/** Why a step refused: a text key of the stock texts, with its values. */
export class StockRefusal extends Error {
  constructor(readonly key: string, readonly values: Record<string, string> = {}) {
    super(translate(key, values));
  }
}

export const stockSyncKey = (bridgeVenueId: string): `intake.stockSync.${string}` => `intake.stockSync.${encodeURIComponent(bridgeVenueId)}.${STOCK_PLATFORM}`;

export type StockSettings = {
  intakeOn: boolean;
  inventoryOn: boolean;
  baseUrl: string | null;
  venueMap: readonly { bridgeVenueId: string; brands: readonly string[] }[];
  /** The stored value of each venue's stock key, parsed. */
  stored: Readonly<Record<string, unknown>>;
};

/** The venues whose stock is sent: one brand mapped, its stored setting naming that brand and the current bridge. */
export function stockTargets(s: StockSettings): StockTarget[] {
  if (!s.intakeOn || !s.inventoryOn || !s.baseUrl) return [];
  const out: StockTarget[] = [];
  for (const { bridgeVenueId, brands } of s.venueMap) {
    if (brands.length !== 1) continue;
    const key = stockSyncKey(bridgeVenueId);
    const setting = s.stored[key];
    if (member(setting, 'brand') === brands[0] && member(setting, 'baseUrl') === s.baseUrl) out.push({ key, bridgeVenueId, brand: brands[0]!, baseUrl: s.baseUrl });
  }
  return out;
}

/** A quantity in thousandths of the selling unit, as the platform takes it. */
export function platformQuantity(milli: number, soldBy: string | null): { quantity: number; quantityUnit?: 'g' | 'ml' } {
  const kept = Math.max(0, Math.trunc(milli));
  switch (soldBy) {
    case 'kg': return { quantity: kept, quantityUnit: 'g' };
    case 'l': return { quantity: kept, quantityUnit: 'ml' };
    case 'g': return { quantity: Math.floor(kept / 1000), quantityUnit: 'g' };
    case 'ml': return { quantity: Math.floor(kept / 1000), quantityUnit: 'ml' };
    default: return { quantity: Math.floor(kept / 1000) };
  }
}

export type Mapping = { externalItemId: string; posVariantId: string };

/** What to send for a brand: each mapped platform item of a counted product, sorted by platform id. */
export function stockItems(brand: string, units: readonly StockUnitView[], items: readonly CatalogItem[], mappings: readonly Mapping[]): StockItem[] {
  const byId = new Map(items.map((i) => [i.id, i]));
  const available = new Map<string, StockItem & { quantity: number }>();
  for (const unit of units) {
    if (unit.archivedAt !== null || unit.onHandMilli === null || unit.countedAt === null) continue;
    if (unit.id !== `item:${brand}:${unit.catalogItemId}`) continue;
    const item = byId.get(unit.catalogItemId ?? '');
    if (!item) continue;
    const sellable = item.active && item.inStock;
    const amount = platformQuantity(sellable ? unit.onHandMilli - unit.reservedMilli : 0, item.soldBy);
    available.set(item.id, { sku: '', ...amount });
  }
  const out = new Map<string, StockItem>();
  for (const m of mappings) {
    const amount = available.get(m.posVariantId);
    if (!amount) continue;
    const item: StockItem = { sku: m.externalItemId, quantity: amount.quantity, ...(amount.quantityUnit ? { quantityUnit: amount.quantityUnit } : {}) };
    const before = out.get(m.externalItemId);
    if (before && (before.quantity !== item.quantity || before.quantityUnit !== item.quantityUnit)) {
      throw new StockRefusal('corvanto.stock.conflicting', { sku: m.externalItemId });
    }
    out.set(m.externalItemId, item);
  }
  return [...out.values()].sort((a, b) => (a.sku < b.sku ? -1 : a.sku > b.sku ? 1 : 0));
}

/** The mappings of a `listMenuMappings` answer; anything that does not fit is left out. */
export function readMappings(answer: unknown): Mapping[] {
  const list = member(answer, 'mappings');
  if (!Array.isArray(list)) return [];
  return list.flatMap((m) => {
    const externalItemId = member(m, 'externalItemId');
    const posVariantId = member(m, 'posVariantId');
    return typeof externalItemId === 'string' && typeof posVariantId === 'string' ? [{ externalItemId, posVariantId }] : [];
  });
}

/** The one enabled store listing of the stock platform, or the refusal. */
export function checkStockListing(listings: readonly Listing[]): void {
  const ours = listings.filter((l) => l.platform === STOCK_PLATFORM);
  const one = ours.length === 1 ? ours[0]! : null;
  if (!one || one.venueType !== 'store' || !one.enabled) throw new StockRefusal('corvanto.stock.needs_store_listing', { platform: 'Bolt' });
}

export type StockSwitchDeps = {
  settings(): Promise<StockSettings>;
  listings(bridgeVenueId: string): Promise<Listing[]>;
  /** Writes the key as the signed-in person: the brand and bridge when on, nothing stored when off. */
  write(key: `intake.stockSync.${string}`, value: { brand: string; baseUrl: string } | null): Promise<void>;
  scheduler: Pick<StockScheduler, 'invalidate' | 'report'> | null;
};

/** Switches automatic stock on or off for a bridge venue and brand, after the checks. */
export async function setStockSync(bridgeVenueId: string, brand: string, on: boolean, deps: StockSwitchDeps): Promise<void> {
  const s = await deps.settings();
  const key = stockSyncKey(bridgeVenueId);
  if (on) {
    if (!s.baseUrl) throw new StockRefusal('corvanto.stock.not_configured');
    const entry = s.venueMap.find((v) => v.bridgeVenueId === bridgeVenueId);
    if (!entry || entry.brands.length !== 1 || entry.brands[0] !== brand) throw new StockRefusal('corvanto.stock.one_brand_only');
    if (!s.inventoryOn) throw new StockRefusal('corvanto.stock.needs_inventory');
    checkStockListing(await deps.listings(bridgeVenueId));
  }
  await deps.write(key, on && s.baseUrl ? { brand, baseUrl: s.baseUrl } : null);
  deps.scheduler?.report(key, { phase: 'waiting' });
  deps.scheduler?.invalidate(key);
}

export type SendDeps = {
  targets(): Promise<StockTarget[]>;
  listings(bridgeVenueId: string): Promise<Listing[]>;
  edit(bridgeVenueId: string, items: StockItem[]): Promise<unknown>;
};

/** Sends a target's items, unless its listing or the target itself changed while they were read. */
export async function sendStock(target: StockTarget, items: StockItem[], deps: SendDeps): Promise<void> {
  checkStockListing(await deps.listings(target.bridgeVenueId));
  const now = (await deps.targets()).find((t) => t.key === target.key);
  if (!now || now.brand !== target.brand || now.baseUrl !== target.baseUrl) throw new StockRefusal('corvanto.stock.target_changed');
  await deps.edit(target.bridgeVenueId, items);
}

export type StockDeps = {
  targets(): Promise<StockTarget[]>;
  read(target: StockTarget): Promise<StockItem[]>;
  /** Checks the listing and the target again, then edits the platform's catalog. */
  send(target: StockTarget, items: StockItem[]): Promise<void>;
  report(key: string, result: StockResult): void;
  now(): number;
};

type Confirmed = { items: string; at: number };

/** The stock passes: one at a time, sooner after a stock change, later when nothing changed. */
export class StockScheduler {
  private running = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private dueAt = Infinity;
  private passing = false;
  private generation = 0;
  private changedDuring = new Set<string>();
  private everythingChanged = false;
  private readonly confirmed = new Map<string, Confirmed>();
  private readonly backOff = new Map<string, number>();
  private readonly results = new Map<string, StockResult>();

  constructor(private readonly deps: StockDeps) {}

  start(): void {
    this.running = true;
    this.generation++;
    this.confirmed.clear();
    this.backOff.clear();
    this.schedule(0);
  }

  stop(): void {
    this.running = false;
    this.generation++;
    this.clearTimer();
  }

  /** Forgets what was confirmed (of one target, or all) and brings the next pass forward. */
  invalidate(key?: string): void {
    if (key === undefined) this.confirmed.clear();
    else this.confirmed.delete(key);
    if (this.passing) {
      if (key === undefined) this.everythingChanged = true;
      else this.changedDuring.add(key);
      return;
    }
    if (this.running && this.dueAt > this.deps.now() + SOON_MS) this.schedule(SOON_MS);
  }

  report(key: string, result: StockResult): void {
    this.results.set(key, result);
    this.deps.report(key, result);
  }

  result(key: string): StockResult | null {
    return this.results.get(key) ?? null;
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.dueAt = Infinity;
  }

  private schedule(ms: number): void {
    this.clearTimer();
    this.dueAt = this.deps.now() + ms;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.dueAt = Infinity;
      void this.pass();
    }, ms);
  }

  private async pass(): Promise<void> {
    if (!this.running || this.passing) return;
    this.passing = true;
    this.changedDuring.clear();
    this.everythingChanged = false;
    const generation = this.generation;
    const current = () => generation === this.generation;
    try {
      const targets: StockTarget[] = await this.deps.targets().catch(() => []);
      for (const target of targets) {
        if (!current()) return;
        if ((this.backOff.get(target.key) ?? 0) > this.deps.now()) continue;
        try {
          const items = await this.deps.read(target);
          const text = JSON.stringify(items);
          const last = this.confirmed.get(target.key);
          if (last && last.items === text && this.deps.now() - last.at < UNCHANGED_KEPT_MS) continue;
          if (items.length > 0) {
            this.report(target.key, { phase: 'sending' });
            await this.deps.send(target, items);
          }
          const at = this.deps.now();
          if (current() && !this.everythingChanged && !this.changedDuring.has(target.key)) this.confirmed.set(target.key, { items: text, at });
          this.backOff.delete(target.key);
          this.report(target.key, { phase: 'idle', at: new Date(at).toISOString(), count: items.length });
        } catch (failure) {
          this.backOff.set(target.key, this.deps.now() + BACK_OFF_MS);
          this.report(target.key, { phase: 'error', at: new Date(this.deps.now()).toISOString(), message: failure instanceof Error ? failure.message : String(failure) });
        }
      }
    } finally {
      this.passing = false;
      if (this.running && current()) {
        const changed = this.everythingChanged || this.changedDuring.size > 0;
        this.schedule(changed ? SOON_MS : NEXT_PASS_MS);
      }
    }
  }
}

/** The stored value of a stock key: `{ brand, baseUrl }`, or null. */
export function readStockSetting(stored: unknown): unknown {
  return isObject(stored) ? stored : null;
}
