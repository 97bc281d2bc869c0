// One item of the catalog grid: a button that taps the item, with a details button in its corner.
import { memo, useEffect, useId, useState } from 'react';

import { formatTimeOnly, venueClock } from '../../format/dates';
import { formatMoney } from '../../format/money';
import { useT } from '../../i18n/react';
import { localised, type CatalogItem } from '../catalog/catalog';
import { cardFit, LABEL_GLYPHS, shownAt } from './card-fit';
import { sellingState, type SellingWindow } from '../catalog/selling-hours';
import type { CatalogView } from '../order-settings';


const MINUTE_MS = 60_000;

/** Whether the item sells on the venue's clock, looked at again every minute for items with hours. */
export function useSellingState(windows: readonly SellingWindow[]): { sells: boolean; from: string | null } {
  const [now, setNow] = useState(() => new Date());
  const timed = windows.length > 0;
  useEffect(() => {
    if (!timed) return;
    const timer = setInterval(() => setNow(new Date()), MINUTE_MS);
    return () => clearInterval(timer);
  }, [timed]);
  const clock = venueClock(now);
  const state = sellingState(windows, clock.weekday, clock.minuteOfDay);
  if (state.sells || state.fromMinute === null) return { sells: state.sells, from: null };
  return { sells: false, from: formatTimeOnly(new Date(now.getTime() + (state.fromMinute - clock.minuteOfDay) * MINUTE_MS)) };
}

export type CardFlags = { showPhotos: boolean; showAllergens: boolean; showItemCode: boolean };

/** The unit glyph of a measured item: the basis when above 1, then the unit's symbol. */
export function measureText(item: CatalogItem, t: (key: string) => string): string | null {
  if (!item.soldBy) return null;
  const symbol = t(`corvanto.inventory.measure_sym_${item.soldBy}`);
  return `/${item.priceBasis > 1 ? `${item.priceBasis} ` : ''}${symbol}`;
}

export const CatalogItemCard = memo(function CatalogItemCard({ item, view, flags, refused, widthRem, photo, onTap, onDetails }: {
  item: CatalogItem;
  view: CatalogView;
  flags: CardFlags;
  /** The caller cannot take this item now (age checks, for one). */
  refused: boolean;
  widthRem: number;
  photo: string | null;
  onTap: (item: CatalogItem) => void;
  onDetails: (item: CatalogItem) => void;
}) {
  const { t, language } = useT();
  const name = localised(item.name, language);
  const selling = useSellingState(item.sellingHours);
  const priceText = !item.inStock
    ? t('corvanto.order.sold_out')
    : selling.sells
      ? formatMoney(item.priceMinor)
      : selling.from !== null
        ? t('corvanto.order.sold_from', { time: selling.from })
        : t('corvanto.order.not_sold_now');
  const scale = measureText(item, t);
  const compact = view === 'compact';
  const allergens = compact || !flags.showAllergens ? [] : item.allergens;
  const glyphs = compact ? [] : item.labels.filter((l) => LABEL_GLYPHS[l]);
  const shown = shownAt(cardFit({ priceText, scaleText: scale, age: item.minimumAge !== null, allergens: allergens.length, glyphs: glyphs.map((l) => LABEL_GLYPHS[l]!) }), widthRem);
  const hidden = Math.max(0, allergens.length - shown.chips) + Math.max(0, glyphs.length - shown.glyphs);
  const disabled = !item.active || !item.inStock || !selling.sells || refused;
  const footId = useId();
  return (
    <div className={`catalog-card catalog-card--${view}`}>
      {/* Named by the item alone; its price and marks describe it. */}
      <button type="button" className="catalog-card__main" aria-label={name} aria-describedby={footId} disabled={disabled} onClick={() => onTap(item)}>
        {view === 'cards' && flags.showPhotos && item.imageUrl ? (
          photo ? <img className="catalog-card__photo" src={photo} alt="" /> : <span className="catalog-card__photo" title={t('corvanto.order.photo_unavailable')} />
        ) : null}
        <span className="catalog-card__name">{name}</span>
        {view === 'list' && flags.showItemCode && item.itemCode ? <span className="entry-muted">{item.itemCode}</span> : null}
        <span className="catalog-card__foot" id={footId}>
          <span>{priceText}</span>
          {scale ? <span title={t('corvanto.order.sold_by_glyph', { unit: t(`corvanto.inventory.measure_unit_${item.soldBy}`) })}>⚖{scale}</span> : null}
          {item.minimumAge !== null ? <span className="catalog-card__age">{t('corvanto.age.badge', { age: item.minimumAge })}</span> : null}
          {glyphs.slice(0, shown.glyphs).map((label) => (
            <span key={label} title={t(`corvanto.catalog.label_${label}`)}>{LABEL_GLYPHS[label]}</span>
          ))}
          {allergens.slice(0, shown.chips).map((allergen) => (
            <span key={allergen} className="catalog-card__chip">{allergen}</span>
          ))}
          {hidden > 0 ? <span>+{hidden}</span> : null}
        </span>
      </button>
      <button
        type="button"
        className="catalog-card__details"
        aria-label={t('corvanto.order.item_details_for', { item: name })}
        title={t('corvanto.order.item_details')}
        onClick={() => onDetails(item)}
      >
        ⓘ
      </button>
    </div>
  );
});
