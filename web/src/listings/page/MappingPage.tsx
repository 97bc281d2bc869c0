// Which platform product is which catalog item, for a listing: read together from the platform's
// menu, the brand's catalog and the bridge's stored mappings, with the bridge's reconciliation as
// suggestions. Every change is stored at the bridge at once and counts from the next order. The
// stock counts that follow from the mapping can be pushed once, or kept up by the automatic sync.
import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';

import { formatDateTime } from '../../format/dates';
import { formatMoneyIn } from '../../format/money';
import { commands } from '../../generated/bindings';
import { useT } from '../../i18n/react';
import type { BridgeClient } from '../../intake/client';
import { failureMessage } from '../../intake/errors';
import { readPlatformMenu } from '../../intake/platform-menu';
import { brandItems, readCatalog, type CatalogBrand } from '../../order/catalog/catalog';
import { readSettings } from '../../platform/client';
import { member } from '../../platform/guards';
import { platformLabel } from '../../platform/platforms';
import { readStockSwitches } from '../../platform/listing-settings';
import { ConfirmButton } from '../../ui/ConfirmButton';
import type { ListingRow } from '../openness';
import { readMappings, readStockSetting, STOCK_PLATFORM, stockItems, stockSyncKey, type Mapping, type StockItem } from '../stock';
import { recheckStock, setStockSync, stockResults, subscribeStockResults } from '../stock-sync';
import { catalogProducts, likeNames, mappingView, readPlatformProducts, reconcileItems, reportToApply, type MappingView, type PlatformProduct } from './mapping';
import { NoteLine } from './NoteLine';
import { PageSection } from './OverviewPage';
import { useAction, useListing, type ListingContext } from './useListing';

/** The platform's whole menu, as sent (the reconciliation takes it so) and as products. */
async function readMenu(client: BridgeClient, platform: string): Promise<{ raw: unknown[]; products: PlatformProduct[] }> {
  const { items: raw } = await readPlatformMenu(client, platform, (item) => item);
  return { raw, products: readPlatformProducts({ items: raw }) };
}

type Loaded = { view: MappingView; report: unknown; brand: CatalogBrand | undefined; mappings: Mapping[]; stock: StockItem[] | null; currency: string };

async function loadMapping(client: BridgeClient, platform: string, brand: string, language: string): Promise<Loaded> {
  const settings = await readSettings(['venue.currency', 'inventory.enabled']);
  const currency = settings['venue.currency'] ?? '';
  const [menu, catalogRead, mappingAnswer] = await Promise.all([readMenu(client, platform), commands.getCatalog({ brand }), client.listMenuMappings(platform)]);
  const found = catalogRead.status === 'ok' && catalogRead.data ? readCatalog(catalogRead.data).find((b) => b.brand === brand) : undefined;
  const products = catalogProducts(found, language);
  const mappings = readMappings(mappingAnswer);
  const report = await client.reconcileCatalog(platform, menu.raw, reconcileItems(products, currency));
  let stock: StockItem[] | null = null;
  if (settings['inventory.enabled'] === true) {
    const units = await commands.inventoryStock();
    if (units.status === 'ok') stock = stockItems(brand, units.data, brandItems(found), mappings);
  }
  return { view: mappingView(menu.products, products, mappings, report, currency), report, brand: found, mappings, stock, currency };
}

