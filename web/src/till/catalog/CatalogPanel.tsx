// The till's catalog: search, brands, categories and the grid, priced for the shown order; a tap
// adds the item, after its options or its amount where it has them.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useInRouterContext, useNavigate } from 'react-router-dom';

import { commands } from '../../generated/bindings';
import type { OrderView, SettingsRead } from '../../generated/records';
import { readSettings } from '../../platform/client';
import { useT } from '../../i18n/react';
import { loadPreferences } from '../../platform/preferences';
import { useVenueSettings } from '../../platform/venue-settings';
import { TicketDialog } from './TicketDialog';
import { useOrderScans } from './useOrderScans';
import { isMeasuredUnit, labelQuantity, sameCode, type WeightLabel } from '../../scanner/recognize';
import { holdsAnyPermission, useStaffState } from '../../staff/state';
import { enqueueItem, tapItem, type AddContext, type Prompts } from '../entry/add';
import { CategoryChips } from '../../order/entry/CategoryChips';
import { packagingTouched, type EntryFrame } from '../entry/frame';
import { CatalogAgeCheck, type AgeAsk } from './CatalogAgeCheck';
import { CatalogItemDetails } from './CatalogItemDetails';
import { ItemOptionsDialog } from '../../order/entry/ItemOptionsDialog';
import { MeasureDialog } from '../../order/measure/MeasureDialog';
import { clearedByBirthDate } from '../customer/birth-dates';
import { QuantityDialog } from '../../order/panel-dialogs';
import { usePackagingLines } from '../entry/usePackagingLines';
import { defaultOrderSettings, loadOrderSettings, type CatalogView, type OrderSettings } from '../../order/order-settings';
import { brandItems, localised, type CatalogItem } from '../../order/catalog/catalog';
import { CatalogGrid } from './CatalogGrid';
import { catalogGroups, categories } from '../../order/entry/groups';
import { findList, pricedItem } from '../../order/catalog/pricing';
import { useCatalog } from './useCatalog';
import '../../ui/entry.css';

type EntrySettings = { order: OrderSettings; packaging: boolean; scalePath: string | null };

async function loadEntrySettings(): Promise<EntrySettings> {
  const [order, switches] = await Promise.all([
    loadOrderSettings(),
    readSettings(['packaging.enabled', 'scale.enabled', 'scale.device']).catch((): SettingsRead => ({})),
  ]);
  const device = switches['scale.device'];
  return { order, packaging: switches['packaging.enabled'] === true, scalePath: switches['scale.enabled'] === true && device ? device : null };
}

const useEntrySettings = (): EntrySettings =>
  useVenueSettings(loadEntrySettings, { order: defaultOrderSettings, packaging: false, scalePath: null });

type Dialog = { kind: 'options' | 'measure' | 'details'; item: CatalogItem } | { kind: 'next-qty' } | null;


const VIEWS: readonly CatalogView[] = ['cards', 'compact', 'list'];

/** This device's own choice of catalog view for the page, read once; a failed read is logged and none applies. */
function usePageCatalogView(): CatalogView | null {
  const [view, setView] = useState<CatalogView | null>(null);
  useEffect(() => {
    let live = true;
    void loadPreferences().then((prefs) => {
      const chosen = VIEWS.find((v) => v === prefs.pages.orderEntry.catalogView);
      if (live && chosen) setView(chosen);
    });
    return () => {
      live = false;
    };
  }, []);
  return view;
}
/** Opens the catalog settings; only where the panel lives inside the window's router. */
function BuildCatalogButton({ label }: { label: string }) {
  const navigate = useNavigate();
  return <button type="button" className="entry-button" onClick={() => navigate('/settings', { state: { tab: 'catalog' } })}>{label}</button>;
}

