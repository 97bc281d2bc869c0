// The price check: what a product costs on an order opened now, for each order type the venue
// takes, with its stock. Found by name or by a typed or scanned code.
import { useState } from 'react';

import { venueFormats } from '../format/dates';
import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { SettingsRead, StockUnitView } from '../generated/records';
import { useT } from '../i18n/react';
import { brandItems, localised, type CatalogItem } from '../order/catalog/catalog';
import { formatMeasure, listPrice } from '../order/catalog/pricing';
import { CHANNEL_OF, DEFAULT_FRAME_SETTINGS, readFrameSettings, type FrameSettings } from '../order/frame-settings';
import { readSettingOrNull, readSettings } from '../platform/client';
import { useVenueSettings } from '../platform/venue-settings';
import { daypartAt, preOrderList } from '../order/catalog/dayparts';
import { zonedParts } from '../preorders/rules';
import { readHit } from '../scanner/queue';
import { weighedItem } from '../scanner/recognize';
import { defaultScanSettings, loadScanSettings } from '../scanner/settings';
import { useCatalog } from '../till/catalog/useCatalog';
import { CodeEntry } from './CodeEntry';
import { priceGroups } from './rules';
import { useItemSearch } from './search';

type Pricing = { frame: FrameSettings; docs: SettingsRead; currency: string | null; stock: StockUnitView[] | null };
const NO_PRICING: Pricing = { frame: DEFAULT_FRAME_SETTINGS, docs: {}, currency: null, stock: null };

async function readPricing(): Promise<Pricing> {
  const [frame, docs, currency, inventory] = await Promise.all([
    readFrameSettings(),
    readSettings(['pricing.bindings', 'catalog.priceLists', 'dayparts']).catch((): SettingsRead => ({})),
    readSettingOrNull('venue.currency'),
    readSettingOrNull('inventory.enabled'),
  ]);
  const stock = inventory === true ? await commands.inventoryStock().then((r) => (r.status === 'ok' ? r.data : null), () => null) : null;
  return { frame, docs, currency, stock };
}

export function PriceView() {
  const { t, language } = useT();
  const data = useCatalog();
  const pricing = useVenueSettings(readPricing, NO_PRICING);
  const scan = useVenueSettings(loadScanSettings, defaultScanSettings);
  const [query, setQuery] = useState('');
  const [code, setCode] = useState('');
  const [chosen, setChosen] = useState<CatalogItem | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [scanning, setScanning] = useState(false);

  const results = useItemSearch(data.catalog, data.active, query, language);

  const choose = (item: CatalogItem) => {
    setChosen(item);
    setQuery('');
    setMessage(null);
  };
  // A typed or scanned code: null when it chose an item, else the message to show.
  const lookup = async (typed: string): Promise<string | null> => {
    // A weight label names its item by item code, before any barcode is asked of the catalog.
    const weighed = weighedItem(typed, scan, (data.catalog ?? []).flatMap((b) => brandItems(b)));
    if (weighed) {
      choose(weighed);
      return null;
    }
    const answer = await commands.resolveCatalogBarcode({ barcode: typed }).catch(() => null);
    if (!answer || answer.status === 'error') return t('corvanto.scan.catalog_failed');
    const hit = readHit(answer.data);
    if (hit.kind === 'ambiguous') return t('corvanto.scan.catalog_ambiguous');
    const item = hit.kind === 'one' ? data.catalog?.find((b) => b.brand === hit.brand)?.sections.flatMap(function all(s): CatalogItem[] {
      return [...s.items, ...s.sections.flatMap(all)];
    }).find((i) => i.id === hit.itemId) : undefined;
    if (!item) return t('corvanto.handheld.no_product_code');
    choose(item);
    return null;
  };
  const find = async () => {
    const typed = code.trim();
    if (typed === '') return;
    const failed = await lookup(typed);
    if (failed) return setMessage(failed);
    setCode('');
  };
  const scanned = async (typed: string) => {
    const failed = await lookup(typed);
    if (!failed) setScanning(false);
    return failed;
  };

  return (
    <section className="handheld__price-check" aria-label={t('corvanto.phone.price_check')}>
      <input type="search" className="handheld__search" aria-label={t('corvanto.handheld.search_name')} placeholder={t('corvanto.handheld.search_name')} value={query} onChange={(e) => setQuery(e.target.value)} />
      <CodeEntry code={code} onCode={setCode} onFind={() => void find()} message={message} scanning={scanning} onScanning={setScanning} onScanned={scanned} />
      {query.trim() !== '' ? (
        results.length === 0 ? (
          <p className="handheld__hint">{t('corvanto.handheld.no_product')}</p>
        ) : (
          results.map((item) => (
            <button key={`${item.sourceBrand}/${item.id}`} type="button" className="handheld__item" aria-label={localised(item.name, language) || item.id} onClick={() => choose(item)}>
              <span>{localised(item.name, language) || item.id}</span>
            </button>
          ))
        )
      ) : chosen ? (
        <PricePanel item={chosen} pricing={pricing} onClear={() => setChosen(null)} />
      ) : (
        <p className="handheld__hint">{t('corvanto.handheld.price_hint')}</p>
      )}
    </section>
  );
}