function StockPanel({ context, loaded }: { context: ListingContext & { row: ListingRow }; loaded: Loaded }) {
  const { t } = useT();
  const { row, client, actor, mayWrite } = context;
  const { busy, note, run } = useAction();
  const key = stockSyncKey(row.bridgeVenueId);
  const results = useSyncExternalStore(subscribeStockResults, stockResults);
  const result = results.get(key);
  const [autoOn, setAutoOn] = useState<boolean | null>(null);
  const brand = row.brands.length === 1 ? row.brands[0]! : null;
  useEffect(() => {
    void readStockSwitches([key]).then((texts) => setAutoOn(member(readStockSetting(texts[key] ?? null), 'brand') === brand), () => undefined);
  }, [key, brand]);
  if (loaded.stock === null) return <p>{t('corvanto.listing_page.stock_needs_inventory')}</p>;
  const items = loaded.stock;
  const push = () => client && run(async () => {
    await client.editCatalogItems(row.platform, items);
    if (row.platform === STOCK_PLATFORM) recheckStock(key);
    return { tone: 'ok', text: t('corvanto.listing_page.stock_pushed') };
  }, t('corvanto.listing_page.refused'));
  const toggle = (on: boolean) => brand && run(async () => {
    await setStockSync(actor, row.bridgeVenueId, brand, on);
    setAutoOn(on);
    return null;
  }, t('corvanto.listing_page.stock_switch_refused'));
  const resultText = !result ? null
    : result.phase === 'error' ? t('corvanto.listing_page.stock_failed', { message: result.message ?? '' })
      : result.phase === 'idle' ? t('corvanto.listing_page.stock_idle', { time: formatDateTime(result.at ?? null) })
        : t(`corvanto.listing_page.stock_${result.phase}`);
  return (
    <div className="listing-control">
      <div className="listing-control__buttons">
        <ConfirmButton disabled={busy || !mayWrite || !client || items.length === 0} onConfirm={() => void push()}>
          {t('corvanto.listing_page.push_stock', { count: items.length })}
        </ConfirmButton>
      </div>
      {row.platform === STOCK_PLATFORM ? (
        <>
          <label className="listing-choice">
            <input type="checkbox" checked={autoOn === true} disabled={busy || !mayWrite || autoOn === null || brand === null} onChange={(e) => void toggle(e.target.checked)} />
            {t('corvanto.listing_page.stock_auto')}
          </label>
          <p>{t('corvanto.listing_page.stock_unmapped', { count: loaded.view.unmappedPlatform.length })}</p>
          {resultText ? <p role="status">{resultText}</p> : null}
        </>
      ) : null}
      <NoteLine note={note} />
    </div>
  );
}

