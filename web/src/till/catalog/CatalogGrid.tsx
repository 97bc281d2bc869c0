// The catalog's grid, virtualised by rows so that a menu of tens of thousands of items draws only
// what is on screen. Each section gives a heading row and rows of as many items as fit across.
import { useVirtualizer } from '@tanstack/react-virtual';
import { memo, useLayoutEffect, useMemo, useRef, useState } from 'react';

import { useT } from '../../i18n/react';
import type { CatalogView } from '../../order/order-settings';
import { localised, type BrandInfo, type CatalogItem } from '../../order/catalog/catalog';
import { CatalogItemCard, type CardFlags } from '../../order/entry/CatalogItemCard';
import type { CatalogGroup } from '../../order/entry/groups';

const LAYOUT: Record<CatalogView, { minRem: number; height: number; gap: number }> = {
  cards: { minRem: 13, height: 112, gap: 12 },
  compact: { minRem: 10, height: 80, gap: 8 },
  list: { minRem: 0, height: 56, gap: 6 },
};
const HEADING = 32;
const HEADING_SPACE = 24;
const REM = 16;

type Row = { kind: 'heading'; group: CatalogGroup; first: boolean } | { kind: 'items'; items: CatalogItem[]; key: string };

export function gridRows(groups: CatalogGroup[], columns: number): Row[] {
  return groups.flatMap((group, g): Row[] => {
    const rows: Row[] = [{ kind: 'heading', group, first: g === 0 }];
    for (let i = 0; i < group.items.length; i += columns) rows.push({ kind: 'items', items: group.items.slice(i, i + columns), key: `${group.key}#${i}` });
    return rows;
  });
}

// Below this a card cannot show its name; down to it a narrow window still gets two columns, since
// one column of wide cards shows a third as many items and has the server scroll for most taps.
const NARROWEST_REM = 9;

export function columnCount(view: CatalogView, widthPx: number): number {
  const { minRem, gap } = LAYOUT[view];
  if (view === 'list' || widthPx <= 0) return 1;
  const fit = Math.floor((widthPx + gap) / (minRem * REM + gap));
  return Math.max(fit, widthPx >= 2 * NARROWEST_REM * REM + gap ? 2 : 1);
}

// The grid's width when last measured: a grid drawn again (the till come back to) starts at it
// rather than drawing once at one column before its first measure.
let measuredWidth = 0;

// Drawn again only when what it shows changes, not with every new record of the order beside it.
export const CatalogGrid = memo(function CatalogGrid({ groups, view, flags, brands, refused, photos, onTap, onDetails }: {
  groups: CatalogGroup[];
  view: CatalogView;
  flags: CardFlags;
  brands: BrandInfo[];
  refused: (item: CatalogItem) => boolean;
  photos: ReadonlyMap<string, string>;
  onTap: (item: CatalogItem) => void;
  onDetails: (item: CatalogItem) => void;
}) {
  const { language } = useT();
  const scroller = useRef<HTMLDivElement>(null);
  const [width, setWidthState] = useState(measuredWidth);
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const setWidth = (px: number) => {
      measuredWidth = px;
      setWidthState(px);
    };
    setWidth(element.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const layout = LAYOUT[view];
  const columns = columnCount(view, width);
  const rows = useMemo(() => gridRows(groups, columns), [groups, columns]);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: (i) => {
      const row = rows[i];
      if (row?.kind === 'heading') return HEADING + (row.first ? 0 : HEADING_SPACE - layout.gap);
      return layout.height + layout.gap;
    },
    getItemKey: (i) => {
      const row = rows[i];
      return row?.kind === 'heading' ? `h:${row.group.key}` : (row?.key ?? i);
    },
    overscan: 4,
  });
  const cardRem = columns > 0 && width > 0 ? (width - (columns - 1) * layout.gap) / columns / REM : layout.minRem;
  return (
    <div ref={scroller} className="catalog__grid">
      <div style={{ height: virtualizer.getTotalSize(), position: 'relative' }}>
        {virtualizer.getVirtualItems().map((virtual) => {
          const row = rows[virtual.index]!;
          const style = { transform: `translateY(${virtual.start}px)` };
          if (row.kind === 'heading') {
            const brand = row.group.brand ? brands.find((b) => b.slug === row.group.brand) : undefined;
            return (
              <div key={virtual.key} ref={virtualizer.measureElement} data-index={virtual.index} className="catalog__row catalog__heading" style={{ ...style, height: HEADING + (row.first ? 0 : HEADING_SPACE - layout.gap) }}>
                {row.group.brand ? (
                  <span>
                    <span className="catalog__dot" style={brand?.color ? { background: brand.color } : undefined} />
                    {brand ? localised(brand.name, language) : row.group.brand} ›
                  </span>
                ) : null}
                <span role="heading" aria-level={3}>{localised(row.group.title, language).toUpperCase()}</span>
              </div>
            );
          }
          return (
            <div
              key={virtual.key}
              ref={virtualizer.measureElement}
              data-index={virtual.index}
              className="catalog__row"
              style={{ ...style, gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, gap: layout.gap, paddingBottom: layout.gap }}
            >
              {row.items.map((item) => (
                <CatalogItemCard
                  key={`${item.sourceBrand}:${item.id}`}
                  item={item}
                  view={view}
                  flags={flags}
                  refused={refused(item)}
                  widthRem={cardRem}
                  photo={item.imageUrl ? (photos.get(item.imageUrl) ?? null) : null}
                  onTap={onTap}
                  onDetails={onDetails}
                />
              ))}
            </div>
          );
        })}
      </div>
    </div>
  );
});
