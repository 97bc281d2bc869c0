// Picking what goes on a pre-order: the order screen's menu tiles, item sheet and options dialog,
// priced under the list a take-away taken now is priced with.
import { useMemo, useState } from 'react';

import type { ItemModifier } from '../generated/records';
import { useT } from '../i18n/react';
import { brandItems, isMeasured, localised, type BrandInfo, type CatalogBrand, type CatalogItem } from '../order/catalog/catalog';
import { pricedItem, type PriceList } from '../order/catalog/pricing';
import { CatalogItemCard, type CardFlags } from '../order/entry/CatalogItemCard';
import { catalogGroups } from '../order/entry/groups';
import { ItemDetailsDialog } from '../order/entry/ItemDetailsDialog';
import { ItemOptionsDialog } from '../order/entry/ItemOptionsDialog';
import { TillDialog } from '../ui/Dialog';
import '../ui/entry.css';

const P = 'corvanto.preorders.';
const FLAGS: CardFlags = { showPhotos: false, showAllergens: false, showItemCode: false };

export type Picked = { brand: string; item: CatalogItem; modifiers: ItemModifier[]; note: string };

/** A pre-order is for later: what sells or is in stock right now does not decide what may be ordered. */
const forLater = (item: CatalogItem, list: PriceList | null): CatalogItem => ({ ...pricedItem(item, list), inStock: true, sellingHours: [] });

export function AddDialog({ brands, names, list, onPick, onClose }: {
  brands: CatalogBrand[];
  /** The venue's brands, for their names. */
  names: BrandInfo[];
  list: PriceList | null;
  onPick: (picked: Picked) => void;
  onClose: () => void;
}) {
  const { t, language } = useT();
  const [search, setSearch] = useState('');
  const [active, setActive] = useState(brands[0]?.brand ?? '');
  const [options, setOptions] = useState<CatalogItem | null>(null);
  const [details, setDetails] = useState<CatalogItem | null>(null);
  const searching = search.trim() !== '';
  const groups = useMemo(
    () => catalogGroups({ brands, active, category: null, query: search, sortByName: false, language }).map((g) => ({ ...g, items: g.items.map((i) => forLater(i, list)) })),
    [brands, active, search, language, list],
  );
  const brandName = (slug: string) => {
    const known = names.find((b) => b.slug === slug);
    return known ? localised(known.name, language) : slug;
  };
  const tap = (item: CatalogItem) => {
    if (item.modifications.length > 0) setOptions(item);
    else onPick({ brand: item.sourceBrand, item, modifiers: [], note: '' });
  };
  return (
    <TillDialog title={t(`${P}add_line_title`)} onClose={onClose} footer={<button type="button" className="till-button" onClick={onClose}>{t('common.close')}</button>}>
      <input type="search" className="pre-search" aria-label={t(`${P}search_label`)} placeholder={t(`${P}search_placeholder`)} value={search} onChange={(e) => setSearch(e.target.value)} />
      {!searching && brands.length > 1 ? (
        <div className="pre-bar" role="group" aria-label={t(`${P}brand_label`)}>
          {brands.map((b) => (
            <button key={b.brand} type="button" className="till-button till-button--outline" aria-pressed={b.brand === active} onClick={() => setActive(b.brand)}>{brandName(b.brand)}</button>
          ))}
        </div>
      ) : null}
      {groups.map((group) => (
        <section key={group.key} className="pre-items" aria-label={localised(group.title, language)}>
          <h3>{group.brand && brands.length > 1 ? `${brandName(group.brand)} · ` : ''}{localised(group.title, language)}</h3>
          {group.items.map((item) => (
            <div key={item.id}>
              <CatalogItemCard item={item} view="list" flags={FLAGS} refused={isMeasured(item)} widthRem={40} photo={null} onTap={tap} onDetails={setDetails} />
              {isMeasured(item) ? <p className="pre-note">{t(`${P}measured_not_yet`)}</p> : null}
            </div>
          ))}
        </section>
      ))}
      {groups.length === 0 ? <p className="pre-note">{t(`${P}search_empty`)}</p> : null}
      {options ? (
        <ItemOptionsDialog
          item={options}
          dineIn={false}
          onClose={() => setOptions(null)}
          onConfirm={({ modifiers, note }) => onPick({ brand: options.sourceBrand, item: options, modifiers, note: note ?? '' })}
        />
      ) : null}
      {details ? (
        <ItemDetailsDialog item={details} brands={names} items={brandItems(brands.find((b) => b.brand === details.sourceBrand))} category={null} photo={null} show={{ allergens: true, product: true }} onClose={() => setDetails(null)} />
      ) : null}
    </TillDialog>
  );
}
