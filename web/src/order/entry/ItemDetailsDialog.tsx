// What staff can tell a guest about an item: price and availability, allergens, options and the
// product facts.
import { useEffect, useState } from 'react';

import { formatMoney } from '../../format/money';
import { useT } from '../../i18n/react';
import { holdsPermission, useStaffState } from '../../staff/state';
import { readSettingOrNull, readSettings } from '../../platform/client';
import { localised, type BrandInfo, type CatalogItem, type LocalText } from '../catalog/catalog';
import { costFact, packagingNames, paysVat, sellingHoursLines, taxFact, tenthsText, type TaxFact } from './facts';
import { included } from './modifiers';
import { TillDialog } from '../../ui/Dialog';
import '../../ui/entry.css';

type Tab = 'overview' | 'options' | 'product';
const SPICE: Record<string, string> = { spicy_mild: 'spicy_mild', spicy: 'spicy_mild', spicy_medium: 'spicy_medium', spicy_hot: 'spicy_hot' };

/** The item's tax as the venue charges it, read when the details open; null until read or when unknown. */
function useTaxFact(itemRate: string | null): TaxFact | null {
  const [fact, setFact] = useState<TaxFact | null>(null);
  useEffect(() => {
    let live = true;
    void Promise.all([readSettings(['tax.rates', 'venue.legalEntity']), readSettingOrNull('tax.defaultRateId')])
      .then(([documents, defaultId]) => live && setFact(taxFact(itemRate, documents['tax.rates'] ?? [], defaultId?.trim() || null, paysVat(documents['venue.legalEntity']))))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [itemRate]);
  return fact;
}

export function ItemDetailsDialog({ item, brands, items = [], category, photo, show, onClose }: {
  item: CatalogItem;
  brands: BrandInfo[];
  /** The brand's items, to name the packaging an item brings. */
  items?: readonly CatalogItem[];
  /** The title of the section it is sold under. */
  category: LocalText | null;
  photo: string | null;
  show: { allergens: boolean; product: boolean };
  onClose: () => void;
}) {
  const { t, language } = useT();
  const tabs: Tab[] = ['overview', ...(item.modifications.length > 0 ? (['options'] as const) : []), ...(show.product ? (['product'] as const) : [])];
  const [tab, setTab] = useState<Tab>('overview');
  const [large, setLarge] = useState(false);
  const brand = brands.find((b) => b.slug === item.sourceBrand);
  const spice = item.labels.map((l) => SPICE[l]).find(Boolean);
  const tags = item.labels.filter((l) => !SPICE[l]);
  const tax = useTaxFact(item.taxRate);
  const hours = sellingHoursLines(item.sellingHours, language);
  const staff = useStaffState();
  // Cost is for those who may see it; the catalog this device holds may carry it regardless.
  const cost = holdsPermission('catalog.cost', staff) ? costFact(item.priceMinor, item.costMinor) : null;
  const packaging = packagingNames(item, items, (i) => localised(i.name, language));
  return (
    <TillDialog
      title={localised(item.name, language)}
      onClose={onClose}
      wide
      footer={<button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.close')}</button>}
    >
      {tabs.length > 1 ? (
        <div role="tablist" aria-label={t('corvanto.details.tabs')} className="entry-options__group">
          {tabs.map((name) => (
            <button key={name} type="button" role="tab" aria-selected={tab === name} className="entry-button" onClick={() => setTab(name)}>
              {t(`corvanto.details.${name}`)}
            </button>
          ))}
        </div>
      ) : null}
      {tab === 'overview' ? (
        <div role="tabpanel">
          {photo ? (
            <button type="button" className="entry-button entry-button--quiet" onClick={() => setLarge(!large)} aria-label={t(large ? 'corvanto.details.photo_smaller' : 'corvanto.details.photo_larger')}>
              <img src={photo} alt="" style={{ maxWidth: large ? '100%' : '8rem' }} />
            </button>
          ) : null}
          <p>{item.inStock ? formatMoney(item.priceMinor) : t('corvanto.order.sold_out')}</p>
          {item.minimumAge !== null ? <p className="catalog-card__age">{t('corvanto.age.badge', { age: item.minimumAge })}</p> : null}
          {show.allergens ? (
            <section>
              <h3>{t('corvanto.details.allergens')}</h3>
              {item.allergens.length > 0 ? (
                <>
                  <p>{item.allergens.join(', ')}</p>
                  <p className="entry-muted">{t('corvanto.details.allergens_declared')}</p>
                </>
              ) : (
                <p className="entry-muted">{t('corvanto.details.allergens_none')}</p>
              )}
            </section>
          ) : null}
          {spice ? <p>{t(`corvanto.details.spice_${spice}`)}</p> : null}
          {tags.length > 0 ? <p>{tags.map((l) => t(`corvanto.catalog.label_${l}`)).join(' · ')}</p> : null}
        </div>
      ) : null}
      {tab === 'options' ? (
        <div role="tabpanel">
          {item.modifications.map((group) => (
            <section key={group.slug}>
              <h3>{localised(group.label, language)}</h3>
              <p className="entry-muted">
                {group.required ? `${t('corvanto.details.required')} · ` : ''}
                {t(group.type === 'choose-one' ? 'corvanto.details.choose_one' : 'corvanto.details.choose_any')}
              </p>
              <ul>
                {group.options.map((option) => (
                  <li key={option.slug}>
                    {localised(option.label, language)}
                    {option.priceDeltaMinor !== 0 ? ` +${formatMoney(option.priceDeltaMinor)}` : ''}
                    {included(group).includes(option.slug) ? ` · ${t('corvanto.details.included')}` : group.defaults.includes(option.slug) ? ` · ${t('corvanto.details.default')}` : ''}
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </div>
      ) : null}
      {tab === 'product' ? (
        <dl role="tabpanel">
          <dt>{t('corvanto.details.brand')}</dt>
          <dd>{brand ? localised(brand.name, language) : item.sourceBrand}</dd>
          {category !== null ? (<><dt>{t('corvanto.details.category')}</dt><dd>{localised(category, language)}</dd></>) : null}
          {item.itemCode ? (<><dt>{t('corvanto.details.item_code')}</dt><dd>{item.itemCode}</dd></>) : null}
          {item.barcodes.length > 0 ? (<><dt>{t('corvanto.details.barcodes')}</dt><dd>{item.barcodes.join(', ')}</dd></>) : null}
          <dt>{t('corvanto.details.sold_by')}</dt>
          <dd>{item.soldBy ? t(`corvanto.inventory.measure_unit_${item.soldBy}`) : t('corvanto.details.sold_per_item')}</dd>
          {tax ? (
            <>
              <dt>{t('corvanto.details.tax_rate')}</dt>
              <dd>
                {tax.kind === 'none'
                  ? t('corvanto.details.tax_none')
                  : tax.toGoPercent !== null
                    ? t('corvanto.details.tax_rate_split', { name: tax.name, rate: tax.percent, toGo: tax.toGoPercent })
                    : t('corvanto.details.tax_rate_value', { name: tax.name, rate: tax.percent })}
              </dd>
            </>
          ) : null}
          <dt>{t('corvanto.details.selling_hours')}</dt>
          <dd>{hours.length > 0 ? hours.join(', ') : t('corvanto.details.selling_always')}</dd>
          {packaging.length > 0 ? (<><dt>{t('corvanto.details.packaging')}</dt><dd>{packaging.join(', ')}</dd></>) : null}
          {item.netWeightGrams !== null ? (<><dt>{t('corvanto.details.net_weight')}</dt><dd>{t('corvanto.details.grams', { value: item.netWeightGrams })}</dd></>) : null}
          {item.grossWeightGrams !== null ? (<><dt>{t('corvanto.details.gross_weight')}</dt><dd>{t('corvanto.details.grams', { value: item.grossWeightGrams })}</dd></>) : null}
          {item.volumeMl !== null ? (<><dt>{t('corvanto.details.volume')}</dt><dd>{t('corvanto.details.millilitres', { value: item.volumeMl })}</dd></>) : null}
          {cost ? (
            <>
              <dt>{t('corvanto.details.cost')}</dt>
              <dd>{formatMoney(cost.costMinor)}</dd>
              <dt>{t('corvanto.details.margin')}</dt>
              <dd>
                {cost.marginTenths === null
                  ? formatMoney(cost.marginMinor)
                  : t('corvanto.details.margin_value', { amount: formatMoney(cost.marginMinor), percent: tenthsText(cost.marginTenths) })}
              </dd>
            </>
          ) : null}
        </dl>
      ) : null}
    </TillDialog>
  );
}
