// A long list in a scrolling box of its own that draws only the rows in view: a book of thousands
// of orders drawn whole cost the page a quarter of a second before its first paint. Rows are
// placed by the measured heights above them, so a row drawn later lands where it belongs.
import { useVirtualizer } from '@tanstack/react-virtual';
import { type ReactNode, useRef } from 'react';

const GAP = 8;
// Rows drawn beyond the box's edges, ready before a scroll brings them in. Until the box is first
// scrolled a couple will do: the first draw, which the page's first paint waits for, is then the
// rows in view and not twice as many.
const FIRST_OVERSCAN = 2;
const SCROLLING_OVERSCAN = 8;
/** The share of the window a box grows to: `.purchasing-scroller`'s max-height. */
const BOX_SHARE = 0.4;

export function ScrollingList<T>({ rows, rowKey, rowLabel, estimate, renderRow, className }: {
  rows: readonly T[];
  rowKey: (row: T) => string;
  /** Names each row's list item. */
  rowLabel?: (row: T) => string;
  /** A row's expected height in pixels, until it is drawn and measured. */
  estimate: number;
  renderRow: (row: T) => ReactNode;
  className: string;
}) {
  const box = useRef<HTMLDivElement>(null);
  const scrolled = useRef(false);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => box.current,
    estimateSize: () => estimate,
    getItemKey: (i) => rowKey(rows[i]!),
    gap: GAP,
    overscan: scrolled.current ? SCROLLING_OVERSCAN : FIRST_OVERSCAN,
    onChange: (instance) => {
      // Moved off its top: the box's own write of its first offset is no scroll.
      if (instance.isScrolling && (instance.scrollOffset ?? 0) !== 0) scrolled.current = true;
    },
    // Until the box is measured, as tall as it grows (its style's 40vh): its first paint draws
    // the rows it shows rather than nothing, and not a window's worth that its measuring then
    // takes away in a second render.
    initialRect: { width: 0, height: Math.ceil(window.innerHeight * BOX_SHARE) },
  });
  return (
    <div ref={box} className="purchasing-scroller">
      <ul className={`${className} purchasing-scroller__list`} style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((v) => (
          <li key={v.key} data-index={v.index} ref={virtualizer.measureElement} className="purchasing-scroller__row" aria-label={rowLabel?.(rows[v.index]!)} style={{ transform: `translateY(${v.start}px)` }}>
            {renderRow(rows[v.index]!)}
          </li>
        ))}
      </ul>
    </div>
  );
}