export function CatalogPanel({ frame }: { frame: EntryFrame }) {
  const { t, language } = useT();
  const settings = useEntrySettings();
  const data = useCatalog();
  const [query, setQuery] = useState('');
  const [category, setCategory] = useState<string | null>(null);
  const [nextQty, setNextQty] = useState<number | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const pageView = usePageCatalogView();
  const [ageAsk, setAgeAsk] = useState<AgeAsk | null>(null);
  const staff = useStaffState();
  const routed = useInRouterContext();

  // The latest frame for additions queued earlier: each runs against the order shown when its turn comes.
  const latest = useRef(frame);
  latest.current = frame;
  const nextQtyRef = useRef(nextQty);
  nextQtyRef.current = nextQty;

  const order = frame.order;
  const orderKey = order?.id ?? frame.offlineOrder?.localOrderId ?? null;
  useEffect(() => {
    setNextQty(null);
    setCategory(null);
  }, [orderKey]);

  const priceListId = order ? order.priceListId : frame.offlineOrder?.priceListId;
  const priceList = findList(data.priceLists, priceListId);
  const groups = useMemo(() => {
    const priced = (data.catalog ?? []).map((brand) => ({
      ...brand,
      sections: brand.sections.map(function price(s): typeof s {
        return { ...s, items: s.items.map((item) => pricedItem(item, priceList)), sections: s.sections.map(price) };
      }),
    }));
    return catalogGroups({ brands: priced, active: data.active, category, query, sortByName: settings.order.itemSort === 'name', language });
  }, [data.catalog, data.active, priceList, category, query, settings.order.itemSort, language]);

  // The order as last read. An addition's own re-read lands here at once, so the next addition in
  // the chain sees its line even before the frame has drawn it; a newer record from the frame wins.
  const fresh = useRef<{ seen: OrderView | null; order: OrderView | null }>({ seen: null, order: null });
  if (fresh.current.seen !== frame.order) fresh.current = { seen: frame.order, order: frame.order };
  const reread = useCallback(async () => {
    const id = fresh.current.order?.id;
    if (!id) return;
    // A frame whose submission settles after its own re-read holds the record already.
    const known = latest.current.latestOrder?.();
    if (known && known.id === id) {
      fresh.current.order = known;
      return;
    }
    const result = await commands.getOrder({ orderId: id });
    if (result.status === 'ok' && result.data && result.data.id === fresh.current.order?.id) fresh.current.order = result.data;
  }, []);
  const redraw = useCallback(async () => {
    const id = latest.current.order?.id;
    if (id) await latest.current.refreshOrder(id);
  }, []);
  const submit = useCallback<EntryFrame['submit']>((kind, payload, label) => latest.current.submit(kind, payload, label), []);

  const context: AddContext = {
    order: () => fresh.current.order,
    offlineOrder: () => latest.current.offlineOrder,
    submit,
    enqueueAdd: (name, task) => latest.current.enqueueAdd(name, task),
    // Raised inside the addition chain, so the next addition reads the order after it.
    changeQty: (lineId, qty) => submit('item.set_qty', { orderItemId: lineId, qty }),
    reread,
    shownQty: (lineId) => latest.current.qtyOverride?.get(lineId),
    activeBrand: data.active,
    addingCourse: frame.addingCourse ?? null,
    takeNextQty: () => {
      const taken = nextQtyRef.current;
      nextQtyRef.current = null;
      setNextQty(null);
      return taken;
    },
    markHandChanged: packagingTouched,
    resetCategory: () => setCategory(null),
    nameOf: (item) => localised(item.name, language),
    notify: (toast) => latest.current.notify(toast),
    t,
  };
  const prompts: Prompts = {
    measure: (item) => setDialog({ kind: 'measure', item }),
    options: (item) => setDialog({ kind: 'options', item }),
    ageCheck: (item, goOn) => {
      // A birth date read for this order (a scanned ID, an attached customer) that clears the age
      // records the check from the document without asking.
      const shown = latest.current.order;
      if (shown && item.minimumAge !== null && clearedByBirthDate(shown.id, item.minimumAge)) {
        void submit('order.verify_age', { orderId: shown.id, minimumAge: item.minimumAge, method: 'id_document' }).then((done) => done && goOn());
        return;
      }
      setAgeAsk({ item, goOn });
    },
    openOrder: () => latest.current.openNewOrder(),
  };
  const contextRef = useRef(context);
  contextRef.current = context;
  const onTap = useCallback((item: CatalogItem) => void tapItem(contextRef.current, prompts, item), []);
  const onDetails = useCallback((item: CatalogItem) => setDialog({ kind: 'details', item }), []);
  // Age-restricted items ask for the check on their tap rather than being refused.
  const refused = useCallback((_item: CatalogItem) => false, []);

  usePackagingLines({ order, catalog: data.catalog, priceList, enabled: settings.packaging, submit, reread: redraw });

  // A scanned code is booked as a tap on its card would book it.
  const promptsRef = useRef(prompts);
  promptsRef.current = prompts;
  const priced = useRef({ catalog: data.catalog, priceList });
  priced.current = { catalog: data.catalog, priceList };
  const selectScanned = useCallback((brand: string, itemId: string): 'added' | 'prompt' | 'missing' => {
    const item = brandItems(priced.current.catalog?.find((b) => b.brand === brand)).find((i) => i.id === itemId);
    if (!item) return 'missing';
    return tapItem(contextRef.current, promptsRef.current, pricedItem(item, priced.current.priceList));
  }, []);
  const bookLabel = useCallback((label: WeightLabel, priceWins: boolean) => {
    const all = (priced.current.catalog ?? []).flatMap((brand) => brandItems(brand));
    const found = all.find((item) => [item.itemCode, ...item.barcodes].some((code) => code !== null && sameCode(code, label.itemCode)));
    const notify = (title: string) => contextRef.current.notify({ tone: 'error', title });
    if (!found) return notify(t('corvanto.scan.unrecognized'));
    const item = pricedItem(found, priced.current.priceList);
    if (!isMeasuredUnit(item.soldBy)) return void enqueueItem(contextRef.current, item);
    const qty = labelQuantity(label, { unit: item.soldBy ?? '', unitPriceMinor: item.priceMinor, priceBasis: item.priceBasis });
    if (qty === null || (typeof qty === 'number' && qty <= 0)) return notify(t('corvanto.scan.unrecognized'));
    if (typeof qty !== 'number') return notify(t('corvanto.scan.label_unit', { label: qty.mismatch, product: item.soldBy }));
    void enqueueItem(contextRef.current, item, { qtyMilli: qty, labelPriceMinor: priceWins && 'priceMinor' in label ? label.priceMinor : null });
  }, [t]);
  const { receiving, pending: pendingTicket } = useOrderScans({ order, orderKey, catalog: data.catalog, select: selectScanned, bookLabel, submit });

  const activeCatalog = data.catalog?.find((b) => b.brand === data.active);
  const chips = query.trim() === '' ? categories(activeCatalog) : [];
  const searching = query.trim() !== '';
  const { showItemPhotos, showAllergenChips, showItemCode } = settings.order;
  const flags = useMemo(
    () => ({ showPhotos: showItemPhotos, showAllergens: showAllergenChips, showItemCode }),
    [showItemPhotos, showAllergenChips, showItemCode],
  );

  return (
    <section className="catalog" aria-label={t('corvanto.order.catalog')}>
      <div className="catalog__bar">
        <div className="catalog__search" role="search">
          <input
            type="search"
            value={query}
            aria-label={data.brands.length > 1 ? t('corvanto.order.search_all_brands') : t('corvanto.order.search_menu')}
            placeholder={data.brands.length > 1 ? t('corvanto.order.search_all_brands') : t('corvanto.order.search_menu')}
            onChange={(e) => setQuery(e.target.value)}
          />
          {query ? (
            <button type="button" className="entry-button" aria-label={t('corvanto.order.clear_search')} onClick={() => setQuery('')}>✕</button>
          ) : null}
        </div>
        {nextQty === null ? (
          <button type="button" className="entry-button" title={t('corvanto.order.next_qty_title')} aria-label={t('corvanto.order.next_qty_title')} onClick={() => setDialog({ kind: 'next-qty' })}>
            1×
          </button>
        ) : (
          <span className="catalog__chips">
            <span className="entry-button" role="status">{t('corvanto.order.next_qty_chip', { n: nextQty })}</span>
            <button type="button" className="entry-button" aria-label={t('corvanto.order.next_qty_clear')} onClick={() => setNextQty(null)}>✕</button>
          </span>
        )}
      </div>
      {data.brands.length > 1 ? (
        <div className="catalog__brands" role="tablist">
          {data.brands.map((brand) => (
            <button
              key={brand.slug}
              type="button"
              role="tab"
              aria-selected={brand.slug === data.active}
              className="entry-button entry-button--quiet catalog__brand"
              style={brand.color && brand.slug === data.active ? { borderBottomColor: brand.color } : undefined}
              onClick={() => {
                data.setActive(brand.slug);
                frame.setBrand?.(brand.slug);
                setCategory(null);
              }}
            >
              <span className="catalog__dot" style={brand.color ? { background: brand.color } : undefined} />
              {localised(brand.name, language)}
            </button>
          ))}
        </div>
      ) : null}
      {chips.length > 0 ? (
        <CategoryChips sections={chips} category={category} onPick={setCategory} className="catalog__chips" buttonClassName="entry-button" />
      ) : null}
      {receiving !== null ? <p className="entry-button" role="status">{t('corvanto.scan.receiving', { count: receiving })}</p> : null}
      {data.failure !== null ? (
        <div className="catalog__failure" role="alert">
          <strong>{t(data.catalog ? 'corvanto.order.catalog_refresh_failed' : 'corvanto.order.catalog_load_failed')}</strong>
          <p>{data.failure}</p>
          <button type="button" className="entry-button" onClick={data.retry}>{t('corvanto.order.catalog_retry')}</button>
        </div>
      ) : null}
      {searching && groups.length === 0 ? <p>{t('corvanto.order.no_results')}</p> : null}
      {!searching && groups.length === 0 && data.failure === null && data.catalog !== null ? (
        <div>
          <p>{t('corvanto.order.catalog_empty')}</p>
          <p className="entry-muted">{t('corvanto.order.catalog_empty_hint')}</p>
          {routed && holdsAnyPermission(['catalog.write'], staff) ? <BuildCatalogButton label={t('corvanto.order.catalog_empty_action')} /> : null}
        </div>
      ) : null}
      <CatalogGrid
        groups={groups}
        view={pageView ?? settings.order.catalogView}
        flags={flags}
        brands={data.brands}
        refused={refused}
        photos={data.photos}
        onTap={onTap}
        onDetails={onDetails}
      />
      {dialog?.kind === 'options' ? (
        <ItemOptionsDialog
          item={dialog.item}
          dineIn={order?.orderType === 'dine_in'}
          noteBlocks={frame.noteBlocks ?? null}
          onClose={() => setDialog(null)}
          onConfirm={({ modifiers, note, toGo }) => {
            const item = dialog.item;
            void enqueueItem(contextRef.current, item, { modifiers, note, toGo });
          }}
        />
      ) : null}
      {pendingTicket ? <TicketDialog ticket={pendingTicket.ticket} onAdd={pendingTicket.add} onDiscard={pendingTicket.discard} /> : null}
      {dialog?.kind === 'measure' ? (
        <MeasureDialog
          item={dialog.item}
          mode="add"
          scalePath={settings.scalePath}
          onClose={() => setDialog(null)}
          onConfirm={(qtyMilli) => {
            const item = dialog.item;
            void enqueueItem(contextRef.current, item, { qtyMilli });
          }}
        />
      ) : null}
      {dialog?.kind === 'details' ? (
        <CatalogItemDetails item={dialog.item} data={data} show={{ allergens: settings.order.detailsAllergens, product: settings.order.detailsProduct }} onClose={() => setDialog(null)} />
      ) : null}
      {ageAsk && order ? <CatalogAgeCheck ask={ageAsk} orderId={order.id} language={language} onClose={() => setAgeAsk(null)} /> : null}
      {dialog?.kind === 'next-qty' ? <QuantityDialog title={t('corvanto.order.next_qty_title')} onClose={() => setDialog(null)} onConfirm={(n) => setNextQty(n)} /> : null}
    </section>
  );
}