function PricePanel({ item, pricing, onClear }: { item: CatalogItem; pricing: Pricing; onClear: () => void }) {
  const { t, language } = useT();
  const daypart = daypartAt(pricing.docs.dayparts ?? [], zonedParts(new Date(), venueFormats().timeZone).time);
  const prices = pricing.frame.orderTypes.map((type) => {
    const list = preOrderList(pricing.docs['pricing.bindings'] ?? null, pricing.docs['catalog.priceLists'] ?? null, pricing.currency, {
      daypart, customerKind: null, customerGroup: null, orderType: type, channel: CHANNEL_OF[type],
    });
    return { type, priceMinor: listPrice(item, list) };
  });
  const groups = priceGroups(prices);
  const priceText = (minor: number) => (item.soldBy ? t('corvanto.handheld.per_unit', { price: formatMoney(minor), unit: item.soldBy }) : formatMoney(minor));
  const unit = pricing.stock?.find((u) => u.id === `item:${item.sourceBrand}:${item.id}` && u.archivedAt === null);
  const notForSale = !item.active || !item.inStock;
  return (
    <div className="handheld__price-panel">
      <h2>{localised(item.name, language) || item.id}</h2>
      {groups.length === 1 ? (
        <p className="handheld__big-price">{priceText(groups[0]!.priceMinor)}</p>
      ) : (
        <ul className="handheld__lines">
          {groups.map((g) => (
            <li key={g.types.join()} className="handheld__line">
              <span>{g.types.map((type) => t(`corvanto.order.type_${type}`)).join(' · ')}</span>
              <strong>{priceText(g.priceMinor)}</strong>
            </li>
          ))}
        </ul>
      )}
      {notForSale ? <p>{t('corvanto.handheld.not_for_sale')}</p> : null}
      {item.modifications.some((g) => g.options.some((o) => o.priceDeltaMinor !== 0)) ? <p>{t('corvanto.handheld.options_change_price')}</p> : null}
      {pricing.stock !== null ? (
        <p>
          {unit?.onHandMilli != null ? t('corvanto.handheld.on_shelf', { qty: formatMeasure(unit.onHandMilli) }) : t('corvanto.handheld.not_counted')}
          {unit && unit.reservedMilli > 0 ? ` ${t('corvanto.handheld.reserved', { qty: formatMeasure(unit.reservedMilli) })}` : ''}
          {unit?.location ? ` ${t('corvanto.handheld.location', { location: unit.location })}` : ''}
        </p>
      ) : null}
      <button type="button" className="till-button till-button--outline" onClick={onClear}>{t('corvanto.handheld.clear')}</button>
    </div>
  );
}
