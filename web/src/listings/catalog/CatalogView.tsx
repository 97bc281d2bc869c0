// The platform's own catalog of one listing, read back through the bridge: the list with its
// filters and pages, and a product's detail with the changes the listing takes (availability,
// price). The listing page adds the copy into the venue's catalog; the delivery page's tab adds
// marking one catalog item unavailable on every listing.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { formatDateTime, weekdayName } from '../../format/dates';
import { digitsOfCurrency, formatMoneyIn, parseMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { VenueMapEntryDoc } from '../../generated/records';
import { useT } from '../../i18n/react';
import type { BridgeClient } from '../../intake/client';
import { failureMessage } from '../../intake/errors';
import { readSettings } from '../../platform/client';
import { member } from '../../platform/guards';
import { TillDialog } from '../../ui/Dialog';
import { readMenuSetting } from '../../platform/menu-settings';
import { readMenuSources } from '../menu/convert';
import { inLabelOrder, isLabelSlug } from '../menu/labels';
import { publishedKey, readLastPublished, type LastPublished } from '../menu/record';
import type { ListingRow } from '../openness';
import { rereadListings } from '../page/useListing';
import { STOCK_PLATFORM, type StockItem } from '../stock';
import { readStockItems, stockTargetOf } from '../stock-sync';
import {
  confirmPrice, readCategories, readMappingTable, readWholeMenu, returnInstant, zonedIso,
  type PlatformCategory, type PlatformFee, type PlatformItem, type PlatformMenu,
} from './platform-catalog';
import { catalogLanguages, inLanguage, translationMark, typedAmount, venueItemOf, type VenueItem } from './product-edit';
import { NewProductOnPlatform, ProductOnPlatform } from './ProductEditor';

export type CatalogClient = Pick<BridgeClient, 'getPlatformMenu' | 'getPlatformCategories' | 'listMenuMappings' | 'getPlatformSettings' | 'editCatalogItems' | 'authorMenu'>;
type T = (key: string, values?: Record<string, unknown>) => string;

const PAGE = 50;
const K = 'corvanto.platform_catalog.';

export type Capabilities = { availabilityEdit: boolean; availabilitySchedule: boolean; priceEdit: boolean; menuAuthoring: boolean };
export function capabilitiesOf(row: Pick<ListingRow, 'listing'>): Capabilities {
  const c = row.listing.catalogCapabilities;
  return {
    availabilityEdit: member(c, 'supportsAvailabilityEdit') === true,
    availabilitySchedule: member(c, 'supportsAvailabilitySchedule') === true,
    priceEdit: member(c, 'supportsPriceEdit') === true,
    menuAuthoring: member(c, 'supportsMenuAuthoring') === true,
  };
}

export type Loaded = {
  menu: PlatformMenu; tree: PlatformCategory[] | null; mappings: Map<string, string> | null; menuMode: 'manual' | 'synced';
  /** The brand's own catalog items, when they could be read. */
  venue: VenueItem[] | null;
  /** What a new product is priced in: the platform's items', else the listing's, else the venue's. */
  currency: string;
  /** What this terminal last published to the listing, when it has (the fees the platform does not read back). */
  published: LastPublished | null;
  /** What the automatic stock updates send, by platform item code; null when they are off or unreadable. */
  stock: Map<string, StockItem> | null;
};

async function readStock(client: CatalogClient, row: ListingRow): Promise<Map<string, StockItem> | null> {
  if (row.platform !== STOCK_PLATFORM) return null;
  const target = await stockTargetOf(row.bridgeVenueId);
  if (!target) return null;
  return new Map((await readStockItems(target, () => client)).map((i) => [i.sku, i]));
}

export const readMenuOf = (client: CatalogClient, platform: string, progress?: (page: number, total: number) => void) =>
  readWholeMenu(client, platform, progress);

/** The brand a listing books to: its venue-map entry's fallback brand, else its first brand. */
export function listingBrand(venueMap: readonly VenueMapEntryDoc[] | null | undefined, row: Pick<ListingRow, 'bridgeVenueId' | 'platform' | 'brands'>): string {
  const entry = (venueMap ?? []).find((e) => e.bridgeVenueId === row.bridgeVenueId && (e.platform == null || e.platform === row.platform));
  return entry?.fallbackBrand || entry?.brands[0] || row.brands[0] || '';
}

async function readVenue(row: ListingRow): Promise<{ items: VenueItem[] | null; currency: string | undefined }> {
  const read = await readSettings(['intake.venueMap', 'venue.currency']);
  const brand = listingBrand(read['intake.venueMap'], row);
  const catalog = brand ? await commands.getCatalog({ brand }) : null;
  const items = catalog?.status === 'ok' && catalog.data ? readMenuSources(JSON.parse(catalog.data), brand) : null;
  return { items, currency: read['venue.currency'] ?? undefined };
}

async function readAll(client: CatalogClient, row: ListingRow, progress: (page: number, total: number) => void): Promise<Loaded> {
  const platform = row.platform;
  // Only the menu is needed to show the view; the rest hides what depends on it when unreadable.
  const [menu, tree, mappings, settings, venue, published, stock] = await Promise.all([
    readMenuOf(client, platform, progress),
    client.getPlatformCategories(platform).then(readCategories, () => null),
    client.listMenuMappings(platform).then(readMappingTable, () => null),
    client.getPlatformSettings(platform).then((a) => member(a.settings, 'menuMode'), () => undefined),
    readVenue(row).catch(() => ({ items: null, currency: undefined })),
    readMenuSetting('intake.lastPublished').then((d) => readLastPublished(d, publishedKey(row.bridgeVenueId, platform)), () => null),
    readStock(client, row).catch(() => null),
  ]);
  const currency = menu.items[0]?.currency ?? row.listing.currency ?? venue.currency ?? 'EUR';
  return { menu, tree, mappings, menuMode: settings === 'synced' ? 'synced' : 'manual', venue: venue.items, currency, published, stock };
}

export type PriceState = { state: 'saving' | 'checking' | 'pending' | 'saved'; amount: number };

/** The grouping of a page: tree order, top categories each before their children, then the rest. */
function groupsOf(items: readonly PlatformItem[], tree: readonly PlatformCategory[] | null, noCategory: string, language = ''): { label: string; inactive: boolean; items: PlatformItem[] }[] {
  const nodes = tree ?? [];
  const byId = new Map(nodes.map((c) => [c.id, c]));
  const order: PlatformCategory[] = [];
  for (const top of nodes.filter((c) => !c.parentId || !byId.has(c.parentId))) {
    order.push(top);
    order.push(...nodes.filter((c) => c.parentId === top.id));
  }
  for (const c of nodes) if (!order.includes(c)) order.push(c);
  const label = (c: PlatformCategory) => {
    const chain: string[] = [];
    const seen = new Set<string>();
    for (let at: PlatformCategory | undefined = c; at && !seen.has(at.id); at = at.parentId ? byId.get(at.parentId) : undefined) {
      seen.add(at.id);
      chain.unshift(inLanguage(at.name, at.nameLocalized, language));
    }
    return chain.join(' › ');
  };
  const groups = new Map<string, { label: string; inactive: boolean; items: PlatformItem[] }>();
  for (const c of order) groups.set(`t:${c.id}`, { label: label(c), inactive: c.active === false, items: [] });
  const loose = new Map<string, { label: string; inactive: boolean; items: PlatformItem[] }>();
  const none: { label: string; inactive: boolean; items: PlatformItem[] } = { label: noCategory, inactive: false, items: [] };
  for (const item of items) {
    const first = item.categories[0];
    if (!first) {
      none.items.push(item);
      continue;
    }
    const node = nodes.find((c) => c.name === first.name) ?? nodes.find((c) => Object.values(c.nameLocalized ?? {}).includes(first.name));
    if (node) groups.get(`t:${node.id}`)!.items.push(item);
    else {
      const g = loose.get(first.name) ?? { label: inLanguage(first.name, first.nameLocalized, language), inactive: false, items: [] };
      g.items.push(item);
      loose.set(first.name, g);
    }
  }
  return [...groups.values(), ...loose.values(), none].filter((g) => g.items.length > 0);
}

function matches(item: PlatformItem, search: string): boolean {
  const s = search.trim().toLowerCase();
  if (s === '') return true;
  const texts = [item.name, item.sku, ...Object.values(item.nameLocalized ?? {}), ...(item.barcodes ?? [])];
  return texts.some((x) => x.toLowerCase().includes(s));
}

export type CatalogViewProps = {
  row: ListingRow;
  client: CatalogClient;
  /** Limited to availability changes (the delivery page's tab). */
  availabilityOnly?: boolean;
  /** What the listing page offers beside the list (the copy), given what was read. */
  aside?: (loaded: Loaded) => ReactNode;
  /** Extra actions in a product's detail (the all-listings availability). */
  detailExtra?: (item: PlatformItem, reread: () => void) => ReactNode;
};

export function CatalogView({ row, client, availabilityOnly = false, aside, detailExtra }: CatalogViewProps) {
  const { t } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [progress, setProgress] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState('');
  const [availability, setAvailability] = useState<'all' | 'available' | 'unavailable'>('all');
  const [page, setPage] = useState(1);
  const [open, setOpen] = useState<string | null>(null);
  const [prices, setPrices] = useState<Record<string, PriceState>>({});
  const [language, setLanguage] = useState('');
  const generation = useRef(0);
  const bolt = row.platform === 'bolt';

  // The row is read afresh on every listing refresh; the view reads again only for another listing.
  const current = useRef(row);
  current.current = row;
  const read = useCallback(() => {
    const mine = ++generation.current;
    setProgress(t(`${K}fetching`));
    void readAll(client, current.current, (p, total) => mine === generation.current && setProgress(t(`${K}fetching_page`, { page: p, total })))
      .then((l) => {
        if (mine !== generation.current) return;
        setLoaded(l);
        setFailure(null);
      }, (e: unknown) => mine === generation.current && setFailure(failureMessage(e)))
      .finally(() => mine === generation.current && setProgress(null));
  }, [client, row.bridgeVenueId, row.platform, t]);
  useEffect(() => {
    setLoaded(null);
    read();
  }, [read]);

  const items = loaded?.menu.items ?? [];
  const categories = useMemo(() => [...new Set(items.flatMap((i) => i.categories.map((c) => c.name)))], [items]);
  const languages = useMemo(() => catalogLanguages(items, loaded?.tree ?? null), [items, loaded]);
  const shown = useMemo(() => items.filter((i) => matches(i, search)
    && (category === '' || i.categories.some((c) => c.name === category))
    && (availability === 'all' || i.available === (availability === 'available'))), [items, search, category, availability]);
  const pages = Math.max(1, Math.ceil(shown.length / PAGE));
  const at = Math.min(page, pages);
  const pageItems = shown.slice((at - 1) * PAGE, at * PAGE);
  const filtered = search.trim() !== '' || category !== '' || availability !== 'all';
  const selected = items.find((i) => i.sku === open) ?? null;
  const setFilter = <V,>(set: (v: V) => void) => (v: V) => {
    set(v);
    setPage(1);
  };

  return (
    <div className="platform-catalog">
      <div className="platform-catalog__head">
        <button type="button" className="till-button till-button--outline" disabled={progress !== null} onClick={() => {
          // A refresh also brings the listing's own record (capabilities, status) up to date.
          if (loaded) void rereadListings();
          read();
        }}>
          {t(loaded ? `${K}refresh` : `${K}fetch`)}
        </button>
        {progress ? <p role="status">{progress}</p> : null}
      </div>
      {failure ? <p role="alert">{t(`${K}read_failed`, { message: failure })}</p> : null}
      {loaded && !failure ? (
        <>
          <p>{t(`${K}header`, { count: items.length, time: formatDateTime(loaded.menu.fetchedAt) })}</p>
          {bolt ? <p className="platform-catalog__note">{t(`${K}bolt_note`)}</p> : null}
          {loaded.stock && loaded.mappings ? (
            <p className="platform-catalog__note">{t(`${K}stock_on`, { count: items.filter((i) => !loaded.mappings!.has(i.sku)).length })}</p>
          ) : null}
          {loaded.menu.truncated ? <p role="alert">{t(`${K}truncated`, { pages: 20, total: loaded.menu.totalPages })}</p> : null}
          {aside?.(loaded)}
          {!availabilityOnly && authoringOn(row, loaded) ? (
            <NewProductOnPlatform platform={row.platform} client={client} loaded={loaded} onDone={read} />
          ) : null}
          <div className="platform-catalog__filters">
            <input type="search" aria-label={t(`${K}search`)} placeholder={t(`${K}search`)} value={search} onChange={(e) => setFilter(setSearch)(e.target.value)} />
            {categories.length > 0 ? (
              <select aria-label={t(`${K}category`)} value={category} onChange={(e) => setFilter(setCategory)(e.target.value)}>
                <option value="">{t(`${K}all_categories`)}</option>
                {categories.map((c) => <option key={c} value={c}>{c}</option>)}
              </select>
            ) : null}
            {!bolt ? (
              <select aria-label={t(`${K}availability`)} value={availability} onChange={(e) => setFilter(setAvailability)(e.target.value === 'available' ? 'available' : e.target.value === 'unavailable' ? 'unavailable' : 'all')}>
                <option value="all">{t(`${K}filter_all`)}</option>
                <option value="available">{t(`${K}available`)}</option>
                <option value="unavailable">{t(`${K}unavailable`)}</option>
              </select>
            ) : null}
            {languages.length > 0 ? (
              <select aria-label={t('corvanto.device.language')} value={language} onChange={(e) => setLanguage(e.target.value)}>
                <option value="">{t(`${K}original_names`)}</option>
                {languages.map((tag) => <option key={tag} value={tag}>{tag}</option>)}
              </select>
            ) : null}
          </div>
          {filtered ? <p role="status">{t(`${K}matches`, { shown: shown.length, total: items.length })}</p> : null}
          {groupsOf(pageItems, loaded.tree, t(`${K}no_category`), language).map((g) => (
            <section key={g.label} className="platform-catalog__group" aria-label={g.label}>
              <h3>{g.label} {g.inactive ? <span className="platform-catalog__flag">{t(`${K}inactive`)}</span> : null} <span>({g.items.length})</span></h3>
              <ul>
                {g.items.map((item, index) => (
                  <li key={`${item.sku}-${index}`}>
                    <ProductRow item={item} language={language} bolt={bolt} mapped={loaded.mappings ? loaded.mappings.has(item.sku) : null} fees={feesOf(item, loaded.published)} stock={stockText(item, loaded, t)} t={t} onOpen={() => setOpen(item.sku)} />
                  </li>
                ))}
              </ul>
            </section>
          ))}
          {shown.length > PAGE ? (
            <nav className="platform-catalog__pages" aria-label={t(`${K}showing`, { from: (at - 1) * PAGE + 1, to: Math.min(at * PAGE, shown.length), total: shown.length })}>
              <span>{t(`${K}showing`, { from: (at - 1) * PAGE + 1, to: Math.min(at * PAGE, shown.length), total: shown.length })}</span>
              <button type="button" className="till-button till-button--outline" disabled={at <= 1} onClick={() => setPage(at - 1)}>{t(`${K}previous`)}</button>
              <span>{at} / {pages}</span>
              <button type="button" className="till-button till-button--outline" disabled={at >= pages} onClick={() => setPage(at + 1)}>{t(`${K}next`)}</button>
            </nav>
          ) : null}
        </>
      ) : null}
      {selected && loaded ? (
        <ProductDetail
          item={selected} row={row} client={client} loaded={loaded} availabilityOnly={availabilityOnly} price={prices[selected.sku]} language={language}
          onPrice={(sku, state) => setPrices((p) => {
            const next = { ...p };
            if (state) next[sku] = state;
            else delete next[sku];
            return next;
          })}
          onMenu={(menu) => setLoaded((l) => (l ? { ...l, menu } : l))}
          reread={read}
          onEdited={() => {
            setOpen(null);
            read();
          }}
          extra={detailExtra?.(selected, read)}
          onClose={() => setOpen(null)}
        />
      ) : null}
    </div>
  );
}

/** A listing edited in place whose platform takes menu edits item by item. */
const authoringOn = (row: ListingRow, loaded: Loaded) => loaded.menuMode === 'manual' && capabilitiesOf(row).menuAuthoring;

function discountPercent(item: PlatformItem): number | null {
  if (item.priceOriginal === undefined || item.priceOriginal <= item.price || item.priceOriginal <= 0) return null;
  return Math.round((1 - item.price / item.priceOriginal) * 100);
}

function sentText(item: PlatformItem, t: T): string | null {
  const sent = item.availabilitySent;
  if (!sent) return null;
  const state = t(sent.state === 'hidden' ? `${K}hidden` : `${K}sold_out`);
  return sent.until ? `${state} ${t(`${K}until`, { time: formatDateTime(sent.until) })}` : state;
}

type ShownFees = { fees: PlatformFee[]; published: boolean };

/** The fees as the platform reads them back, else as last published from here (marked so). */
function feesOf(item: PlatformItem, published: LastPublished | null): ShownFees {
  if (item.fees !== undefined) return { fees: item.fees, published: false };
  const sent = published?.items[item.sku]?.fees ?? [];
  return { fees: sent.map((f) => ({ name: f.name, price: f.amountMinor, ...(f.multiplier ? { multiplier: f.multiplier } : {}) })), published: sent.length > 0 };
}

const feeText = (f: PlatformFee, currency: string) => `+ ${f.name} ${formatMoneyIn(f.price, currency)}${(f.multiplier ?? 1) > 1 ? ` × ${f.multiplier}` : ''}`;

function FeeList({ shown, currency, t }: { shown: ShownFees; currency: string; t: T }) {
  if (shown.fees.length === 0) return null;
  return (
    <>
      {shown.fees.map((f, i) => <span key={i}>{feeText(f, currency)}</span>)}
      {shown.published ? <span className="platform-catalog__note">{t(`${K}fees_published`)}</span> : null}
    </>
  );
}

/** Selling windows as the platform lists them, day 0 being Monday; anything unreadable is left out. */
function sellingWindows(value: unknown): { day: number; open: string; close: string }[] {
  const time = (v: unknown): v is string => typeof v === 'string' && /^([01]\d|2[0-3]):[0-5]\d$/.test(v);
  return (Array.isArray(value) ? value : []).flatMap((w) => {
    const day = member(w, 'day');
    const open = member(w, 'open');
    const close = member(w, 'close');
    return typeof day === 'number' && Number.isInteger(day) && day >= 0 && day <= 6 && time(open) && time(close) ? [{ day, open, close }] : [];
  });
}

/** With the automatic stock updates on: what this terminal sends for the product, or why it sends nothing. */
function stockText(item: PlatformItem, loaded: Loaded, t: T): string | null {
  if (!loaded.stock) return null;
  const sent = loaded.stock.get(item.sku);
  if (sent) return t(`${K}stock_sent`, { count: sent.quantityUnit ? `${sent.quantity} ${sent.quantityUnit}` : sent.quantity });
  if (!loaded.mappings) return null;
  return t(loaded.mappings.has(item.sku) ? `${K}stock_uncounted` : `${K}stock_unmapped`);
}

function ProductRow({ item, language, bolt, mapped, fees, stock, t, onOpen }: {
  item: PlatformItem; language: string; bolt: boolean; mapped: boolean | null; fees: ShownFees; stock: string | null; t: T; onOpen: () => void;
}) {
  const percent = discountPercent(item);
  const sent = sentText(item, t);
  const name = inLanguage(item.name, item.nameLocalized, language);
  return (
    <button type="button" className="platform-catalog__row" onClick={onOpen} aria-label={`${name} ${item.sku}`}>
      {item.images[0] ? <img src={item.images[0]} alt="" width={48} height={48} onError={(e) => { e.currentTarget.style.display = 'none'; }} /> : null}
      <span className={item.available ? '' : 'platform-catalog__struck'}>{name}</span>
      {!item.available && !bolt ? <span className="platform-catalog__flag">{t(`${K}inactive`)}</span> : null}
      {sent ? <span className="platform-catalog__flag">{sent}</span> : null}
      {percent !== null ? <span>−{percent}%</span> : item.promotionPercent ? <span>{t(`${K}promo`, { percent: item.promotionPercent })}</span> : null}
      {mapped !== null ? <span>{t(mapped ? `${K}mapped` : `${K}not_mapped`)}</span> : null}
      <span>{item.sku || '—'}</span>
      <FeeList shown={fees} currency={item.currency} t={t} />
      {stock ? <span>{stock}</span> : null}
      <span className="platform-catalog__price">
        {percent !== null ? <s>{formatMoneyIn(item.priceOriginal!, item.currency)}</s> : null} {formatMoneyIn(item.price, item.currency)}
      </span>
    </button>
  );
}

type Choice = 'available' | 'indefinite' | 'today' | 'hidden';
const CHOICES: Choice[] = ['available', 'indefinite', 'today', 'hidden'];

function ProductDetail({ item, row, client, loaded, availabilityOnly, price, language, onPrice, onMenu, reread, onEdited, extra, onClose }: {
  item: PlatformItem; row: ListingRow; client: CatalogClient; loaded: Loaded; availabilityOnly: boolean; price?: PriceState; language: string;
  onPrice: (sku: string, state: PriceState | null) => void; onMenu: (menu: PlatformMenu) => void; reread: () => void; onEdited: () => void;
  extra?: ReactNode; onClose: () => void;
}) {
  const { t, language: uiLanguage } = useT();
  const [photo, setPhoto] = useState(0);
  const caps = capabilitiesOf(row);
  const bolt = row.platform === 'bolt';
  const fees = feesOf(item, loaded.published);
  const windows = sellingWindows(item.sellingHours);
  const sent = sentText(item, t);
  const percent = discountPercent(item);
  const priceText = formatMoneyIn(item.price, item.currency);
  const canPrice = !availabilityOnly && caps.priceEdit && item.sku !== '';
  const busy = price?.state === 'saving' || price?.state === 'checking';
  const authoring = !availabilityOnly && authoringOn(row, loaded) && item.sku !== '';
  const venueItem = venueItemOf(item.sku, loaded.mappings, loaded.venue);
  const held = [...new Set([...Object.keys(item.nameLocalized ?? {}), ...Object.keys(item.descriptionLocalized ?? {})])].sort();
  return (
    <TillDialog title={inLanguage(item.name, item.nameLocalized, language)} onClose={() => !busy && onClose()} wide cancel>
      <div className="platform-catalog__detail">
        {caps.availabilityEdit && item.sku !== '' ? <AvailabilityControl item={item} row={row} client={client} onSent={reread} /> : null}
        {extra}
        {canPrice ? <PriceControl item={item} platform={row.platform} client={client} price={price} onPrice={onPrice} onMenu={onMenu} /> : null}
        {authoring ? <ProductOnPlatform item={item} platform={row.platform} client={client} loaded={loaded} onDone={onEdited} /> : null}
        {!availabilityOnly && !caps.priceEdit && !authoringOn(row, loaded) ? <p className="platform-catalog__note">{t(`${K}only_availability`)}</p> : null}
        {item.images.length > 1 ? (
          <div className="platform-catalog__photos" role="group" aria-label={t(`${K}photos`)}>
            {item.images.map((_, i) => (
              <button key={i} type="button" className="till-button till-button--outline" aria-pressed={i === photo} onClick={() => setPhoto(i)}>{t(`${K}photo_n`, { n: i + 1 })}</button>
            ))}
          </div>
        ) : null}
        {item.images.length > 0 ? <img key={photo} src={item.images[Math.min(photo, item.images.length - 1)]} alt="" className="platform-catalog__image" onError={(e) => { e.currentTarget.style.display = 'none'; }} /> : null}
        <p>{item.description !== undefined ? inLanguage(item.description, item.descriptionLocalized, language) : t(`${K}no_description`)}</p>
        <dl className="platform-catalog__facts">
          <dt>{t(`${K}price`)}</dt>
          <dd>{percent !== null ? t(`${K}was`, { price: priceText, original: formatMoneyIn(item.priceOriginal!, item.currency), percent }) : priceText}</dd>
          <dt>{t(`${K}code`)}</dt><dd>{item.sku || '—'}</dd>
          {(item.barcodes ?? []).length > 0 ? <><dt>{t(`${K}barcodes`)}</dt><dd>{item.barcodes!.join(', ')}</dd></> : null}
          {item.categories.length > 0 ? <><dt>{t(`${K}categories`)}</dt><dd>{item.categories.map((c) => inLanguage(c.name, c.nameLocalized, language)).join(', ')}</dd></> : null}
          {item.labels !== undefined ? (
            <><dt>{t('corvanto.menu_page.col_badges')}</dt><dd>{inLabelOrder(item.labels.filter(isLabelSlug)).map((l) => t(`corvanto.catalog.label_${l}`)).join(', ') || '—'}</dd></>
          ) : null}
          {item.promotionPercent || item.noDiscounts ? (
            <>
              <dt>{t('corvanto.menu_page.col_promotion')}</dt>
              <dd>
                {item.promotionPercent
                  ? <>{t(`${K}promo`, { percent: item.promotionPercent })} <span className="platform-catalog__note">{t(`${K}promo_note`)}</span></>
                  : t('corvanto.menu_page.promotion_no_discounts')}
              </dd>
            </>
          ) : null}
          <dt>{t('corvanto.details.selling_hours')}</dt>
          <dd>
            {windows.length === 0 ? t('corvanto.details.selling_always') : [0, 1, 2, 3, 4, 5, 6].flatMap((day) => {
              const open = windows.filter((w) => w.day === day);
              return open.length > 0 ? [<div key={day}>{weekdayName(day, uiLanguage)}: {open.map((w) => `${w.open}–${w.close}`).join(', ')}</div>] : [];
            })}
          </dd>
          {fees.fees.length > 0 ? <><dt>{t('corvanto.menu_page.col_fees')}</dt><dd className="platform-catalog__fees"><FeeList shown={fees} currency={item.currency} t={t} /></dd></> : null}
          <dt>{t(`${K}availability`)}</dt>
          <dd>
            {sent ? t(`${K}as_sent`, { state: sent })
              : bolt ? t(`${K}availability_unreported`) : t(item.available ? `${K}available` : `${K}unavailable`)}
          </dd>
          {(item.optionGroups ?? []).map((g) => (
            <div key={g.name}>
              <dt>{g.name} {g.max === 1 ? t(`${K}choose_one`) : g.max && g.max > 0 ? t(`${K}up_to`, { count: g.max }) : ''}</dt>
              <dd>{g.options.map((o) => `${o.name} ${o.price ? `+${formatMoneyIn(o.price, item.currency)}` : '—'}`).join(' · ')}</dd>
            </div>
          ))}
        </dl>
        {held.length > 0 ? (
          <section aria-label={t(`${K}every_language`)}>
            <h3>{t(`${K}every_language`)}</h3>
            <dl className="platform-catalog__facts">
              {held.map((tag) => {
                const mark = translationMark(item.nameLocalized?.[tag], venueItem, tag);
                return (
                  <div key={tag}>
                    <dt>{tag}</dt>
                    <dd>
                      {item.nameLocalized?.[tag] ?? '—'}
                      {mark ? <> <span className="platform-catalog__flag">{t(`${K}mark_${mark}`)}</span></> : null}
                      {item.descriptionLocalized?.[tag] ? ` · ${item.descriptionLocalized[tag]}` : ''}
                    </dd>
                  </div>
                );
              })}
            </dl>
          </section>
        ) : null}
      </div>
    </TillDialog>
  );
}

function AvailabilityControl({ item, row, client, onSent }: { item: PlatformItem; row: ListingRow; client: CatalogClient; onSent: () => void }) {
  const { t } = useT();
  const scheduled = capabilitiesOf(row).availabilitySchedule;
  const zone = row.timeZoneConfigured ? row.timeZone : null;
  const [choice, setChoice] = useState<Choice | ''>('');
  const [time, setTime] = useState('04:00');
  const [sending, setSending] = useState(false);
  const [note, setNote] = useState<{ ok: boolean; text: string } | null>(null);
  const choices = scheduled ? CHOICES : CHOICES.filter((c) => c === 'available' || c === 'indefinite');
  const back = choice === 'today' && zone ? returnInstant(Date.now(), zone, time) : null;
  const backText = back !== null && zone ? `${formatDateTime(new Date(back), zone)} · ${zone}` : null;
  const ready = choice !== '' && (choice !== 'today' || back !== null);

  const send = async () => {
    if (!ready || sending) return;
    let change: Record<string, unknown>;
    if (!scheduled) change = { sku: item.sku, active: choice === 'available' };
    else if (choice === 'today') change = { sku: item.sku, availability: 'unavailable', availableAt: zonedIso(back!, zone!) };
    else change = { sku: item.sku, availability: choice === 'available' ? 'available' : choice === 'hidden' ? 'hidden' : 'unavailable' };
    setSending(true);
    try {
      await client.editCatalogItems(row.platform, [change]);
      const name = t(`${K}choice_${choice}`);
      setNote({ ok: true, text: `${t(`${K}change_sent`)}: ${choice === 'today' && backText ? `${name} (${backText})` : name}` });
      onSent();
    } catch (e) {
      setNote({ ok: false, text: failureMessage(e) });
    } finally {
      setSending(false);
    }
  };

  return (
    <fieldset className="platform-catalog__box">
      <legend>{t(`${K}set_availability`)}</legend>
      <select aria-label={t(`${K}set_availability`)} value={choice} onChange={(e) => setChoice(CHOICES.find((c) => c === e.target.value) ?? '')}>
        <option value="">{t(`${K}choose_change`)}</option>
        {choices.map((c) => <option key={c} value={c} disabled={c === 'today' && !zone}>{t(`${K}choice_${c}`)}</option>)}
      </select>
      {scheduled && !zone ? <p className="platform-catalog__note">{t(`${K}zone_needed`)}</p> : null}
      {choice === 'today' && zone ? (
        <>
          <label>{t(`${K}return_time`)} <input type="time" value={time} onChange={(e) => setTime(e.target.value)} /></label>
          <p className="platform-catalog__note">{t(`${K}return_note`)}</p>
          <p role="status">{backText ? t(`${K}available_again`, { time: backText }) : t(`${K}bad_return`)}</p>
        </>
      ) : null}
      <button type="button" className="till-button till-button--primary" disabled={!ready || sending} onClick={() => void send()}>{t(`${K}send_availability`)}</button>
      {note ? <p role={note.ok ? 'status' : 'alert'}>{note.text}</p> : null}
    </fieldset>
  );
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function PriceControl({ item, platform, client, price, onPrice, onMenu }: {
  item: PlatformItem; platform: string; client: CatalogClient; price?: PriceState;
  onPrice: (sku: string, state: PriceState | null) => void; onMenu: (menu: PlatformMenu) => void;
}) {
  const { t } = useT();
  const digits = digitsOfCurrency(item.currency);
  const [typed, setTyped] = useState(() => typedAmount(item.price, digits));
  const [refusal, setRefusal] = useState<string | null>(null);
  const amount = parseMoney(typed, digits);
  const valid = amount !== undefined && amount >= 0;
  const busy = price?.state === 'saving' || price?.state === 'checking';

  const check = async (minor: number) => {
    onPrice(item.sku, { state: 'checking', amount: minor });
    const seen = await confirmPrice(item.sku, minor, item.currency, { read: () => readMenuOf(client, platform), sleep: pause, onRead: onMenu });
    onPrice(item.sku, { state: seen ? 'saved' : 'pending', amount: minor });
  };
  const save = async () => {
    if (!valid || amount === item.price || busy) return;
    setRefusal(null);
    onPrice(item.sku, { state: 'saving', amount });
    try {
      await client.editCatalogItems(platform, [{ sku: item.sku, priceMinor: amount }]);
    } catch (e) {
      const message = failureMessage(e);
      setRefusal(platform === 'bolt' && message.includes('OVERLAPPING_TIMETABLES_FOR_DISH') ? t(`${K}bolt_overlap`) : `${t(`${K}price_refused`)}: ${message}`);
      onPrice(item.sku, null);
      return;
    }
    await check(amount);
  };
  const money = price ? formatMoneyIn(price.amount, item.currency) : '';
  return (
    <fieldset className="platform-catalog__box">
      <legend>{t(`${K}price_title`)}</legend>
      <p className="platform-catalog__note">{t(`${K}price_lead`)}</p>
      <input aria-label={t(`${K}price_title`)} inputMode="decimal" value={typed} disabled={busy} onChange={(e) => setTyped(e.target.value)} />
      <button type="button" className="till-button till-button--primary" disabled={!valid || amount === item.price || busy} onClick={() => void save()}>{t(`${K}save_price`)}</button>
      {price?.state === 'checking' || price?.state === 'saving' ? <p role="status">{t(`${K}checking`)}</p> : null}
      {price?.state === 'saved' ? <p role="status">{t(`${K}saved`, { price: money })}</p> : null}
      {price?.state === 'pending' ? (
        <>
          <p role="status">{t(`${K}pending`, { price: money })}</p>
          {amount === price.amount ? <button type="button" className="till-button till-button--outline" onClick={() => void check(price.amount)}>{t(`${K}check_again`)}</button> : null}
        </>
      ) : null}
      {refusal ? <p role="alert">{refusal}</p> : null}
    </fieldset>
  );
}
