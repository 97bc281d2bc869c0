// The pre-orders list in a scrolling box of its own that draws only the rows near its view: two
// thousand open pre-orders drawn whole took the page six frames after its answer. Each group stays
// a named region holding its heading and its drawn rows in the list's order, and each row says its
// place in its group, so a screen reader reads "3 of 250" though only a screenful is in the page.
// The row that holds the focus stays drawn when it scrolls away, so Tab goes on from it.
// The answer's own frame draws only the entries in view, at the heights last measured; the few
// beyond the box's edges follow once that frame is painted.
import { defaultRangeExtractor, useVirtualizer, type Range, type VirtualItem } from '@tanstack/react-virtual';
import { useCallback, useEffect, useMemo, useRef, useState, type FocusEvent, type ReactNode } from 'react';

import { afterPaint } from '../platform/after-paint';
import { laidOutAt, rootRem } from '../ui/rem';

export type RowGroup<T> = { key: string; label: string; heading: ReactNode; rows: readonly T[] };

type Entry = { group: number; row: number | null; key: string };

const GAP = 8;
// The heights the list's style sets its entries at, in the rem they are laid out in (preorders.css):
// a row's button is two lines, no less than a touch target, within a 0.25rem padding and a 1px
// border; a heading is a 2rem line below 0.5rem. Only an entry whose text wraps comes out otherwise,
// and is measured: at these the first opening draws its rows once, where figures short of them
// moved every row in a second render.
const rowPx = (rem: number) => Math.round(Math.max(48, 2.625 * rem) + 0.5 * rem + 2);
const headingPx = (rem: number) => Math.round(2.5 * rem);
// Drawn beyond the box's edges once the first frame is painted, so that a scroll finds them there.
const OVERSCAN = 6;

// The box's height and each entry's height as last laid out, by the window's size and the font
// scale: a list opened again draws in one render the entries its box holds, where the window's
// height and the estimates drew more and then, once measured, moved them all in a second render.
type LaidOut = { height: number | null; sizes: Map<string, number> };
const laidOut = new Map<string, LaidOut>();
// Enough for every entry of the longest lists; past it the memory starts again.
const KEPT_SIZES = 10_000;

const remembered = (sizes: Map<string, number>): VirtualItem[] =>
  [...sizes].map(([key, size]) => ({ key, size, index: 0, start: 0, end: 0, lane: 0 }));

export function GroupedRows<T, G extends RowGroup<T>>({ groups, rowKey, renderRow }: {
  groups: readonly G[];
  rowKey: (row: T) => string;
  renderRow: (row: T, group: G) => ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  // Read once a mounting: the font scale's read is a style recalculation, not for the answer's render.
  const [laid] = useState(() => {
    const rem = rootRem();
    const sized = laidOutAt(rem);
    const kept = laidOut.get(sized) ?? { height: null, sizes: new Map<string, number>() };
    laidOut.set(sized, kept);
    return { kept, initial: remembered(kept.sizes), row: rowPx(rem), heading: headingPx(rem) };
  });
  const entries = useMemo(() => groups.flatMap((group, g): Entry[] => [
    { group: g, row: null, key: `group:${group.key}` },
    ...group.rows.map((row, i) => ({ group: g, row: i, key: rowKey(row) })),
  ]), [groups, rowKey]);
  const [focusedKey, setFocusedKey] = useState<string | null>(null);
  const focusedIndex = useMemo(() => (focusedKey === null ? -1 : entries.findIndex((e) => e.key === focusedKey)), [entries, focusedKey]);
  const rangeExtractor = useCallback((range: Range) => {
    const drawn = defaultRangeExtractor(range);
    if (focusedIndex < 0 || drawn.includes(focusedIndex)) return drawn;
    return [...drawn, focusedIndex].sort((a, b) => a - b);
  }, [focusedIndex]);
  // The first render with entries draws those in view only: the entries beyond them wait for its paint.
  const [grown, setGrown] = useState(false);
  const filled = entries.length > 0;
  useEffect(() => {
    if (grown || !filled) return undefined;
    let live = true;
    afterPaint(() => live && setGrown(true));
    return () => {
      live = false;
    };
  }, [grown, filled]);
  const virtualizer = useVirtualizer({
    count: entries.length,
    getScrollElement: () => box.current,
    estimateSize: (i) => (entries[i]!.row === null ? laid.heading : laid.row),
    getItemKey: (i) => entries[i]!.key,
    gap: GAP,
    overscan: grown ? OVERSCAN : 0,
    rangeExtractor,
    initialMeasurementsCache: laid.initial,
    // Until the box is measured, as tall as it was last laid out, else as the window: the render
    // that brings the rows draws a screenful of them, not an empty box filled by a second render.
    initialRect: { width: 0, height: laid.kept.height ?? window.innerHeight },
  });
  // Kept as the list goes away, not in the answer's frame, which would pay for copying them.
  useEffect(() => () => {
    const { kept } = laid;
    const height = virtualizer.scrollRect?.height;
    if (height) kept.height = height;
    if (kept.sizes.size + virtualizer.itemSizeCache.size > KEPT_SIZES) kept.sizes.clear();
    for (const [key, size] of virtualizer.itemSizeCache) kept.sizes.set(String(key), size);
  }, [laid, virtualizer]);

  // The drawn entries by group, in order; each group's box spans its drawn entries.
  const drawn = virtualizer.getVirtualItems();
  const sections: { group: number; top: number; bottom: number; items: typeof drawn }[] = [];
  for (const item of drawn) {
    const entry = entries[item.index]!;
    const last = sections[sections.length - 1];
    if (last && last.group === entry.group) {
      last.items.push(item);
      last.bottom = item.end;
    } else sections.push({ group: entry.group, top: item.start, bottom: item.end, items: [item] });
  }

  const onFocus = (event: FocusEvent) => {
    const at = event.target instanceof Element ? event.target.closest('[data-index]') : null;
    const index = at ? Number(at.getAttribute('data-index')) : -1;
    setFocusedKey(entries[index]?.key ?? null);
  };
  const onBlur = (event: FocusEvent) => {
    const next = event.relatedTarget;
    if (!(next instanceof Node && box.current?.contains(next))) setFocusedKey(null);
  };

  return (
    <div ref={box} className="pre-list" onFocus={onFocus} onBlur={onBlur}>
      <div className="pre-list__inner" style={{ height: virtualizer.getTotalSize() }}>
        {sections.map(({ group: g, top, bottom, items }) => {
          const group = groups[g]!;
          return (
            <section key={group.key} className="pre-group" role="region" aria-label={group.label} style={{ transform: `translateY(${top}px)`, height: bottom - top }}>
              {items[0] && entries[items[0].index]!.row === null ? (
                <h2 data-index={items[0].index} ref={virtualizer.measureElement} className="pre-group__title pre-list__entry">{group.heading}</h2>
              ) : null}
              <ul className="pre-rows">
                {items.map((item) => {
                  const row = entries[item.index]!.row;
                  if (row === null) return null;
                  return (
                    <li key={item.key} data-index={item.index} ref={virtualizer.measureElement} className="pre-list__entry"
                      aria-setsize={group.rows.length} aria-posinset={row + 1} style={{ transform: `translateY(${item.start - top}px)` }}>
                      {renderRow(group.rows[row]!, group)}
                    </li>
                  );
                })}
              </ul>
            </section>
          );
        })}
      </div>
    </div>
  );
}