export function MappingPage({ listingId }: { listingId: string }) {
  const { t, language } = useT();
  const context = useListing(listingId);
  const { row, client, mayWrite } = context;
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const { busy, note, run } = useAction();
  const brand = row?.brands[0] ?? null;
  const platform = row?.platform ?? '';
  const reload = useCallback(async () => {
    if (!client || !brand) return;
    try {
      setLoaded(await loadMapping(client, platform, brand, language));
      setFailure(null);
    } catch (error) {
      setFailure(failureMessage(error));
    }
  }, [client, platform, brand, language]);
  useEffect(() => {
    void reload();
  }, [reload]);
  if (!row) return <p role="status">{t('corvanto.listing_page.unknown_listing')}</p>;
  if (!client) return <NoteLine note={{ tone: 'error', text: t('corvanto.listing_page.not_connected') }} />;
  if (failure) return <NoteLine note={{ tone: 'error', text: t('corvanto.listing_page.mapping_failed', { message: failure }) }} />;
  if (!loaded) return <p role="status">{t('common.working')}</p>;
  const { view } = loaded;
  const disabled = busy || !mayWrite;
  const money = (minor: number) => formatMoneyIn(minor, loaded.currency);
  const change = (act: () => Promise<unknown>) => run(async () => {
    await act();
    await reload();
    return { tone: 'ok', text: t('corvanto.listing_page.mapping_saved') };
  }, t('corvanto.listing_page.refused'));
  const mapTo = (sku: string, id: string) => change(() => client.putMenuMapping(platform, sku, id));
  const apply = () => run(async () => {
    const answer = await client.applyReconciliation(platform, reportToApply(loaded.report, view.suggested));
    await reload();
    return { tone: 'ok', text: t('corvanto.listing_page.applied', { applied: String(member(answer, 'applied') ?? 0), skipped: String(member(answer, 'skipped') ?? 0) }) };
  }, t('corvanto.listing_page.refused'));
  // Any active item can be chosen by hand, mapped or not: one catalog item may sell under several platform products.
  const choosable = catalogProducts(loaded.brand, language).filter((c) => c.active);
  return (
    <div className="listing-overview">
      <NoteLine note={note} />
      <PageSection id="mapped" title={t('corvanto.listing_page.mapped')}>
        {view.mapped.length === 0 ? <p>{t('corvanto.listing_page.none')}</p> : (
          <ul className="listing-list">
            {view.mapped.map((m) => (
              <li key={m.externalItemId}>
                <span>{m.platform?.name ?? m.externalItemId} → {m.catalog?.name ?? m.posVariantId}</span>
                {!m.platform ? <em> · {t('corvanto.listing_page.gone_platform')}</em> : null}
                {!m.catalog ? <em> · {t('corvanto.listing_page.gone_catalog')}</em> : null}
                <button type="button" className="till-button till-button--outline" disabled={disabled}
                  aria-label={`${t('corvanto.listing_page.unmap')} ${m.platform?.name ?? m.externalItemId}`}
                  onClick={() => void change(() => client.deleteMenuMapping(platform, m.externalItemId))}>
                  {t('corvanto.listing_page.unmap')}
                </button>
              </li>
            ))}
          </ul>
        )}
      </PageSection>
      <PageSection id="suggested" title={t('corvanto.listing_page.suggested')}>
        {view.suggested.length === 0 ? <p>{t('corvanto.listing_page.suggested_none')}</p> : (
          <>
            <ul className="listing-list">
              {view.suggested.map((s) => (
                <li key={s.externalItemId}>
                  {s.platformName} → {choosable.find((c) => c.id === s.posVariantId)?.name ?? s.posVariantId} · {t(`corvanto.listing_page.by_${s.by}`)}
                </li>
              ))}
            </ul>
            <button type="button" className="till-button" disabled={disabled} onClick={() => void apply()}>
              {t('corvanto.listing_page.apply_matches', { count: view.suggested.length })}
            </button>
          </>
        )}
      </PageSection>
      <PageSection id="unmapped" title={t('corvanto.listing_page.unmapped')}>
        {view.unmappedPlatform.length === 0 ? <p>{t('corvanto.listing_page.none')}</p> : (
          <ul className="listing-list">
            {view.unmappedPlatform.map((p) => (
              <li key={p.sku} role="group" aria-label={p.name}>
                <strong>{p.name}</strong> <span>({p.sku})</span>
                <div className="listing-control__buttons">
                  {likeNames(p.name, choosable).map((c) => (
                    <button key={c.product.id} type="button" className="till-button till-button--outline listing-chip" disabled={disabled} onClick={() => void mapTo(p.sku, c.product.id)}>
                      {t('corvanto.listing_page.likeness', { name: c.product.name, pct: c.pct })}
                    </button>
                  ))}
                  <label>
                    <span className="listing-form__hint">{t('corvanto.listing_page.choose_item')}</span>
                    <select aria-label={t('corvanto.listing_page.choose_item')} value="" disabled={disabled} onChange={(e) => e.target.value && void mapTo(p.sku, e.target.value)}>
                      <option value="">—</option>
                      {choosable.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
                    </select>
                  </label>
                </div>
              </li>
            ))}
          </ul>
        )}
      </PageSection>
      <PageSection id="catalog-only" title={t('corvanto.listing_page.catalog_only')}>
        {view.catalogOnly.length === 0 ? <p>{t('corvanto.listing_page.none')}</p> : <p>{view.catalogOnly.map((c) => c.name).join(', ')}</p>}
      </PageSection>
      {view.priceDifferences.length > 0 ? (
        <PageSection id="prices" title={t('corvanto.listing_page.price_diffs')}>
          <ul className="listing-list">
            {view.priceDifferences.map((d) => <li key={d.sku}>{t('corvanto.listing_page.price_diff', { sku: d.sku, platform: money(d.platform), pos: money(d.pos) })}</li>)}
          </ul>
        </PageSection>
      ) : null}
      <PageSection id="stock" title={t('corvanto.listing_page.stock', { platform: platformLabel(platform) })}>
        <StockPanel context={{ ...context, row }} loaded={loaded} />
      </PageSection>
    </div>
  );
}
